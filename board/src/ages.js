// How old a reading is, and when it is stale.

const STALE_ROUNDS = 3; // a reading older than this many of its probe's poll rounds is stale...
const STALE_FLOOR_MS = 5000; // ...and never before this

// "12 s", "3 min 5 s", "2 h 10 min", "4 d"; "" for no age.
export function ageText(ms) {
  if (!Number.isFinite(ms)) return '';
  const s = Math.max(0, Math.floor(ms / 1000));
  if (s < 60) return s + ' s';
  if (s < 3600) return Math.floor(s / 60) + ' min ' + (s % 60) + ' s';
  if (s < 86400) return Math.floor(s / 3600) + ' h ' + Math.floor((s % 3600) / 60) + ' min';
  return Math.floor(s / 86400) + ' d';
}

// A reading of `age` ms is stale when it has not been renewed for three of its probe's poll rounds
// (`roundMs`, NaN while unknown), and for at least 5 s. A probe that is off is never stale: it
// just ages.
export function isStale(status, age, roundMs) {
  if (status === 'off' || !Number.isFinite(age)) return false;
  const round = Number.isFinite(roundMs) ? roundMs : 0;
  return age > Math.max(STALE_ROUNDS * round, STALE_FLOOR_MS);
}

// The time between a probe's reads, smoothed: the step from the read before to this one weighs
// a fifth.
export function nextRound(roundMs, step) {
  return Number.isFinite(roundMs) ? roundMs * 0.8 + step * 0.2 : step;
}
