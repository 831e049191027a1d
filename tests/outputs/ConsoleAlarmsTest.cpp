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
#include "console/AlarmListStore.h"
#include "console/AlarmsDialog.h"
#include "console/DesktopMenu.h"
#include "console/ThreeDPanel.h"
#include "console/TrendWindow.h"
#include "console/TrendWindows.h"
#include "settings/SettingsFile.h"

#include <QAccessible>
#include <QChart>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include <sys/stat.h>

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
// with the reading given (none: silent); the settings files say `settings`, and the window's
// alarms are built as the program builds them.
struct AlarmRig {
    // `stateFolder`: where the alarms' list is kept (none: it is not).
    explicit AlarmRig(const Settings& settings, const QString& stateFolder = {})
        : under(port, clock, {}, {}, nullptr, WithAlarms(settings, stateFolder)),
          alarms(under.assembly.alarms()) {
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
        ProgramOptions options = WithAlarms(settings);
        options.settingsPaths.user = settingsPath();
        menu = std::make_unique<DesktopMenu>(under.assembly, options, QStringLiteral("test"));
    }

    QString settingsPath() const { return under.work.filePath("probe-console.conf"); }
    QByteArray settingsFile() const {
        QFile f(settingsPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    }
    // The window's menu entry of that text, triggered; its submenu's entries are "Unit>dBµV/m".
    void choose(const QString& path) {
        QMenu shown;
        FillMenu(shown, menu->entries());
        QMenu* in = &shown;
        for (const QString& text : path.split('>', Qt::SkipEmptyParts)) {
            QAction* found = nullptr;
            for (QAction* a : in->actions())
                if (a->text() == text || a->text().startsWith(text + " ("))
                    found = a;
            ASSERT_NE(found, nullptr) << path.toStdString();
            if (found->menu())
                in = found->menu();
            else
                found->trigger();
        }
    }
    AlarmsDialog* dialog() const { return under.form.findChild<AlarmsDialog*>(); }

    static ProgramOptions WithAlarms(const Settings& settings, const QString& stateFolder = {}) {
        ProgramOptions options;
        options.settings = settings;
        options.stateFolder = stateFolder;
        return options;
    }
    // The menu's entry that starts with `text`, as it reads now.
    QString entry(const QString& text) const {
        for (const MenuEntry& e : menu->entries())
            if (e.text.startsWith(text))
                return e.text;
        return QStringLiteral("(no %1)").arg(text);
    }
    // What the settings file says now.
    SettingsRead readBack() const { return ReadSettings({settingsPath(), {}}); }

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
    std::unique_ptr<DesktopMenu> menu;
};

Settings Limits(DisplayUnit unit = DisplayUnit::VoltsPerMetre) {
    Settings s;
    s.alarms.limit = 10;
    s.alarms.warningPercent = 80;
    s.alarms.lower = 2;
    s.display.unit = unit;
    return s;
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
        // Raised again within its episode, none acknowledged: told no second time.
        {11, "alarm, 11.000 V/m, limit 10.000 V/m", 0x0080FF, 2},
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
    // The history the Alarms dialog lists: the warning, the alarm raised twice and the low
    // between, cleared.
    const std::vector<AlarmEntry>& history = rig.alarms.history().entries();
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[1].state, AlarmState::Alarm);
    EXPECT_EQ(history[1].peak, 13);
    EXPECT_EQ(history[1].raises, 2);
    EXPECT_FALSE(history[1].cleared);
    EXPECT_EQ(history[2].state, AlarmState::Low);
    EXPECT_TRUE(history[2].cleared);
}

