// The wall mode's layout: every bench in sight at once, tiles and digits as large as the screen
// allows, all tiles the same size. Benches are cards in rows of a grid of equal columns; a card
// spans as many columns as its probes need at the rows of tiles chosen, and the cards of a row
// share out the columns left over. When the digits would come out smaller than a wall can be
// read at, the benches are shown in pages. The page sets the sizes computed here as its
// stylesheet's variables (board.css), so that the two agree to the pixel.

// A tile's parts, in proportion to the reading's digits (font size D):
const SMALL = 0.32; // the address, identity, age, status and the state in words
const SMALL_MIN = 12;
const HEAD = 0.38; // the bench's name and status above its tiles
const HEAD_MIN = 14;
const VALUE_LINE = 1.12; // the reading's line
const UNIT = 0.38; // the unit after the reading
const TREND = 0.42;
const TREND_MIN = 10;
const DIGIT_EM = 0.7; // a bold digit's advance, a little more than DejaVu Sans Bold's 0.696 em
const UNIT_EM = 0.7; // a letter's of the unit, a little more than the widest ("dBµV/m") on average
const LINE = 1.25; // small lines' height
const COLUMNS_MAX = 60;

// The sizes (px) of everything in a tile and around it for digits of `digit` px on a screen whose
// spacing unit is `unit` px.
export function wallSizes(digit, unit) {
  const small = Math.max(SMALL_MIN, SMALL * digit);
  const head = Math.max(HEAD_MIN, HEAD * digit);
  const padY = Math.round(0.08 * digit + 2);
  const padX = Math.round(0.12 * digit + 4);
  const border = Math.round(0.05 * digit + 3);
  const trend = Math.max(TREND_MIN, TREND * digit);
  return {
    digit, small, head, padX, padY, border, trend,
    unitFont: UNIT * digit,
    tileHeight: 2 * padY + 2 * LINE * small + VALUE_LINE * digit + trend,
    gap: unit, // between cards, and around them
    cardPad: Math.round(0.6 * unit),
    tileGap: Math.round(0.5 * unit),
    headHeight: LINE * head + Math.round(0.4 * unit),
  };
}

// The width a tile needs for a reading of `chars` characters and a unit of `unitChars`.
function tileWidth(s, chars, unitChars) {
  // The space between the two is a bold space, 0.35 em.
  return 2 * s.padX + s.border + s.digit * (chars * DIGIT_EM + 0.35 + unitChars * UNIT_EM * UNIT);
}

function cardHeight(s, tileRows) {
  return 2 * s.cardPad + s.headHeight + tileRows * s.tileHeight + (tileRows - 1) * s.tileGap;
}

// Cards of `spans` columns into rows of `columns`, in order: the rows, each a list of indexes.
function shelve(spans, columns) {
  const rows = [];
  let row = [];
  let used = 0;
  spans.forEach((span, i) => {
    if (used + span > columns && row.length) {
      rows.push(row);
      row = [];
      used = 0;
    }
    row.push(i);
    used += span;
  });
  if (row.length) rows.push(row);
  return rows;
}

// The largest digit (px, to a tenth) between lo and hi for which `fits` holds; null when even lo
// does not.
function largest(fits, lo, hi) {
  if (!fits(lo)) return null;
  while (hi - lo > 0.1) {
    const mid = (lo + hi) / 2;
    if (fits(mid)) lo = mid;
    else hi = mid;
  }
  return lo;
}

