// The lab board in a real browser: Debian's chromium (puppeteer-core) loads the page from a real
// mosquitto's http_dir and reads real benches, probe-sim polled by probe-cli poll --mqtt. Each
// case goes on from the state the one before left; the rig is started once and stopped at the end.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

import { Bench, Broker, boardSource, launchChromium, requireFromBoard, sleep, tempDir, waitFor } from
  '../../board/tools/rig.mjs';

const env = (name) => {
  if (!process.env[name]) throw new Error(name + ' is not set (ctest sets it)');
  return process.env[name];
};
const pageDir = env('BOARD_DIR');
const exes = { sim: env('PROBE_SIM'), cli: env('PROBE_CLI') };

const dir = tempDir('board-test');
// The benches under lab/, which the page reads; the wall's hand-made labs under wall/, which only
// the wall's tabs read.
const broker = new Broker({ mosquitto: env('MOSQUITTO'), pageDir, dir, topicRoot: ['lab/#', 'wall/#'] });
const bench = (name, probes, interval = 500) =>
  new Bench({ ...exes, dir, name, prefix: 'lab/' + name, probes, interval });
// alpha: constant readings; bravo: killed hard; charlie: stops answering.
const alpha = bench('alpha', ['03,ident=FT71W 0312,value=12.5', '05,value=-0.25']);
const bravo = bench('bravo', ['02,value=sine:amp=3,period=20s', '04,value=7']);
const charlie = bench('charlie', ['06,value=1.5'], 1000);
let browser;
let page;
let hand; // a client of the test's own: it subscribes to compare and publishes by hand
const latest = new Map(); // topic -> the last payload the broker delivered

const mqtt = requireFromBoard('mqtt');

async function connectHand() {
  hand = mqtt.connect(broker.url, { reconnectPeriod: 500 });
  hand.on('message', (topic, payload) => latest.set(topic, payload.toString()));
  await new Promise((resolve, reject) => { hand.once('connect', resolve); hand.once('error', reject); });
  await hand.subscribeAsync('lab/#');
}

const publish = (topic, message) =>
  hand.publishAsync(topic, typeof message === 'string' ? message : JSON.stringify(message),
                    { qos: 1, retain: true });

// What a tile shows: its classes, texts and colour, or null when it is not on the page.
function tile(benchName, address, tab = page) {
  return tab.evaluate((b, a) => {
    const card = document.querySelector(`.bench[data-bench="${b}"]`);
    const node = card && card.querySelector(`.tile[data-address="${a}"]`);
    if (!node) return null;
    const text = (c) => node.querySelector(c).textContent;
    return {
      classes: [...node.classList], identity: text('.identity'), reading: text('.reading'),
      unit: text('.unit'), status: text('.status'), age: text('.age'), words: text('.words'),
      shown: !node.hidden && !card.hidden, opacity: Number(getComputedStyle(node).opacity),
      background: getComputedStyle(node).backgroundColor,
      trend: node.querySelector('.trend path').getAttribute('d') || '',
    };
  }, benchName, address);
}

function benchCard(name) {
  return page.evaluate((b) => {
    const card = document.querySelector(`.bench[data-bench="${b}"]`);
    return card && { classes: [...card.classList], status: card.querySelector('.bench-status').textContent };
  }, name);
}

async function waitForTile(what, benchName, address, check, limitMs = 15000) {
  let last;
  try {
    await waitFor(what, async () => check(last = await tile(benchName, address)), limitMs);
  } catch (e) {
    throw new Error(`${e.message}; tile ${benchName}/${address} shows ${JSON.stringify(last)}`);
  }
}

const connection = () => page.$eval('#connection', (n) => ({ state: n.className, text: n.textContent }));

before(async () => {
  await broker.start();
  await connectHand();
  for (const b of [alpha, bravo, charlie]) await b.start(broker);
  browser = await launchChromium({ dir });
  page = await browser.newPage();
  page.on('pageerror', (e) => console.error('page error:', e.message));
  await page.goto(broker.pageUrl('?topics=' + encodeURIComponent('lab/#')));
});

after(async () => {
  if (browser) await browser.close();
  if (hand) await hand.endAsync(true);
  for (const b of [alpha, bravo, charlie]) await b.stop();
  await broker.stop();
  if (process.exitCode) console.error('kept for a look: ' + dir);
  else fs.rmSync(dir, { recursive: true, force: true });
});

