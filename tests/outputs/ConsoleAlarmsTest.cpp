// The alarms in the window, read by the polling loop against the scripted port: the reading
// field's colour and the lamp's words follow the probe's state while the lamp keeps its own
// colours, a raise rings and notifies once, the unit shows on the panel; with no limit and V/m
// the window is exactly as without alarms.
#include "console/ConsoleAlarms.h"
#include "ConsoleUnderTest.h"
#include "FakePort.h"
#include "LampColours.h"
#include "ManualClock.h"
#include "QStringPrinting.h"
#include "console/AlarmsDialog.h"
#include "console/ThreeDPanel.h"
#include "console/TrendWindow.h"
#include "console/TrendWindows.h"

#include <QAccessible>
#include <QImage>
#include <QLineSeries>
#include <QMenu>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>

using namespace probe;
using namespace probe::test;
using namespace std::chrono_literals;

namespace {

QByteArray Level(float value) {
    QByteArray bytes(4, '\0');
    std::memcpy(bytes.data(), &value, 4); // little-endian machine
    return "T" + bytes;
}

// A console with FT71W 0505 at address 05 on panel 0; poll() is one pass of the polling loop
// with the reading given (none: silent); the settings file's alarms are `config`, and the window's
// alarms are built as the program builds them.
struct AlarmRig {
    explicit AlarmRig(const AlarmConfig& config)
        : under(port, clock, {}, {}, nullptr, WithAlarms(config)), alarms(under.assembly.alarms()) {
        port.setPortOpen(true);
        port.setResponder([this](const QByteArray& frame) {
            std::vector<FakePort::Piece> reply;
            if (frame == "#05?v*")
                reply.push_back({20ms, "FT71W 0505*"});
            if (frame == "#05?T*" && level)
                reply.push_back({10ms, Level(*level)});
            return reply;
        });
        alarms.setNotify([this](const QString& summary, const QString& body) {
            notified << summary + " | " + body;
        });
        under.scan("05", "05");
        under.form.setTimerLevEnabled(false);
    }

    static ProgramOptions WithAlarms(const AlarmConfig& config) {
        ProgramOptions options;
        options.alarms = config;
        return options;
    }

    void poll(std::optional<float> reply) {
        level = reply;
        under.console.TimerLevTimer();
    }
    QString lampWords() const { return under.form.pnlFlag(0).toolTip(); }
    // What is after the read's own words: "; alarm, ...".
    QString stateWords() const { return lampWords().section("; ", 1); }
    std::uint32_t fieldColour() const { return under.form.pnlField(0).backColor(); }

