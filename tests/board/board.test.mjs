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
const broker = new Broker({ mosquitto: env('MOSQUITTO'), pageDir, dir, topicRoot: 'lab/#' });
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

// What a tile shows: its classes and texts, or null when it is not on the page.
function tile(benchName, address) {
  return page.evaluate((b, a) => {
    const card = document.querySelector(`.bench[data-bench="${b}"]`);
    const node = card && card.querySelector(`.tile[data-address="${a}"]`);
    if (!node) return null;
    const text = (c) => node.querySelector(c).textContent;
    return {
      classes: [...node.classList], identity: text('.identity'), reading: text('.reading'),
      unit: text('.unit'), status: text('.status'), age: text('.age'),
      shown: !node.hidden && !card.hidden, opacity: Number(getComputedStyle(node).opacity),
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

test('readings, identities and units appear as the benches sent them', async () => {
  for (const [b, address] of [[alpha, '03'], [alpha, '05'], [bravo, '04']]) {
    const topic = `${b.prefix}/${address}`;
    await waitFor('a reading on ' + topic, () => latest.has(topic));
    const sent = JSON.parse(latest.get(topic));
    assert.equal(sent.status, 'good', topic + ': ' + latest.get(topic));
    await waitForTile(topic + ' as sent', b.prefix, address, (t) =>
      t && t.reading === String(sent.reading) && t.unit === sent.unit &&
      t.identity === sent.identity && t.status === 'good' && t.classes.includes('good'));
  }
  assert.equal((await tile('lab/alpha', '03')).reading, '12.5');
  assert.equal((await tile('lab/alpha', '03')).identity, 'FT71W 0312');
  const card = await benchCard('lab/alpha');
  assert.ok(card.classes.includes('online'), JSON.stringify(card));
  // The trend: a line through a point a second, rising and falling with a changing reading.
  const heights = (d) => [...d.matchAll(/[ML][\d.]+ ([\d.]+)/g)].map((m) => Number(m[1]));
  await waitForTile('a trend of several points', 'lab/bravo', '02', (t) => new Set(heights(t.trend)).size >= 3);
  const flat = new Set(heights((await tile('lab/alpha', '03')).trend));
  assert.ok(flat.size === 1, 'a constant reading draws a flat line: ' + [...flat]);
});

test('readings that are not plain numbers, and alarm states, as sent by hand', async () => {
  const cases = [
    { reading: 1e-7, shows: '1e-7', status: 'good' },
    { reading: 'NaN', shows: 'NaN', status: 'good' },
    { reading: '-Inf', shows: '-Inf', status: 'good' },
    { reading: null, shows: '—', status: 'failed' },
  ];
  for (const c of cases) {
    await publish('lab/hand/11', { time: new Date().toISOString(), address: '11', identity: 'FT71W 1111',
                                   reading: c.reading, unit: 'V/m', status: c.status });
    await waitForTile('reading ' + c.shows, 'lab/hand', '11', (t) =>
      t && t.reading === c.shows && t.classes.includes(c.status));
  }
  for (const state of ['warning', 'alarm', 'low', 'normal']) {
    await publish('lab/hand/11/alarm', { state });
    await waitForTile('alarm ' + state, 'lab/hand', '11', (t) => t && t.classes.includes('alarm-' + state));
  }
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
  await waitForTile('a new reading after the restart', 'lab/hand', '12', (t) => t && t.reading === '42');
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
    await tab.waitForFunction(() => document.querySelector('.bench[data-bench="lab/guarded"] .reading')?.textContent === '3.5');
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