test('the page is the one the build copied, its MQTT client the one the lock file pins', () => {
  const vendored = fs.readFileSync(path.join(pageDir, 'mqtt.min.js'));
  const pinned = fs.readFileSync(path.join(boardSource, 'node_modules/mqtt/dist/mqtt.min.js'));
  assert.ok(vendored.equals(pinned), 'board/vendor/mqtt.min.js differs from the locked mqtt package');
});

test('the broker serves no Content-Type, so no module script: the page runs its joined classic scripts', async () => {
  const served = await page.evaluate(async () => {
    const types = {};
    for (const file of ['index.html', 'board.js', 'worker.js', 'mqtt.min.js'])
      types[file] = (await fetch(file)).headers.get('content-type');
    const asModule = await import('./mqtt.min.js').then(() => 'ran', (e) => 'refused: ' + e.message);
    return { types, asModule };
  });
  assert.deepEqual(served.types, { 'index.html': null, 'board.js': null, 'worker.js': null, 'mqtt.min.js': null },
                   'if mosquitto now sends types, the modules could be served as they are (docs/board.md)');
  assert.match(served.asModule, /^refused/);
  const script = fs.readFileSync(path.join(pageDir, 'board.js'), 'utf8');
  assert.doesNotMatch(script, /^\s*(import|export)\b/m, 'board.js is a classic script');
});

test('readings appear as the console shows them, with the identities and units the benches sent', async () => {
  for (const [b, address, shows] of [[alpha, '03', '12.500'], [alpha, '05', '-0.250'], [bravo, '04', '7.000']]) {
    const topic = `${b.prefix}/${address}`;
    await waitFor('a reading on ' + topic, () => latest.has(topic));
    const sent = JSON.parse(latest.get(topic));
    assert.equal(sent.status, 'good', topic + ': ' + latest.get(topic));
    await waitForTile(topic + ' as the console shows it', b.prefix, address, (t) =>
      t && t.reading === shows && t.unit === sent.unit &&
      t.identity === sent.identity && t.status === 'good' && t.classes.includes('good'));
  }
  assert.equal((await tile('lab/alpha', '03')).identity, 'FT71W 0312');
  const card = await benchCard('lab/alpha');
  assert.ok(card.classes.includes('online'), JSON.stringify(card));
  // The trend: a line through a point a second, rising and falling with a changing reading.
  const heights = (d) => [...d.matchAll(/[ML][\d.]+ ([\d.]+)/g)].map((m) => Number(m[1]));
  await waitForTile('a trend of several points', 'lab/bravo', '02', (t) => new Set(heights(t.trend)).size >= 3);
  const flat = new Set(heights((await tile('lab/alpha', '03')).trend));
  assert.ok(flat.size === 1, 'a constant reading draws a flat line: ' + [...flat]);
});

test('readings that are not plain numbers; alarm states in the console\'s colours and in words; the unit', async () => {
  const cases = [
    { reading: 23.076038, shows: '23.076', status: 'good' },
    { reading: 1e-7, shows: '0.000', status: 'good' },
    { reading: 'NaN', shows: 'NaN', status: 'good' },
    { reading: '-Inf', shows: '-Inf', status: 'good' },
    { reading: null, shows: '—', status: 'failed' },
    { reading: 12.5, shows: '12.500', status: 'good' },
  ];
  for (const c of cases) {
    await publish('lab/hand/11', { time: new Date().toISOString(), address: '11', identity: 'FT71W 1111',
                                   reading: c.reading, unit: 'V/m', status: c.status });
    await waitForTile('reading ' + c.shows, 'lab/hand', '11', (t) =>
      t && t.reading === c.shows && t.classes.includes(c.status));
  }
  // The console's colours (console/ConsoleAlarms.cpp): pale yellow, orange, pale blue.
  for (const [state, background, words] of [
    ['warning', 'rgb(255, 255, 128)', 'WARNING, limit 10 V/m'],
    ['alarm', 'rgb(255, 128, 0)', 'ALARM > 10 V/m'],
    ['low', 'rgb(128, 192, 255)', 'LOW < 2 V/m'],
    ['normal', 'rgb(34, 43, 53)', ''],
  ]) {
    await publish('lab/hand/11/alarm', { state, value: 12.5, limit: 10, lower: 2, stale: false, acknowledged: false });
    await waitForTile('alarm ' + state, 'lab/hand', '11', (t) =>
      t && t.classes.includes('alarm-' + state) && t.background === background && t.words === words);
  }
  // Another unit, chosen on the page and kept in the address; its levels in it too.
  await publish('lab/hand/11/alarm', { state: 'alarm', value: 12.5, limit: 10, lower: null });
  await page.select('#unit', 'dBuV/m');
  await waitForTile('dBµV/m', 'lab/hand', '11', (t) =>
    t.reading === '141.938' && t.unit === 'dBµV/m' && t.words === 'ALARM > 140 dBµV/m');
  assert.match(await page.evaluate(() => location.search), /[?&]unit=dBuV%2Fm(&|$)/);
  await page.select('#unit', 'V/m');
  await waitForTile('V/m again', 'lab/hand', '11', (t) => t.reading === '12.500' && t.unit === 'V/m');
  await publish('lab/hand/11', '');
  await waitForTile('a cleared probe to go', 'lab/hand', '11', (t) => t === null);
});