// An alarm that fell back stays on its panel (an outline of its colour round the reading, and in
// the panel's words) and in the menu's count until it is acknowledged; a probe swinging about its
// limit rings and notifies once.
TEST(ConsoleAlarms, AnAlarmThatFellBackStaysMarkedUntilAcknowledged) {
    AlarmRig rig(Limits());
    const ThreeDPanel& field = rig.under.form.pnlField(0);
    const auto words = [&] { return rig.alarms.panelAlarm(5).words.toStdString(); };
    rig.poll(5);
    EXPECT_EQ(words(), "");
    EXPECT_EQ(rig.entry("Alarms..."), "Alarms...");
    rig.poll(8.5f);
    EXPECT_EQ(words(), "WARNING, limit 10 V/m");
    rig.poll(12.5f);
    EXPECT_EQ(words(), "ALARM > 10 V/m");
    EXPECT_EQ(field.outlineColor(), std::nullopt) << "the field's colour says it while raised";
    EXPECT_EQ(rig.entry("Alarms..."), "Alarms... (1 to acknowledge)");

    // Back to normal: the field takes its face again, and the alarm stays marked.
    rig.poll(5);
    EXPECT_EQ(rig.fieldColour(), field.faceColor());
    EXPECT_EQ(field.outlineColor(), std::optional<std::uint32_t>(0x0080FF));
    const ConsoleAlarms::PanelAlarm after = rig.alarms.panelAlarm(5);
    EXPECT_EQ(after.state, AlarmState::Normal);
    EXPECT_EQ(after.unacknowledged, AlarmState::Alarm);
    EXPECT_TRUE(QRegularExpression("^ALARM > 10 V/m at \\d\\d:\\d\\d:\\d\\d, not acknowledged$")
                    .match(after.words)
                    .hasMatch())
        << after.words.toStdString();
    EXPECT_EQ(rig.entry("Alarms..."), "Alarms... (1 to acknowledge)");

    // Swinging about the limit, through the warning: the same episode, no second notification.
    for (const float v : {11.0f, 9.0f, 10.5f, 5.0f})
        rig.poll(v);
    EXPECT_EQ(rig.notified.size(), 1);
    EXPECT_TRUE(after.words.contains("at") &&
                rig.alarms.panelAlarm(5).words.contains(", 3 times since "))
        << words();
    EXPECT_EQ(rig.entry("Alarms..."), "Alarms... (1 to acknowledge)");

    // In the chosen unit, as the board says it.
    rig.alarms.setUnit(DisplayUnit::DecibelMicrovoltPerMetre);
    EXPECT_TRUE(rig.alarms.panelAlarm(5).words.startsWith("ALARM > 140 dBµV/m, 3 times since "))
        << words();
    rig.alarms.setUnit(DisplayUnit::VoltsPerMetre);

    // Acknowledged: every sign of it goes; a low later is a new episode, told again.
    EXPECT_TRUE(rig.alarms.acknowledge(5));
    EXPECT_EQ(field.outlineColor(), std::nullopt);
    EXPECT_EQ(words(), "");
    EXPECT_EQ(rig.entry("Alarms..."), "Alarms...");
    rig.poll(1);
    EXPECT_EQ(words(), "LOW < 2 V/m");
    EXPECT_EQ(rig.notified.size(), 2);
    EXPECT_EQ(rig.alarms.acknowledgeAll(), 1);
    EXPECT_EQ(words(), "LOW < 2 V/m, acknowledged");
    EXPECT_EQ(rig.alarms.acknowledgeAll(), 0);
}

