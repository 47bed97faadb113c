// The derived quantities on the page, in Debian's Chromium: a logger with `derived = true` and a
// calibration under `rx47-cli serve --http`. Every figure the page shows must be the one
// `rx47-cli read --format jsonl --derived --calibration` gives for the same reading: the page
// computes nothing itself. RX47_CLI names the program; RX47_SCREENSHOTS the screenshot's folder.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

const cli = process.env.RX47_CLI || join(import.meta.dirname, '../../out/release/rx47-cli');
const shots = process.env.RX47_SCREENSHOTS || join(import.meta.dirname, '../../out/web-screenshots');
const state = mkdtempSync(join(tmpdir(), 'rx47-web-derived-'));
const config = join(state, 'rx47.conf');

// A day a minute apart at 60.0 %RH and 25.0 °C but for one reading of 80.0 %RH at 35.0 °C.
const dayStart = Date.UTC(2025, 10, 1);
const dayReadings = 24 * 60;
const spikeAt = 700;
function writeDay() {
  mkdirSync(join(state, 'fridge'));
  const lines = ['No\tTime\t%RH\tTemp\tUnit\tReceived'];
  for (let i = 0; i < dayReadings; ++i) {
    const t = new Date(dayStart + i * 60000).toISOString().replace('Z', '+00:00');
    const spike = i === spikeAt;
    lines.push(`${i + 1}\t12:34\t${spike ? '80.0' : '60.0'}%RH\t${spike ? '35.0' : '25.0'}\t#\t${t}`);
  }
  writeFileSync(join(state, 'fridge', 'rx47-20251101-000000-000-RH-exit.txt'), lines.join('\r\n') + '\r\n');
}

// Frames of the given readings (humidity and °C in tenths), then the cable pulled and back.
function writeFrames(name, readings, unplug = true) {
  const digit = (d) => (0x30 + d).toString(16);
  const digits = (v) => [digit(Math.floor(v / 100)), digit(Math.floor(v / 10) % 10), digit(v % 10)];
  const lines = readings.map(([h, t], n) => ['02', ...digits(h), ...digits(t), '30', '30', '30', '30', '30', '30',
                                             '30', '30', '00', n.toString(16).padStart(2, '0'), '0d', '0a'].join(' '));
  if (unplug) lines.push('unplug 8');
  const file = join(state, name);
  writeFileSync(file, lines.join('\n') + '\n');
  return file;
}

// What the command line gives for these readings, one JSON object each.
function cliLab(readings) {
  const frames = writeFrames(`cli-${readings.length}.hex`, readings, false);
  const out = execFileSync(cli, ['read', '--format', 'jsonl', '--derived', '--name', 'fridge',
                                 '--calibration', config, `--simulate=${frames}`]);
  return out.toString().trim().split('\n').map((line) => JSON.parse(line));
}

function freePort() {
  return new Promise((resolve) => {
    const s = createServer().listen(0, '127.0.0.1', () => { const p = s.address().port; s.close(() => resolve(p)); });
  });
}

const liveReadings = Array.from({ length: 12 }, (_, n) => [400 + n, 215]);
let serve, browser, base;
before(async () => {
  writeDay();
  writeFileSync(config, `[service]\nstate-folder = ${state}\nderived = true\n\n[fridge]\nport = usb-1-1\n\n` +
                        '[fridge.calibration]\ntemperature-offset = -0.5\ncertificate = C-7\n');
  const frames = writeFrames('frames.hex', liveReadings);
  const port = await freePort();
  base = `http://127.0.0.1:${port}/`;
  serve = spawn(cli, ['serve', '--config', config, `--simulate=${frames}`, '--simulate-loggers', '1',
                      '--http', `127.0.0.1:${port}`], { stdio: ['ignore', 'ignore', 'inherit'] });
  for (let i = 0; i < 100; ++i) {
    try { if ((await fetch(`${base}api/loggers`)).ok) break; } catch { /* not yet */ }
    await new Promise((r) => setTimeout(r, 100));
  }
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: ['--no-sandbox'] });
});
after(async () => {
  await browser?.close();
  serve?.kill('SIGTERM');
});

const derivedKeys = ['dew_point_C', 'absolute_humidity_g_m3', 'vapour_pressure_deficit_kPa', 'heat_index_C'];