test('the filter narrows benches and probes by name', async () => {
  const shown = () => page.evaluate(() =>
    [...document.querySelectorAll('.bench:not([hidden]) .tile:not([hidden])')].map(
      (t) => t.closest('.bench').dataset.bench + '/' + t.dataset.address).sort());
  const filter = async (text) => {
    await page.click('#filter', { clickCount: 3 });
    await page.keyboard.press('Backspace');
    if (text) await page.type('#filter', text);
  };
  const everything = await shown();
  assert.ok(everything.length >= 5, JSON.stringify(everything));
  try {
    for (const [text, expected] of [
      ['0312', ['lab/alpha/03']], // an identity
      ['BRAVO', ['lab/bravo/02', 'lab/bravo/04']], // a bench, any case: all its probes
      ['alpha #05', ['lab/alpha/05']], // words narrow one another
      ['nothing-like-it', []],
    ]) {
      await filter(text);
      assert.deepEqual(await shown(), expected, 'filter ' + JSON.stringify(text));
    }
  } finally {
    await filter('');
  }
  assert.deepEqual(await shown(), everything);
});

// ---- The wall mode, on labs of hand-made benches ----

// Benches published by hand under `root`: each { name, offline, probes: [{ value, limit, lower, state,
// failed }] }. start() publishes their statuses and alarms, 20 s of readings a second (backdated, so
// that the trends have a shape), then a reading a second of each probe until stop().
class HandLab {
  constructor(root, benches) {
    Object.assign(this, { root, benches, timer: null });
  }

  probes() {
    return this.benches.flatMap((b, i) => b.probes.map((p, k) => ({ ...p, bench: b, address: String(k + 1).padStart(2, '0'),
                                                                     identity: `FT71W 5${String(i + 1).padStart(2, '0')}${k + 1}`,
                                                                     phase: i + k })));
  }

  reading(p, time) {
    const wave = p.value * (1 + 0.04 * Math.sin(time / 4000 + p.phase));
    return { time: new Date(time).toISOString(), address: p.address, identity: p.identity,
             reading: p.failed ? null : Math.fround(wave), unit: 'V/m', status: p.failed ? 'failed' : 'good' };
  }

  async start() {
    const probes = this.probes();
    const topic = (p) => `${this.root}/${p.bench.name}/${p.address}`;
    await Promise.all([
      ...this.benches.map((b) => publish(`${this.root}/${b.name}/status`, 'online')),
      ...probes.map((p) => publish(topic(p) + '/alarm', { state: p.state || 'normal', limit: p.limit ?? null, lower: p.lower ?? null })),
    ]);
    // Unacknowledged, in order on the one connection: the page takes the newest message a topic
    // every 50 ms.
    const send = (p, time) => hand.publish(topic(p), JSON.stringify(this.reading(p, time)), { qos: 0, retain: true });
    const now = Date.now();
    for (let s = 20; s >= 1; s--) {
      for (const p of probes) send(p, now - s * 1000);
      await sleep(60);
    }
    await Promise.all(this.benches.filter((b) => b.offline).map((b) => publish(`${this.root}/${b.name}/status`, 'offline')));
    const live = probes.filter((p) => !p.bench.offline);
    const tick = () => live.forEach((p) => send(p, Date.now()));
    tick();
    this.timer = setInterval(tick, 1000);
  }

