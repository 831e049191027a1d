// A probe's trend: the last three minutes of readings, a point a second at most, kept in a fixed
// ring (no allocation a reading), drawn as an SVG path (a canvas a tile made thousands of
// compositor layers).

const POINTS = 180;
const STEP_MS = 1000;
export const TREND_WIDTH = 160; // the path's coordinates; the SVG stretches it to the tile
export const TREND_HEIGHT = 32;

export class Trend {
  constructor() {
    this.times = new Float64Array(POINTS);
    this.values = new Float32Array(POINTS);
    this.count = 0;
    this.head = 0; // index of the newest point
  }

  // A reading at `time` (ms); a value that is not a finite number is a gap. Within a step of
  // the newest point the newest read stands for it.
  add(time, value) {
    if (!Number.isFinite(time)) return;
    const v = value === null || !Number.isFinite(value) ? NaN : value;
    const newest = this.times[this.head];
    if (this.count > 0 && time - newest < STEP_MS && time >= newest) {
      this.values[this.head] = v;
      return;
    }
    this.head = (this.head + 1) % POINTS;
    this.times[this.head] = time;
    this.values[this.head] = v;
    this.count = Math.min(this.count + 1, POINTS);
  }

  // The path's "d": a line through the points over time, scaled to the lowest and highest value
  // kept (a flat line in the middle when they are equal), broken where there was no value; ""
  // until two points are in.
  path() {
    const n = this.count;
    const oldest = (this.head - n + 1 + POINTS) % POINTS;
    let lo = Infinity;
    let hi = -Infinity;
    for (let k = 0; k < n; k++) {
      const v = this.values[(oldest + k) % POINTS];
      if (Number.isFinite(v)) {
        if (v < lo) lo = v;
        if (v > hi) hi = v;
      }
    }
    if (n < 2 || lo === Infinity) return '';
    if (hi - lo < 1e-9) {
      lo -= 1;
      hi += 1;
    }
    const t0 = this.times[oldest];
    const span = Math.max(this.times[this.head] - t0, 1);
    let d = '';
    let pen = false;
    for (let k = 0; k < n; k++) {
      const i = (oldest + k) % POINTS;
      const v = this.values[i];
      if (!Number.isFinite(v)) {
        pen = false;
        continue;
      }
      const x = ((this.times[i] - t0) / span) * (TREND_WIDTH - 2) + 1;
      const y = TREND_HEIGHT - 2 - ((v - lo) / (hi - lo)) * (TREND_HEIGHT - 4);
      d += (pen ? 'L' : 'M') + x.toFixed(1) + ' ' + y.toFixed(1);
      pen = true;
    }
    return d;
  }
}
