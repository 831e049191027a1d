// What the benches publish, as the console and probe-cli send it (retained), read by the board:
//   <prefix>/status     "online", or "offline" (also the bench's last will)
//   <prefix>/<NN>       {"time", "address", "identity", "reading", "unit", "status"} and, where
//                       the bench sets them, its test context and the probe's correction
//                       ("frequency_hz", "polarisation", "point", "forward_dbm", "raw_reading",
//                       "factor_db"), which the board leaves aside
//   <prefix>/<NN>/alarm {"time", "address", "state", "from", "value", "limit", "lower",
//                        "average_s", "stale", "acknowledged"}
// A number that is not finite comes as a string: "NaN", "Inf", "-Inf".

const READING_STATUSES = new Set(['good', 'uncal', 'failed', 'off']);
const ALARM_STATES = new Set(['normal', 'warning', 'alarm', 'low']);
const ADDRESS = /^\d\d$/;

// { bench, kind: 'status' | 'reading' | 'alarm', address } or null for a topic the board does
// not show.
export function parseTopic(topic) {
  const parts = topic.split('/');
  const last = parts[parts.length - 1];
  if (parts.length >= 2 && last === 'status')
    return { bench: parts.slice(0, -1).join('/'), kind: 'status' };
  if (parts.length >= 2 && ADDRESS.test(last))
    return { bench: parts.slice(0, -1).join('/'), kind: 'reading', address: last };
  if (parts.length >= 3 && last === 'alarm' && ADDRESS.test(parts[parts.length - 2]))
    return { bench: parts.slice(0, -2).join('/'), kind: 'alarm', address: parts[parts.length - 2] };
  return null;
}

// A JSON object, or null for anything else.
function parseObject(text) {
  try {
    const value = JSON.parse(text);
    return value && typeof value === 'object' && !Array.isArray(value) ? value : null;
  } catch {
    return null;
  }
}

// A number as sent: a number, "NaN", "Inf" or "-Inf"; null for none (a failed read, no limit).
export function sentNumber(value) {
  if (typeof value === 'number') return value;
  if (value === 'NaN') return NaN;
  if (value === 'Inf') return Infinity;
  if (value === '-Inf') return -Infinity;
  return null;
}

// A reading's message: { time (ms since the epoch, NaN without one), identity, reading (a
// number, NaN, +-Infinity or null), unit, status ('good' | 'uncal' | 'failed' | 'off' | '') }, or
// null for a payload that is not a JSON object. 'uncal': a good read that its probe's correction
// table could not correct, the probe's own reading.
export function readingMessage(text) {
  const m = parseObject(text);
  if (!m) return null;
  return {
    time: typeof m.time === 'string' ? Date.parse(m.time) : NaN,
    identity: typeof m.identity === 'string' ? m.identity : '',
    reading: sentNumber(m.reading),
    unit: typeof m.unit === 'string' ? m.unit : '',
    status: READING_STATUSES.has(m.status) ? m.status : '',
  };
}

// An alarm's message: { state, limit, lower (numbers or null), stale, acknowledged }; anything
// that is not one reads as normal.
export function alarmMessage(text) {
  const m = parseObject(text);
  return {
    state: m && ALARM_STATES.has(m.state) ? m.state : 'normal',
    limit: m ? sentNumber(m.limit) : null,
    lower: m ? sentNumber(m.lower) : null,
    stale: m?.stale === true,
    acknowledged: m?.acknowledged === true,
  };
}

// "online", "offline", or null for anything else.
export function statusMessage(text) {
  return text === 'online' || text === 'offline' ? text : null;
}
