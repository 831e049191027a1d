// Where the lab view puts its panels and where a trend window opens: pure geometry, tables of
// cases.
#include "console/LabGrid.h"
#include "console/WindowPlace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace probe;

namespace {

// Liberation Sans Bold's "-000.000  V\m", per pixel of its size.
const ReadingShape kVoltsPerMetre{6.3, 0.72};

// One expected grid: 10 panels in 3 columns of 4 rows, for example, which leaves two places free.
struct GridCase {
    int panels;
    QSize area;
    int columns, rows;
};

// Each case is checked twice: against the columns and rows in the table, then against a search
// over the possible column counts, which shows that no other count gives a larger reading.
TEST(ChooseLabGrid, GivesTheColumnsThatMakeTheLargestReadings) {
    const GridCase cases[] = {
        {1, {1900, 900}, 1, 1},  {2, {1900, 900}, 1, 2},  {10, {1900, 900}, 3, 4},
        {10, {1260, 700}, 2, 5}, {42, {1900, 900}, 6, 7}, {42, {3800, 2000}, 5, 9},
        {6, {900, 1800}, 1, 6},  {5, {3800, 500}, 3, 2},  {0, {1900, 900}, 1, 1},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.panels << " in " << c.area.width() << "x" << c.area.height());
        const LabGrid grid = ChooseLabGrid(c.panels, c.area, kVoltsPerMetre);
        EXPECT_EQ(grid.columns, c.columns);
        EXPECT_EQ(grid.rows, c.rows);
        // For 10 panels, 3 columns of 4 rows have 12 places and hold them all, while two columns,
        // with 8, would not. No panels count as one, so the grid keeps a place.
        EXPECT_GE(grid.columns * grid.rows, c.panels);
        EXPECT_LT((grid.columns - 1) * grid.rows, std::max(1, c.panels)) << "no column empty";
        const int reading = LabPanel::For(grid.panel, kVoltsPerMetre).readingPixels;
        for (int columns = 1; columns <= std::max(1, c.panels); ++columns) {
            // Rounded up, so that the leftover panels get a row: 10 panels in 4 columns give 13 /
            // 4 = 3 rows.
            const int rows = (std::max(1, c.panels) + columns - 1) / columns;
            // Only the gaps between panels are taken off, one fewer than the columns or rows; the
            // chosen grid's gap serves for every candidate.
            const QSize panel((c.area.width() - (columns - 1) * grid.gap) / columns,
                              (c.area.height() - (rows - 1) * grid.gap) / rows);
            // A tie passes, since another count may give a reading just as large; which one is
            // chosen is fixed by the table alone.
            EXPECT_LE(LabPanel::For(panel, kVoltsPerMetre).readingPixels, reading) << columns;
        }
        // The panel no taller than its reading can use: a quarter of it or more.
        EXPECT_GE(reading * kVoltsPerMetre.digitHeightPerPixel, grid.panel.height() / 4.0 - 1);
    }
}

TEST(ChooseLabGrid, PlacesDownEachColumnThenAcross) {
    const LabGrid grid = ChooseLabGrid(10, {1900, 900}, kVoltsPerMetre);
    const QRect area(10, 50, 1900, 900);
    const QRect first = grid.place(0, area);
    for (int k = 0; k < 10; ++k) {
        const QRect place = grid.place(k, area);
        EXPECT_TRUE(area.contains(place)) << k;
        EXPECT_EQ(place.size(), grid.panel);
        // With 4 rows, panel 5 stands in column 5 / 4 = 1 and row 5 % 4 = 1.
        EXPECT_EQ(place.left(), first.left() + (k / grid.rows) * (grid.panel.width() + grid.gap));
        EXPECT_EQ(place.top(), first.top() + (k % grid.rows) * (grid.panel.height() + grid.gap));
    }
    // Centred in the area.
    const QRect last = grid.place(grid.columns * grid.rows - 1, area);
    // Measured to the last place of the full grid, which holds no panel here: the grid is centred,
    // not the panels in use. An odd number of spare pixels cannot be halved, hence the 1.
    EXPECT_LE(std::abs((first.left() - area.left()) - (area.right() - last.right())), 1);
    EXPECT_LE(std::abs((first.top() - area.top()) - (area.bottom() - last.bottom())), 1);
}

// Inside a panel no taller than its reading can use: the field over half of it wherever the
// caption and the words leave room, the reading's digits a quarter of its height or more,
// nothing over the field, all inside the panel.
TEST(LabPanel, TheReadingTakesMostOfThePanel) {
    for (const QSize wanted :
         {QSize(630, 220), QSize(950, 180), QSize(310, 120), QSize(1900, 900), QSize(620, 340)}) {
        // At 1900 wide a reading is at most 1900 / 6.3 = 301 pixels and its digits 217, short of
        // the 224 that a height of 900 would ask below; so the height is capped first.
        const QSize size(
            wanted.width(),
            std::min(wanted.height(), LabPanel::TallestFor(wanted.width(), kVoltsPerMetre)));
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        const LabPanel p = LabPanel::For(size, kVoltsPerMetre);
        const QRect panel(QPoint(0, 0), size);
        for (const QRect& part : {p.caption, p.lamp, p.meter, p.field, p.words})
            EXPECT_TRUE(panel.contains(part));
        for (const QRect& other : {p.caption, p.lamp, p.meter, p.words})
            EXPECT_FALSE(other.intersects(p.field));
        // In a lower panel the caption and the words may leave the field less than half, so it is
        // not asked there.
        if (size.height() >= 150) {
            EXPECT_GT(p.field.height(), size.height() / 2);
        }
        const double digits = p.readingPixels * kVoltsPerMetre.digitHeightPerPixel;
        EXPECT_GE(digits, size.height() / 4.0 - 1);
        EXPECT_LE(p.readingPixels * kVoltsPerMetre.widthPerPixel, p.field.width());
    }
}

struct PlaceCase {
    const char* what;
    QRect main;
    std::vector<QRect> open;
    QPoint expected;
};

// The numbers follow from the sizes: right of the main window is 459 + 8 = 467, left of it 1100 -
// 760 - 8 = 332, above it 560 - 480 - 8 = 72. The left is taken when the right would run off the
// screen, as 1100 + 820 + 8 + 760 is more than 1920.
TEST(PlaceBeside, ANewWindowOpensOnScreenBesideTheMainWindow) {
    const QRect screen(0, 0, 1920, 1080);
    const QSize size(760, 480);
    const PlaceCase cases[] = {
        {"to its right", {0, 0, 459, 588}, {}, {467, 0}},
        {"below the one already there", {0, 0, 459, 588}, {{467, 0, 760, 480}}, {467, 480}},
        {"to its left when the right is full", {1100, 100, 820, 588}, {}, {332, 100}},
        {"below a wide window, at its right end", {0, 0, 1900, 500}, {}, {1160, 520}},
        {"above a window low on the screen", {0, 560, 1900, 520}, {}, {0, 72}},
        {"at the side that covers least of a maximised window", {0, 0, 1920, 1080}, {}, {1160, 0}},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QPoint at = PlaceBeside(c.main, size, screen, c.open);
        EXPECT_EQ(at, c.expected);
        EXPECT_TRUE(screen.contains(QRect(at, size))) << "on screen";
    }
}

} // namespace
