// Which benches need a look, in what order, and the lab's summary for the header.

// Names in natural order: runs of digits compare as numbers ("bench-2" before "bench-10"), the
// rest by character, case aside; names that differ only in case or leading zeros keep a fixed
// order.
export function naturalCompare(a, b) {
  const runs = /(\d+)|(\D+)/g;
  const x = a.match(runs) ?? [];
  const y = b.match(runs) ?? [];
  for (let i = 0; i < Math.min(x.length, y.length); i++) {
    const p = x[i];
    const q = y[i];
    const pDigits = p.charCodeAt(0) >= 48 && p.charCodeAt(0) <= 57;
    const qDigits = q.charCodeAt(0) >= 48 && q.charCodeAt(0) <= 57;
    if (pDigits && qDigits) {
      const m = p.replace(/^0+(?=\d)/, '');
      const n = q.replace(/^0+(?=\d)/, '');
      if (m.length !== n.length) return m.length - n.length;
      if (m !== n) return m < n ? -1 : 1;
    } else if (pDigits !== qDigits) {
      return pDigits ? -1 : 1;
    } else {
      const m = p.toLowerCase();
      const n = q.toLowerCase();
      if (m !== n) return m < n ? -1 : 1;
    }
  }
  if (x.length !== y.length) return x.length - y.length;
  return a < b ? -1 : a > b ? 1 : 0;
}

// A probe's trouble: 'alarm' (an alarm or a low), 'failing' (failed, off, or its reading
// stale; not counted on a bench that is offline, whose every reading stops), 'warning', or ''.
export function probeTrouble(probe, benchOffline) {
  const state = probe.alarm.state;
  if (state === 'alarm' || state === 'low') return 'alarm';
  if (!benchOffline && (probe.status === 'failed' || probe.status === 'off' || probe.stale)) return 'failing';
  if (state === 'warning') return 'warning';
  return '';
}

// The bench's rank, lower first: a probe in alarm, then offline, then a probe failing, then a
// warning, then the rest.
export const RANK_ALARM = 0;
export const RANK_OFFLINE = 1;
export const RANK_FAILING = 2;
export const RANK_WARNING = 3;
export const RANK_FINE = 4;

// A bench's probes (those `shown` keeps) counted by trouble, and its rank.
export function benchTally(bench, shown = () => true) {
  const offline = bench.status === 'offline';
  const tally = { probes: 0, alarm: 0, failing: 0, warning: 0, rank: RANK_FINE };
  for (const probe of bench.probes.values()) {
    if (!shown(probe)) continue;
    tally.probes++;
    const trouble = probeTrouble(probe, offline);
    if (trouble) tally[trouble]++;
  }
  if (tally.alarm) tally.rank = RANK_ALARM;
  else if (offline) tally.rank = RANK_OFFLINE;
  else if (tally.failing) tally.rank = RANK_FAILING;
  else if (tally.warning) tally.rank = RANK_WARNING;
  return tally;
}

// Benches with their tallies: trouble first, then by name.
export function compareBenches(a, b) {
  return a.tally.rank - b.tally.rank || naturalCompare(a.name, b.name);
}

// The header's summary of benches (each with its tally): how many are online and offline (and
// heard without a status), and how many of their probes fail, are in alarm or warn.
export function labSummary(benches) {
  const s = { online: 0, offline: 0, unknown: 0, probes: 0, failing: 0, alarm: 0, warning: 0 };
  for (const bench of benches) {
    if (bench.status === 'online') s.online++;
    else if (bench.status === 'offline') s.offline++;
    else s.unknown++;
    s.probes += bench.tally.probes;
    s.failing += bench.tally.failing;
    s.alarm += bench.tally.alarm;
    s.warning += bench.tally.warning;
  }
  return s;
}

const plural = (n, one, many) => n + ' ' + (n === 1 ? one : many);

// The summary in words, each part with the trouble it tells ('' for none), for the header:
// "3 benches online", "1 offline", "12 probes", "2 failing", "1 in alarm", "no warning".
export function summaryParts(s) {
  const parts = [
    { key: 'online', text: plural(s.online, 'bench online', 'benches online'), level: '' },
    { key: 'offline', text: s.offline + ' offline', level: s.offline ? 'offline' : '' },
  ];
  if (s.unknown) parts.push({ key: 'unknown', text: s.unknown + ' without status', level: '' });
  parts.push(
    { key: 'probes', text: plural(s.probes, 'probe', 'probes'), level: '' },
    { key: 'failing', text: s.failing + ' failing', level: s.failing ? 'failing' : '' },
    { key: 'alarm', text: s.alarm + ' in alarm', level: s.alarm ? 'alarm' : '' },
    { key: 'warning', text: plural(s.warning, 'warning', 'warnings'), level: s.warning ? 'warning' : '' },
  );
  return parts;
}
