// The lamps' words: each lamp's tooltip, and what Qt's accessibility says of each panel, its lamp,
// its reading field and its meter box, read by the polling loop against the scripted port with
// the wall clock pinned.
#include "ConsoleUnderTest.h"
#include "FakePort.h"
#include "LampColours.h"
#include "ManualClock.h"
#include "QStringPrinting.h"
#include "WorkDir.h"
#include "console/ThreeDButton.h"
#include "console/ThreeDFrame.h"
#include "console/ThreeDPanel.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

using namespace probe;
using namespace probe::test;
using namespace std::chrono_literals;

namespace {

// A wall clock that says what the test sets.
class PinnedWallClock final : public WallClock {
  public:
    TimePoint now() override { return m_now; }
    // Local time on a winter day, so that no change of daylight saving time comes near.
    void setLocal(int hour, int minute, int second, int ms) {
        const QDateTime local(QDate(2026, 1, 15), QTime(hour, minute, second, ms));
        m_now = TimePoint(std::chrono::milliseconds(local.toMSecsSinceEpoch()));
    }

  private:
    TimePoint m_now;
};

QByteArray LevelReply(float value) {
    QByteArray bytes(4, '\0');
    std::memcpy(bytes.data(), &value, 4); // little-endian machine
    return "T" + bytes;
}

QString Name(QWidget& widget) {
    return QAccessible::queryAccessibleInterface(&widget)->text(QAccessible::Name);
}
QString Description(QWidget& widget) {
    return QAccessible::queryAccessibleInterface(&widget)->text(QAccessible::Description);
}

// A console with a probe FT71W 0505 at address 05 on panel 0, and one pass of polling per call
// of poll(): the level reply is the test's (none: the probe stays silent).
struct WordsRig {
    explicit WordsRig(ProgramOptions options = {})
        : under(port, clock, {}, {}, &wall, std::move(options)) {
        port.setPortOpen(true);
        port.setResponder([this](const QByteArray& frame) {
            std::vector<FakePort::Piece> reply;
            if (frame == "#05?v*")
                reply.push_back({20ms, "FT71W 0505*"});
            if (frame == "#05?T*") {
                asked = form.pnlFlag(0).toolTip();
                askedColour = form.pnlFlagBackColor(0);
                if (level)
                    reply.push_back({10ms, LevelReply(*level)});
            }
            return reply;
        });
        under.scan("05", "05");
        form.setTimerLevEnabled(false); // each pass is the test's
    }

    void poll(std::optional<float> reply, int hour, int minute, int second, int ms) {
        level = reply;
        wall.setLocal(hour, minute, second, ms);
        console.TimerLevTimer();
    }

