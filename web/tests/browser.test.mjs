// The page in Debian's Chromium, driven by playwright-core, against
// `rx47-cli serve --simulate=FRAMES --simulate-loggers 3 --http 127.0.0.1:PORT`.
// RX47_CLI names the program; RX47_SCREENSHOTS the folder for the two screenshots.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

const cli = process.env.RX47_CLI || join(import.meta.dirname, '../../out/release/rx47-cli');
const shots = process.env.RX47_SCREENSHOTS || join(import.meta.dirname, '../../out/web-screenshots');
const state = mkdtempSync(join(tmpdir(), 'rx47-web-'));

// A month of readings a minute apart, flat at 50.0 %RH and 20.0 °C but for one spike.
const monthStart = Date.UTC(2025, 10, 1);
const monthReadings = 30 * 24 * 60;
const spikeAt = 12345;
const fixture = join(state, 'usb-1-1.1', 'rx47-20251101-000000-000-RH-exit.txt');
function writeMonth() {
  mkdirSync(join(state, 'usb-1-1.1'));
  const lines = ['No\tTime\t%RH\tTemp\tUnit\tReceived'];
  for (let i = 0; i < monthReadings; ++i) {
    const t = new Date(monthStart + i * 60000).toISOString().replace('Z', '+00:00');
    const spike = i === spikeAt;
    lines.push(`${i + 1}\t12:34\t${spike ? '97.1' : '50.0'}%RH\t${spike ? '-8.5' : '20.0'}\t#\t${t}`);
  }
  writeFileSync(fixture, lines.join('\r\n') + '\r\n');
}

// Frames whose humidity goes 40.0, 40.1, ... so every reading differs; then the cable is pulled.
function writeFrames() {
  const digit = (d) => (0x30 + d).toString(16);
  const lines = [];
  for (let n = 0; n < 12; ++n) {
    const h = 400 + n;
    const bytes = ['02', digit(Math.floor(h / 100)), digit(Math.floor(h / 10) % 10), digit(h % 10),
                   '32', '31', '35', '30', '30', '30', '30', '30', '30', '30', '30', '00',
                   n.toString(16).padStart(2, '0'), '0d', '0a'];
    lines.push(bytes.join(' '));
  }
  lines.push('unplug 8');
  const file = join(state, 'frames.hex');
  writeFileSync(file, lines.join('\n') + '\n');
  return file;
}

function freePort() {
  return new Promise((resolve) => {
    const s = createServer().listen(0, '127.0.0.1', () => { const p = s.address().port; s.close(() => resolve(p)); });
  });
}

let serve, browser, base, log = '';
const lostAt = [];
before(async () => {
  writeMonth();
  const frames = writeFrames();
  writeFileSync(join(state, 'rx47.conf'), `[service]\nstate-folder = ${state}\n`);
  const port = await freePort();
  base = `http://127.0.0.1:${port}/`;
  serve = spawn(cli, ['serve', '--config', join(state, 'rx47.conf'), `--simulate=${frames}`,
                      '--simulate-loggers', '3', '--http', `127.0.0.1:${port}`],
                { stdio: ['ignore', 'ignore', 'pipe'] });
  serve.stderr.on('data', (chunk) => {
    for (const line of chunk.toString().split('\n')) {
      if (/waiting for it to come back/.test(line)) lostAt.push({ at: Date.now(), line });
      log += line + '\n';
    }
  });
  for (let i = 0; i < 100; ++i) {
    try { if ((await fetch(`${base}api/loggers`)).ok) break; } catch { /* not yet */ }
    await new Promise((r) => setTimeout(r, 100));
  }
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true,
                                    args: ['--no-sandbox'] });
});
after(async () => {
  await browser?.close();
  serve?.kill('SIGTERM');
});

async function open(viewport, hash = '', timezoneId = 'America/New_York') {
  const context = await browser.newContext({ viewport, timezoneId, colorScheme: 'light' });
  const page = await context.newPage();
  const started = Date.now();
  await page.goto(base + hash);
  await page.waitForSelector('.card[data-name="usb-1-1.3"]');
  return { page, context, firstRender: Date.now() - started };
}

test('the page loads with a card per logger', async () => {
  const { page, context, firstRender } = await open({ width: 1280, height: 900 });
  assert.equal(await page.locator('.card').count(), 3);
  // A figure to read (the goal is under a second), not a check: the machine may be busy.
  console.log(`first render (page, assets, three cards): ${firstRender} ms`);
  await context.close();
});

test('a live value changes within 2 s of a reading', async () => {
  const { page, context } = await open({ width: 1280, height: 900 });
  const card = page.locator('.card[data-name="usb-1-1.2"] .humidity');
  const first = await card.textContent();
  await page.waitForFunction((f) => document.querySelector('.card[data-name="usb-1-1.2"] .humidity').textContent !== f,
                             first, { timeout: 5000 });
  const shown = Date.now();
  const lastMs = await page.evaluate(() => window.rx47.loggers.get('usb-1-1.2').state.lastMs);
  assert.ok(shown - lastMs < 2000, `shown ${shown - lastMs} ms after the reading`);
  await context.close();
});

