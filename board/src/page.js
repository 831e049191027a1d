// The lab board's page: every bench and every probe that publish under the topic filter, live.
// The lab's model (model.js) takes what the worker hands over and says what changed; the page
// draws at most once per animation frame and touches only what changed, never the benches out of
// sight. It subscribes through the worker and never publishes.

import { alarmWords } from './alarms.js';
import { ageText } from './ages.js';
import { CHANGED_IDENTITY, CHANGED_STATE, CHANGED_TREND, Lab, newestReading, readingAge, updateStale } from
  './model.js';
import { benchTally, compareBenches, summaryParts, labSummary } from './order.js';
import { DISPLAY_UNITS, VOLTS_PER_METRE, parseDisplayUnit, shownReading } from './readings.js';
import { commonFolder, wallPages } from './wall.js';

const AGE_TICK_MS = 1000;
const TREND_BUDGET_MS = 4; // trend drawing a frame may take; the rest waits for the next frame
const PAGE_MS = 10000; // a wall's page stays this long before the next comes

const params = new URLSearchParams(location.search);
const topicFilter = params.get('topics') || 'probe-console/#';

const el = {
  connection: document.getElementById('connection'),
  summary: document.getElementById('summary'),
  page: document.getElementById('page'),
  topics: document.getElementById('topics'),
  unit: document.getElementById('unit'),
  filter: document.getElementById('filter'),
  wallToggle: document.getElementById('wall-toggle'),
  clock: document.getElementById('clock'),
  header: document.querySelector('header'),
  benches: document.getElementById('benches'),
  empty: document.getElementById('empty'),
  login: document.getElementById('login'),
  loginUser: document.getElementById('login-user'),
  loginPassword: document.getElementById('login-password'),
  loginError: document.getElementById('login-error'),
  benchTemplate: document.getElementById('bench-template'),
  tileTemplate: document.getElementById('tile-template'),
};

// What the page keeps beside the model, on the model's own objects: a bench's node, visible (in
// or near sight), shown (the filter keeps it), tally (its probes by trouble, its rank); a probe's
// nodes, shown, dirty (its tile waits to be drawn), trendDirty, and the texts last written.
const dirtyTiles = new Set(); // probes whose tile text or classes need drawing
const dirtyBenches = new Set(); // benches whose status needs drawing
const dirtyTallies = new Set(); // benches whose tally may have changed
const trendQueue = new Set(); // probes whose trend needs drawing (visible benches only)
let frameRequested = false;
let orderDirty = false; // the benches' order may have changed
let summaryDirty = true;
let filterWords = [];
let unit = parseDisplayUnit(params.get('unit')) || VOLTS_PER_METRE;
const counters = { messages: 0 }; // messages the worker took: read by the load benchmark

const wall = {
  on: false,
  dirty: false, // the layout must be computed again
  pages: [],
  index: 0, // the page shown
  timer: null,
  chars: 0, // the longest reading and unit the layout made room for
  unitChars: 0,
};

const lab = new Lab({
  benchAdded: makeBenchNode,
  benchChanged(bench) {
    dirtyBenches.add(bench);
    dirtyTallies.add(bench);
    summaryDirty = true;
    requestFrame();
  },
  probeAdded: makeTileNode,
  probeRemoved: removeTile,
  probeChanged(probe, changes) {
    if (changes & CHANGED_IDENTITY) refilter(probe);
    if ((changes & CHANGED_TREND) && updateStale(probe, Date.now())) changes |= CHANGED_STATE;
    if (changes & CHANGED_STATE) dirtyTallies.add(probe.bench);
    markTile(probe, (changes & CHANGED_TREND) !== 0);
  },
});

// ---- Drawing ----

function requestFrame() {
  if (frameRequested) return;
  frameRequested = true;
  requestAnimationFrame(drawFrame);
}

function markTile(probe, trendChanged) {
  probe.dirty = true;
  if (trendChanged) probe.trendDirty = true;
  if (probe.bench.visible) {
    dirtyTiles.add(probe);
    if (trendChanged) trendQueue.add(probe);
  }
  requestFrame();
}

function drawFrame() {
  frameRequested = false;
  const now = Date.now();
  for (const bench of dirtyBenches) drawBench(bench, now);
  dirtyBenches.clear();
  for (const probe of dirtyTiles) drawTile(probe, now);
  dirtyTiles.clear();
  for (const bench of dirtyTallies) takeTally(bench);
  dirtyTallies.clear();
  if (orderDirty) putInOrder();
  if (summaryDirty) drawSummary();
  if (wall.on && wall.dirty) layOutWall();
  const end = performance.now() + TREND_BUDGET_MS;
  for (const probe of trendQueue) {
    trendQueue.delete(probe);
    probe.trendDirty = false;
    probe.trendPath.setAttribute('d', probe.trend.path());
    if (performance.now() > end) break;
  }
  if (trendQueue.size > 0) requestFrame();
}