// The list of alarms is kept in the state folder, written as it changes, and read at the next
// start: one that was over and unacknowledged stays so, one still raised when the console
// stopped is marked as never seen to clear.
TEST(ConsoleAlarms, TheListSurvivesARestartInTheStateFolder) {
    QTemporaryDir state;
    const QString list = state.filePath("alarms.json");
    {
        AlarmRig rig(Limits(), state.path());
        rig.poll(12.5f);
        rig.poll(5);
        rig.poll(1);
        ASSERT_NE(rig.under.assembly.alarmList(), nullptr);
        rig.under.assembly.alarmList()->flush();
        EXPECT_TRUE(QFile::exists(list)) << "written as it changed, before the end";
    }
    {
        AlarmRig rig(Limits(), state.path());
        const std::vector<AlarmEntry>& entries = rig.alarms.history().entries();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].state, AlarmState::Alarm);
        EXPECT_EQ(entries[0].peak, 12.5);
        EXPECT_TRUE(entries[0].cleared);
        EXPECT_EQ(entries[1].state, AlarmState::Low);
        EXPECT_TRUE(entries[1].fromEarlierRun);
        EXPECT_EQ(rig.entry("Alarms..."), "Alarms... (2 to acknowledge)");
        EXPECT_EQ(rig.alarms.acknowledgeAll(), 1);
        rig.under.assembly.alarmList()->flush();
    }
    {
        AlarmRig rig(Limits(), state.path());
        EXPECT_EQ(rig.alarms.history().entries().size(), 2u);
        EXPECT_EQ(rig.entry("Alarms..."), "Alarms...") << "acknowledged in the run before";
    }
    // A list that cannot be read is told once the window shows, and left until it is replaced.
    {
        QFile f(list);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{ not json");
    }
    AlarmRig rig(Limits(), state.path());
    EXPECT_TRUE(rig.alarms.history().entries().empty());
    rig.under.assembly.Show();
    ASSERT_EQ(rig.under.ui.told.size(), 1u);
    EXPECT_TRUE(rig.under.ui.told[0].startsWith("The alarms of earlier runs cannot be read from " +
                                                list + ": "))
        << rig.under.ui.told[0].toStdString();
    QFile f(list);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "{ not json");
}

// The writer never takes the window's time; a list that cannot be kept is told once, until one
// is kept again.
TEST(AlarmListStore, TellsOnceWhenTheListCannotBeKept) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QStringList told;
    std::mutex m;
    {
        AlarmListStore store(dir.filePath("file/alarms.json"), [&](const QString& trouble) {
            const std::lock_guard lock(m);
            told << trouble;
        });
        AlarmEntry e;
        e.address = 5;
        store.save({e});
        store.flush();
        store.save({e, e});
        store.flush();
    }
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith("Cannot keep the alarms in " + dir.filePath("file/alarms.json")))
        << told[0].toStdString();
}