    ManualClock clock;
    FakePort port{clock};
    ConsoleUnderTest under;
    ConsoleAlarms& alarms;
    std::optional<float> level;
    QStringList notified;
};

AlarmConfig Limits(DisplayUnit unit = DisplayUnit::VoltsPerMetre) {
    AlarmConfig c;
    c.alarms.limit = 10;
    c.alarms.warningPercent = 80;
    c.alarms.lower = 2;
    c.unit = unit;
    return c;
}

TEST(ConsoleAlarms, TheFieldsColourAndTheLampsWordsFollowTheState) {
    AlarmRig rig(Limits());
    const std::uint32_t face = rig.fieldColour();
    struct Step {
        std::optional<float> reading;
        const char* words;
        std::uint32_t colour; // 0: the button face
        int notified;
    } const steps[] = {
        {5, "normal, 5.000 V/m, limit 10.000 V/m", 0, 0},
        {8.5f, "warning, 8.500 V/m, limit 10.000 V/m", 0x80FFFF, 0},
        {12.5f, "alarm, 12.500 V/m, limit 10.000 V/m", 0x0080FF, 1},
        {13, "alarm, 13.000 V/m, limit 10.000 V/m", 0x0080FF, 1},
        // A failed read changes nothing but the lamp, which says the state all the same.
        {std::nullopt, "alarm, 13.000 V/m, limit 10.000 V/m", 0x0080FF, 1},
        {1, "low, 1.000 V/m, limit 10.000 V/m", 0xFFC080, 2},
        {5, "normal, 5.000 V/m, limit 10.000 V/m", 0, 2},
        {11, "alarm, 11.000 V/m, limit 10.000 V/m", 0x0080FF, 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.words);
        rig.poll(step.reading);
        EXPECT_EQ(rig.stateWords(), step.words);
        EXPECT_EQ(rig.fieldColour(), step.colour ? step.colour : face);
        EXPECT_EQ(rig.notified.size(), step.notified);
        // The lamp keeps its meaning: grey after a good read, red after a failed one.
        EXPECT_EQ(rig.under.form.pnlFlagBackColor(0), step.reading ? kGrey : kRed);
        // A screen reader hears the state with the lamp.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(&rig.under.form.pnlFlag(0))
                      ->text(QAccessible::Description),
                  rig.lampWords());
    }
    EXPECT_EQ(rig.notified.value(0),
              "probe-console: alarm | FT71W 0505 (#05): alarm, 12.500 V/m, limit 10.000 V/m");
    // The history the Alarms dialog lists: three raised, two cleared.
    const std::vector<AlarmEntry>& history = rig.alarms.history().entries();
    ASSERT_EQ(history.size(), 4u); // the warning too
    EXPECT_EQ(history[1].peak, 13);
    EXPECT_TRUE(history[1].cleared);
    EXPECT_FALSE(history[3].cleared);
}

TEST(ConsoleAlarms, ThePanelShowsTheChosenUnit) {
    AlarmRig rig(Limits(DisplayUnit::DecibelMicrovoltPerMetre));
    struct Step {
        DisplayUnit unit;
        float reading;
        const char* shown;
    } const steps[] = {
        {DisplayUnit::DecibelMicrovoltPerMetre, 10, "140.000  dBµV/m"},
        {DisplayUnit::DecibelMicrovoltPerMetre, 0, "-Inf  dBµV/m"},
        {DisplayUnit::DecibelMicrovoltPerMetre, -1, "-Inf  dBµV/m"},
        {DisplayUnit::WattsPerSquareMetre, 61.4f, "10.000  W/m²"},
        {DisplayUnit::MilliwattsPerSquareCm, 61.4f, "1.000  mW/cm²"},
        {DisplayUnit::PercentOfLimit, 12.5f, "125.000  % of limit"},
        {DisplayUnit::VoltsPerMetre, 12.5f, "12.500  V\\m"},
    };
    for (const Step& step : steps) {
        rig.alarms.setUnit(step.unit);
        rig.poll(step.reading);
        EXPECT_EQ(rig.under.form.pnlFieldCaption(0), step.shown);
    }
    // The lamp's words keep V/m in V/m, and show the chosen unit otherwise.
    rig.alarms.setUnit(DisplayUnit::DecibelMicrovoltPerMetre);
    rig.poll(10);
    EXPECT_EQ(rig.stateWords(), "alarm, 140.000 dBµV/m, limit 140.000 dBµV/m");
}

TEST(ConsoleAlarms, TheMenuOffersTheDialogAndTheUnits) {
    AlarmRig rig(Limits());
    QMenu menu;
    FillMenu(menu, rig.alarms.menuEntries(&rig.under.form));
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions()[0]->text(), "Alarms...");
    QMenu* units = menu.actions()[1]->menu();
    ASSERT_NE(units, nullptr);
    QStringList names;
    for (QAction* a : units->actions())
        names << a->text();
    EXPECT_EQ(names, QStringList({"V/m", "dBµV/m", "W/m²", "mW/cm²", "% of limit"}));
    units->actions()[1]->trigger();
    EXPECT_EQ(rig.alarms.unit(), DisplayUnit::DecibelMicrovoltPerMetre);
    rig.poll(1);
    EXPECT_EQ(rig.under.form.pnlFieldCaption(0), "120.000  dBµV/m");
}

