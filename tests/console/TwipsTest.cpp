// Twips to pixels and back: the one place where the window design meets whole pixels.
#include "Twips.h"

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

TEST(TwipsGeometry, ReadsBackWhatTheWidgetTook) {
    QWidget parent;
    QWidget child(&parent);
    const double dpiX = child.logicalDpiX();
    const double dpiY = child.logicalDpiY();
    const auto took = [](float twips, double dpi) {
        return pixelsToTwips(twipsToPixels(twips, dpi), dpi);
    };

    setTwipsGeometry(child, 1257.5f, 330, 1657.5f, 825);
    EXPECT_EQ(child.geometry(), QRect(twipsToPixels(1257.5, dpiX), twipsToPixels(330, dpiY),
                                      twipsToPixels(1657.5, dpiX), twipsToPixels(825, dpiY)));
    EXPECT_FLOAT_EQ(twipsLeft(child), took(1257.5f, dpiX));
    EXPECT_FLOAT_EQ(twipsTop(child), took(330, dpiY));
    EXPECT_FLOAT_EQ(twipsWidth(child), took(1657.5f, dpiX));
    EXPECT_FLOAT_EQ(twipsHeight(child), took(825, dpiY));

    // Each setter changes its own coordinate only.
    setTwipsLeft(child, 150);
    setTwipsHeight(child, 1245);
    EXPECT_FLOAT_EQ(twipsLeft(child), took(150, dpiX));
    EXPECT_FLOAT_EQ(twipsTop(child), took(330, dpiY));
    EXPECT_FLOAT_EQ(twipsWidth(child), took(1657.5f, dpiX));
    EXPECT_FLOAT_EQ(twipsHeight(child), took(1245, dpiY));

    // A widget that cannot take the size asked for reports the size it has.
    child.setMaximumWidth(50);
    setTwipsWidth(child, 3315);
    EXPECT_FLOAT_EQ(twipsWidth(child), pixelsToTwips(50, dpiX));
}

} // namespace