test('an unplugged cable turns its card to "link down" within 3 s', async () => {
  const { page, context } = await open({ width: 1280, height: 900 });
  const seen = lostAt.length;
  await page.waitForFunction(() => document.querySelector('.card[data-name="usb-1-1.1"] .link').textContent === 'link down',
                             null, { timeout: 30000 });
  const down = Date.now();
  const lost = lostAt.find((l) => l.line.includes('usb-1-1.1')) ?? lostAt[seen];
  assert.ok(lost, 'serve said the cable was lost');
  assert.ok(down - lost.at < 3000, `link down shown ${down - lost.at} ms after the loss`);
  await context.close();
});

test('the history of a month keeps a one-reading spike; its download equals convert', async () => {
  const from = monthStart, to = monthStart + monthReadings * 60000;
  const { page, context } = await open({ width: 1280, height: 900 }, `#from=${from}&to=${to}`);
  await page.waitForSelector('body[data-loaded="yes"]');
  const row = page.locator('#stats tr[data-logger="usb-1-1.1"][data-quantity="humidity"]');
  assert.equal(await row.locator('.min').textContent(), '50.0 %RH');
  assert.equal(await row.locator('.max').textContent(), '97.1 %RH');
  assert.equal(await row.locator('.count').textContent(), String(monthReadings));
  const second = page.locator('#stats tr[data-logger="usb-1-1.1"][data-quantity="second"]');
  assert.equal(await second.locator('.min').textContent(), '-8.5 °C');
  // The chart itself holds the spike in one column, not averaged away.
  const peaks = await page.evaluate(() => {
    const data = window.rx47.charts.humidity.data;
    const i = window.rx47.charts.humidity.names.indexOf('usb-1-1.1');
    return { max: Math.max(...data[1 + 2 * i].filter((v) => v != null)),
             min: Math.min(...data[2 + 2 * i].filter((v) => v != null)) };
  });
  assert.deepEqual(peaks, { max: 97.1, min: 50.0 });

  const href = await row.locator('a.download-csv').getAttribute('href');
  const answer = await fetch(base + href);
  assert.equal(answer.status, 200);
  assert.match(answer.headers.get('content-disposition'), /usb-1-1\.1_2025-11-01T000000Z_2025-12-01T000000Z\.csv/);
  const downloaded = Buffer.from(await answer.arrayBuffer());
  const converted = join(state, 'converted.csv');
  execFileSync(cli, ['convert', fixture, converted]);
  assert.ok(downloaded.equals(readFileSync(converted)), 'the download differs from convert');
  await context.close();
});

test('dragging across a chart zooms in, the arrows pan, the statistics follow', async () => {
  const from = monthStart, to = monthStart + monthReadings * 60000;
  const { page, context } = await open({ width: 1280, height: 900 }, `#from=${from}&to=${to}`);
  await page.waitForSelector('body[data-loaded="yes"]');
  const count = () => page.locator('#stats tr[data-logger="usb-1-1.1"][data-quantity="humidity"] .count').textContent();
  const over = await page.locator('#chart-humidity .u-over').boundingBox();
  await page.evaluate(() => { document.body.dataset.loaded = 'no'; });
  await page.mouse.move(over.x + over.width * 0.25, over.y + over.height / 2);
  await page.mouse.down();
  await page.mouse.move(over.x + over.width * 0.5, over.y + over.height / 2, { steps: 5 });
  await page.mouse.up();
  await page.waitForSelector('body[data-loaded="yes"]');
  const zoomed = await page.evaluate(() => ({ ...window.rx47.view }));
  const quarter = (to - from) / 4;
  assert.ok(Math.abs(zoomed.to - zoomed.from - quarter) < quarter * 0.05, JSON.stringify(zoomed));
  assert.ok(Math.abs(Number(await count()) - monthReadings / 4) < monthReadings * 0.02, await count());
  await page.evaluate(() => { document.body.dataset.loaded = 'no'; });
  await page.click('#back');
  await page.waitForSelector('body[data-loaded="yes"]');
  const panned = await page.evaluate(() => ({ ...window.rx47.view }));
  assert.equal(panned.to - panned.from, zoomed.to - zoomed.from);
  assert.ok(panned.from < zoomed.from);
  await context.close();
});

test('screenshots on a phone and a desktop, in the viewer\'s own time zone', async () => {
  mkdirSync(shots, { recursive: true });
  const from = monthStart + (spikeAt - 3 * 24 * 60) * 60000, to = from + 6 * 86400000;
  for (const [name, viewport, scheme] of [['phone-390x844.png', { width: 390, height: 844 }, 'dark'],
                                          ['desktop-1280x900.png', { width: 1280, height: 900 }, 'light']]) {
    const context = await browser.newContext({ viewport, timezoneId: 'Asia/Tokyo', colorScheme: scheme });
    const page = await context.newPage();
    await page.goto(`${base}#from=${from}&to=${to}`);
    await page.waitForSelector('body[data-loaded="yes"]');
    // The replayed cables come back after their unplug: a picture of loggers at work.
    await page.waitForFunction(() => [...document.querySelectorAll('.card .link')].every((l) => l.textContent === 'link up'),
                               null, { timeout: 20000 }).catch(() => {});
    // Times in the viewer's zone, with the offset said.
    assert.match(await page.locator('#range').textContent(), /UTC\+09:00/);
    await page.screenshot({ path: join(shots, name), fullPage: true });
    await context.close();
  }
});
