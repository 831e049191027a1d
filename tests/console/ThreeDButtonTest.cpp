// The meter switch and the port button, pixel by pixel: the indicator as the window shows it.
#include "console/ThreeDButton.h"
#include "RolePicture.h"

#include <QColor>
#include <QImage>
#include <QPalette>

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace probe;

namespace {

// Each palette role in a colour of its own, so that a pixel tells which role painted it.
const std::map<char, QColor>& roles() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    // The colours must differ from one another and from the magenta that indicator() lays beneath:
    // that is why the field's white is FFFFF0 beside the FFFFFF of the light edge.
    static const std::map<char, QColor> colours = {
        {'L', QColor(0xFF, 0xFF, 0xFF)}, {'D', QColor(0x80, 0x80, 0x80)},
        {'S', QColor(0x00, 0x00, 0x00)}, {'M', QColor(0xDF, 0xDF, 0xDF)},
        {'W', QColor(0xFF, 0xFF, 0xF0)}, {'B', QColor(0xC0, 0xC0, 0xC0)},
        {'T', QColor(0x00, 0x00, 0x80)}, {'G', QColor(0x70, 0x70, 0x70)}};
    return colours;
}

// Looks each colour up with at(), which throws on a letter the map lacks instead of adding an
// empty entry.
QPalette rolePalette() {
    QPalette pal;
    pal.setColor(QPalette::Light, roles().at('L'));
    pal.setColor(QPalette::Dark, roles().at('D'));
    pal.setColor(QPalette::Shadow, roles().at('S'));
    pal.setColor(QPalette::Midlight, roles().at('M'));
    pal.setColor(QPalette::Base, roles().at('W'));
    pal.setColor(QPalette::Button, roles().at('B'));
    // Text is set group by group because the disabled tick needs its own colour, G. Active and
    // inactive share T, so the picture does not depend on whether the widget counts as being in an
    // active window.
    pal.setColor(QPalette::Active, QPalette::Text, roles().at('T'));
    pal.setColor(QPalette::Inactive, QPalette::Text, roles().at('T'));
    pal.setColor(QPalette::Disabled, QPalette::Text, roles().at('G'));
    return pal;
}

// The button's indicator square, one character a pixel: the role that painted it, "." for what
// shows through from beneath.
std::string indicator(ThreeDButton& button) {
    button.setPalette(rolePalette());
    // The widget is exactly as large as the square, so each expected picture has 13 rows of 13
    // characters.
    button.resize(13, 13);
    QImage image(13, 13, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    // Empty flags leave out DrawWindowBackground, which render() has on by default. With it the
    // background would cover the magenta, and pixels the button leaves alone could no longer be
    // told apart.
    button.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return probe::test::RolePicture(image, roles());
}

// Each box is a bevel two pixels wide around a 9 x 9 inside. The tick spans columns 3 to 9,
// counted from 0, with three pixels in each: column 3 has rows 5 to 7, column 5 rows 7 to 9,
// column 9 rows 3 to 5.
TEST(ThreeDButton, TheMeterSwitchShowsItsBoxAndTickPixelByPixel) {
    const struct {
        bool checked;
        bool enabled;
        const char* name;
        std::string expected;
        bool comingBack = false;
    } cases[] = {
        {false, true, "off: the sunken box, white inside",
         "DDDDDDDDDDDDL\n"
         "DSSSSSSSSSSML\n"
         "DSWWWWWWWWWML\n"
         "DSWWWWWWWWWML\n"
         "DSWWWWWWWWWML\n"
         "DSWWWWWWWWWML\n"
         "DSWWWWWWWWWML\n"
         "DSWWWWWWWWWML\n"
         "DSWWWWWWWWWML\n"
         "DSWWWWWWWWWML\n"
         "DSWWWWWWWWWML\n"
         "DMMMMMMMMMMML\n"
         "LLLLLLLLLLLLL\n"},
        {true, true, "on: the tick in the text colour",
         "DDDDDDDDDDDDL\n"
         "DSSSSSSSSSSML\n"
         "DSWWWWWWWWWML\n"
         "DSWWWWWWWTWML\n"
         "DSWWWWWWTTWML\n"
         "DSWTWWWTTTWML\n"
         "DSWTTWTTTWWML\n"
         "DSWTTTTTWWWML\n"
         "DSWWTTTWWWWML\n"
         "DSWWWTWWWWWML\n"
         "DSWWWWWWWWWML\n"
         "DMMMMMMMMMMML\n"
         "LLLLLLLLLLLLL\n"},
        {true, false, "on and disabled: the button face inside, the tick greyed",
         "DDDDDDDDDDDDL\n"
         "DSSSSSSSSSSML\n"
         "DSBBBBBBBBBML\n"
         "DSBBBBBBBGBML\n"
         "DSBBBBBBGGBML\n"
         "DSBGBBBGGGBML\n"
         "DSBGGBGGGBBML\n"
         "DSBGGGGGBBBML\n"
         "DSBBGGGBBBBML\n"
         "DSBBBGBBBBBML\n"
         "DSBBBBBBBBBML\n"
         "DMMMMMMMMMMML\n"
         "LLLLLLLLLLLLL\n"},
        {false, true, "off, to tick itself again: white inside, the tick greyed",
         "DDDDDDDDDDDDL\n"
         "DSSSSSSSSSSML\n"
         "DSWWWWWWWWWML\n"
         "DSWWWWWWWGWML\n"
         "DSWWWWWWGGWML\n"
         "DSWGWWWGGGWML\n"
         "DSWGGWGGGWWML\n"
         "DSWGGGGGWWWML\n"
         "DSWWGGGWWWWML\n"
         "DSWWWGWWWWWML\n"
         "DSWWWWWWWWWML\n"
         "DMMMMMMMMMMML\n"
         "LLLLLLLLLLLLL\n",
         true},
    };
    for (const auto& c : cases) {
        // A new box for each case, so no state carries over from the one before.
        ThreeDCheck box;
        box.setChecked(c.checked);
        box.setEnabled(c.enabled);
        // In the last case the box is unchecked and enabled, yet shows a tick: in G like the
        // disabled one, but on W instead of B.
        box.setComingBack(c.comingBack);
        EXPECT_EQ(indicator(box), c.expected) << c.name;
    }
}

TEST(ThreeDButton, ThePortButtonShowsItsDiscAndDotPixelByPixel) {
    ThreeDOption option;
    option.setChecked(true);
    // The disc takes 12 x 12 of the 13 x 13 pixels, so the last row and column stay bare, as do
    // the corners around it. The dot is 4 x 4 without its corners, 12 pixels of T.
    EXPECT_EQ(indicator(option), "....DDDD.....\n"
                                 "..DDSSSSDD...\n"
                                 ".DSSWWWWSSL..\n"
                                 ".DSWWWWWWML..\n"
                                 "DSWWWTTWWWML.\n"
                                 "DSWWTTTTWWML.\n"
                                 "DSWWTTTTWWML.\n"
                                 "DSWWWTTWWWML.\n"
                                 ".DSWWWWWWML..\n"
                                 ".DMMWWWWMML..\n"
                                 "..LLMMMMLL...\n"
                                 "....LLLL.....\n"
                                 ".............\n");
}

} // namespace