// The layout of benches with `counts` probes (in order) in width x height px that makes digits
// largest, at least `minDigit`: the columns, the tile rows a card, the cards' rows; null when
// there is none. Only as many columns and tile rows as digits of minDigit leave room for are
// tried.
function bestLayout(counts, width, height, unit, chars, unitChars, minDigit, maxDigit) {
  const s = wallSizes(minDigit, unit);
  const mostTileRows = Math.max(1, Math.floor((height - 2 * s.gap - 2 * s.cardPad - s.headHeight + s.tileGap) /
                                              (s.tileHeight + s.tileGap)));
  const mostColumns = Math.min(COLUMNS_MAX, Math.floor((width - s.gap) / (tileWidth(s, chars, unitChars) + 2 * s.cardPad + s.gap)));
  const most = Math.max(1, ...counts);
  let best = null;
  for (let tileRows = 1; tileRows <= Math.min(most, mostTileRows); tileRows++) {
    const spans = counts.map((n) => Math.max(1, Math.ceil(n / tileRows)));
    const total = spans.reduce((a, b) => a + b, 0);
    for (let columns = Math.max(...spans); columns <= Math.min(total, mostColumns); columns++) {
      const rows = shelve(spans, columns);
      const fits = (d) => {
        const z = wallSizes(d, unit);
        const slot = (width - (columns + 1) * z.gap) / columns;
        const rowHeight = (height - (rows.length + 1) * z.gap) / rows.length;
        return slot - 2 * z.cardPad >= tileWidth(z, chars, unitChars) && rowHeight >= cardHeight(z, tileRows);
      };
      const digit = largest(fits, minDigit, maxDigit);
      if (digit !== null && (!best || digit > best.digit)) best = { digit, columns, tileRows, spans, rows };
    }
  }
  return best;
}

// Each card's place: its row and column (from 1), its span with the row's leftover columns
// shared out from the first card on, and the columns of its tiles.
function places(layout, counts) {
  const out = [];
  layout.rows.forEach((row, r) => {
    const spans = row.map((i) => layout.spans[i]);
    let left = layout.columns - spans.reduce((a, b) => a + b, 0);
    for (let k = 0; left > 0; k = (k + 1) % spans.length, left--) spans[k]++;
    let column = 1;
    row.forEach((i, k) => {
      out[i] = { row: r + 1, column, span: spans[k],
                 tileColumns: Math.max(1, Math.ceil(counts[i] / layout.tileRows)) };
      column += spans[k];
    });
  });
  return out;
}

// The wall's pages for benches with `counts` probes, in the order shown, in an area of width x
// height px: each page { start, end (the benches' indexes, end excluded), digit, sizes, columns,
// rows, tileRows, places }; none without benches. `chars` and `unitChars` are the longest
// reading's and unit's lengths to make room for. Digits smaller than a 40th of the height (24 px
// at least) make more pages; a bench that has a page to itself takes what it gets.
export function wallPages(counts, width, height, { chars = 6, unitChars = 3 } = {}) {
  const unit = Math.max(6, Math.round(Math.min(width, height) / 110));
  const legible = Math.max(24, height / 40);
  const maxDigit = Math.max(legible, height / 4);
  const layoutOf = (start, end, minDigit = legible) =>
    bestLayout(counts.slice(start, end), width, height, unit, chars, unitChars, minDigit, maxDigit);
  const pages = [];
  for (let start = 0; start < counts.length;) {
    let end = counts.length;
    let layout = layoutOf(start, end);
    if (!layout) {
      // The most benches from `start` on whose digits stay legible; one bench at any size if
      // not even one is.
      let lo = start;
      let hi = end - 1;
      while (lo < hi) {
        const mid = Math.ceil((lo + hi) / 2);
        if (layoutOf(start, mid)) lo = mid;
        else hi = mid - 1;
      }
      end = Math.max(lo, start + 1);
      layout = layoutOf(start, end, lo > start ? legible : 1);
    }
    pages.push({ start, end, digit: layout.digit, sizes: wallSizes(layout.digit, unit), columns: layout.columns,
                 rows: layout.rows.length, tileRows: layout.tileRows, places: places(layout, counts.slice(start, end)) });
    start = end;
  }
  return pages;
}

// The folders every name begins with ("probe-console/"), which the wall leaves out; "" for none.
export function commonFolder(names) {
  let common = names.length ? names[0].slice(0, names[0].lastIndexOf('/') + 1) : '';
  while (common && !names.every((name) => name.startsWith(common)))
    common = common.slice(0, common.lastIndexOf('/', common.length - 2) + 1);
  return common;
}