    ManualClock clock;
    FakePort port{clock};
    PinnedWallClock wall;
    ConsoleUnderTest under;
    Form1& form = under.form;
    Console& console = under.console;
    std::optional<float> level;
    QString asked; // the lamp's words while its probe was being asked
    std::uint32_t askedColour = 0;
};

struct Step {
    std::optional<float> reply; // none: silent
    int hour, minute, second, ms;
    const char* lamp;    // the lamp's tooltip and accessible description after the read
    const char* reading; // what the reading field says
    bool polled;         // the meter box after the read
};

TEST(LampWords, EveryStateOfALampInWordsForItsTooltipAndForScreenReaders) {
    WordsRig rig;
    Form1& form = rig.form;
    ASSERT_EQ(form.frameDeviceCaption(0), "FT71W 0505 (#05)");

    const Step steps[] = {
        {12.5f, 10, 41, 7, 200, "good read at 10:41:07", "12.500 V\\m", true},
        // The time in the words goes by the second; the reading changes at every read.
        {12.75f, 10, 41, 7, 900, "good read at 10:41:07", "12.750 V\\m", true},
        {12.75f, 10, 41, 8, 100, "good read at 10:41:08", "12.750 V\\m", true},
        {std::nullopt, 10, 41, 8, 400, "failed read", "12.750 V\\m", true},
        {std::nullopt, 10, 41, 8, 800, "failed read, 2 in a row", "12.750 V\\m", true},
        {std::nullopt, 10, 41, 9, 200, "failed read, 3 in a row", "12.750 V\\m", true},
        {std::nullopt, 10, 41, 9, 600, "switched off after 4 failed reads", "12.750 V\\m", false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.lamp);
        rig.poll(step.reply, step.hour, step.minute, step.second, step.ms);

        EXPECT_EQ(rig.asked, "asking");
        EXPECT_EQ(rig.askedColour, kGreen);

        const QString lamp = QString::fromUtf8(step.lamp);
        const QString reading = QString::fromUtf8(step.reading);
        EXPECT_EQ(form.pnlFlag(0).toolTip(), lamp);
        EXPECT_EQ(Name(form.frameDevice(0)), "FT71W 0505 (#05)");
        EXPECT_EQ(Description(form.frameDevice(0)), reading + ", " + lamp);
        EXPECT_EQ(Name(form.pnlFlag(0)), "FT71W 0505 (#05) lamp");
        EXPECT_EQ(Description(form.pnlFlag(0)), lamp);
        EXPECT_EQ(Name(form.pnlField(0)), "FT71W 0505 (#05) reading");
        EXPECT_EQ(Description(form.pnlField(0)), reading);
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(&form.chkMeter(0));
        EXPECT_EQ(box->text(QAccessible::Name), "Poll FT71W 0505 (#05)");
        EXPECT_EQ(box->role(), QAccessible::CheckBox);
        EXPECT_TRUE(box->state().checkable);
        EXPECT_EQ(bool(box->state().checked), step.polled);
        EXPECT_EQ(form.chkMeterValue(0), step.polled);
    }
    // The colours are the lamp's as ever.
    EXPECT_EQ(form.pnlFlagBackColor(0), kRed);
}

TEST(LampWords, ALampOnItsFirstGoodReadAfterFailuresSaysSoAtOnce) {
    WordsRig rig;
    rig.poll(std::nullopt, 23, 59, 59, 100);
    EXPECT_EQ(rig.form.pnlFlag(0).toolTip(), "failed read");
    // The same second as a good read before the failure would have had: the words still change.
    rig.poll(1.0f, 23, 59, 59, 500);
    EXPECT_EQ(rig.form.pnlFlag(0).toolTip(), "good read at 23:59:59");
    rig.poll(1.0f, 0, 0, 0, 0);
    EXPECT_EQ(rig.form.pnlFlag(0).toolTip(), "good read at 00:00:00");
}

TEST(LampWords, PanelsWithoutAProbeSayNothingOfALamp) {
    WordsRig rig;
    rig.poll(3.0f, 9, 0, 0, 0);
    Form1& form = rig.form;
    // Panel 1 was never laid out: no words, and its texts are its captions.
    EXPECT_EQ(form.pnlFlag(1).toolTip(), QString());
    EXPECT_EQ(Description(form.pnlFlag(1)), QString());
    EXPECT_EQ(Name(form.frameDevice(1)), "Device#");
    EXPECT_EQ(Description(form.frameDevice(1)), "----");
    EXPECT_EQ(Name(form.pnlFlag(1)), "Device# lamp");
    // Frames elsewhere in the window are named by their captions.
    QWidget* scanBox = form.findChild<QWidget*>(QStringLiteral("Frame3D2"));
    ASSERT_NE(scanBox, nullptr);
    EXPECT_EQ(Name(*scanBox), "Automatic Scan");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(scanBox)->role(), QAccessible::Grouping);
}