  stop() {
    clearInterval(this.timer);
  }
}

// Thirty benches of one to four probes; bench-12 and bench-21 in alarm, bench-7 offline, bench-25
// failing, bench-3 warning.
const thirty = new HandLab('wall/w30', Array.from({ length: 30 }, (_, i) => {
  const n = i + 1;
  const probes = Array.from({ length: [3, 2, 4, 1, 2, 3][i % 6] }, (__, k) => ({ value: 2 + ((n * 7 + k * 3) % 70) / 10 }));
  if (n === 12) Object.assign(probes[0], { value: 12.3, limit: 10, state: 'alarm' });
  if (n === 21) Object.assign(probes[1], { value: 1.2, limit: 10, lower: 2, state: 'low' });
  if (n === 25) probes[0].failed = true;
  if (n === 3) Object.assign(probes[0], { value: 8.6, limit: 10, state: 'warning' });
  return { name: 'bench-' + n, offline: n === 7, probes };
}));
// Three benches as `make board` shows them, one probe in alarm.
const three = new HandLab('wall/w3', [
  { name: 'bench-1', probes: [{ value: 12.5 }, { value: 3.2 }, { value: 0.84 }, { value: 26.1 }, { value: 7.05 }] },
  { name: 'bench-2', probes: [{ value: 19.4 }, { value: 48.2 }, { value: 2.1 }, { value: 0.125 }] },
  { name: 'bench-10', probes: [{ value: 11.6, limit: 10, state: 'alarm' }, { value: 3.3 }, { value: 1.02 }] },
]);

// The wall as the browser laid it out: the benches in sight, what lies outside the screen or its
// card or is cut off, the smallest digits (the em box of the reading's text from its bounding
// box, and the ink of "0123456789" in its font), the header's summary and page.
function measureWall(tab) {
  return tab.evaluate(() => {
    const inside = (r, o) => r.left >= o.left - 0.5 && r.right <= o.right + 0.5 && r.top >= o.top - 0.5 && r.bottom <= o.bottom + 0.5;
    const screen = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
    const cards = [...document.querySelectorAll('.bench')].filter((c) => c.getClientRects().length > 0);
    const faults = [];
    const ink = [];
    const box = [];
    const pen = document.createElement('canvas').getContext('2d');
    for (const card of cards) {
      const cardBox = card.getBoundingClientRect();
      const name = card.dataset.bench;
      if (!inside(cardBox, screen)) faults.push(name + ': off the screen');
      for (const t of card.querySelectorAll('.tile')) {
        const tileBox = t.getBoundingClientRect();
        const what = name + '/' + t.dataset.address;
        if (!inside(tileBox, cardBox)) faults.push(what + ': outside its card');
        const value = t.querySelector('.value');
        if (value.scrollWidth > value.clientWidth) faults.push(what + ': the reading is cut off');
        const range = document.createRange();
        range.selectNodeContents(t.querySelector('.reading'));
        const readingBox = range.getBoundingClientRect();
        if (!inside(readingBox, tileBox)) faults.push(what + ': the reading leaves its tile');
        const style = getComputedStyle(t.querySelector('.reading'));
        pen.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
        const m = pen.measureText('0123456789');
        ink.push(m.actualBoundingBoxAscent + m.actualBoundingBoxDescent);
        box.push(readingBox.height);
      }
    }
    const root = document.documentElement;
    if (root.scrollHeight > innerHeight || root.scrollWidth > innerWidth) faults.push(`scrolls: ${root.scrollWidth} x ${root.scrollHeight}`);
    return { benches: cards.map((c) => c.dataset.bench), faults, ink: Math.min(...ink), box: Math.min(...box),
             summary: [...document.querySelectorAll('#summary .part')].map((p) => p.textContent),
             page: document.getElementById('page').textContent };
  });
}

const settled = (tab) => tab.evaluate(() => new Promise((resolve) =>
  requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 50)))));

