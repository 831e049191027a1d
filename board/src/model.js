// The lab as the messages tell it: benches by topic prefix, each with its status and probes. It
// touches no page: what changed goes to the view's callbacks, which draw it when they can.

import { isStale, nextRound } from './ages.js';
import { alarmMessage, parseTopic, readingMessage, statusMessage } from './messages.js';
import { Trend } from './trend.js';

// What changed in a probe, for the view's probeChanged(probe, changes).
export const CHANGED_TREND = 1; // a new reading (its value and the trend)
export const CHANGED_IDENTITY = 2; // its identity, or the first message: the filter looks again
export const CHANGED_STATE = 4; // its status or alarm state: its bench's order and the summary

const NORMAL = Object.freeze({ state: 'normal', limit: null, lower: null, stale: false, acknowledged: false });

export class Lab {
  // view: { benchAdded(bench), benchChanged(bench), probeAdded(probe), probeRemoved(probe),
  //         probeChanged(probe, changes) }
  constructor(view) {
    this.view = view;
    this.benches = new Map(); // prefix -> bench
  }

  // A message as the broker delivered it: `retained` when it was stored before we subscribed,
  // `arrival` the page's time (ms) when it came.
  message(topic, text, retained, arrival) {
    const where = parseTopic(topic);
    if (!where) return;
    if (where.kind === 'reading' && text === '') { // a retained reading cleared: the probe is gone
      const bench = this.benches.get(where.bench);
      if (bench) this.removeProbe(bench, where.address);
      return;
    }
    const bench = this.bench(where.bench);
    if (where.kind === 'status') this.status(bench, text, retained, arrival);
    else if (where.kind === 'reading') this.reading(bench, where.address, text, retained, arrival);
    else this.alarm(bench, where.address, text);
  }

  bench(name) {
    let bench = this.benches.get(name);
    if (!bench) {
      bench = {
        name,
        status: null, // 'online' | 'offline' | null (not heard)
        since: null, // when the page saw the status change; null when it came retained
        skew: null, // the smallest (arrival - time) of live readings: the publisher's clock offset
        probes: new Map(), // address -> probe
      };
      this.benches.set(name, bench);
      this.view.benchAdded(bench);
    }
    return bench;
  }

  probe(bench, address) {
    let probe = bench.probes.get(address);
    if (!probe) {
      probe = {
        bench,
        address,
        identity: '',
        reading: null, // V/m as sent: a number, NaN, +-Infinity, or null for none
        unit: '',
        status: '', // 'good' | 'uncal' | 'failed' | 'off' | '' (not said)
        time: NaN, // the read's time as the publisher stamped it (ms since the epoch)
        round: NaN, // the time from one read of this probe to the next, smoothed
        alarm: NORMAL,
        stale: false, // as updateStale last found it
        trend: new Trend(),
        fresh: true, // no message taken yet
      };
      bench.probes.set(address, probe);
      this.view.probeAdded(probe);
    }
    return probe;
  }

  removeProbe(bench, address) {
    const probe = bench.probes.get(address);
    if (!probe) return;
    bench.probes.delete(address);
    this.view.probeRemoved(probe);
  }

  reading(bench, address, text, retained, arrival) {
    const m = readingMessage(text);
    if (!m) return;
    const probe = this.probe(bench, address);
    if (Number.isFinite(m.time) && Number.isFinite(probe.time) && m.time > probe.time)
      probe.round = nextRound(probe.round, m.time - probe.time);
    if (!retained && Number.isFinite(m.time)) {
      const offset = arrival - m.time;
      bench.skew = bench.skew === null ? offset : Math.min(bench.skew, offset);
    }
    let changes = CHANGED_TREND;
    if (m.identity !== probe.identity || probe.fresh) changes |= CHANGED_IDENTITY;
    if (m.status !== probe.status) changes |= CHANGED_STATE;
    probe.fresh = false;
    probe.time = m.time;
    probe.identity = m.identity;
    probe.reading = m.reading;
    probe.unit = m.unit;
    probe.status = m.status;
    probe.trend.add(m.time, m.reading);
    this.view.probeChanged(probe, changes);
  }

  alarm(bench, address, text) {
    const probe = this.probe(bench, address);
    probe.alarm = alarmMessage(text);
    this.view.probeChanged(probe, CHANGED_STATE);
  }

  status(bench, text, retained, arrival) {
    const status = statusMessage(text);
    if (status !== bench.status) bench.since = retained ? null : arrival;
    bench.status = status;
    this.view.benchChanged(bench);
  }
}

// The read's time on this page's clock: the publisher's time less its clock offset, as far as
// live messages have shown it (network delay included, so never in the future).
export function localTime(probe) {
  return probe.time + (probe.bench.skew === null ? 0 : probe.bench.skew);
}

// The reading's age at `now` (ms; NaN when the read had no time).
export function readingAge(probe, now) {
  return now - localTime(probe);
}

// Takes the probe's staleness at `now`; true when it changed.
export function updateStale(probe, now) {
  const stale = isStale(probe.status, readingAge(probe, now), probe.round);
  if (stale === probe.stale) return false;
  probe.stale = stale;
  return true;
}

// The newest reading's time of a bench on this page's clock (NaN with none): the last sign of
// life of a bench whose offline status came retained.
export function newestReading(bench) {
  let newest = NaN;
  for (const probe of bench.probes.values()) {
    const t = localTime(probe);
    if (Number.isFinite(t) && !(t <= newest)) newest = t;
  }
  return newest;
}
