// The wall mode's layout (board/src/wall.js): every bench on a page, the cards in a grid without
// overlap, digits as large as the screen allows and pages when they would be too small.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { commonFolder, wallPages } from '../../board/src/wall.js';

// Checks what must hold of any layout, and gives the pages.
function laidOut(counts, width, height, texts) {
  const pages = wallPages(counts, width, height, texts);
  let next = 0;
  for (const page of pages) {
    assert.equal(page.start, next, 'the pages follow one another in order');
    assert.ok(page.end > page.start);
    next = page.end;
    const cells = new Set();
    page.places.forEach((place, i) => {
      const n = counts[page.start + i];
      assert.ok(place.row >= 1 && place.row <= page.rows && place.column >= 1 &&
                place.column + place.span - 1 <= page.columns, JSON.stringify(place));
      assert.ok(place.tileColumns * page.tileRows >= n && place.tileColumns <= place.span, `${n} probes: ` + JSON.stringify(place));
      for (let c = place.column; c < place.column + place.span; c++) {
        const cell = place.row + ':' + c;
        assert.ok(!cells.has(cell), 'two cards on ' + cell);
        cells.add(cell);
      }
    });
    assert.equal(cells.size, page.rows * page.columns, 'every row is filled to the width');
    assert.equal(page.sizes.digit, page.digit);
  }
  assert.equal(next, counts.length, 'every bench is on a page');
  return pages;
}

const thirty = Array.from({ length: 30 }, (_, i) => [3, 2, 4, 1, 2, 3][i % 6]);

test('a few benches fill a 4K screen; thirty fit a 1080p one', () => {
  const few = laidOut([5, 4, 3], 3840, 2080);
  assert.equal(few.length, 1);
  assert.ok(few[0].digit >= 120, 'digits of ' + few[0].digit + ' px');
  const many = laidOut(thirty, 1920, 1010);
  assert.equal(many.length, 1, 'thirty benches on one page');
  assert.ok(many[0].digit >= 1010 / 40, 'digits of ' + many[0].digit + ' px');
  const larger = laidOut(thirty, 3840, 2080);
  assert.ok(larger[0].digit > 1.8 * many[0].digit, 'a screen twice as large, digits about twice as large');
  const one = laidOut([1], 1920, 1010);
  assert.ok(one[0].digit <= 1010 / 4, 'a lone probe stays within a quarter of the height');
  const longer = laidOut([5, 4, 3], 3840, 2080, { chars: 9, unitChars: 10 });
  assert.ok(longer[0].digit < few[0].digit, 'longer readings and units make room for themselves');
  assert.equal(laidOut(thirty, 1920, 1010, { chars: 9, unitChars: 10 }).length, 2, 'if need be on more pages');
});

test('too many benches for legible digits: pages, each legible; a bench too large for one has a page alone', () => {
  const pages = laidOut(Array(30).fill(42), 1920, 1010);
  assert.ok(pages.length > 1);
  for (const page of pages) assert.ok(page.digit >= 1010 / 40, `page ${page.start}-${page.end}: ${page.digit} px`);
  const huge = laidOut([2, 300, 2], 1920, 1010);
  assert.deepEqual(huge.map((p) => [p.start, p.end]), [[0, 1], [1, 2], [2, 3]]);
  assert.ok(huge[1].digit < 1010 / 40 && huge[1].digit > 5, 'the large bench, smaller: ' + huge[1].digit);
  assert.deepEqual(wallPages([], 1920, 1010), []);
  assert.equal(laidOut([0, 0, 3], 1920, 1010).length, 1, 'a bench without probes yet has its card');
});

test('the wall leaves out the folders every bench\'s name begins with', () => {
  for (const [names, common] of [
    [['probe-console/bench-1', 'probe-console/bench-10'], 'probe-console/'],
    [['lab/a/b1', 'lab/b/b2', 'lab/a/b3'], 'lab/'],
    [['lab/a/b1', 'lab/a/b2'], 'lab/a/'],
    [['lab/a', 'other/b'], ''], [['bench'], ''], [['lab/x'], 'lab/'], [[], ''],
    [['lab/ab/x', 'lab/abc/y'], 'lab/'], // folders whole, not a part of one
  ])
    assert.equal(commonFolder(names), common, JSON.stringify(names));
});
