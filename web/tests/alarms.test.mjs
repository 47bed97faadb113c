// Alarm rules on the page, in Debian's Chromium driven by playwright-core, against
// `rx47-cli serve` with three simulated loggers and the rules of its settings file: a card shows
// each alarm that is not normal (its state, the limit, the reading, since when) as the service
// judges it, and /api/loggers carries the same. RX47_SCREENSHOTS gets a picture of it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

const cli = process.env.RX47_CLI || join(import.meta.dirname, '../../out/release/rx47-cli');
const shots = process.env.RX47_SCREENSHOTS || join(import.meta.dirname, '../../out/web-screenshots');
const state = mkdtempSync(join(tmpdir(), 'rx47-web-alarms-'));

// Humidity up from 40.0 to 41.1 %RH, held there, and down again to 40.2, at 21.5 °C; one frame
// a reading, each one different (its last time byte counts).
function writeFrames() {
  const digit = (d) => (0x30 + d).toString(16);
  const tenths = [];
  for (let h = 400; h <= 411; ++h) tenths.push(h);
  for (let i = 0; i < 15; ++i) tenths.push(411);
  for (let h = 410; h >= 402; --h) tenths.push(h);
  const lines = tenths.map((h, n) => ['02', digit(Math.floor(h / 100)), digit(Math.floor(h / 10) % 10), digit(h % 10),
                                      '32', '31', '35', '30', '30', '30', '30', '30', '30', '30', '30', '00',
                                      n.toString(16).padStart(2, '0'), '0d', '0a'].join(' '));
  const file = join(state, 'frames.hex');
  writeFileSync(file, lines.join('\n') + '\n');
  return file;
}

// fridge: humidity above 40.5 for two readings is an alarm, cleared at 40.2 or below; freezer:
// 21.5 °C above its 20 °C stays pending for its hour; cellar: no rules.
const settings = (folder) => `[service]
state-folder = ${folder}
[fridge]
port = usb-1-1.1
[fridge.alarm]
humidity-high = 40.5
delay = 2
hysteresis = 0.3
[freezer]
port = usb-1-1.2
[freezer.alarm]
temperature-high = 20
delay = 60m
[cellar]
port = usb-1-1.3
`;

function freePort() {
  return new Promise((resolve) => {
    const s = createServer().listen(0, '127.0.0.1', () => { const p = s.address().port; s.close(() => resolve(p)); });
  });
}

let serve, browser, base, log = '';
before(async () => {
  // The browser first: the replay starts with the service.
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true,
                                    args: ['--no-sandbox'] });
  const frames = writeFrames();
  mkdirSync(join(state, 'journals'));
  writeFileSync(join(state, 'rx47.conf'), settings(join(state, 'journals')));
  const port = await freePort();
  base = `http://127.0.0.1:${port}/`;
  serve = spawn(cli, ['serve', '--config', join(state, 'rx47.conf'), `--simulate=${frames}`,
                      '--simulate-loggers', '3', '--http', `127.0.0.1:${port}`],
                { stdio: ['ignore', 'ignore', 'pipe'] });
  serve.stderr.on('data', (chunk) => { log += chunk.toString(); });
  for (let i = 0; i < 100; ++i) {
    try { if ((await fetch(`${base}api/loggers`)).ok) break; } catch { /* not yet */ }
    await new Promise((r) => setTimeout(r, 100));
  }
});
after(async () => {
  await browser?.close();
  serve?.kill('SIGTERM');
});

const alarmLine = (page, name, alarm) => page.locator(`.card[data-name="${name}"] .alarm-state[data-alarm="${alarm}"]`);

test('a card shows the alarm, its limit and since when; the API carries it', async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, timezoneId: 'Europe/Berlin',
                                             colorScheme: 'light' });
  const page = await context.newPage();
  await page.goto(base);
  const fridge = alarmLine(page, 'fridge', 'humidity');
  await page.waitForFunction(() => document.querySelector('.card[data-name="fridge"] .alarm-state.alarm'),
                             null, { timeout: 30000 });
  const text = await fridge.textContent();
  assert.match(text, /^Humidity alarm: above 40\.5 %RH \((40\.[6-9]|41\.[01])\) since \d\d:\d\d:\d\d$/, text);
  assert.match(await fridge.getAttribute('title'), /UTC\+01:00$/);

  const freezer = alarmLine(page, 'freezer', 'temperature');
  assert.match(await freezer.textContent(), /^Temperature pending: above 20\.0 °C \(21\.5\) since /);
  assert.equal(await page.locator('.card[data-name="cellar"] .alarm-state').count(), 0);

  const loggers = await (await fetch(`${base}api/loggers`)).json();
  const byName = Object.fromEntries(loggers.map((l) => [l.name, l]));
  assert.equal(byName.cellar.alarm, null);
  const [pending] = byName.freezer.alarm;
  assert.deepEqual({ ...pending, sinceMs: 0 },
                   { alarm: 'temperature', state: 'pending', cause: 'high', limit: 20, value: 21.5, sinceMs: 0 });
  assert.ok(Math.abs(Date.now() - pending.sinceMs) < 60000, `since ${pending.sinceMs}`);
  assert.match(log, /<4>fridge: humidity alarm \(high, (40\.[6-9]|41\.[01])\)/);

  mkdirSync(shots, { recursive: true });
  await page.setViewportSize({ width: 1000, height: 420 });
  await page.screenshot({ path: join(shots, 'alarms-1000x420.png') });
  await context.close();
});

test('the fridge is back to normal once the humidity came down by the hysteresis band', async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, colorScheme: 'light' });
  const page = await context.newPage();
  await page.goto(base);
  await page.waitForFunction(() => document.querySelector('.card[data-name="fridge"] .alarm-state.back-to-normal'),
                             null, { timeout: 60000 });
  assert.match(await alarmLine(page, 'fridge', 'humidity').textContent(),
               /^Humidity back to normal: above 40\.5 %RH \(40\.2\) since /);
  assert.match(log, /<5>fridge: humidity back to normal \(high, 40\.2\)/);
  await context.close();
});
