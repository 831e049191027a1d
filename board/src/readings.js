// Readings as the console's window shows them: three decimals, in the unit chosen, with the
// console's conversions. The benches send V/m as a 32-bit float's shortest text; the console
// converts that float in double precision and rounds the result to a float again before it writes
// it, and so does the board.

const FREE_SPACE_OHMS = 377; // the impedance of free space as field meters round it

// The units a reading can be shown in: the setting's word ([display] unit= in the console's
// settings, ?unit= in the board's address) and the text after a number.
export const DISPLAY_UNITS = [
  { setting: 'V/m', text: 'V/m', value: (e) => e },
  { setting: 'dBuV/m', text: 'dBµV/m', value: (e) => (e <= 0 ? -Infinity : 20 * Math.log10(e) + 120) },
  { setting: 'W/m2', text: 'W/m²', value: (e) => Math.sign(e) * e * e / FREE_SPACE_OHMS },
  // 1 W/m² is 0.1 mW/cm²
  { setting: 'mW/cm2', text: 'mW/cm²', value: (e) => Math.sign(e) * e * e / FREE_SPACE_OHMS / 10 },
  { setting: '% of limit', text: '% of limit', value: (e, limit) => 100 * e / limit, ofLimit: true },
];
export const VOLTS_PER_METRE = DISPLAY_UNITS[0];

// The unit a word names, in any case: the setting's word, the unit's text or "%"; null for another.
export function parseDisplayUnit(word) {
  const w = String(word ?? '').trim().toLowerCase();
  if (w === '%') return DISPLAY_UNITS[4];
  return DISPLAY_UNITS.find((u) => u.setting.toLowerCase() === w || u.text.toLowerCase() === w) ?? null;
}

// The console's "##0.000": three decimals, at least one digit before the point, halves away from
// zero, "." whatever the locale, every digit of a large number written out (no exponent), a
// negative zero as 0.000; "NaN", "Inf" and "-Inf" for the rest.
export function fixedText(value) {
  if (Number.isNaN(value)) return 'NaN';
  if (value === Infinity) return 'Inf';
  if (value === -Infinity) return '-Inf';
  if (value === 0) return '0.000';
  // From 1e21 on toFixed writes an exponent; such a double is a whole number.
  if (Math.abs(value) >= 1e21) return BigInt(value).toString() + '.000';
  return value.toFixed(3);
}

// A reading in V/m (a number, NaN, +-Infinity, or null for none) as the window shows it in
// `unit` for a probe whose limit is `limit` (null without one; "% of limit" then shows V/m, as
// the console's does): { number, unit }. No reading shows as "—" with the unit.
export function shownReading(reading, unit = VOLTS_PER_METRE, limit = null, sentUnit = 'V/m') {
  const shown = unit.ofLimit && limit === null ? VOLTS_PER_METRE : unit;
  if (reading === null) return { number: '—', unit: shown === VOLTS_PER_METRE ? sentUnit : shown.text };
  const float = Math.fround(reading);
  if (shown === VOLTS_PER_METRE) return { number: fixedText(float), unit: sentUnit };
  return { number: fixedText(Math.fround(shown.value(float, limit))), unit: shown.text };
}

// A level (a limit, a lower bound) in the unit: the window's three decimals without the zeros
// that end them, "10 V/m", "0.265 W/m²".
export function levelText(level, unit = VOLTS_PER_METRE, limit = null) {
  const { number, unit: text } = shownReading(level, unit, limit);
  return number.replace(/\.?0+$/, '') + ' ' + text;
}