function makeBenchNode(bench) {
  const node = el.benchTemplate.content.firstElementChild.cloneNode(true);
  node.dataset.bench = bench.name;
  bench.node = node;
  bench.nameNode = node.querySelector('.bench-name');
  bench.statusNode = node.querySelector('.bench-status');
  bench.tilesNode = node.querySelector('.tiles');
  bench.nameNode.textContent = bench.name;
  bench.visible = true;
  bench.tally = benchTally(bench);
  el.benches.append(node);
  bench.shown = matchesBench(bench);
  node.hidden = !bench.shown;
  visibility.observe(node);
  el.empty.hidden = true;
  dirtyBenches.add(bench);
  dirtyTallies.add(bench);
  orderDirty = true;
  summaryDirty = true;
  requestFrame();
}

function makeTileNode(probe) {
  const node = el.tileTemplate.content.firstElementChild.cloneNode(true);
  node.dataset.address = probe.address;
  probe.node = node;
  probe.addressNode = node.querySelector('.address');
  probe.statusNode = node.querySelector('.status');
  probe.identityNode = node.querySelector('.identity');
  probe.readingNode = node.querySelector('.reading');
  probe.unitNode = node.querySelector('.unit');
  probe.wordsNode = node.querySelector('.words');
  probe.ageNode = node.querySelector('.age');
  probe.trendPath = node.querySelector('.trend path');
  probe.addressNode.textContent = '#' + probe.address;
  probe.shown = true;
  probe.ageText = '';
  const tiles = probe.bench.tilesNode;
  const next = [...tiles.children].find((t) => t.dataset.address > probe.address);
  tiles.insertBefore(node, next || null);
  dirtyTallies.add(probe.bench);
  wall.dirty = true;
}

function removeTile(probe) {
  dirtyTiles.delete(probe);
  trendQueue.delete(probe);
  probe.node.remove();
  const bench = probe.bench;
  bench.shown = matchesBench(bench); // the probe may have been what the filter found
  bench.node.hidden = !bench.shown;
  dirtyTallies.add(bench);
  wall.dirty = true;
  requestFrame();
}

function clock(ms) {
  return new Date(ms).toLocaleTimeString([], { hour12: false });
}

function drawBench(bench, now) {
  const node = bench.node;
  node.classList.toggle('offline', bench.status === 'offline');
  node.classList.toggle('online', bench.status === 'online');
  drawBenchStatus(bench, now);
}

function drawBenchStatus(bench, now) {
  let text;
  if (bench.status === 'online') {
    text = 'online';
  } else if (bench.status === 'offline') {
    if (bench.since !== null) {
      text = 'offline since ' + clock(bench.since) + ' (' + ageText(now - bench.since) + ')';
    } else {
      // Came retained: the broker does not say when; the newest reading is the last sign of life.
      const newest = newestReading(bench);
      text = Number.isFinite(newest) ? 'offline, last reading at ' + clock(newest) : 'offline';
    }
  } else {
    text = 'no status';
  }
  setText(bench.statusNode, text);
}

// Writes a text only when it changed: each write costs the browser a layout of the tile.
function setText(node, text) {
  if (node.textContent !== text) node.textContent = text;
}

function drawTile(probe, now) {
  probe.dirty = false;
  const node = probe.node;
  const alarm = probe.alarm;
  const classes = 'tile ' + (probe.status || 'unknown') + ' alarm-' + alarm.state +
                  (alarm.stale ? ' alarm-stale' : '') + (probe.stale ? ' stale' : '');
  if (node.className !== classes) node.className = classes;
  const words = alarmWords(alarm, unit);
  const title = probe.bench.name + '/' + probe.address + (words ? ' — ' + words : '');
  if (node.title !== title) node.title = title;
  const shown = shownReading(probe.reading, unit, alarm.limit, probe.unit);
  setText(probe.statusNode, probe.status || '?');
  setText(probe.identityNode, probe.identity);
  setText(probe.readingNode, shown.number);
  setText(probe.unitNode, shown.unit);
  setText(probe.wordsNode, words);
  if (wall.on) fitReading(probe, shown);
  drawAge(probe, now);
}