test('a live card shows the derived quantities of its reading, corrected, as the CLI computes them', async () => {
  const expected = cliLab(liveReadings);
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  await page.goto(base);
  await page.waitForSelector('.card[data-name="fridge"] .derived [data-key="dew_point_C"]');
  const shown = await page.evaluate(() => {
    const card = document.querySelector('.card[data-name="fridge"]');
    const rows = Object.fromEntries([...card.querySelectorAll('.derived [data-key]')].map(
      (r) => [r.dataset.key, r.querySelector('.figure').textContent + (r.querySelector('small')?.textContent ?? '')]));
    return { state: window.rx47.loggers.get('fridge').state, rows, said: card.querySelector('.derived .said').textContent };
  });
  const same = expected.find((line) => line.humidity === shown.state.humidity);
  assert.ok(same, `a reading of ${shown.state.humidity} %RH from the CLI`);
  for (const key of [...derivedKeys, 'dew_point_computed', 'temperature_C_corrected', 'corrected'])
    assert.equal(shown.state.lab[key], same[key], key);
  assert.equal(shown.rows.dew_point_C, `${same.dew_point_C.toFixed(1)} °C`);
  assert.equal(shown.rows.absolute_humidity_g_m3, `${same.absolute_humidity_g_m3.toFixed(2)} g/m³`);
  assert.equal(shown.rows.vapour_pressure_deficit_kPa, `${same.vapour_pressure_deficit_kPa.toFixed(3)} kPa`);
  assert.equal(shown.rows.heat_index_C, `${same.heat_index_C.toFixed(1)} °C`);
  assert.equal(shown.rows.corrected, `${same.humidity_corrected.toFixed(1)} %RH · ${same.temperature_C_corrected.toFixed(1)} °C`);
  assert.equal(shown.said, 'corrected: calibration applied');
  await context.close();
});

test('the history shows the derived quantities of a day, its spike kept, with their statistics', async () => {
  const [flat, spike] = cliLab([[600, 250], [800, 350]]);
  const from = dayStart, to = dayStart + dayReadings * 60000;
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, timezoneId: 'Europe/Berlin',
                                             colorScheme: 'light' });
  const page = await context.newPage();
  await page.goto(`${base}#from=${from}&to=${to}`);
  await page.waitForSelector('body[data-loaded="yes"]');
  assert.equal(await page.locator('#derived').isVisible(), true);
  for (const key of derivedKeys) {
    const row = page.locator(`#stats tr[data-logger="fridge"][data-quantity="${key}"]`);
    const places = key === 'vapour_pressure_deficit_kPa' ? 3 : key === 'absolute_humidity_g_m3' ? 2 : 1;
    const unit = key.endsWith('_C') ? '°C' : key.endsWith('g_m3') ? 'g/m³' : 'kPa';
    const low = Math.min(flat[key], spike[key]), high = Math.max(flat[key], spike[key]);
    assert.equal(await row.locator('.count').textContent(), String(dayReadings), key);
    assert.equal(await row.locator('.min').textContent(), `${low.toFixed(places)} ${unit}`, key);
    assert.equal(await row.locator('.max').textContent(), `${high.toFixed(places)} ${unit}`, key);
    assert.match(await row.locator('.quantity').textContent(), /\(corrected\)$/);
  }
  // The chart holds the one reading's dew point in its column, not averaged away.
  const peak = await page.evaluate(() => {
    const data = window.rx47.charts.derived.data;
    return { max: Math.max(...data[1].filter((v) => v != null)), min: Math.min(...data[2].filter((v) => v != null)) };
  });
  assert.deepEqual(peak, { max: spike.dew_point_C, min: flat.dew_point_C });
  assert.equal(await page.locator('#derived-title').textContent(), 'Dew point (°C), corrected');

  mkdirSync(shots, { recursive: true });
  // The replayed cable comes back after its unplug: a picture of a logger at work.
  await page.waitForFunction(() => document.querySelector('.card[data-name="fridge"] .link').textContent === 'link up',
                             null, { timeout: 20000 }).catch(() => {});
  await page.screenshot({ path: join(shots, 'derived-1280x900.png'), fullPage: true });

  // Another choice charts that quantity.
  await page.selectOption('#derived-choice', 'vapour_pressure_deficit_kPa');
  await page.waitForFunction(() => document.querySelector('#derived-title').textContent ===
                                   'Vapour pressure deficit (kPa), corrected', null, { timeout: 5000 });
  const vpd = await page.evaluate(() => Math.min(...window.rx47.charts.derived.data[2].filter((v) => v != null)));
  assert.equal(vpd, Math.min(flat.vapour_pressure_deficit_kPa, spike.vapour_pressure_deficit_kPa));
  await context.close();
});

test('the JSON API carries them under the JSON lines\' names', async () => {
  const from = dayStart, to = dayStart + dayReadings * 60000;
  const answer = await (await fetch(`${base}api/history?logger=fridge&from=${from}&to=${to}&width=10`)).json();
  assert.deepEqual(Object.keys(answer.derived.series).sort(), [...derivedKeys].sort());
  assert.equal(answer.derived.corrected, true);
  assert.equal(answer.derived.series.dew_point_C.min.length, 10);
  assert.equal(answer.derived.series.dew_point_C.stats.count, dayReadings);
});
