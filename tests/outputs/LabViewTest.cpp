// The lab view on the offscreen window and the scripted port: chosen in the menu and kept, the
// same handlers with another layout (the design's places read back as ever, clicks on the same
// controls), panels and readings that grow with the window, the strip and the panels' words, and
// the classic window given back to the pixel.
#include "console/LabView.h"
#include "HandlerRig.h"
#include "QStringPrinting.h"
#include "ShownWindows.h"
#include "console/CommandButton.h"
#include "console/DesktopMenu.h"
#include "console/LayoutFeature.h"
#include "console/RecordDialog.h"
#include "console/StatusBox.h"
#include "console/TestContextDialog.h"
#include "console/ThreeDButton.h"
#include "console/ThreeDFrame.h"
#include "console/ThreeDPanel.h"
#include "console/TrendWindow.h"
#include "console/TrendWindows.h"
#include "readings/TestContext.h"
#include "settings/SettingsFile.h"

#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace probe;
using namespace probe::test;

namespace {

// Ten probes at 01 to 10 behind the scripted port; the menu of the program, its settings file in
// the console's folder.
struct LabRig : HandlerRig {
    explicit LabRig(const QByteArray& settings = {}) {
        for (int a = 1; a <= 10; ++a) {
            idents[a] = QStringLiteral("FT71W 05%1*").arg(a, 2, 10, QLatin1Char('0')).toLatin1();
            levels[a] = [a] { return LevelReply(static_cast<float>(a) + 0.5f); };
        }
        options.settingsPaths.user = under.work.filePath("probe-console.conf");
        if (!settings.isEmpty()) {
            QFile f(options.settingsPaths.user);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(settings);
            f.close();
            options.settings = ReadSettings(options.settingsPaths).settings;
        }
        menu = std::make_unique<DesktopMenu>(under.assembly, options, QStringLiteral("test"));
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    }

    LayoutFeature& layout() const { return *menu->feature<LayoutFeature>(); }
    LabView* lab() const { return layout().labView(); }
    QByteArray savedSettings() const {
        QFile f(options.settingsPaths.user);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // One pass of the polling loop over the range.
    void pass() {
        form.setTimerLevEnabled(true);
        HandlerRig::AtNextEventPoint([this] { form.setTimerLevEnabled(false); });
        console.TimerLevTimer();
    }
    void settle() { QCoreApplication::sendPostedEvents(); }

    ProgramOptions options;
    std::unique_ptr<DesktopMenu> menu;
};

// The design's places of every panel, as the handlers read them back.
struct DesignPlaces {
    explicit DesignPlaces(const Form1& f) : formWidth(f.formWidth()) {
        for (int i = 0; i < Form1::kPanels; ++i)
            panels.push_back({f.frameDeviceLeft(i), f.frameDeviceTop(i), f.frameDeviceWidth(i),
                              f.frameDeviceHeight(i), f.pnlFieldWidth(i), f.pnlFieldFontSize(i),
                              f.pnlFlagLeft(i), f.chkMeterLeft(i), f.chkMeterCaption(i)});
    }
    struct Panel {
        float left, top, width, height, fieldWidth, fontSize, lampLeft, meterLeft;
        QString meterCaption;
        bool operator==(const Panel&) const = default;
    };
    float formWidth;
    std::vector<Panel> panels;
    bool operator==(const DesignPlaces&) const = default;
};

TEST(LabView, IsTheSameWindowLaidOutAnotherWayAndGivesTheClassicBackToThePixel) {
    LabRig rig;
    rig.scan("01", "10");
    rig.pass();
    rig.settle();
    const QImage classic = rig.form.grab().toImage();
    const DesignPlaces design(rig.form);
    ASSERT_EQ(rig.form.minimumSize(), rig.form.maximumSize()) << "the classic window is fixed";

    MenuEntry layout = rig.menu->entries()[8];
    ASSERT_EQ(layout.text, "Layout (Classic window)");
    layout.children[1].run(); // Lab view
    ASSERT_NE(rig.lab(), nullptr);
    EXPECT_EQ(rig.savedSettings(), "[display]\nlayout=lab\n");
    EXPECT_LT(rig.form.minimumWidth(), rig.form.maximumWidth()) << "it can be resized";
    rig.form.resize(1920, 1080);
    rig.settle();
    EXPECT_EQ(rig.form.size(), QSize(1920, 1080));

    // The handlers' places are the design's, whatever the lab view shows.
    EXPECT_TRUE(DesignPlaces(rig.form) == design);

    // Ten panels in the order of their slots, down each column and then across, none over
    // another, each reading at least a quarter of its panel's height and, here, 60 pixels high.
    const LabGrid& grid = rig.lab()->grid();
    EXPECT_EQ(grid.columns * grid.rows >= 10, true);
    QRect before;
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const ThreeDFrame& frame = rig.form.frameDevice(i);
        const QRect place = frame.geometry();
        EXPECT_TRUE(rig.form.rect().contains(place));
        if (i > 0) {
            EXPECT_FALSE(place.intersects(before));
            EXPECT_TRUE(i % grid.rows == 0
                            ? place.left() > before.left()
                            : place.top() > before.top() && place.left() == before.left());
        }
        before = place;
        const ThreeDPanel& field = rig.form.pnlField(i);
        EXPECT_GT(field.height(), place.height() / 2);
        const QFontMetricsF metrics(field.captionFont(), &field);
        const double digits = metrics.tightBoundingRect(QStringLiteral("0123456789")).height();
        EXPECT_GE(digits, place.height() / 4.0);
        EXPECT_GE(digits, 60);
        // The reading fits its field whole, and the lamp and the box stand clear of it.
        EXPECT_GE(field.captionRoom().width(),
                  QFontMetricsF(field.captionFont()).horizontalAdvance(field.caption()));
        EXPECT_FALSE(rig.form.pnlFlag(i).geometry().intersects(field.geometry()));
        EXPECT_FALSE(rig.form.chkMeter(i).geometry().intersects(field.geometry()));
        EXPECT_EQ(rig.form.chkMeter(i).text(), "On");
    }
    EXPECT_EQ(rig.form.pnlFieldCaption(4), "5.500  V\\m");