TEST(ConsoleAlarms, TheDialogListsTheRunsAlarmsAndAcknowledges) {
    AlarmRig rig(Limits());
    std::vector<AlarmChange> heard;
    rig.alarms.output()->addListener([&](const AlarmChange& c) { heard.push_back(c); });
    for (const float v : {5.0f, 12.5f, 15.0f, 5.0f, 11.0f})
        rig.poll(v);
    QMenu menu;
    FillMenu(menu, rig.alarms.menuEntries(&rig.under.form));
    menu.actions()[0]->trigger();
    auto* dialog = rig.under.form.findChild<AlarmsDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal()) << "the polling loop must not wait on it";
    QTableWidget& table = dialog->table();
    ASSERT_EQ(table.rowCount(), 2); // newest first
    const auto row = [&](int r) {
        QStringList cells;
        for (int c = 1; c < table.columnCount(); ++c)
            cells << table.item(r, c)->text();
        return cells;
    };
    EXPECT_EQ(row(0),
              QStringList({"FT71W 0505 (#05)", "alarm", "11.000 V/m", "11.000 V/m", "", ""}));
    EXPECT_EQ(row(1).mid(0, 4),
              QStringList({"FT71W 0505 (#05)", "alarm", "12.500 V/m", "15.000 V/m"}));
    EXPECT_FALSE(row(1)[4].isEmpty()) << "cleared";
    table.selectRow(0);
    dialog->acknowledgeSelected();
    EXPECT_EQ(table.item(0, 6)->text(), "yes");
    ASSERT_FALSE(heard.empty());
    EXPECT_TRUE(heard.back().acknowledged);
    EXPECT_EQ(heard.back().state, AlarmState::Alarm);
    dialog->close();
}

TEST(ConsoleAlarms, TheTrendDrawsTheLimitTheWarningTheLowerBoundAndTheAverage) {
    AlarmConfig config = Limits();
    config.alarms.averageSeconds = 60;
    AlarmRig rig(config);
    rig.poll(3);
    rig.poll(4);
    TrendWindow* window = rig.under.assembly.trendWindows().open(0);
    ASSERT_NE(window, nullptr);
    window->refresh();
    const auto guides = window->guideLines();
    const double levels[] = {10, 8, 2, std::sqrt(12.5)};
    for (std::size_t i = 0; i < guides.size(); ++i) {
        ASSERT_NE(guides[i], nullptr) << i;
        ASSERT_EQ(guides[i]->count(), 2);
        EXPECT_DOUBLE_EQ(guides[i]->at(0).y(), levels[i]) << i;
        EXPECT_DOUBLE_EQ(guides[i]->at(1).y(), levels[i]) << i;
    }
    window->close();
}

TEST(ConsoleAlarms, WithNoLimitAndVoltsPerMetreTheWindowIsAsWithout) {
    // A warning share and an average, but no limit or bound: nothing to judge.
    AlarmConfig noLimit;
    noLimit.alarms.warningPercent = 80;
    noLimit.alarms.averageSeconds = 60;
    AlarmRig with{noLimit};
    AlarmRig without{AlarmConfig{}};
    for (const std::optional<float> reading :
         {std::optional<float>(12.5f), std::optional<float>()}) {
        with.poll(reading);
        without.poll(reading);
        EXPECT_EQ(with.lampWords(), without.lampWords());
        const QImage shown = with.under.form.grab().toImage();
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(shown, without.under.form.grab().toImage());
    }
    EXPECT_EQ(with.under.form.pnlFieldCaption(0), "12.500  V\\m");
    TrendWindow* window = with.under.assembly.trendWindows().open(0);
    ASSERT_NE(window, nullptr);
    window->refresh();
    for (const QLineSeries* guide : window->guideLines())
        EXPECT_EQ(guide, nullptr);
    window->close();
}

} // namespace