function drawAge(probe, now) {
  const age = readingAge(probe, now);
  const text = (probe.stale ? 'stale, ' : '') + ageText(age) + (Number.isFinite(age) ? ' ago' : '');
  if (text !== probe.ageText) {
    probe.ageText = text;
    probe.ageNode.textContent = text;
  }
}

// Once a second: every probe's staleness (the order and the summary count it, seen or not), the
// ages of the tiles in sight, and the clock.
function tickAges() {
  const now = Date.now();
  for (const bench of lab.benches.values()) {
    for (const probe of bench.probes.values()) {
      if (updateStale(probe, now)) {
        dirtyTallies.add(bench);
        markTile(probe, false);
      } else if (bench.visible && bench.shown && probe.shown) {
        drawAge(probe, now);
      }
    }
    if (bench.visible && bench.shown) drawBenchStatus(bench, now);
  }
  setText(el.clock, clock(now));
}

// ---- Order and summary ----

function takeTally(bench) {
  const tally = benchTally(bench, (probe) => probe.shown);
  const was = bench.tally;
  if (tally.rank !== was.rank) orderDirty = true;
  if (tally.probes !== was.probes) wall.dirty = true;
  if (tally.probes !== was.probes || tally.alarm !== was.alarm || tally.failing !== was.failing ||
      tally.warning !== was.warning) summaryDirty = true;
  bench.tally = tally;
}

// Benches in trouble first (alarm, offline, failing, warning), each group in natural order.
function putInOrder() {
  orderDirty = false;
  const sorted = [...lab.benches.values()].sort(compareBenches);
  let at = el.benches.firstElementChild;
  for (const bench of sorted) {
    if (bench.node === at) at = at.nextElementSibling;
    else el.benches.insertBefore(bench.node, at);
  }
  wall.dirty = true;
}

function drawSummary() {
  summaryDirty = false;
  const parts = summaryParts(labSummary([...lab.benches.values()].filter((b) => b.shown)));
  const text = parts.map((p) => p.level + ':' + p.text).join('|');
  if (el.summary.dataset.text === text) return;
  el.summary.dataset.text = text;
  el.summary.replaceChildren(...parts.map((p) => {
    const span = document.createElement('span');
    span.className = 'part ' + p.key + (p.level ? ' trouble-' + p.level : '');
    span.textContent = p.text;
    return span;
  }));
}

// ---- The wall ----

// The longest reading and unit shown, in characters: the tiles make room for them.
function longestTexts(benches) {
  let chars = 5;
  let unitChars = 3;
  for (const bench of benches) {
    for (const probe of bench.probes.values()) {
      if (!probe.shown) continue;
      const shown = shownReading(probe.reading, unit, probe.alarm.limit, probe.unit);
      chars = Math.max(chars, Math.min(9, shown.number.length));
      unitChars = Math.max(unitChars, shown.unit.length);
    }
  }
  return { chars, unitChars };
}

// A reading longer than the tiles made room for is drawn smaller, in its tile.
function fitReading(probe, shown) {
  if (!wall.chars) return; // the layout to come makes room, then draws the tiles again
  const fit = Math.min(1, wall.chars / shown.number.length).toFixed(3);
  if (probe.fit !== fit) {
    probe.fit = fit;
    probe.node.style.setProperty('--fit', fit);
  }
}

function layOutWall() {
  wall.dirty = false;
  const benches = [...el.benches.children].map((n) => lab.benches.get(n.dataset.bench)).filter((b) => b.shown);
  const texts = longestTexts(benches);
  const width = document.documentElement.clientWidth;
  const height = window.innerHeight - el.header.offsetHeight;
  wall.pages = wallPages(benches.map((b) => b.tally.probes), width, height, texts);
  wall.index = Math.min(wall.index, Math.max(0, wall.pages.length - 1));
  const refit = texts.chars !== wall.chars || texts.unitChars !== wall.unitChars;
  wall.chars = texts.chars;
  wall.unitChars = texts.unitChars;
  const page = wall.pages[wall.index];
  if (page) {
    const s = page.sizes;
    const style = el.benches.style;
    style.setProperty('--wall-columns', page.columns);
    style.setProperty('--wall-rows', page.rows);
    style.setProperty('--wall-tile-rows', page.tileRows);
    for (const [name, px] of [['digit', s.digit], ['small', s.small], ['head', s.head], ['unit-font', s.unitFont],
                              ['pad-x', s.padX], ['pad-y', s.padY], ['border', s.border], ['trend', s.trend],
                              ['tile-height', s.tileHeight], ['gap', s.gap], ['card-pad', s.cardPad],
                              ['tile-gap', s.tileGap], ['head-height', s.headHeight]])
      style.setProperty('--wall-' + name, px.toFixed(2) + 'px');
  }
  const common = commonFolder(benches.map((b) => b.name));
  benches.forEach((bench, i) => {
    const place = page && i >= page.start && i < page.end ? page.places[i - page.start] : null;
    bench.node.classList.toggle('off-page', !place);
    setText(bench.nameNode, bench.name.slice(common.length) || bench.name);
    if (place) {
      bench.node.style.gridArea = `${place.row} / ${place.column} / span 1 / span ${place.span}`;
      bench.tilesNode.style.gridTemplateColumns = `repeat(${place.tileColumns}, 1fr)`;
    }
    if (refit) for (const probe of bench.probes.values()) markTile(probe, false);
  });
  el.page.textContent = wall.pages.length > 1 ? `page ${wall.index + 1} of ${wall.pages.length}` : '';
  if ((wall.pages.length > 1) !== (wall.timer !== null)) turnPages(wall.pages.length > 1);
}

