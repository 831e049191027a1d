// Twips to pixels and back: the one place where the window design meets whole pixels.
#include "console/Twips.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace probe;

namespace {

struct TwipsCase {
    double twips;
    double dpi;
    int pixels;
    float readBack;
};

void PrintTo(const TwipsCase& c, std::ostream* os) {
    *os << c.twips << " twips at " << c.dpi;
}

class TwipsRounding : public testing::TestWithParam<TwipsCase> {};

TEST_P(TwipsRounding, NearestPixelHalvesAwayFromZeroAndBack) {
    const TwipsCase& c = GetParam();
    EXPECT_EQ(twipsToPixels(c.twips, c.dpi), c.pixels);
    EXPECT_FLOAT_EQ(pixelsToTwips(c.pixels, c.dpi), c.readBack);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TwipsRounding,
    testing::Values(TwipsCase{6885, 96, 459, 6885},    // design values are whole pixels at 96
                    TwipsCase{1657.5, 96, 111, 1665},  // 110.5 px: half goes up
                    TwipsCase{1257.5, 96, 84, 1260},   // 83.83 px
                    TwipsCase{5313, 96, 354, 5310},    // 354.2 px
                    TwipsCase{7.5, 96, 1, 15},         // half a pixel
                    TwipsCase{-7.5, 96, -1, -15},      // away from zero below it
                    TwipsCase{7.4, 96, 0, 0},          //
                    TwipsCase{6885, 120, 574, 6888},   // 573.75 px at 12 twips a pixel
                    TwipsCase{90, 120, 8, 96},         // 7.5 px
                    TwipsCase{3315, 72, 166, 3320},    // 165.75 px at 20 twips a pixel
                    TwipsCase{1440, 144, 144, 1440})); // one inch

// What the widget really took, in numbers worked out by hand at 96 DPI (15 twips a pixel), not
// by the conversion under test.
TEST(TwipsGeometry, ReadsBackWhatTheWidgetTook) {
    QWidget parent;
    QWidget child(&parent);
    if (child.logicalDpiX() != 96 || child.logicalDpiY() != 96)
        GTEST_SKIP() << "the numbers are for 96 DPI";

    // 1257.5 twips are 83.8 pixels, 84 taken, read back as 1260; 1657.5 are 110.5, 111 taken
    // (halves up), read back as 1665.
    setTwipsGeometry(child, 1257.5f, 330, 1657.5f, 825);
    EXPECT_EQ(child.geometry(), QRect(84, 22, 111, 55));
    EXPECT_FLOAT_EQ(twipsLeft(child), 1260);
    EXPECT_FLOAT_EQ(twipsTop(child), 330);
    EXPECT_FLOAT_EQ(twipsWidth(child), 1665);
    EXPECT_FLOAT_EQ(twipsHeight(child), 825);

    // Each setter changes its own coordinate only.
    setTwipsLeft(child, 150);
    setTwipsHeight(child, 1245);
    EXPECT_EQ(child.geometry(), QRect(10, 22, 111, 83));
    EXPECT_FLOAT_EQ(twipsLeft(child), 150);
    EXPECT_FLOAT_EQ(twipsTop(child), 330);
    EXPECT_FLOAT_EQ(twipsWidth(child), 1665);
    EXPECT_FLOAT_EQ(twipsHeight(child), 1245);

    // A widget that cannot take the size asked for reports the size it has: 50 pixels.
    child.setMaximumWidth(50);
    setTwipsWidth(child, 3315);
    EXPECT_FLOAT_EQ(twipsWidth(child), 750);
}

} // namespace
