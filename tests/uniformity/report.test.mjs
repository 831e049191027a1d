// The uniformity report in a real browser: probe-cli uniformity evaluates a constant-field
// calibration of 255 frequencies (80 MHz to 1 GHz in 1 % steps, a mast of four probes), and
// Debian's chromium (puppeteer-core) opens report.html from the disk. It must stand alone (no
// script, nothing fetched), print every setting, the verdicts, the pictures, the tables and the
// raw matrix, show a probe's identity as text, fit the window, and print on A4. Screenshots and
// the PDF stay in the test's output folder (OUT_DIR) for a look.
import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { launchChromium, tempDir } from '../../board/tools/rig.mjs';

const env = (name) => {
  if (!process.env[name]) throw new Error(name + ' is not set (ctest sets it)');
  return process.env[name];
};
const out = env('OUT_DIR');
const dir = tempDir('uniformity-report-test');
const hostile = '<img src=x onerror=alert(1)>';

// The forward power (dBm) that gives 18 V/m at each point: a smooth field, weaker low down and at
// the edges, with a ripple against frequency; the amplifier saturates at 52 dBm.
function calibration() {
  const rows = ['time,address,identity,reading,unit,status,frequency_hz,polarisation,point,' +
                'forward_dbm,raw_reading,factor_db'];
  let tick = Date.parse('2026-12-16T08:00:00Z');
  const row = (identity, hz, polarisation, point, forward, status = 'good') => {
    tick += 1370;
    rows.push([new Date(tick).toISOString(), '03', identity, status === 'good' ? '18.02' : '',
               'V/m', status, hz, polarisation, point, forward, '18.02', '0'].join(','));
  };
  const frequencies = [];
  for (let k = 0; 80e6 * 1.01 ** k < 1e9; ++k) frequencies.push(Math.round(80e6 * 1.01 ** k));
  frequencies.push(1e9);
  for (const polarisation of ['H', 'V']) {
    frequencies.forEach((hz, k) => {
      const powers = [];
      for (let r = 0; r < 4; ++r) {
        for (let c = 0; c < 4; ++c) {
          let weaker = (polarisation === 'H' ? 0.9 : 1.2) * (3 - r) + 0.7 * Math.abs(c - 1.5) -
                       1.9 * Math.sin(0.11 * k + 1.3 * r + 0.7 * c) * Math.sin(0.021 * k * (c + 1));
          // Rows 4 dB apart: two concessions in H; 6.5 dB apart: a failure in V.
          if (polarisation === 'H' && (k === 40 || k === 41)) weaker = 4 * r + 0.2 * c;
          if (polarisation === 'V' && k === 120) weaker = 6.5 * r + 0.2 * c;
          powers.push(28 + 8 * Math.log10(hz / 80e6) + 1.5 * Math.sin(k / 9) + weaker);
        }
      }
      powers.forEach((p, i) => {
        const point = 'ABCD'[Math.floor(i / 4)] + (i % 4 + 1);
        const identity = 'FT71W 031' + (i % 4);
        if (i === 0 && k % 50 === 0) row(identity, hz, polarisation, point, '', 'failed');
        row(identity, hz, polarisation, point, p > 52 ? 'SAT' : p.toFixed(2));
        if (polarisation === 'H' && k < 3 && point === 'B2') row(hostile, hz, polarisation, point, (p + 0.3).toFixed(2));
      });
      // The linearity check where every point lies within 6 dB, so that P_C is the highest power.
      const highest = Math.max(...powers);
      if (highest <= 52 && highest - Math.min(...powers) <= 6) {
        const drop = polarisation === 'H' && k >= 230 && k <= 232 ? 2.6 : 4.4;
        row('FT71W 0310', hz, polarisation, 'LIN', (highest - drop).toFixed(2));
      }
    });
  }
  return { text: rows.join('\r\n') + '\r\n', frequencies };
}

let browser;
let page;
let evaluation;
const requests = [];
const { text, frequencies } = calibration();
const report = path.join(out, 'report');

