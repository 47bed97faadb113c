// The page of rx47-cli serve --http: live cards from /api/events, a chart per quantity with
// every logger on it from /api/history, statistics and downloads of the visible range.
'use strict';

const loggers = new Map(); // name -> {state, skewMs}
const view = { from: 0, to: 0 };
const charts = {};
const palette = ['#1f77b4', '#d62728', '#2ca02c', '#9467bd', '#ff7f0e', '#17becf', '#8c564b', '#e377c2'];
window.rx47 = { loggers, view, charts, history: {} };

const $ = (selector) => document.querySelector(selector);
const pad = (n, w = 2) => String(n).padStart(w, '0');

// "UTC+01:00" of the viewer's zone at that instant.
function offsetText(ms) {
  const minutes = -new Date(ms).getTimezoneOffset();
  const sign = minutes < 0 ? '-' : '+';
  const m = Math.abs(minutes);
  return `UTC${sign}${pad(Math.floor(m / 60))}:${pad(m % 60)}`;
}
function localText(ms, seconds = true) {
  const d = new Date(ms);
  const date = `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
  const time = `${pad(d.getHours())}:${pad(d.getMinutes())}` + (seconds ? `:${pad(d.getSeconds())}` : '');
  return `${date} ${time}`;
}
function ageText(seconds) {
  if (seconds < 60) return `${Math.max(0, Math.round(seconds))} s ago`;
  if (seconds < 3600) return `${Math.round(seconds / 60)} min ago`;
  if (seconds < 86400) return `${Math.round(seconds / 3600)} h ago`;
  return `${Math.round(seconds / 86400)} d ago`;
}
const number = (v) => (v === null || v === undefined ? '--.-' : v.toFixed(1));
const colorOf = (name) => palette[[...loggers.keys()].sort().indexOf(name) % palette.length];

// ---- Live ----------------------------------------------------------------------------------

function card(name) {
  let el = document.querySelector(`.card[data-name="${CSS.escape(name)}"]`);
  if (el) return el;
  el = document.createElement('article');
  el.className = 'card';
  el.dataset.name = name;
  el.innerHTML = `<h3><span class="name"></span><span class="link"></span></h3>
    <div class="values"><div class="value humidity"></div><div class="value second"></div></div>
    <div class="muted"><span class="quantity"></span> · logger time <span class="logger-time"></span></div>
    <div class="muted">last reading <time class="age"></time></div>
    <div class="muted alarm"></div>
    <div class="derived" hidden></div>`;
  el.querySelector('.name').textContent = name;
  const cards = [...document.querySelectorAll('.card')];
  const after = cards.find((c) => c.dataset.name > name);
  $('#cards').insertBefore(el, after || null);
  return el;
}

function showAge(el, entry) {
  const s = entry.state;
  const age = el.querySelector('.age');
  if (!s.lastMs) { age.textContent = 'none yet'; return; }
  age.textContent = ageText((Date.now() + entry.skewMs - s.lastMs) / 1000);
  age.dateTime = new Date(s.lastMs).toISOString();
  age.title = `${localText(s.lastMs)} ${offsetText(s.lastMs)}`;
}

function showLogger(state) {
  const known = loggers.has(state.name);
  const entry = { state, skewMs: state.nowMs - Date.now() };
  loggers.set(state.name, entry);
  const el = card(state.name);
  el.classList.toggle('down', state.link !== 'up');
  const link = el.querySelector('.link');
  link.textContent = state.link === 'up' ? 'link up' : 'link down';
  link.className = `link ${state.link}`;
  el.querySelector('.humidity').innerHTML = `${number(state.humidity)}<small> %RH</small>`;
  el.querySelector('.second').innerHTML = `${number(state.value)}<small> ${state.unit}</small>`;
  el.querySelector('.quantity').textContent = state.quantity === 'dew point' ? 'Dew point' : 'Temperature';
  el.querySelector('.logger-time').textContent = state.loggerTime || '--:--';
  showAlarms(el.querySelector('.alarm'), state);
  showDerived(el.querySelector('.derived'), state);
  showAge(el, entry);
  if (!known) scheduleHistory();
}

// "Temperature alarm: above 8.0 °C (9.5) since 10:20:31", one line per alarm not normal.
function showAlarms(el, state) {
  const lines = (state.alarm || []).map((a) => {
    const line = document.createElement('div');
    line.className = `alarm-state ${a.state.replaceAll(' ', '-')}`;
    line.dataset.alarm = a.alarm;
    const unit = a.alarm === 'humidity' ? '%RH' : state.unit;
    const what = { humidity: 'Humidity', temperature: state.quantity === 'dew point' ? 'Dew point' : 'Temperature',
                   no_reading: 'No reading' }[a.alarm] || a.alarm;
    const limit = a.limit == null ? '' : `: ${a.cause === 'low' ? 'below' : 'above'} ${number(a.limit)} ${unit}`;
    const value = a.value == null ? '' : ` (${number(a.value)})`;
    line.textContent = `${what} ${a.state}${limit}${value} since ${localText(a.sinceMs).slice(11)}`;
    line.title = `${localText(a.sinceMs)} ${offsetText(a.sinceMs)}`;
    return line;
  });
  el.replaceChildren(...lines);
}

function follow() {
  const events = new EventSource('api/events');
  events.onopen = () => { $('#connection').textContent = 'live'; };
  events.onerror = () => { $('#connection').textContent = 'reconnecting…'; };
  events.onmessage = (e) => showLogger(JSON.parse(e.data));
  setInterval(() => {
    for (const [name, entry] of loggers) showAge(card(name), entry);
  }, 1000);
}

// ---- Derived quantities ---------------------------------------------------------------------
// Computed by rx47-cli (the same code as its jsonl, csv and MQTT); the page only shows them,
// under the JSON lines' names.

const derivedKinds = [
  { base: 'dew_point', label: 'Dew point', places: 1 },
  { base: 'absolute_humidity_g_m3', label: 'Absolute humidity', unit: 'g/m³', places: 2 },
  { base: 'vapour_pressure_deficit_kPa', label: 'Vapour pressure deficit', unit: 'kPa', places: 3 },
  { base: 'heat_index', label: 'Heat index', places: 1 },
];
// The key of a kind among `keys` (dew_point -> dew_point_C or dew_point_F) and its unit.
function derivedKey(kind, keys) {
  if (kind.unit) return keys.includes(kind.base) ? { key: kind.base, unit: kind.unit } : null;
  for (const u of ['C', 'F'])
    if (keys.includes(`${kind.base}_${u}`)) return { key: `${kind.base}_${u}`, unit: `°${u}` };
  return null;
}
const figure = (v, places) => (v === null || v === undefined ? '--' : v.toFixed(places));
let derivedPlaces = 1; // of the quantity the derived chart shows

function showDerived(el, state) {
  const lab = state.lab;
  el.hidden = !lab;
  if (!lab) return;
  const keys = Object.keys(lab);
  const rows = [];
  for (const kind of derivedKinds) {
    const found = derivedKey(kind, keys);
    // The logger's own dew point is the card's second figure, not a computed one.
    if (!found || (kind.base === 'dew_point' && !lab.dew_point_computed)) continue;
    const row = document.createElement('div');
    row.dataset.key = found.key;
    row.innerHTML = '<span class="label"></span> <span class="figure"></span><small></small>';
    row.querySelector('.label').textContent = kind.label;
    row.querySelector('.figure').textContent = figure(lab[found.key], kind.places);
    row.querySelector('small').textContent = ` ${found.unit}`;
    rows.push(row);
  }
  // With a calibration: the corrected values the derived ones come from.
  const correctedKeys = keys.filter((k) => k.endsWith('_corrected') && lab[k] !== null);
  if (correctedKeys.length) {
    const row = document.createElement('div');
    row.dataset.key = 'corrected';
    row.innerHTML = '<span class="label">Corrected</span> <span class="figure"></span>';
    row.querySelector('.figure').textContent = correctedKeys.sort().map((k) => {
      const unit = k.startsWith('humidity') ? '%RH' : `°${k.split('_')[1]}`;
      return `${figure(lab[k], 1)} ${unit}`;
    }).join(' · ');
    rows.push(row);
  }
  const said = document.createElement('div');
  said.className = 'muted said';
  said.textContent = lab.corrected ? 'corrected: calibration applied' : 'from the logger\'s own values';
  el.replaceChildren(...rows, said);
  el.classList.toggle('corrected', !!lab.corrected);
}

// The derived chart and statistics rows of the answers, when any logger has them.
function showDerivedHistory(names, answers, x, rows) {
  const section = $('#derived');
  const withDerived = answers.filter((a) => a.derived);
  section.hidden = withDerived.length === 0;
  if (section.hidden) return;
  const tooMany = withDerived.find((a) => a.derived.tooMany);
  $('#derived-note').textContent = tooMany
    ? `More than ${tooMany.derived.limit.toLocaleString('en')} readings in this range: zoom in for the derived quantities.`
    : '';
  const choice = derivedKinds.find((k) => k.base === $('#derived-choice').value) || derivedKinds[0];
  derivedPlaces = choice.places;
  if (!charts.derived || charts.derived.names.join('\n') !== names.join('\n'))
    charts.derived = makeChart('derived', $('#chart-derived'));
  const data = [x];
  let unit = choice.unit || '';
  answers.forEach((a) => {
    const series = a.derived && a.derived.series ? a.derived.series : {};
    const found = derivedKey(choice, Object.keys(series));
    if (found) unit = found.unit;
    data.push(found ? series[found.key].max : x.map(() => null));
    data.push(found ? series[found.key].min : x.map(() => null));
  });
  charts.derived.setData(data, false);
  charts.derived.setScale('x', { min: view.from, max: view.to });
  const corrected = withDerived.some((a) => a.derived.corrected);
  $('#derived-title').textContent = `${choice.label}${unit ? ` (${unit})` : ''}${corrected ? ', corrected' : ''}`;
  names.forEach((name, i) => {
    const series = answers[i].derived && answers[i].derived.series;
    if (!series) return;
    for (const kind of derivedKinds) {
      const found = derivedKey(kind, Object.keys(series));
      if (found) rows.push(derivedStatsRow(name, kind, found, series[found.key].stats, answers[i].derived.corrected));
    }
  });
}

function derivedStatsRow(name, kind, found, s, corrected) {
  const tr = document.createElement('tr');
  tr.dataset.logger = name;
  tr.dataset.quantity = found.key;
  const cells = [name, `${kind.label}${corrected ? ' (corrected)' : ''}`, String(s.count),
                 `${figure(s.min, kind.places)} ${found.unit}`, `${figure(s.max, kind.places)} ${found.unit}`,
                 `${figure(s.mean, kind.places + 1)} ${found.unit}`, ''];
  for (const [i, text] of cells.entries()) {
    const td = document.createElement('td');
    td.textContent = text;
    td.className = ['logger', 'quantity', 'count', 'min', 'max', 'mean', 'download'][i];
    tr.append(td);
  }
  return tr;
}

// ---- History -------------------------------------------------------------------------------

function cssVar(name) {
  return getComputedStyle(document.documentElement).getPropertyValue(name).trim();
}

function makeChart(key, el) {
  const names = [...loggers.keys()].sort();
  const series = [{ value: (u, v) => (v == null ? '' : `${localText(v)} ${offsetText(v)}`) }];
  const bands = [];
  names.forEach((name, i) => {
    const color = colorOf(name);
    const shown = (u, v) => (key === 'derived' ? figure(v, derivedPlaces) : number(v));
    series.push({ label: `${name} max`, stroke: color, width: 1.5, spanGaps: false, value: shown });
    series.push({ label: `${name} min`, stroke: color, width: 1, dash: [4, 3], spanGaps: false, value: shown });
    bands.push({ series: [1 + 2 * i, 2 + 2 * i], fill: `${color}33` });
  });
  const axis = { stroke: cssVar('--fg'), grid: { stroke: cssVar('--line'), width: 1 },
                 ticks: { stroke: cssVar('--line'), width: 1 } };
  const opts = {
    width: Math.max(280, el.clientWidth), height: window.innerWidth < 600 ? 220 : 300,
    ms: 1, series, bands,
    axes: [{ ...axis, space: 110, values: (u, splits) => splits.map((v) => axisTime(v, u)) },
           { ...axis, size: 50 }],
    scales: { x: { time: true } },
    cursor: { drag: { x: true, y: false, setScale: false } },
    legend: { live: true },
    hooks: { setSelect: [(u) => {
      if (u.select.width < 5) return;
      const from = Math.round(u.posToVal(u.select.left, 'x'));
      const to = Math.round(u.posToVal(u.select.left + u.select.width, 'x'));
      u.setSelect({ left: 0, width: 0 }, false);
      setView(from, Math.max(to, from + 2000));
    }] },
  };
  el.innerHTML = '';
  const data = [[], ...names.flatMap(() => [[], []])];
  const chart = new uPlot(opts, data, el);
  chart.names = names;
  return chart;
}

function axisTime(v, u) {
  const span = u.scales.x.max - u.scales.x.min;
  const d = new Date(v);
  if (span > 3 * 86400000) return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
  if (span > 120000) return `${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
  return `${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;
}

function setView(from, to) {
  view.from = Math.max(0, Math.floor(from));
  view.to = Math.max(view.from + 1000, Math.ceil(to));
  history.replaceState(null, '', `#from=${view.from}&to=${view.to}`);
  scheduleHistory();
}

let pending = null;
function scheduleHistory() {
  clearTimeout(pending);
  pending = setTimeout(loadHistory, 50);
}

async function fetchHistory(name, width) {
  const url = `api/history?logger=${encodeURIComponent(name)}&from=${view.from}&to=${view.to}&width=${width}`;
  const answer = await fetch(url);
  if (!answer.ok) throw new Error(`${url}: ${answer.status} ${await answer.text()}`);
  return answer.json();
}

async function loadHistory() {
  const names = [...loggers.keys()].sort();
  if (!names.length) return;
  if (!view.to) { view.to = Date.now() + 60000; view.from = view.to - 86400000; }
  const el = { humidity: $('#chart-humidity'), second: $('#chart-second') };
  for (const key of ['humidity', 'second'])
    if (!charts[key] || charts[key].names.join('\n') !== names.join('\n')) charts[key] = makeChart(key, el[key]);
  const width = Math.max(100, Math.min(4000, Math.round(charts.humidity.bbox.width / devicePixelRatio)));
  const answers = await Promise.all(names.map((n) => fetchHistory(n, width)));
  const columnMs = (view.to - view.from) / width;
  const x = Array.from({ length: width }, (_, i) => view.from + (i + 0.5) * columnMs);
  const rows = [];
  for (const key of ['humidity', 'second']) {
    const data = [x];
    answers.forEach((a) => { data.push(a[key].max); data.push(a[key].min); });
    charts[key].setData(data, false);
    charts[key].setScale('x', { min: view.from, max: view.to });
  }
  const dew = answers.some((a) => a.secondQuantity === 'dew point');
  $('#second-title').textContent = `${dew ? 'Dew point' : 'Temperature'} (${answers[0].unit})`;
  names.forEach((name, i) => {
    window.rx47.history[name] = answers[i];
    for (const key of ['humidity', 'second']) rows.push(statsRow(name, key, answers[i]));
  });
  showDerivedHistory(names, answers, x, rows);
  $('#stats tbody').replaceChildren(...rows);
  $('#range').textContent = `${localText(view.from, false)} – ${localText(view.to, false)} (${offsetText(view.to)})`;
  $('#range').title = `${new Date(view.from).toISOString()} – ${new Date(view.to).toISOString()}`;
  document.body.dataset.loaded = 'yes';
}

function statsRow(name, key, answer) {
  const s = answer[key].stats;
  const tr = document.createElement('tr');
  tr.dataset.logger = name;
  tr.dataset.quantity = key;
  const unit = key === 'humidity' ? '%RH' : answer.unit;
  const label = key === 'humidity' ? 'Humidity' : answer.secondQuantity === 'dew point' ? 'Dew point' : 'Temperature';
  const cells = [name, label, String(s.count), `${number(s.min)} ${unit}`, `${number(s.max)} ${unit}`,
                 s.mean == null ? '--.-' : `${s.mean.toFixed(2)} ${unit}`];
  for (const [i, text] of cells.entries()) {
    const td = document.createElement('td');
    td.textContent = text;
    td.className = ['logger', 'quantity', 'count', 'min', 'max', 'mean'][i];
    tr.append(td);
  }
  const td = document.createElement('td');
  if (key === 'humidity') {
    for (const format of ['csv', 'tsv']) {
      const a = document.createElement('a');
      a.href = `api/download?logger=${encodeURIComponent(name)}&from=${view.from}&to=${view.to}&format=${format}`;
      a.textContent = format.toUpperCase();
      a.className = `download-${format}`;
      td.append(a, ' ');
    }
  }
  tr.append(td);
  return tr;
}

function controls() {
  for (const button of document.querySelectorAll('[data-span]')) {
    button.addEventListener('click', async () => {
      const now = Date.now() + 60000;
      if (button.dataset.span !== 'all') return setView(now - Number(button.dataset.span), now);
      const answers = await Promise.all([...loggers.keys()].map((n) => fetchHistory(n, 1)));
      const first = Math.min(...answers.map((a) => a.first ?? now));
      const last = Math.max(...answers.map((a) => a.last ?? 0), first + 60000);
      setView(first, last + 1000);
    });
  }
  const half = () => Math.round((view.to - view.from) / 2);
  $('#back').addEventListener('click', () => setView(view.from - half(), view.to - half()));
  $('#forward').addEventListener('click', () => setView(view.from + half(), view.to + half()));
  $('#zoomout').addEventListener('click', () => setView(view.from - half(), view.to + half()));
  $('#derived-choice').addEventListener('change', () => scheduleHistory());
  window.addEventListener('resize', () => {
    for (const key of Object.keys(charts)) delete charts[key];
    scheduleHistory();
  });
}

async function start() {
  const hash = new URLSearchParams(location.hash.slice(1));
  if (hash.get('from') && hash.get('to')) { view.from = Number(hash.get('from')); view.to = Number(hash.get('to')); }
  controls();
  const answer = await fetch('api/loggers');
  for (const state of await answer.json()) showLogger(state);
  follow();
  scheduleHistory();
}
start();