    // Back to the classic window: the same picture, pixel for pixel, the same fixed size.
    rig.menu->entries()[8].children[0].run();
    rig.settle();
    EXPECT_EQ(rig.lab(), nullptr);
    EXPECT_EQ(rig.form.minimumSize(), rig.form.maximumSize());
    EXPECT_TRUE(DesignPlaces(rig.form) == design);
    EXPECT_EQ(rig.form.grab().toImage(), classic);
    EXPECT_EQ(rig.savedSettings(), "[display]\nlayout=classic\n");
}

// Start, the meter boxes and a probe that stops answering, in the lab view: the handlers' own
// work, each panel saying in words what its colours say.
TEST(LabView, TheHandlersWorkTheSameAndThePanelsSayTheirTroubleInWords) {
    LabRig rig("[display]\nlayout=lab\n");
    ASSERT_NE(rig.lab(), nullptr) << "kept from the last run";
    rig.form.resize(1600, 900);
    rig.form.setMasked1Text(0, QStringLiteral("01"));
    rig.form.setMasked1Text(1, QStringLiteral("06"));
    QTest::mouseClick(&rig.form.cmdStart(), Qt::LeftButton);
    EXPECT_EQ(rig.form.statusText(), "Found  6 Device(s)" + Spaces(20));
    int shown = 0;
    for (int i = 0; i < Form1::kPanels; ++i)
        shown += rig.form.frameDeviceVisible(i);
    EXPECT_EQ(shown, 6);
    EXPECT_EQ(rig.lab()->grid().columns * rig.lab()->grid().rows >= 6, true);

    int silentReads = 0;
    rig.levels[4] = [&] {
        ++silentReads;
        return QByteArray();
    };
    rig.pass();
    EXPECT_EQ(rig.lab()->panelWords(0), "");
    EXPECT_EQ(rig.lab()->panelWords(3), "FAILED READ");
    rig.pass();
    EXPECT_EQ(rig.lab()->panelWords(3), "FAILED READ, 2 in a row");
    rig.pass();
    rig.pass();
    EXPECT_EQ(rig.lab()->panelWords(3), "SWITCHED OFF after 4 failed reads");
    EXPECT_FALSE(rig.form.chkMeterValue(3));

    // The operator clears 02's box: it is no longer asked, and says so.
    QTest::mouseClick(&rig.form.chkMeter(1), Qt::LeftButton, {},
                      QPoint(4, rig.form.chkMeter(1).height() / 2));
    EXPECT_FALSE(rig.state.Devices[2].Polling);
    EXPECT_EQ(rig.lab()->panelWords(1), "OFF, not polled");
    const std::size_t framesBefore = rig.frames().size();
    rig.pass();
    for (std::size_t k = framesBefore; k < rig.frames().size(); ++k)
        EXPECT_NE(rig.frames()[k], "#02?T*");
    EXPECT_EQ(silentReads, 4);

    // Ticked again, it is polled again.
    QTest::mouseClick(&rig.form.chkMeter(1), Qt::LeftButton, {},
                      QPoint(4, rig.form.chkMeter(1).height() / 2));
    EXPECT_TRUE(rig.state.Devices[2].Polling);
    rig.pass();
    EXPECT_EQ(rig.lab()->panelWords(1), "");

    // A port button, larger in the bar, opens its port as ever.
    rig.port.clearRecord();
    QTest::mouseClick(&rig.form.optComm(2), Qt::LeftButton);
    ASSERT_FALSE(rig.port.events().empty());
    EXPECT_EQ(rig.port.events().back().kind, FakePort::Event::Open);
    EXPECT_EQ(rig.port.events().back().port, 3);

    // A double-click on a reading opens its probe's trend, as in the classic window.
    QTest::mouseDClick(&rig.form.pnlField(4), Qt::LeftButton);
    ASSERT_EQ(rig.under.assembly.trendWindows().windows().size(), 1u);
    EXPECT_EQ(rig.under.assembly.trendWindows().windows()[0]->address(), 5);
    rig.under.assembly.trendWindows().windows()[0]->close();
}

// Made smaller than it can show, the window keeps its least size: the strip's words whole, the
// bar's controls side by side with the status line readable, and a panel whose reading can be read.
TEST(LabView, KeepsALeastSizeAtWhichTheStripTheBarAndAPanelFit) {
    const struct {
        const char* stop;
        QSize asked;
    } cases[] = {{"01", {320, 240}}, {"05", {100, 100}}, {"01", {2000, 150}}, {"10", {300, 900}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stop);
        SCOPED_TRACE(c.asked.width());
        LabRig rig("[display]\nlayout=lab\n");
        rig.scan("01", c.stop);
        rig.pass();
        rig.form.resize(c.asked);
        rig.settle();
        const QSize least = rig.form.minimumSize();
        EXPECT_EQ(rig.form.size(), c.asked.expandedTo(least));
        EXPECT_GT(least.width(), 320);
        EXPECT_GT(least.height(), 240);

        for (const QToolButton* place : rig.lab()->strip().findChildren<QToolButton*>())
            if (!place->isHidden()) {
                EXPECT_GE(place->width(), place->sizeHint().width()) << place->text().toStdString();
            }
        const std::vector<QWidget*> bar = {&rig.form.frame3D2(), &rig.form.frame3D3(),
                                           &rig.form.txtStatus(), &rig.form.cmdExit()};
        for (std::size_t k = 0; k < bar.size(); ++k) {
            EXPECT_TRUE(rig.form.rect().contains(bar[k]->geometry())) << k;
            EXPECT_FALSE(bar[k]->geometry().intersects(rig.lab()->strip().geometry())) << k;
            for (std::size_t j = 0; j < k; ++j)
                EXPECT_FALSE(bar[k]->geometry().intersects(bar[j]->geometry())) << j << " " << k;
        }
        EXPECT_GE(rig.form.txtStatus().width(), rig.form.designRect(rig.form.txtStatus()).width());
        if (std::string(c.stop) != "01")
            continue; // one panel, readable
        const ThreeDPanel& field = rig.form.pnlField(0);
        const QFontMetricsF metrics(field.captionFont(), &field);
        EXPECT_GE(metrics.tightBoundingRect(QStringLiteral("0123456789")).height(), 12);
        EXPECT_GE(field.captionRoom().width(), metrics.horizontalAdvance(field.caption()));
    }
}

// The strip says how each output stands and opens its dialog, which waits for nobody.
TEST(LabView, TheStripSaysHowThingsStandAndOpensTheirDialogs) {
    LabRig rig("[display]\nlayout=lab\n");
    rig.under.console.ReadVersionIntoStatus();
    rig.scan("01", "03");
    rig.lab()->strip().refresh();
    const QStringList shown = rig.lab()->strip().shown();
    ASSERT_EQ(shown.size(), 6) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown[0].startsWith("Comm1 ")) << shown[0].toStdString();
    EXPECT_EQ(shown.mid(1), QStringList({"Not recording", "Not publishing", "SCPI off",
                                         "No test context", "Alarms off"}));