before(async () => {
  fs.mkdirSync(out, { recursive: true });
  const recording = path.join(dir, 'chamber-b.csv');
  fs.writeFileSync(recording, text);
  evaluation = spawnSync(env('PROBE_CLI'), [
    'uniformity', '--method', 'constant-field', '--et', '10', '--site', 'EMC lab 3, chamber B',
    '--antenna', 'LPDA 80-1000 MHz, SN 4411', '--distance', '3 m',
    '--certificate', 'FT71W 0310=DKD-K-21701 2026-118, due 2027-06',
    '--certificate', 'FT71W 0311=DKD-K-21701 2026-119, due 2027-06',
    '--report', report, recording], { encoding: 'utf8', env: { HOME: dir, XDG_CONFIG_HOME: dir } });
  browser = await launchChromium({ dir, width: 1280, height: 1800 });
  page = await browser.newPage();
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    requests.push(request.url());
    if (request.url().startsWith('file:') && request.url().endsWith('/report.html')) request.continue();
    else request.abort();
  });
  page.on('pageerror', (e) => console.error('page error:', e.message));
  await page.goto(pathToFileURL(path.join(report, 'report.html')).href, { waitUntil: 'load' });
});

after(async () => {
  if (browser) await browser.close();
  fs.rmSync(dir, { recursive: true, force: true });
});

test('the evaluation says H passes and V fails, and exits 1', () => {
  assert.equal(evaluation.stderr, '');
  assert.equal(evaluation.stdout,
               'H: PASS, 255 frequencies, concessions 2 of 7 allowed, 0 failed, level not achievable at 3\n' +
               'V: FAIL, 255 frequencies, concessions 0 of 7 allowed, 1 failed\n');
  assert.equal(evaluation.status, 1);
});