// The pages turn every PAGE_MS from now on, or stop turning.
function turnPages(run) {
  clearInterval(wall.timer);
  wall.timer = run ? setInterval(() => turnPage(1, false), PAGE_MS) : null;
}

// The next page (step 1) or the one before (-1); by hand, the next turns a full PAGE_MS later.
function turnPage(step, byHand = true) {
  if (!wall.on || wall.pages.length < 2) return;
  wall.index = (wall.index + step + wall.pages.length) % wall.pages.length;
  if (byHand) turnPages(true);
  wall.dirty = true;
  requestFrame();
}

function setWall(on) {
  wall.on = on;
  document.body.classList.toggle('wall', on);
  el.wallToggle.setAttribute('aria-pressed', String(on));
  keepInAddress('wall', on ? '1' : null);
  if (on) {
    wall.dirty = true;
    wall.chars = 0;
  } else {
    turnPages(false);
    el.page.textContent = '';
    el.benches.removeAttribute('style');
    for (const bench of lab.benches.values()) {
      bench.node.classList.remove('off-page');
      bench.node.style.gridArea = '';
      bench.tilesNode.style.gridTemplateColumns = '';
      setText(bench.nameNode, bench.name);
      for (const probe of bench.probes.values()) {
        probe.fit = null;
        probe.node.style.removeProperty('--fit');
      }
    }
  }
  requestFrame();
}

// The address keeps the page's choices (wall, unit), so that a reload or a bookmark shows the
// same board.
function keepInAddress(name, value) {
  const now = new URLSearchParams(location.search);
  if (value === null) now.delete(name);
  else now.set(name, value);
  const query = now.toString();
  history.replaceState(null, '', location.pathname + (query ? '?' + query : ''));
}

// Benches out of sight are not drawn; coming into sight, what changed meanwhile is.
const visibility = new IntersectionObserver((entries) => {
  for (const entry of entries) {
    const bench = lab.benches.get(entry.target.dataset.bench);
    if (!bench) continue;
    bench.visible = entry.isIntersecting;
    if (!bench.visible) continue;
    for (const probe of bench.probes.values()) {
      if (probe.dirty) dirtyTiles.add(probe);
      if (probe.trendDirty) trendQueue.add(probe);
    }
    dirtyBenches.add(bench);
    requestFrame();
  }
}, { rootMargin: '200px' });

// ---- The filter and the unit ----

function matches(text) {
  const lower = text.toLowerCase();
  return filterWords.every((word) => lower.includes(word));
}

function matchesBench(bench) {
  if (filterWords.length === 0 || matches(bench.name)) return true;
  for (const probe of bench.probes.values()) if (matchesProbe(probe)) return true;
  return false;
}

function matchesProbe(probe) {
  return filterWords.length === 0 || matches(probe.bench.name + ' ' + probe.identity + ' #' + probe.address);
}

// A probe's identity came or changed: its tile and its bench may now match or not.
function refilter(probe) {
  probe.shown = matchesProbe(probe);
  probe.node.hidden = !probe.shown;
  const bench = probe.bench;
  bench.shown = matchesBench(bench);
  bench.node.hidden = !bench.shown;
  dirtyTallies.add(bench);
  summaryDirty = true;
  wall.dirty = true;
}

// A bench whose name matches shows every probe; otherwise only the probes that match.
function applyFilter() {
  filterWords = el.filter.value.toLowerCase().split(/\s+/).filter(Boolean);
  for (const bench of lab.benches.values()) {
    bench.shown = matchesBench(bench);
    bench.node.hidden = !bench.shown;
    for (const probe of bench.probes.values()) {
      probe.shown = matchesProbe(probe);
      probe.node.hidden = !probe.shown;
    }
    dirtyTallies.add(bench);
  }
  summaryDirty = true;
  wall.dirty = true;
  requestFrame();
}