    // The test context as an executive sets it: the frequency, and the panels' point, one or
    // how many.
    TestContext& context = rig.under.assembly.testContext();
    context.setFrequency(200e6);
    context.setPoint(PointLabelOf(QStringLiteral("A1")));
    rig.lab()->strip().refresh();
    EXPECT_EQ(rig.lab()->strip().shown()[4], "200 MHz, point A1");
    context.setPoint(PointLabelOf(QStringLiteral("B2")), std::vector<int>{2});
    rig.lab()->strip().refresh();
    EXPECT_EQ(rig.lab()->strip().shown()[4], "200 MHz, 2 points");
    QToolButton* contextPlace = rig.lab()->strip().place("StripTest");
    ASSERT_NE(contextPlace, nullptr);
    EXPECT_EQ(contextPlace->toolTip(), "Test context: 200 MHz; points 01 A1, 02 B2, 03 A1");
    QTest::mouseClick(contextPlace, Qt::LeftButton);
    auto* contextDialog = ShownWindow<TestContextDialog>();
    ASSERT_NE(contextDialog, nullptr) << "Test context... opened";
    EXPECT_NE(contextDialog->windowModality(), Qt::ApplicationModal);
    contextDialog->close();

    QToolButton* record = rig.lab()->strip().place("StripRecord");
    ASSERT_NE(record, nullptr);
    QTest::mouseClick(record, Qt::LeftButton);
    auto* dialog = ShownWindow<RecordDialog>();
    ASSERT_NE(dialog, nullptr) << "Record... opened";
    EXPECT_NE(dialog->windowModality(), Qt::ApplicationModal);
    dialog->close();
}

} // namespace
