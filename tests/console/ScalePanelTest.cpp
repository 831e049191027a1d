// ScalePanel sizes the template panel for a display scale; CopyPanel clones it into another panel.
#include "WindowTestSupport.h"

#include "QStringPrinting.h"
#include "console/ThreeDButton.h"

using namespace probe;
using namespace probe::test;

namespace {

struct ScaleCase {
    float scale;
    // What panel 0 reports afterwards at 96 DPI (15 twips a pixel).
    float frameWidth, fieldWidth, fontSize, lampLeft, switchLeft;
    const char* switchCaption;
};

void PrintTo(const ScaleCase& c, std::ostream* os) {
    *os << "scale " << c.scale;
}

class ScalePanelCase : public testing::TestWithParam<ScaleCase> {};

TEST_P(ScalePanelCase, SizesTheTemplateFromTheWidthTheFrameTook) {
    const ScaleCase& c = GetParam();
    Form1 form;
    if (form.logicalDpiX() != 96 || form.logicalDpiY() != 96)
        GTEST_SKIP() << "expected values are for 96 DPI";
    form.setPnlFieldCaption(0, QStringLiteral("12.500  V\\m"));

    form.ScalePanel(c.scale);
    EXPECT_FLOAT_EQ(form.frameDeviceWidth(0), c.frameWidth);
    EXPECT_FLOAT_EQ(form.pnlFieldWidth(0), c.fieldWidth);
    EXPECT_FLOAT_EQ(form.pnlFieldFontSize(0), c.fontSize);
    EXPECT_FLOAT_EQ(form.pnlFlagLeft(0), c.lampLeft);
    EXPECT_FLOAT_EQ(form.chkMeterLeft(0), c.switchLeft);
    EXPECT_EQ(form.chkMeterCaption(0), c.switchCaption);
    EXPECT_EQ(form.pnlFieldCaption(0), "----");

    // Heights never scale; tops, the field's left, the font name and the switch stay put.
    EXPECT_FLOAT_EQ(form.frameDeviceHeight(0), 1245);
    EXPECT_FLOAT_EQ(form.pnlFieldHeight(0), 825);
    EXPECT_FLOAT_EQ(twipsTop(form.pnlFlag(0)), 240);
    EXPECT_FLOAT_EQ(twipsTop(form.pnlField(0)), 330);
    EXPECT_FLOAT_EQ(twipsTop(form.chkMeter(0)), 600);
    EXPECT_FLOAT_EQ(twipsLeft(form.pnlField(0)), 150);
    EXPECT_FLOAT_EQ(form.frameDeviceLeft(0), 120);
    EXPECT_FLOAT_EQ(form.frameDeviceTop(0), 60);
    EXPECT_EQ(form.pnlFieldFontName(0), "Arial");
    EXPECT_TRUE(form.pnlField(0).font().bold());
    EXPECT_FALSE(form.chkMeterVisible(0));
    EXPECT_EQ(form.frameDeviceCaption(0), "Device#");

    // A second call leaves the same geometry, and a switch on show stays on show.
    form.setChkMeterVisible(0, true);
    form.ScalePanel(c.scale);
    EXPECT_FLOAT_EQ(form.frameDeviceWidth(0), c.frameWidth);
    EXPECT_FLOAT_EQ(form.pnlFlagLeft(0), c.lampLeft);
    EXPECT_FLOAT_EQ(form.chkMeterLeft(0), c.switchLeft);
    EXPECT_TRUE(form.chkMeterVisible(0));
}

INSTANTIATE_TEST_SUITE_P(
    Scales, ScalePanelCase,
    testing::Values(
        // 2 x 3315; 2 x 2415 x 1.1 = 5313 takes 5310; the lamp at 6630 - 400 = 6230 takes 6225,
        // the switch at 6630 - 700 = 5930 takes 5925.
        ScaleCase{2, 6630, 5310, 36, 6225, 5925, "On"},
        // 2656.5 takes 2655; 2915 takes 2910 for the lamp and the box alike.
        ScaleCase{1, 3315, 2655, 18, 2910, 2910, ""},
        // 1657.5 takes 1665, and 1665 - 400 = 1265 takes 1260; 1328.25 takes 1335.
        ScaleCase{0.5f, 1665, 1335, 9, 1260, 1260, ""},
        // Only a scale above 1 makes room for "On".
        ScaleCase{1.0001f, 3315, 2655, 1.0001f * 18, 2910, 2610, "On"}));

TEST(ScalePanel, LampAndSwitchFollowTheFrameNotTheProduct) {
    Form1 form;
    // A frame that cannot grow past 300 pixels takes less than the 6630 twips it is asked for.
    form.frameDevice(0).setMaximumWidth(300);
    const float took = pixelsToTwips(300, form.logicalDpiX());
    form.ScalePanel(2);
    EXPECT_FLOAT_EQ(form.frameDeviceWidth(0), took);
    EXPECT_FLOAT_EQ(form.pnlFlagLeft(0), test::took(took - 400, form.logicalDpiX()));
    EXPECT_FLOAT_EQ(form.chkMeterLeft(0), test::took(took - 700, form.logicalDpiX()));
}

// Every property of a panel that CopyPanel might touch, read back.
struct PanelSnapshot {
    float frameLeft, frameTop, frameWidth, frameHeight;
    bool frameVisible;
    QString frameCaption;
    QRect lampGeometry;
    std::uint32_t lampColour;
    QRect fieldGeometry;
    float fontSize;
    QString fontName;
    bool fontBold;
    QString fieldCaption;
    QRect switchGeometry;
    QString switchCaption;
    bool switchValue, switchVisible;