function setUnit(next) {
  unit = next;
  keepInAddress('unit', unit === VOLTS_PER_METRE ? null : unit.setting);
  for (const bench of lab.benches.values()) for (const probe of bench.probes.values()) markTile(probe, false);
  wall.dirty = true;
}

// ---- The connection ----

let worker = null;
let credentials = null; // { username, password }: in this page's memory (and the worker's) only
let downSince = null;

function showConnection(state, text) {
  el.connection.className = 'connection ' + state;
  el.connection.textContent = text;
}

function brokerUrl() {
  const scheme = location.protocol === 'https:' ? 'wss' : 'ws';
  return scheme + '://' + location.host + '/';
}

function onWorkerMessage(event) {
  const m = event.data;
  if (m.batch) {
    counters.messages = m.received;
    for (const [topic, text, retained, arrival] of m.batch) lab.message(topic, text, retained, arrival);
  } else if (m.state === 'up') {
    downSince = null;
    showConnection('up', 'connected to ' + location.host);
  } else if (m.state === 'down') {
    if (downSince === null) downSince = Date.now();
    showConnection('down', 'connection lost at ' + clock(downSince) + '; reconnecting');
  } else if (m.state === 'refused-subscription') {
    showConnection('down', 'the broker refused the subscription to ' + topicFilter);
  } else if (m.state === 'credentials') {
    askCredentials(credentials ? 'The broker refused that user name or password.' : '');
  }
}

// The worker's script: the MQTT client and worker.js, fetched from where the page came from and
// joined in a blob. A broker's http_dir serves files without a type, and a worker may load no
// script without one.
async function startWorker() {
  const texts = await Promise.all(['mqtt.min.js', 'worker.js'].map(async (file) => {
    const response = await fetch(file);
    if (!response.ok) throw new Error(file + ': ' + response.status);
    return response.text();
  }));
  const script = new Blob([texts[0], ';\n', texts[1]], { type: 'text/javascript' });
  worker = new Worker(URL.createObjectURL(script));
  worker.onmessage = onWorkerMessage;
}

async function connect() {
  if (!location.host) {
    showConnection('down', 'open this page from the broker that serves it');
    return;
  }
  showConnection('connecting', 'connecting to ' + location.host);
  try {
    if (!worker) await startWorker();
  } catch (error) {
    showConnection('down', 'the page could not load its MQTT client (' + error.message + ')');
    return;
  }
  worker.postMessage({ url: brokerUrl(), topics: topicFilter, credentials });
}

function askCredentials(why) {
  showConnection('down', 'the broker asks for a user name and password');
  el.loginError.textContent = why;
  el.login.hidden = false;
  (credentials ? el.loginPassword : el.loginUser).focus();
}

el.login.addEventListener('submit', (event) => {
  event.preventDefault();
  credentials = { username: el.loginUser.value, password: el.loginPassword.value };
  el.loginPassword.value = '';
  el.login.hidden = true;
  connect();
});

// Keys, outside the fields: W the wall mode; on the wall, Page Down / Page Up (or the arrows) the
// next and the previous page.
document.addEventListener('keydown', (event) => {
  if (event.target.closest('input, select, textarea, button') || event.ctrlKey || event.altKey || event.metaKey) return;
  if (event.key === 'w' || event.key === 'W') setWall(!wall.on);
  else if (event.key === 'PageDown' || event.key === 'ArrowRight') turnPage(1);
  else if (event.key === 'PageUp' || event.key === 'ArrowLeft') turnPage(-1);
  else return;
  event.preventDefault();
});

window.addEventListener('resize', () => {
  if (!wall.on) return;
  wall.dirty = true;
  requestFrame();
});

for (const u of DISPLAY_UNITS) el.unit.append(new Option(u.text, u.setting, false, u === unit));
el.unit.addEventListener('change', () => setUnit(parseDisplayUnit(el.unit.value)));
el.wallToggle.addEventListener('click', () => setWall(!wall.on));
el.filter.value = params.get('filter') || '';
el.filter.addEventListener('input', applyFilter);
el.topics.textContent = topicFilter;
applyFilter();
setWall(params.get('wall') === '1');
tickAges();
setInterval(tickAges, AGE_TICK_MS);
window.board = { counters }; // read-only figures for the load benchmark
connect();