// What stands in the list's place and is no list is told with its reason, as a settings file is:
// one too large by its size and the bound, a FIFO or a folder by its type, without waiting for a
// writer. It is left as it stands.
TEST(AlarmListStore, WhatIsNoListIsRefusedWithItsReason) {
    struct Case {
        const char* name;
        std::function<bool(const QString&)> plant;
        QString reason;
    };
    const std::vector<Case> cases = {
        {"53 MB",
         [](const QString& path) {
             QFile file(path);
             return file.open(QIODevice::WriteOnly) && file.resize(53 * 1024 * 1024);
         },
         "it holds 55574528 bytes, more than an alarm list's 4096 KiB"},
        {"a FIFO",
         [](const QString& path) {
             return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
         },
         "it is a FIFO, not a list of alarms"},
        {"a folder", [](const QString& path) { return QDir().mkdir(path); },
         "it is a folder, not a list of alarms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir state;
        const QString list = state.filePath("alarms.json");
        ASSERT_TRUE(c.plant(list));
        const QFileInfo before(list);
        QString why;
        {
            const AlarmListStore store(list, {});
            EXPECT_TRUE(store.load(why).empty());
        }
        EXPECT_EQ(why, "The alarms of earlier runs cannot be read from " + list + ": " + c.reason);
        const QFileInfo after(list);
        EXPECT_EQ(after.size(), before.size());
        EXPECT_EQ(after.isDir(), before.isDir());
        EXPECT_EQ(after.isFile(), before.isFile());
    }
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

TEST(ConsoleAlarms, TheMenuOffersTheDialogAndTheUnitsAndSavesTheUnitChosen) {
    AlarmRig rig(Limits());
    QMenu menu;
    FillMenu(menu, rig.menu->entries());
    QStringList names;
    for (QAction* a : menu.actions())
        names << a->text();
    ASSERT_TRUE(names.contains("Alarms...")) << names.join('|').toStdString();
    QMenu* units = menu.actions()[names.indexOf("Alarms...") + 1]->menu();
    ASSERT_NE(units, nullptr);
    names.clear();
    for (QAction* a : units->actions())
        names << a->text();
    EXPECT_EQ(names, QStringList({"V/m", "dBµV/m", "W/m²", "mW/cm²", "% of limit"}));
    units->actions()[1]->trigger();
    EXPECT_EQ(rig.alarms.unit(), DisplayUnit::DecibelMicrovoltPerMetre);
    rig.poll(1);
    EXPECT_EQ(rig.under.form.pnlFieldCaption(0), "120.000  dBµV/m");
    EXPECT_EQ(rig.settingsFile(), "[display]\nunit=dBuV/m\n");
    // The same unit again is no change, and writes nothing.
    QFile::remove(rig.settingsPath());
    rig.choose("Unit>dBµV/m");
    EXPECT_FALSE(QFile::exists(rig.settingsPath()));
    rig.choose("Unit>% of limit");
    EXPECT_EQ(rig.settingsFile(), "[display]\nunit=% of limit\n");
    EXPECT_EQ(rig.readBack().settings.display.unit, DisplayUnit::PercentOfLimit);
}

TEST(ConsoleAlarms, TheDialogListsTheRunsAlarmsAndAcknowledges) {
    AlarmRig rig(Limits());
    std::vector<AlarmChange> heard;
    rig.alarms.output()->addListener([&](const AlarmChange& c) { heard.push_back(c); });
    // An alarm raised, cleared and raised again at once: one episode, raised twice; then low.
    for (const float v : {5.0f, 12.5f, 15.0f, 5.0f, 11.0f, 1.0f})
        rig.poll(v);
    rig.choose("Alarms...");
    auto* dialog = rig.dialog();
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
              QStringList({"FT71W 0505 (#05)", "low", "1.000 V/m", "1.000 V/m", "", "", "1"}));
    EXPECT_EQ(row(1).mid(0, 4),
              QStringList({"FT71W 0505 (#05)", "alarm", "12.500 V/m", "15.000 V/m"}));
    EXPECT_FALSE(row(1)[4].isEmpty()) << "cleared";
    EXPECT_EQ(row(1).mid(5), QStringList({"", "2"}));
    EXPECT_EQ(rig.alarms.history().unacknowledged(), 2);
    table.selectRow(0);
    dialog->acknowledgeSelected();
    EXPECT_EQ(table.item(0, 6)->text(), "yes");
    EXPECT_EQ(table.item(1, 6)->text(), "yes") << "every alarm of the probe";
    ASSERT_FALSE(heard.empty());
    EXPECT_TRUE(heard.back().acknowledged);
    EXPECT_EQ(heard.back().state, AlarmState::Low);
    EXPECT_EQ(rig.alarms.history().unacknowledged(), 0);
    // The settings in words, in the unit shown.
    rig.alarms.setUnit(DisplayUnit::DecibelMicrovoltPerMetre);
    dialog->refresh();
    EXPECT_TRUE(dialog->settingsText().startsWith(
        "In force: Limit 140.000 dBµV/m; warning at 80 % of the limit; each reading on its own; "
        "lower bound 126.021 dBµV/m"))
        << dialog->settingsText().toStdString();
    dialog->close();
}

// What the operator types in the dialog, applied in turn to a console whose settings file holds
// the keys of others: the [alarms] keys that changed saved, the others as they were, and the
// window judging with what was applied from the next read.
TEST(ConsoleAlarms, TheDialogSetsTheAlarmsSavesWhatChangedAndAppliesIt) {
    AlarmRig rig(Settings{});
    {
        QFile f(rig.settingsPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("; mine\n[ports]\n1=/dev/ttyUSB0\n[alarms]\ncolour=red\n");
    }
    const std::uint32_t face = rig.fieldColour();
    rig.poll(12);
    // The lamp's words name the read's wall-clock time, which may have moved on by the end.
    const auto withoutTime = [](QString words) {
        return words.remove(QRegularExpression(QStringLiteral("\\d\\d:\\d\\d:\\d\\d")));
    };
    const QString plainWords = withoutTime(rig.lampWords());
    rig.choose("Alarms...");
    AlarmsDialog* dialog = rig.dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(rig.alarms.output(), nullptr);

    struct Step {
        const char* what;
        std::function<void(AlarmFields&)> type;
        const char* problem; // empty: taken
        const char* alarms;  // the file's [alarms] section after it
        float reading;
        std::uint32_t colour; // 0: the button face
    } const steps[] = {
        {"a limit for the first time", [](AlarmFields& f) { f.limit = "10"; }, "",
         "colour=red\nlimit=10\n", 12, 0x0080FF},
        {"a warning share and a probe's own limit",
         [](AlarmFields& f) {
             f.warning = "80 %";
             f.probeLimits = "05=20, 07=off";
         },
         "", "colour=red\nlimit=10\nlimit.05=20\nlimit.07=off\nwarning=80\n", 17, 0x80FFFF},
        {"a value that makes no sense", [](AlarmFields& f) { f.limit = "ten"; },
         "limit=ten: not a number", "colour=red\nlimit=10\nlimit.05=20\nlimit.07=off\nwarning=80\n",
         17, 0x80FFFF},
        {"a probe's limit without its level", [](AlarmFields& f) { f.probeLimits = "05"; },
         "Probes' limits \"05\"", "colour=red\nlimit=10\nlimit.05=20\nlimit.07=off\nwarning=80\n",
         17, 0x80FFFF},
        {"the last limit cleared",
         [](AlarmFields& f) {
             f.limit.clear();
             f.warning.clear();
             f.probeLimits.clear();
         },
         "", "colour=red\n", 12, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        AlarmFields fields = FieldsOf(rig.alarms.settings());
        step.type(fields);
        dialog->setFields(fields);
        const bool taken = dialog->apply();
        EXPECT_EQ(taken, QString(step.problem).isEmpty());
        EXPECT_TRUE(dialog->problems().contains(step.problem)) << dialog->problems().toStdString();
        if (!taken) {
            EXPECT_EQ(dialog->fields().limit + dialog->fields().probeLimits,
                      fields.limit + fields.probeLimits)
                << "what was typed stays";
        }
        EXPECT_EQ(rig.settingsFile(),
                  "; mine\n[ports]\n1=/dev/ttyUSB0\n[alarms]\n" + QByteArray(step.alarms));
        rig.poll(step.reading);
        EXPECT_EQ(rig.fieldColour(), step.colour ? step.colour : face);
    }
    // Every sign gone: the lamp's words as without alarms, no guides, no alarms running.
    EXPECT_EQ(rig.alarms.output(), nullptr);
    EXPECT_EQ(withoutTime(rig.lampWords()), plainWords);
    const QList<SettingsProblem> problems = rig.readBack().problems.told();
    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(problems[0].text(),
              rig.settingsPath() + ":5: [alarms] colour: not a setting of the alarms");
    dialog->close();
}

TEST(ConsoleAlarms, ASwitchedOffProbeKeepsItsStateMarkedStale) {
    AlarmRig rig(Limits());
    const std::uint32_t text = rig.under.form.pnlField(0).foreColor();
    rig.poll(12.5f);
    ASSERT_EQ(rig.fieldColour(), 0x0080FFu);
    for (int i = 0; i < 4; ++i)
        rig.poll(std::nullopt);
    ASSERT_EQ(rig.under.form.pnlFlagBackColor(0), kRed) << "the lamp as ever";
    EXPECT_EQ(rig.fieldColour(), 0x7FBFFFu) << "the alarm's orange, paler";
    EXPECT_NE(rig.under.form.pnlField(0).foreColor(), text);
    EXPECT_TRUE(rig.stateWords().startsWith("alarm (stale), 12.500 V/m"))
        << rig.stateWords().toStdString();
    // Polled again: fresh.
    rig.under.form.setChkMeterValue(0, true);
    rig.under.console.ChkMeterClick(0, true);
    rig.under.form.setTimerLevEnabled(false);
    rig.poll(12.5f);
    EXPECT_EQ(rig.fieldColour(), 0x0080FFu);
    EXPECT_EQ(rig.under.form.pnlField(0).foreColor(), text);
}

TEST(ConsoleAlarms, TheTrendShowsTheChosenUnit) {
    AlarmRig rig(Limits());
    rig.poll(0);
    rig.poll(10);
    TrendWindow* window = rig.under.assembly.trendWindows().open(0);
    ASSERT_NE(window, nullptr);
    const auto axis = [&] {
        return qobject_cast<QValueAxis*>(window->chart().axes(Qt::Vertical).value(0));
    };
    struct Case {
        DisplayUnit unit;
        const char* title;
        const char* last;
        const char* min;
        double limit; // the limit's line
    } const cases[] = {
        {DisplayUnit::VoltsPerMetre, "V/m", "Last  10.000  V/m", "Min  0.000  V/m", 10},
        {DisplayUnit::DecibelMicrovoltPerMetre, "dBµV/m", "Last  140.000  dBµV/m",
         "Min  -Inf  dBµV/m", 140},
        {DisplayUnit::WattsPerSquareMetre, "W/m²", "Last  0.265  W/m²", "Min  0.000  W/m²",
         100.0 / 377},
        {DisplayUnit::PercentOfLimit, "% of limit", "Last  100.000  % of limit",
         "Min  0.000  % of limit", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        rig.alarms.setUnit(c.unit);
        rig.under.assembly.trendWindows().refresh(); // its turn
        ASSERT_NE(axis(), nullptr);
        EXPECT_EQ(axis()->titleText(), c.title);
        EXPECT_EQ(window->findChild<QLabel*>("Last")->text(), c.last);
        EXPECT_EQ(window->findChild<QLabel*>("Min")->text(), c.min);
        ASSERT_NE(window->guideLines()[0], nullptr);
        EXPECT_NEAR(window->guideLines()[0]->at(0).y(), c.limit, 1e-9);
        // The range stays finite, and holds the line's levels.
        EXPECT_TRUE(std::isfinite(axis()->min()) && std::isfinite(axis()->max()));
        EXPECT_LE(axis()->min(), c.limit);
        EXPECT_GE(axis()->max(), c.limit);
    }
    // In dB(µV/m) the reading of 0 V/m has no level: not drawn, the 10 V/m alone is.
    rig.alarms.setUnit(DisplayUnit::DecibelMicrovoltPerMetre);
    rig.under.assembly.trendWindows().refresh();
    EXPECT_TRUE(window->lines().empty());
    ASSERT_EQ(window->loneReads().count(), 1);
    EXPECT_DOUBLE_EQ(window->loneReads().at(0).y(), 140);
    window->close();
}

TEST(ConsoleAlarms, TheTrendDrawsTheLimitTheWarningTheLowerBoundAndTheAverage) {
    Settings settings = Limits();
    settings.alarms.averageSeconds = 60;
    AlarmRig rig(settings);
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
    Settings noLimit;
    noLimit.alarms.warningPercent = 80;
    noLimit.alarms.averageSeconds = 60;
    AlarmRig with{noLimit};
    AlarmRig without{Settings{}};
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