test('the wall: every bench on the screen, digits filling it, trouble first, the lab summed up', async () => {
  const shots = env('BOARD_SHOTS');
  const tabs = [];
  const figures = [];
  try {
    const wall30 = await browser.newPage();
    const wall3 = await browser.newPage();
    tabs.push(wall30, wall3);
    await wall30.goto(broker.pageUrl('?wall=1&topics=' + encodeURIComponent('wall/w30/#')));
    await wall3.goto(broker.pageUrl('?topics=' + encodeURIComponent('wall/w3/#')));
    await Promise.all([thirty.start(), three.start()]);
    // The key: the wall mode, kept in the address.
    await wall3.bringToFront();
    await wall3.keyboard.press('w');
    assert.ok(await wall3.evaluate(() => document.body.classList.contains('wall') && location.search.includes('wall=1')));

    const names = (from, to) => Array.from({ length: to - from + 1 }, (_, i) => 'wall/w30/bench-' + (from + i));
    const expected = ['wall/w30/bench-12', 'wall/w30/bench-21', 'wall/w30/bench-7', 'wall/w30/bench-25', 'wall/w30/bench-3',
                      ...names(1, 30).filter((n) => !/-(12|21|7|25|3)$/.test(n))];
    for (const [width, height] of [[1920, 1080], [3840, 2160]]) {
      for (const [tab, count] of [[wall30, 30], [wall3, 3]]) {
        await tab.bringToFront(); // a tab behind others gets no animation frames: it would not draw
        await tab.setViewport({ width, height });
        let seen;
        await waitFor(`${count} benches at ${width} x ${height}`, async () => {
          await settled(tab);
          seen = await measureWall(tab);
          return seen.benches.length === count && seen.faults.length === 0 && !seen.summary.includes('0 benches online');
        }).catch((e) => { throw new Error(e.message + ': ' + JSON.stringify(seen)); });
        await tab.screenshot({ path: path.join(shots, `board-wall-${count}-${width}x${height}.png`), optimizeForSpeed: true });
        figures.push(`${count} benches at ${width} x ${height}: digits ${seen.ink.toFixed(1)} px of ink, ` +
                     `${seen.box.toFixed(1)} px em box, ${seen.benches.length} benches in sight`);
        if (count === 30) {
          assert.deepEqual(seen.benches, expected, 'trouble first: alarm, offline, failing, warning; then in natural order');
          assert.deepEqual(seen.summary, ['29 benches online', '1 offline', '75 probes', '1 failing', '2 in alarm', '1 warning']);
        }
        if (count === 3 && width === 3840)
          assert.ok(seen.ink >= 48, `digits of ${seen.ink} px at 3840 x 2160 with three benches`);
      }
    }
    const alarmed = await tile('wall/w30/bench-12', '01', wall30);
    assert.deepEqual([alarmed.background, alarmed.words], ['rgb(255, 128, 0)', 'ALARM > 10 V/m']);

    // A screen too small for thirty: pages, turned by hand here, every bench on one of them.
    await wall30.bringToFront();
    await wall30.setViewport({ width: 1024, height: 640 });
    const pages = [];
    let first;
    await waitFor('pages', async () => {
      await settled(wall30);
      first = await measureWall(wall30);
      return /^page 1 of [2-9]$/.test(first.page) && first.faults.length === 0;
    }).catch((e) => { throw new Error(e.message + ': ' + JSON.stringify(first)); });
    const count = Number(first.page.split(' ').pop());
    for (let i = 1; i <= count; i++) {
      const shown = await measureWall(wall30);
      assert.equal(shown.page, `page ${i} of ${count}`);
      assert.deepEqual(shown.faults, []);
      pages.push(...shown.benches);
      await wall30.keyboard.press('PageDown');
      await settled(wall30);
    }
    assert.deepEqual(pages, expected, 'every bench on a page, in order');
    figures.push(`30 benches at 1024 x 640: ${count} pages, digits ${first.ink.toFixed(1)} px of ink`);
  } finally {
    thirty.stop();
    three.stop();
    for (const tab of tabs) await tab.close();
    await page.bringToFront();
    console.log(figures.join('\n'));
  }
});

test('a reading that stops coming shows as stale with its age, and fresh once it comes again', async () => {
  alpha.cli.kill('SIGSTOP'); // a hung bench: its connection stays, nothing is published
  try {
    await waitForTile('stale', 'lab/alpha', '03', (t) =>
      t.classes.includes('stale') && /^stale, [5-9] s ago$|^stale, 1\d s ago$/.test(t.age));
  } finally {
    alpha.cli.kill('SIGCONT');
  }
  await waitForTile('fresh again', 'lab/alpha', '03', (t) => !t.classes.includes('stale') && /^[0-2] s ago$/.test(t.age));
});

