// The benches' order and the header's summary (board/src/order.js).
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { RANK_ALARM, RANK_FAILING, RANK_FINE, RANK_OFFLINE, RANK_WARNING, benchTally, compareBenches, labSummary,
         naturalCompare, summaryParts } from '../../board/src/order.js';

test('names in natural order', () => {
  const names = ['bench-10', 'bench-2', 'Bench-3', 'bench-1', 'bench-02', 'bench', 'bench-1b', 'bench-1a',
                 'lab/a9', 'lab/a10', 'x99999999999999999999', 'x100000000000000000000', 'bench-2x'];
  assert.deepEqual([...names].sort(naturalCompare), [
    'bench', 'bench-1', 'bench-1a', 'bench-1b', 'bench-02', 'bench-2', 'bench-2x', 'Bench-3', 'bench-10',
    'lab/a9', 'lab/a10', 'x99999999999999999999', 'x100000000000000000000',
  ]);
  assert.equal(naturalCompare('b-2', 'b-2'), 0);
  assert.ok(naturalCompare('B-2', 'b-2') < 0 && naturalCompare('b-2', 'B-2') > 0, 'a fixed order for names that differ in case');
});

const probe = (status, state = 'normal', stale = false) => ({ status, stale, alarm: { state } });
const bench = (name, status, probes) => ({ name, status, probes: new Map(probes.map((p, i) => [String(i), p])) });

test('a bench\'s trouble: alarm, then offline, then failing, then warning', () => {
  for (const [b, rank, counts] of [
    [bench('a', 'online', [probe('good'), probe('good')]), RANK_FINE, [2, 0, 0, 0]],
    [bench('a', 'online', [probe('good', 'warning'), probe('good')]), RANK_WARNING, [2, 0, 0, 1]],
    [bench('a', 'online', [probe('good', 'warning'), probe('failed')]), RANK_FAILING, [2, 0, 1, 1]],
    [bench('a', 'online', [probe('off'), probe('good', 'normal', true)]), RANK_FAILING, [2, 0, 2, 0]],
    [bench('a', 'offline', [probe('good', 'normal', true), probe('failed', 'warning')]), RANK_OFFLINE, [2, 0, 0, 1]],
    [bench('a', 'offline', [probe('good', 'low')]), RANK_ALARM, [1, 1, 0, 0]],
    [bench('a', null, [probe('failed', 'alarm'), probe('good', 'low')]), RANK_ALARM, [2, 2, 0, 0]],
  ]) {
    const t = benchTally(b);
    assert.deepEqual([t.rank, t.probes, t.alarm, t.failing, t.warning], [rank, ...counts], JSON.stringify(b, (k, v) =>
      v instanceof Map ? [...v.values()] : v));
  }
  const shownOnly = benchTally(bench('a', 'online', [probe('failed'), probe('good')]), (p) => p.status === 'good');
  assert.deepEqual([shownOnly.probes, shownOnly.failing, shownOnly.rank], [1, 0, RANK_FINE], 'only the probes shown count');
});

test('benches in trouble first, each group in natural order; the summary counts them', () => {
  const benches = [
    bench('bench-10', 'online', [probe('good')]),
    bench('bench-2', 'online', [probe('good'), probe('good', 'warning')]),
    bench('bench-9', 'offline', [probe('good')]),
    bench('bench-3', 'online', [probe('failed'), probe('good', 'alarm')]),
    bench('bench-1', 'online', [probe('good')]),
    bench('bench-11', null, [probe('off')]),
    bench('bench-4', 'online', [probe('good', 'low')]),
  ];
  for (const b of benches) b.tally = benchTally(b);
  assert.deepEqual(benches.sort(compareBenches).map((b) => b.name),
                   ['bench-3', 'bench-4', 'bench-9', 'bench-11', 'bench-2', 'bench-1', 'bench-10']);
  const summary = labSummary(benches);
  assert.deepEqual(summary, { online: 5, offline: 1, unknown: 1, probes: 9, failing: 2, alarm: 2, warning: 1 });
  assert.deepEqual(summaryParts(summary).map((p) => [p.text, p.level]), [
    ['5 benches online', ''], ['1 offline', 'offline'], ['1 without status', ''], ['9 probes', ''],
    ['2 failing', 'failing'], ['2 in alarm', 'alarm'], ['1 warning', 'warning'],
  ]);
  assert.deepEqual(summaryParts(labSummary([])).map((p) => p.text),
                   ['0 benches online', '0 offline', '0 probes', '0 failing', '0 in alarm', '0 warnings']);
});