test('the report stands alone: no script, no handler, nothing fetched', async () => {
  assert.deepEqual(requests.filter((u) => !u.endsWith('/report.html')), []);
  const html = fs.readFileSync(path.join(report, 'report.html'), 'utf8');
  assert.doesNotMatch(html, /<script|<link|<img|@import|url\(/i);
  assert.equal(await page.$$eval('*', (nodes) => nodes.filter(
    (n) => [...n.attributes].some((a) => a.name.startsWith('on'))).length), 0);
});

test('the header and the settings print every setting', async () => {
  const facts = await page.$$eval('table.facts tr', (rows) => Object.fromEntries(
    rows.map((r) => [r.querySelector('th').textContent, r.querySelector('td').textContent])));
  assert.equal(facts.Site, 'EMC lab 3, chamber B');
  assert.equal(facts.Antenna, 'LPDA 80-1000 MHz, SN 4411');
  assert.equal(facts.Distance, '3 m');
  assert.match(facts.Method, /^constant-field/);
  assert.equal(facts['Calibration field EC'], '18 V/m');
  assert.equal(facts['Test field Et'], '10 V/m');
  assert.match(facts['Uniform field area'], /16 points \(A1\.\.D4, 4 rows × 4 columns\), need 12/);
  // The first row is a failed read, the first good one a tick later.
  assert.match(facts.Captured, /^2026-12-16T08:00:02\.740Z to 2026-12-16T\d\d:\d\d:\d\d\.\d{3}Z$/);
  assert.match(facts['Points and need'], /16 points; a window must hold 12/);
  assert.match(facts['Window of a pass'], /0 to \+6 dB above the reference, both ends included/);
  assert.match(facts['Window of a concession'], /0 to \+10 dB/);
  assert.match(facts['Concession share'], /3 % of the frequencies where it applies, rounded down/);
  assert.equal(facts['Concession applies'], 'at every frequency');
  assert.match(facts.PC, /reference point/);
  assert.match(facts.Pt, /5\.105 dB$/);
  assert.match(facts.Linearity, /3\.1 to 5\.1 dB fine/);
  assert.match(facts.Command, /^probe-cli uniformity --method constant-field --et 10 --ec 18 --points 16 --concession-share 0\.03 --concession-width 10 --report /);
});

test('the verdicts count the concessions against the budget and name the failures', async () => {
  const cards = await page.$$eval('.verdict', (nodes) => nodes.map((n) => n.textContent));
  assert.equal(cards.length, 2);
  assert.match(cards[0], /^Horizontal \(H\)PASS/);
  assert.match(cards[0], /Concessions used: 2 of 7 allowed \(floor\(3 % × 255\)\)/);
  assert.match(cards[0], /Failing frequencies: none/);
  assert.match(cards[0], /Level not achievable \(amplifier in compression\): 788\.871, 796\.760, 804\.727 MHz/);
  assert.match(cards[1], /^Vertical \(V\)FAIL/);
  assert.match(cards[1], /Failing frequencies: 264\.\d+ MHz/);
});

test('each polarisation has its pictures and a row per frequency', async () => {
  const sections = await page.$$eval('section.polarisation', (nodes) => nodes.map((s) => ({
    heading: s.querySelector('h2').textContent,
    pictures: [...s.querySelectorAll('svg')].map((svg) => {
      const box = svg.getBoundingClientRect();
      return { title: svg.querySelector('title').textContent, width: box.width, height: box.height,
               paths: svg.querySelectorAll('path').length };
    }),
    rows: s.querySelectorAll('table.results tbody tr').length,
    statuses: [...s.querySelectorAll('table.results tbody tr')].map((r) => r.className),
  })));
  assert.equal(sections.length, 2);
  for (const s of sections) {
    assert.equal(s.rows, frequencies.length, s.heading);
    assert.deepEqual(s.pictures.map((p) => p.title.replace(/ at .*/, '')),
                     ['Test power Pₜ', 'Spread of the kept points', 'Points kept', 'Map']);
    for (const p of s.pictures) {
      assert.ok(p.width > 350 && p.height > 150, JSON.stringify(p));
      assert.ok(p.paths >= 1 || p.title.startsWith('Map'), JSON.stringify(p));
    }
  }
  assert.equal(sections[0].statuses.filter((c) => c === 'CONCESSION').length, 2);
  assert.equal(sections[1].statuses.filter((c) => c === 'FAIL').length, 1);
  // V's map shows its failing frequency against the weakest point of its widest window.
  assert.match(sections[1].pictures[3].title, /^Map at 264\.\d+ MHz, dB above the widest window's weakest point/);
});

test('the raw matrix holds every point at every frequency, SAT where it saturated', async () => {
  const matrices = await page.$$eval('table.matrix', (tables) => tables.map((t) => ({
    head: [...t.querySelectorAll('thead th')].map((th) => th.textContent),
    rows: t.querySelectorAll('tbody tr').length,
    saturated: t.querySelectorAll('td.sat').length,
  })));
  assert.equal(matrices.length, 2);
  for (const m of matrices) {
    assert.equal(m.rows, frequencies.length);
    assert.deepEqual(m.head.slice(0, 3), ['MHz', 'A1', 'A2']);
    assert.equal(m.head.at(-1), 'LIN');
  }
  assert.ok(matrices[0].saturated + matrices[1].saturated > 0);
});

test('a probe\'s identity is shown as text, and compared where two probes read one point', async () => {
  const probes = await page.$$eval('h2 + table tbody tr', (rows) => rows.map((r) => r.textContent));
  assert.ok(probes.some((p) => p.startsWith(hostile)), probes.join('\n'));
  assert.ok(probes.some((p) => p.startsWith('FT71W 0310DKD-K-21701 2026-118, due 2027-06')));
  assert.equal(await page.$$eval('img', (n) => n.length), 0);
  const compared = await page.$$eval('h3 + p + table tbody tr', (rows) => rows.map((r) => r.textContent));
  assert.equal(compared.length, 1);
  assert.match(compared[0], /^<img src=x onerror=alert\(1\)>FT71W 03113/);
});

test('it fits the window and prints on A4; screenshots for a look', async () => {
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  assert.ok(overflow <= 0, 'wider than the window by ' + overflow + ' px');
  await page.screenshot({ path: path.join(out, 'report.png') });
  const pictures = await page.$('section.polarisation');
  await pictures.screenshot({ path: path.join(out, 'report-horizontal.png') });
  const pdf = Buffer.from(await page.pdf({ format: 'A4', printBackground: true }));
  fs.writeFileSync(path.join(out, 'report.pdf'), pdf);
  const pages = pdf.toString('latin1').match(/\/Type\s*\/Page[^s]/g).length;
  assert.ok(pages > 10 && pages < 80, pages + ' pages');
});