test('a bench killed hard shows offline through its will, its tiles greyed at once', async () => {
  bravo.cli.kill('SIGKILL');
  await waitFor('bravo offline', async () => (await benchCard('lab/bravo')).classes.includes('offline'));
  const card = await benchCard('lab/bravo');
  assert.match(card.status, /^offline since \d\d:\d\d:\d\d/);
  assert.ok((await tile('lab/bravo', '04')).opacity < 0.5);
  assert.equal((await tile('lab/alpha', '03')).opacity, 1, 'another bench stays as it was');
});

test('a probe that stops answering shows failed, then off', async () => {
  charlie.sim.kill('SIGSTOP');
  await waitForTile('failed', 'lab/charlie', '06', (t) => t.status === 'failed' && t.reading === '—');
  await waitForTile('off', 'lab/charlie', '06', (t) => t.status === 'off' && t.classes.includes('off'));
  charlie.sim.kill('SIGCONT');
});

test('the page survives the broker restarting: it tells, reconnects and reads again', async () => {
  await waitForTile('alpha back', 'lab/alpha', '03', (t) => /^[0-2] s ago$/.test(t.age));
  await broker.stop();
  await waitFor('the page to tell', async () => (await connection()).state.includes('down'));
  assert.match((await connection()).text, /connection lost at \d\d:\d\d:\d\d/);
  await sleep(3000);
  await broker.start();
  await waitFor('the page to reconnect', async () => (await connection()).state.includes('up'), 20000);
  // Readings after the restart reach the page: the bench's and one published now by hand.
  await waitForTile('alpha live again', 'lab/alpha', '03', (t) => /^[0-2] s ago$/.test(t.age) && !t.classes.includes('stale'), 20000);
  await waitFor('the hand client back', () => hand.connected);
  await publish('lab/hand/12', { time: new Date().toISOString(), address: '12', identity: 'x',
                                 reading: 42, unit: 'V/m', status: 'good' });
  await waitForTile('a new reading after the restart', 'lab/hand', '12', (t) => t && t.reading === '42.000');
});

test('a broker that asks for a user name and password: the page asks, and keeps them in the tab only', async () => {
  const viewer = { user: 'viewer', password: crypto.randomBytes(15).toString('base64url') };
  const guarded = new Broker({ mosquitto: env('MOSQUITTO'), pageDir, dir: tempDir('board-login'),
                               topicRoot: 'lab/#', viewer });
  await guarded.start();
  const tab = await browser.newPage();
  const sender = mqtt.connect(guarded.url);
  try {
    await tab.goto(guarded.pageUrl('?topics=' + encodeURIComponent('lab/#')));
    const form = () => tab.$eval('#login', (n) => ({ hidden: n.hidden, error: n.querySelector('.login-error').textContent }));
    const logIn = async (password) => {
      await tab.waitForSelector('#login:not([hidden])');
      await tab.click('#login-user', { clickCount: 3 });
      await tab.type('#login-user', viewer.user);
      await tab.type('#login-password', password);
      await tab.click('#login button');
    };
    await logIn('not-' + viewer.password);
    await waitFor('the refusal', async () => /refused/.test((await form()).error));
    await logIn(viewer.password);
    await waitFor('the page connected', async () =>
      (await tab.$eval('#connection', (n) => n.className)).includes('up'));
    await sender.publishAsync('lab/guarded/07', JSON.stringify({ time: new Date().toISOString(), address: '07',
      identity: 'FT71W 0707', reading: 3.5, unit: 'V/m', status: 'good' }), { qos: 1, retain: true });
    await tab.waitForFunction(() => document.querySelector('.bench[data-bench="lab/guarded"] .reading')?.textContent === '3.500');
    const kept = await tab.evaluate(() => JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }) +
                                          document.cookie + location.href + document.getElementById('login-password').value);
    assert.ok(!kept.includes(viewer.password), 'the password is kept somewhere other than the page\'s memory');
  } finally {
    await sender.endAsync(true);
    await tab.close();
    await guarded.stop();
    fs.rmSync(guarded.dir, { recursive: true, force: true });
  }
});
