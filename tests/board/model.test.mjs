// The board's model of the lab, ages, staleness and trends, without a page (board/src).
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { ageText, isStale, nextRound } from '../../board/src/ages.js';
import { CHANGED_IDENTITY, CHANGED_STATE, CHANGED_TREND, Lab, newestReading, readingAge, updateStale } from
  '../../board/src/model.js';
import { Trend } from '../../board/src/trend.js';

// A lab whose view writes down what it was told.
function recordedLab() {
  const told = [];
  const lab = new Lab({
    benchAdded: (b) => told.push(['benchAdded', b.name]),
    benchChanged: (b) => told.push(['benchChanged', b.name]),
    probeAdded: (p) => told.push(['probeAdded', p.address]),
    probeRemoved: (p) => told.push(['probeRemoved', p.address]),
    probeChanged: (p, changes) => told.push(['probeChanged', p.address, changes]),
  });
  return { lab, told };
}

const T0 = Date.parse('2026-12-15T10:41:00Z');
const reading = (ms, more = {}) => JSON.stringify({ time: new Date(T0 + ms).toISOString(), address: '03',
                                                    identity: 'FT71W 0312', reading: 12.5, unit: 'V/m', status: 'good', ...more });

test('ages in words', () => {
  for (const [ms, text] of [
    [NaN, ''], [-5000, '0 s'], [999, '0 s'], [59999, '59 s'], [60000, '1 min 0 s'], [3599000, '59 min 59 s'],
    [3600000, '1 h 0 min'], [86399000, '23 h 59 min'], [86400000 * 3 + 5, '3 d'],
  ])
    assert.equal(ageText(ms), text, String(ms));
});

test('a reading is stale after three poll rounds, never before 5 s, never when off', () => {
  for (const [status, age, round, stale] of [
    ['good', 5000, NaN, false], ['good', 5001, NaN, true], ['good', 5001, 2000, false], ['good', 6001, 2000, true],
    ['good', 4000, 100, false], ['failed', 9000, 1000, true], ['off', 1e9, 1000, false], ['good', NaN, 1000, false],
  ])
    assert.equal(isStale(status, age, round), stale, `${status} ${age} ms, rounds of ${round} ms`);
  assert.equal(nextRound(NaN, 1000), 1000);
  assert.equal(nextRound(1000, 2000), 1200);
});

test('a trend: a point a second at most, the newest three minutes, gaps where no value came', () => {
  const heights = (d) => [...d.matchAll(/[ML]([\d.]+) ([\d.]+)/g)].map((m) => Number(m[2]));
  const t = new Trend();
  assert.equal(t.path(), '');
  t.add(0, 5);
  assert.equal(t.path(), '', 'one point draws nothing');
  t.add(400, 7); // within the second: the newest read stands for it
  t.add(1000, 5);
  assert.equal(t.count, 2);
  assert.deepEqual(heights(t.path()), [2, 30], 'from the highest (7) at the top to the lowest (5)');
  t.add(2000, null);
  t.add(3000, 6);
  assert.equal(t.path().match(/M/g).length, 2, 'a failed read breaks the line: ' + t.path());
  t.add(NaN, 1); // no time: not a point
  assert.equal(t.count, 4);

  const flat = new Trend();
  for (let s = 0; s < 200; s++) flat.add(s * 1000, 3);
  assert.equal(flat.count, 180);
  assert.deepEqual([...new Set(heights(flat.path()))], [16], 'a constant reading is a flat line in the middle');
  assert.ok(flat.path().startsWith('M1.0 '), 'the oldest point kept on the left');
  assert.equal(flat.times[flat.head], 199000);
});

test('the model: benches and probes come with their first message, and the view is told what changed', () => {
  const { lab, told } = recordedLab();
  lab.message('lab/b1/03', reading(0), true, T0 + 60000);
  assert.deepEqual(told, [['benchAdded', 'lab/b1'], ['probeAdded', '03'],
                          ['probeChanged', '03', CHANGED_TREND | CHANGED_IDENTITY | CHANGED_STATE]]);
  told.length = 0;
  lab.message('lab/b1/03', reading(1000), false, T0 + 1000 + 300);
  lab.message('lab/b1/03', reading(2000, { identity: 'other', status: 'failed', reading: null }), false, T0 + 2000 + 200);
  lab.message('lab/b1/03/alarm', '{"state": "alarm", "limit": 10}', true, T0);
  lab.message('lab/b1/status', 'offline', false, T0 + 5000);
  lab.message('lab/b1/nothing', 'x', false, T0);
  lab.message('lab/b1/04', 'not json', false, T0);
  assert.deepEqual(told, [
    ['probeChanged', '03', CHANGED_TREND], ['probeChanged', '03', CHANGED_TREND | CHANGED_IDENTITY | CHANGED_STATE],
    ['probeChanged', '03', CHANGED_STATE], ['benchChanged', 'lab/b1'],
  ]);
  const bench = lab.benches.get('lab/b1');
  const probe = bench.probes.get('03');
  assert.deepEqual({ identity: probe.identity, status: probe.status, reading: probe.reading, alarm: probe.alarm.state },
                   { identity: 'other', status: 'failed', reading: null, alarm: 'alarm' });
  assert.equal(bench.skew, 200, 'the smallest delay of the live readings; a retained one says nothing of it');
  assert.equal(probe.round, 1000);
  assert.deepEqual({ status: bench.status, since: bench.since }, { status: 'offline', since: T0 + 5000 });
  lab.message('lab/b1/status', 'online', true, T0 + 9000);
  assert.equal(bench.since, null, 'a status that came retained does not say since when');

  told.length = 0;
  lab.message('lab/b1/03', '', true, T0);
  lab.message('lab/none/03', '', true, T0);
  assert.deepEqual(told, [['probeRemoved', '03']], 'a cleared reading takes its probe away, and makes no bench');
  assert.equal(bench.probes.size, 0);
});

test('the model: a reading\'s age on the page\'s clock, its staleness, the bench\'s last sign of life', () => {
  const { lab } = recordedLab();
  // The bench's clock is 30 s behind the page's; readings take at least 100 ms to come.
  lab.message('lab/b1/03', reading(0), false, T0 + 30100);
  lab.message('lab/b1/03', reading(1000), false, T0 + 31200);
  lab.message('lab/b1/05', reading(500, { address: '05' }), true, T0 + 40000);
  lab.message('lab/b1/07', JSON.stringify({ address: '07', reading: 1, status: 'good' }), true, T0);
  const bench = lab.benches.get('lab/b1');
  const probe = bench.probes.get('03');
  assert.equal(readingAge(probe, T0 + 31100 + 2000), 2000);
  assert.equal(updateStale(probe, T0 + 31100 + 5000), false, 'not yet');
  assert.equal(updateStale(probe, T0 + 31100 + 5001), true, 'stale now: a change');
  assert.equal(updateStale(probe, T0 + 31100 + 6000), false, 'still stale: no change');
  assert.equal(probe.stale, true);
  assert.equal(newestReading(bench), T0 + 31100, 'the newest time, a probe without one aside');
});