// With the probe's correction table, the panel shows the corrected field and its field says what
// was applied; a reading the table cannot correct is the probe's own, in italics, and the
// lamp's words and the field's tooltip say why. The tables that cannot be used are told once,
// with their file and line, as the console starts.
TEST(LampWords, APanelSaysWhatItsProbesTableDidAndWhyWhenItDidNothing) {
    WorkDir tables;
    const auto write = [&](const char* name, const QByteArray& text) {
        QFile f(tables.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write("FT71W 0505.csv", "# certificate: 2026-1187\n80e6,1.0\n200e6,2.184\n1e9,-0.5\n");
    write("FT71W 0606.csv", "80e6,1.0\n");
    ProgramOptions options;
    options.correctionsFolder = tables.path();
    WordsRig rig(options);
    Form1& form = rig.form;
    ASSERT_EQ(rig.under.ui.told.size(), 1u);
    EXPECT_EQ(rig.under.ui.told[0],
              "These correction tables cannot be used; the readings of their probes stay the "
              "probes' own, marked uncal:\n" +
                  tables.filePath("FT71W 0606.csv") +
                  ": holds one row; a table needs at least two");
    TestContext& context = rig.under.assembly.testContext();

    struct TableStep {
        std::optional<double> hz;
        std::optional<float> reply;
        const char* reading;
        const char* field; // the reading field's tooltip
        bool marked;
        const char* lamp;
    };
    const TableStep steps[] = {
        {200e6, 12.5f, "16.073  V\\m", "+2.184 dB at 200 MHz, certificate 2026-1187", false,
         "good read at 10:41:07"},
        {6e9, 12.5f, "12.500  V\\m", "uncal: 6 GHz is above its table (80 MHz to 1 GHz)", true,
         "good read at 10:41:07, uncal: 6 GHz is above its table (80 MHz to 1 GHz)"},
        // A failed read leaves the field as it was.
        {6e9, std::nullopt, "12.500  V\\m", "uncal: 6 GHz is above its table (80 MHz to 1 GHz)",
         true, "failed read"},
        {std::nullopt, 2.0f, "2.000  V\\m", "uncal: no frequency set", true,
         "good read at 10:41:07, uncal: no frequency set"},
        {1e9, 2.0f, "1.888  V\\m", "-0.500 dB at 1 GHz, certificate 2026-1187", false,
         "good read at 10:41:07"},
    };
    for (const TableStep& step : steps) {
        SCOPED_TRACE(step.field);
        context.setFrequency(step.hz);
        rig.poll(step.reply, 10, 41, 7, 0);
        EXPECT_EQ(form.pnlFieldCaption(0), step.reading);
        EXPECT_EQ(form.pnlFieldToolTip(0), step.field);
        EXPECT_EQ(form.pnlFieldMarked(0), step.marked);
        EXPECT_EQ(form.pnlFlag(0).toolTip(), step.lamp);
        EXPECT_EQ(Description(form.frameDevice(0)),
                  QString(step.reading).simplified() + ", " + step.lamp);
    }
    // A new scan: the panel shows its probe afresh.
    rig.under.scan("05", "05");
    EXPECT_EQ(form.pnlFieldToolTip(0), "");
    EXPECT_FALSE(form.pnlFieldMarked(0));
}

// Without tables nothing of them shows: no field has words, none is marked.
TEST(LampWords, WithoutTablesTheFieldsSayNothingWhateverTheContext) {
    WordsRig rig;
    rig.under.assembly.testContext().setFrequency(200e6);
    rig.poll(12.5f, 10, 41, 7, 0);
    EXPECT_EQ(rig.form.pnlFieldCaption(0), "12.500  V\\m");
    EXPECT_EQ(rig.form.pnlFieldToolTip(0), "");
    EXPECT_FALSE(rig.form.pnlFieldMarked(0));
    EXPECT_EQ(rig.form.pnlFlag(0).toolTip(), "good read at 10:41:07");
}

// A screen reader can work the meter box as the operator's click does: the console hears it.
TEST(LampWords, TheMeterBoxTogglesThroughAccessibility) {
    WordsRig rig;
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(&rig.form.chkMeter(0));
    QAccessibleActionInterface* actions = box->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(rig.form.chkMeterValue(0));
    EXPECT_EQ(rig.under.state.Devices[5].Polling, 0);
    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(rig.form.chkMeterValue(0));
    EXPECT_NE(rig.under.state.Devices[5].Polling, 0);
}

} // namespace
