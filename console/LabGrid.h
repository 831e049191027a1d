#pragma once

#include <QRect>
#include <QSize>

#include <vector>

namespace probe {

// How a reading's text takes room in the lab view's font, per pixel of the font's size: the width
// of a typical reading ("000.000  V\m") and the height of its digits.
struct ReadingShape {
    double widthPerPixel = 6.0;
    double digitHeightPerPixel = 0.72;
};

// The lab view's panels: `columns` across and `rows` down, each `panel` pixels, `gap` apart.
struct LabGrid {
    int columns = 1;
    int rows = 1;
    QSize panel;
    int gap = 0;

    // Where panel k of the order stands in `area` (down the first column, then the next, as the
    // classic window deals its panels out), the grid centred in it.
    QRect place(int k, const QRect& area) const;
};

// The inside of one lab panel of `panel` pixels: its caption line (identity and address, with the
// meter box and the lamp at its right end), the reading field and the line of words below it, and
// the reading's font size in pixels. The field takes more than half of the panel's height, and the
// reading's digits at least a quarter of it wherever the panel is not too narrow for them.
struct LabPanel {
    QRect caption;
    QRect lamp;
    QRect meter;
    QRect field;
    QRect words;
    int captionPixels = 0; // the caption's and the meter box's font, pixels
    int wordsPixels = 0;
    int readingPixels = 0;

    static LabPanel For(QSize panel, const ReadingShape& shape);
    // The tallest panel of that width whose reading is still a quarter of its height: a panel
    // taller than its reading can use only makes the reading a smaller part of it.
    static int TallestFor(int width, const ReadingShape& shape);
};

// The grid that shows `panels` panels in `area` with the largest readings: every count of columns
// is tried, each giving the rows it needs, and the one whose reading comes out largest (the
// panel's field height or its width, whichever runs out first) wins; at a tie, the fewer columns.
// Its panels are no taller than their readings can use (LabPanel::TallestFor).
LabGrid ChooseLabGrid(int panels, QSize area, const ReadingShape& shape);

} // namespace probe
