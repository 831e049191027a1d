// Every control of FORM1 as the window design gives it: container, place and size in twips,
// caption or text, font, and whether it is on show when the window opens.
#include "WindowTestSupport.h"

#include "QStringPrinting.h"
#include "console/MaskedEdit.h"
#include "console/StatusBox.h"
#include "console/ThreeDButton.h"

#include <QImage>
#include <QLabel>
#include <QSet>

#include <vector>

using namespace probe;
using namespace probe::test;

namespace {

// One expected control. The place is relative to the container, in twips, and the name doubles as
// the object name looked up and as the source of the test's name, so it must be unique.
struct ControlRow {
    QString name;
    QString container;
    float left, top, width, height;
    QString text;
    QString font;
    double points;
    bool bold;
    bool shown; // its own Visible flag
};

// GoogleTest finds this by argument-dependent lookup, so a failing row shows its control's name.
void PrintTo(const ControlRow& r, std::ostream* os) {
    *os << r.name.toStdString();
}

const QString kWindow = QStringLiteral("FORM1");
const QString kSans = QStringLiteral("MS Sans Serif");

// Builds four rows for each panel and 13 for the rest of the window: 42 panels would give 4 * 42 +
// 13 = 181 rows.
std::vector<ControlRow> designTable() {
    std::vector<ControlRow> rows = {
        {"FrameDevice(0)", kWindow, 120, 60, 6585, 1245, "Device#", kSans, 8.25, true, true},
        {"PnlFlag(0)", "FrameDevice(0)", 6060, 240, 255, 195, "", kSans, 8.25, true, true},
        {"PnlField(0)", "FrameDevice(0)", 150, 330, 5505, 825, "----", "Arial", 18, true, true},
        {"ChkMeter(0)", "FrameDevice(0)", 5790, 600, 675, 195, "On", kSans, 8.25, true, false},
        {"FrameDevice(1)", kWindow, 2490, 3150, 3315, 1125, "Device#", kSans, 8.25, true, false},
    };
    // Panels 0 and 1 have frame rows of their own above; from 2 on the frames share one place,
    // stacked on each other and hidden.
    for (int i = 2; i < Form1::kPanels; ++i)
        rows.push_back({QStringLiteral("FrameDevice(%1)").arg(i), kWindow, 2460, 3330, 3315, 1125,
                        "Device#", kSans, 8.25, true, false});
    // Panel 0 is left out because its field is wider and in another font, and its switch starts
    // hidden.
    for (int i = 1; i < Form1::kPanels; ++i) {
        const QString frame = QStringLiteral("FrameDevice(%1)").arg(i);
        rows.push_back({QStringLiteral("PnlFlag(%1)").arg(i), frame, 2880, 240, 255, 195, "", kSans,
                        8.25, true, true});
        rows.push_back({QStringLiteral("PnlField(%1)").arg(i), frame, 150, 330, 2415, 645, "----",
                        kSans, 18, true, true});
        rows.push_back({QStringLiteral("ChkMeter(%1)").arg(i), frame, 2610, 600, 675, 195, "On",
                        kSans, 8.25, true, true});
    }
    const std::vector<ControlRow> bottom = {
        {"CmdExit", kWindow, 4140, 8370, 1695, 375, "Exit", kSans, 8.25, true, true},
        {"Frame3D3", kWindow, 4140, 6840, 1695, 1425, "Serial PORT", kSans, 8.25, false, true},
        {"OptComm(0)", "Frame3D3", 240, 300, 825, 195, "Comm1", kSans, 8.25, false, true},
        {"OptComm(1)", "Frame3D3", 240, 570, 825, 195, "Comm2", kSans, 8.25, false, true},
        {"OptComm(2)", "Frame3D3", 240, 840, 825, 195, "Comm3", kSans, 8.25, false, true},
        {"OptComm(3)", "Frame3D3", 240, 1110, 825, 195, "Comm4", kSans, 8.25, false, true},
        {"Frame3D2", kWindow, 30, 6840, 4035, 1425, "Automatic Scan", kSans, 8.25, false, true},
        {"CmdStart", "Frame3D2", 2790, 360, 1125, 435, "Start", kSans, 8.25, true, true},
        {"Masked1(1)", "Frame3D2", 960, 750, 405, 285, "", kSans, 8.25, true, true},
        {"Masked1(0)", "Frame3D2", 960, 390, 405, 285, "", kSans, 8.25, true, true},
        {"Label1(1)", "Frame3D2", 180, 750, 675, 255, "Stop @", kSans, 8.25, true, true},
        {"Label1(0)", "Frame3D2", 180, 390, 675, 255, "Start @", kSans, 8.25, true, true},
        {"TxtStatus", kWindow, 60, 8340, 4005, 360, ".......", kSans, 8.25, true, true},
    };
    rows.insert(rows.end(), bottom.begin(), bottom.end());
    return rows;
}

class ControlTable : public testing::TestWithParam<ControlRow> {
  protected:
    // One form serves all the rows, so a row may only read it. It is built here and not in a
    // static initializer because a widget needs the QApplication that main() makes first.
    static void SetUpTestSuite() { s_form = new Form1; }
    static void TearDownTestSuite() {
        // Runs before main() returns, while the QApplication still lives.
        delete s_form;
        s_form = nullptr;
    }
    static Form1* s_form;
};
Form1* ControlTable::s_form = nullptr;

TEST_P(ControlTable, StandsAsDesigned) {
    const ControlRow& row = GetParam();
    const QWidget* w = control(*s_form, row.name);
    ASSERT_NE(w, nullptr);
    // Stops the row here, since the next line dereferences the parent.
    ASSERT_NE(w->parentWidget(), nullptr);
    EXPECT_EQ(w->parentWidget()->objectName(), row.container);

    // A twip is 1/1440 inch, so its size in pixels follows the screen: at 96 dpi a pixel is 15
    // twips, and a width of 6585 is 439 pixels. Each axis is converted with its own dpi.
    const double dpiX = w->logicalDpiX();
    const double dpiY = w->logicalDpiY();
    EXPECT_FLOAT_EQ(twipsLeft(*w), took(row.left, dpiX));
    EXPECT_FLOAT_EQ(twipsTop(*w), took(row.top, dpiY));
    EXPECT_FLOAT_EQ(twipsWidth(*w), took(row.width, dpiX));
    EXPECT_FLOAT_EQ(twipsHeight(*w), took(row.height, dpiY));

    EXPECT_EQ(controlText(w), row.text);
    // This is the family asked for, not the one the system substitutes, so the row holds where the
    // font is not installed.
    EXPECT_EQ(w->font().family(), row.font);
    EXPECT_DOUBLE_EQ(w->font().pointSizeF(), row.points);
    EXPECT_EQ(w->font().bold(), row.bold);
    // isHidden() tells the control's own flag. isVisible() would be false throughout, as the form
    // is never shown. PnlFlag(1) counts as shown although its frame, FrameDevice(1), is hidden.
    EXPECT_EQ(!w->isHidden(), row.shown);
}

INSTANTIATE_TEST_SUITE_P(Form1, ControlTable, testing::ValuesIn(designTable()),
                         [](const testing::TestParamInfo<ControlRow>& row) {
                             QString n = row.param.name;
                             // Test names take only letters, digits and underscores: "PnlFlag(0)"
                             // becomes "PnlFlag_0".
                             return n.replace('(', '_').remove(')').toStdString();
                         });

TEST(Form1Design, WindowStartsAsDesigned) {
    Form1 form;
    EXPECT_EQ(form.objectName(), "FORM1");
    EXPECT_FLOAT_EQ(form.formWidth(), took(6885, form.logicalDpiX()));
    EXPECT_FLOAT_EQ(form.formHeight(), took(8820, form.logicalDpiY()));
    EXPECT_EQ(form.font().family(), "MS Sans Serif");
    EXPECT_DOUBLE_EQ(form.font().pointSizeF(), 8.25);
    EXPECT_TRUE(form.font().bold());
    EXPECT_EQ(form.mousePointer(), 0);
    EXPECT_FALSE(form.testAttribute(Qt::WA_SetCursor));
    // The options count from 0, so -1 is none of them.
    EXPECT_EQ(form.selectedOption(), -1);
    for (int i = 0; i < Form1::kPanels; ++i)
        EXPECT_FALSE(form.chkMeterValue(i)) << i;

    const QTimer& timer = form.timerLev();
    EXPECT_EQ(timer.objectName(), "TimerLev");
    EXPECT_EQ(timer.interval(), 200);
    // Qt's default coarse timer may drift by 5%, which is 10 ms on this interval.
    EXPECT_EQ(timer.timerType(), Qt::PreciseTimer);
    EXPECT_FALSE(timer.isSingleShot());
    EXPECT_FALSE(form.timerLevEnabled());
}

TEST(Form1Design, ControlsOfEachKindBehaveAsDesigned) {
    Form1 form;
    for (int i = 0; i < Form1::kAddressFields; ++i) {
        const MaskedEdit& field = form.masked1(i);
        // Two optional digits, with "_" shown for a blank. text() leaves the blanks out, so an
        // empty field gives "" there but "__" from masked1Text().
        EXPECT_EQ(field.inputMask(), "00;_");
        EXPECT_EQ(field.maxLength(), 2);
        EXPECT_EQ(field.text(), "");
        EXPECT_EQ(form.masked1Text(i), "__");
        auto* label = form.findChild<QLabel*>(QStringLiteral("Label1(%1)").arg(i));
        ASSERT_NE(label, nullptr);
        EXPECT_FALSE(label->autoFillBackground());
        // Each label stands to the left of its address field, on the same row.
        EXPECT_LT(label->geometry().right(), field.geometry().left());
        EXPECT_EQ(label->y(), field.y());
    }

    // The lamp and the switch lie above the reading field, which reaches under them at scale 0.5.
    for (int i : {0, 41}) {
        // Qt keeps child widgets in stacking order, so a higher index is drawn on top.
        const QObjectList& order = form.frameDevice(i).children();
        const auto at = [&](QObject* o) { return order.indexOf(o); };
        EXPECT_GT(at(&form.pnlFlag(i)), at(&form.pnlField(i))) << i;
        EXPECT_GT(at(&form.chkMeter(i)), at(&form.pnlField(i))) << i;
    }
}

TEST(Form1Design, IconIs32By32In16Colours) {
    Form1 form;
    const QIcon icon = form.windowIcon();
    ASSERT_FALSE(icon.isNull());
    // value(0) yields an invalid size if the list is empty, which fails the check without reading
    // past the end.
    EXPECT_EQ(icon.availableSizes().value(0), QSize(32, 32));
    const QImage image = icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    // Only fully opaque pixels count, so transparent ones add no colour.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255)
                colours.insert(image.pixel(x, y));
    EXPECT_LE(colours.size(), 16);
    // The lower bound catches an icon that is blank or nearly one flat colour.
    EXPECT_GE(colours.size(), 4);
}

} // namespace
