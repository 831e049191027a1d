// The bevels of the three-dimensional controls, pixel by pixel.
#include "console/Bevel.h"
#include "RolePicture.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace probe;

namespace {

// Draws the bevel of r into a small picture and writes it one character a pixel: the palette
// role that painted it, "." for untouched.
std::string picture(BevelKind kind, const QRect& r, QSize size = {8, 7}) {
    // The four colours differ from each other and from the magenta fill below, so a pixel's colour
    // tells which role painted it or that nothing did.
    const std::map<char, QColor> roles = {
        {'L', Qt::white}, {'D', Qt::darkGray}, {'S', Qt::black}, {'M', Qt::lightGray}};
    QPalette pal;
    pal.setColor(QPalette::Light, roles.at('L'));
    pal.setColor(QPalette::Dark, roles.at('D'));
    pal.setColor(QPalette::Shadow, roles.at('S'));
    pal.setColor(QPalette::Midlight, roles.at('M'));
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    {
        // The inner scope ends the painter before the image is read.
        QPainter p(&image);
        drawBevel(p, r, kind, pal);
    }
    return probe::test::RolePicture(image, roles);
}

TEST(Bevel, PaintsTheEdgePixelsOfEachKind) {
    // Covers x 1 to 6 and y 1 to 5 of the 8 by 7 picture, leaving a border one pixel wide where
    // any spill would show. In each kind the right and bottom lines take the two corners they
    // share with the left and top ones. The groove's inner light line runs only over x 2 to 4 and
    // y 2 to 3, stopping a pixel short of the far edges.
    const QRect r(1, 1, 6, 5);
    const struct {
        BevelKind kind;
        const char* name;
        std::string expected;
    } cases[] = {
        {BevelKind::Raised, "raised: light above and left, dark below and right",
         "........\n"
         ".LLLLLD.\n"
         ".L....D.\n"
         ".L....D.\n"
         ".L....D.\n"
         ".DDDDDD.\n"
         "........\n"},
        {BevelKind::Sunken, "sunken: two lines each side",
         "........\n"
         ".DDDDDL.\n"
         ".DSSSML.\n"
         ".DS..ML.\n"
         ".DMMMML.\n"
         ".LLLLLL.\n"
         "........\n"},
        {BevelKind::Etched, "etched: a groove",
         "........\n"
         ".DDDDDL.\n"
         ".DLLL.L.\n"
         ".DL...L.\n"
         ".D....L.\n"
         ".LLLLLL.\n"
         "........\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(picture(c.kind, r), c.expected) << c.name;
}

TEST(Bevel, NothingOnARectangleNarrowerThanTwoPixels) {
    // One pixel in either direction is enough to draw nothing, even when the other side is three
    // long; both shapes are tried for each kind.
    for (BevelKind kind : {BevelKind::Raised, BevelKind::Sunken, BevelKind::Etched}) {
        EXPECT_EQ(picture(kind, QRect(1, 1, 1, 3), {3, 5}), "...\n...\n...\n...\n...\n");
        EXPECT_EQ(picture(kind, QRect(1, 1, 3, 1), {5, 3}), ".....\n.....\n.....\n");
    }
}

} // namespace