    static PanelSnapshot of(const Form1& f, int i) {
        return {f.frameDeviceLeft(i),    f.frameDeviceTop(i),      f.frameDeviceWidth(i),
                f.frameDeviceHeight(i),  f.frameDeviceVisible(i),  f.frameDeviceCaption(i),
                f.pnlFlag(i).geometry(), f.pnlFlagBackColor(i),    f.pnlField(i).geometry(),
                f.pnlFieldFontSize(i),   f.pnlFieldFontName(i),    f.pnlField(i).font().bold(),
                f.pnlFieldCaption(i),    f.chkMeter(i).geometry(), f.chkMeterCaption(i),
                f.chkMeterValue(i),      f.chkMeterVisible(i)};
    }
};

TEST(CopyPanel, CopiesTheTenPropertiesAndNothingElse) {
    Form1 form;
    form.ScalePanel(0.5f);
    form.setPnlFieldCaption(0, QStringLiteral("12.500  V\\m"));
    form.setFrameDeviceHeight(0, 1500);
    form.setPnlFieldHeight(0, 600);

    // Panel 7 stands somewhere else, captioned, coloured, ticked and with its switch hidden.
    constexpr int kDst = 7;
    form.setFrameDeviceLeft(kDst, 3000);
    form.setFrameDeviceTop(kDst, 4500);
    form.setFrameDeviceVisible(kDst, true);
    form.setFrameDeviceCaption(kDst, QStringLiteral("FT71W (#07)"));
    form.setPnlFlagBackColor(kDst, 0x0000FF);
    setTwipsTop(form.pnlFlag(kDst), 300);
    setTwipsLeft(form.pnlField(kDst), 90);
    setTwipsTop(form.chkMeter(kDst), 660);
    form.setChkMeterValue(kDst, true);
    form.setChkMeterVisible(kDst, false);
    QFont plain = form.pnlField(kDst).font(); // bold is not one of the ten
    plain.setBold(false);
    form.pnlField(kDst).setFont(plain);

    const PanelSnapshot src = PanelSnapshot::of(form, 0);
    const PanelSnapshot before = PanelSnapshot::of(form, kDst);
    form.CopyPanel(kDst, 0);
    const PanelSnapshot after = PanelSnapshot::of(form, kDst);

    // The ten.
    EXPECT_FLOAT_EQ(after.frameWidth, src.frameWidth);
    EXPECT_FLOAT_EQ(after.frameHeight, src.frameHeight);
    EXPECT_EQ(after.fieldGeometry.size(), src.fieldGeometry.size());
    EXPECT_FLOAT_EQ(after.fontSize, 9);
    EXPECT_EQ(after.fontName, "Arial");
    EXPECT_EQ(after.fieldCaption, "12.500  V\\m");
    EXPECT_EQ(after.switchGeometry.x(), src.switchGeometry.x());
    EXPECT_EQ(after.lampGeometry.x(), src.lampGeometry.x());
    EXPECT_EQ(after.switchCaption, "");

    // Everything else as it was.
    EXPECT_FLOAT_EQ(after.frameLeft, before.frameLeft);
    EXPECT_FLOAT_EQ(after.frameTop, before.frameTop);
    EXPECT_EQ(after.frameVisible, before.frameVisible);
    EXPECT_EQ(after.frameCaption, before.frameCaption);
    EXPECT_EQ(after.lampGeometry.y(), before.lampGeometry.y());
    EXPECT_EQ(after.lampGeometry.size(), before.lampGeometry.size());
    EXPECT_EQ(after.lampColour, 0x0000FFu);
    EXPECT_EQ(after.fieldGeometry.topLeft(), before.fieldGeometry.topLeft());
    EXPECT_FALSE(after.fontBold);
    EXPECT_EQ(after.switchGeometry.y(), before.switchGeometry.y());
    EXPECT_EQ(after.switchGeometry.size(), before.switchGeometry.size());
    EXPECT_TRUE(after.switchValue);
    EXPECT_FALSE(after.switchVisible);

    // The source is read, never written.
    const PanelSnapshot srcAfter = PanelSnapshot::of(form, 0);
    EXPECT_EQ(srcAfter.fieldCaption, src.fieldCaption);
    EXPECT_EQ(srcAfter.frameCaption, src.frameCaption);
    EXPECT_FLOAT_EQ(srcAfter.frameWidth, src.frameWidth);
}

} // namespace
