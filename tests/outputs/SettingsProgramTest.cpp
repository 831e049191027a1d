// The settings file as an operator meets it: probe-console in a real X window (Xvfb), its menu
// opened with a right click, Ports... filled in with the keyboard, the choice saved and found
// again at the next start; on probe-sim's pseudo-terminal.
#include "BenchProbes.h"
#include "ConsoleBench.h"
#include "FileText.h"
#include "NotAFile.h"
#include "QStringPrinting.h"
#include "Waits.h"
#include "settings/SettingsFile.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <optional>

using namespace probe::test;
using namespace std::chrono_literals;

namespace {

QStringList RecordingsIn(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("probe-console-*.csv")}, QDir::Files);
}

TEST(SettingsProgram, PortOneChosenInPortsIsPolledAndBackAtTheNextStart) {
    ConsoleBench bench(BenchProbes());
    if (bench.display().isEmpty())
        GTEST_SKIP() << "no Xvfb here";
    // The console finds its settings in the test's folder (XDG_CONFIG_HOME); port 1 names a
    // device there where nothing is, and no variable names port 1, so the file counts.
    const QString file = bench.dir.filePath("probe-console/probe-console.conf");
    QDir().mkpath(bench.dir.filePath("probe-console"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("; the bench's own\n[ports]\n1=" + bench.dir.filePath("none1").toUtf8() +
                "\n[display]\nunit=V/m\n");
    }
    const QString link = QString::fromStdString(bench.sim.linkPath());
    const QString runs = bench.dir.filePath("runs");
    QDir().mkpath(runs);
    ConsoleLaunch launch = bench.startup();
    launch.environment.push_back({QStringLiteral("PROBE_CONSOLE_PORT1"), QByteArray()});

    {
        RealConsole& console = bench.launch(launch);
        ASSERT_TRUE(console.process().waitForStarted(5000));
        // No port opens: the box says so, then the window shows.
        const QString box = console.waitForMessageBox(30s);
        ASSERT_FALSE(box.isEmpty());
        ASSERT_TRUE(console.closeMessageBoxWithReturn(box));
        ASSERT_TRUE(console.findMainWindow(10s));
        EXPECT_TRUE(bench.sim.frames().empty());

        // Right click, the first entry (Ports...), port 1's field: the simulator's link.
        const QString ports = console.openFromMenu(MenuEntryAt::Ports, QStringLiteral("^Ports"));
        ASSERT_FALSE(ports.isEmpty()) << "no Ports dialog";
        console.xdotool({"key", "ctrl+a"});
        console.xdotool({"type", "--delay", "20", link});
        console.xdotool({"key", "Tab", "Return"}); // OK is the default button
        ASSERT_TRUE(
            WaitUntil([&] { return console.windows(QStringLiteral("^Ports")).isEmpty(); }, 10s));
        // Saved as the dialog closes: that key alone, in its place.
        const QByteArray wanted =
            "; the bench's own\n[ports]\n1=" + link.toUtf8() + "\n[display]\nunit=V/m\n";
        EXPECT_TRUE(WaitUntil([&] { return FileText(file) == wanted; }, 10s))
            << FileText(file).toStdString();

        // Comm1 opens the new device (quietly); Start scans and polls through it.
        console.click(kComm1Button);
        console.click(kStartButton);
        ASSERT_TRUE(WaitUntil([&] { return bench.levelQueries(2) >= 3; }, 30s)) << "no polling";

        // Record... (the second entry): into the folder, every run, Start, then Close.
        const QString record = console.openFromMenu(MenuEntryAt::Record, QStringLiteral("^Record"));
        ASSERT_FALSE(record.isEmpty()) << "no Record dialog";
        console.xdotool({"key", "--delay", "50", "alt+o", "ctrl+a"});
        console.xdotool({"type", "--delay", "20", runs});
        console.xdotool({"key", "--delay", "50", "alt+e", "alt+s"});
        ASSERT_TRUE(WaitUntil([&] { return !RecordingsIn(runs).isEmpty(); }, 10s))
            << "no recording in the folder";
        console.xdotool({"key", "Escape"});
        ASSERT_TRUE(
            WaitUntil([&] { return console.windows(QStringLiteral("^Record")).isEmpty(); }, 10s));
        // Saved as the dialog closes.
        const QByteArray recordSection = "[record]\nfolder=" + runs.toUtf8() + "\nautomatic=true\n";
        EXPECT_TRUE(WaitUntil([&] { return FileText(file).contains(recordSection); }, 10s))
            << FileText(file).toStdString();
        ASSERT_TRUE(console.exitWithTheExitButton());
    }
    EXPECT_FALSE(FileText(file).contains("password"));
    const QStringList firstRun = RecordingsIn(runs);
    ASSERT_EQ(firstRun.size(), 1);
    EXPECT_TRUE(FileText(runs + '/' + firstRun[0]).startsWith("time,address,identity"));

    // The next start opens port 1 from the file without being told.
    const std::size_t before = bench.sim.frames().size();
    RealConsole& again = bench.launch(launch);
    ASSERT_TRUE(again.process().waitForStarted(5000));
    ASSERT_TRUE(bench.sim.waitForFrames(before + 1, 15s)) << "the saved device was not opened";
    ASSERT_TRUE(again.findMainWindow(10s));
    again.click(kStartButton);
    const int polled = bench.levelQueries(2);
    ASSERT_TRUE(WaitUntil([&] { return bench.levelQueries(2) >= polled + 3; }, 30s));
    // And every run records into a new file of the folder.
    ASSERT_TRUE(WaitUntil([&] { return RecordingsIn(runs).size() == 2; }, 10s))
        << RecordingsIn(runs).join(" ").toStdString() << "\n"
        << FileText(file).toStdString();
}

// A broken settings file, or something else in its place, never keeps the console from coming
// up and answering: 200,000 broken lines told one by one on standard error and in the notice
// held it for minutes at full load, deaf to SIGTERM; a FIFO had it wait for a writer for ever,
// a link to /dev/zero had it read until memory ran out. Now a few lines say it, the version
// query leaves, and SIGTERM ends it as Exit does. The bounds are generous: a hang is the fault.
TEST(SettingsProgram, AFileOfBrokenLinesOrNoFileAtAllNeitherHoldsNorFloodsTheConsole) {
    struct Case {
        const char* name;
        std::optional<NotAFile> user; // otherwise 200,000 broken lines
        std::optional<NotAFile> system;
        qsizetype told; // lines on standard error that name a settings file
    };
    const Case cases[] = {
        {"200,000 broken lines", std::nullopt, std::nullopt,
         probe::SettingsProblems::kToldPerFile + 1},
        {"a FIFO and a link to /dev/zero", NotAFile::Fifo, NotAFile::DeviceLink, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleBench bench(BenchProbes(), Screen::Offscreen);
        const QString user = bench.dir.filePath("probe-console/probe-console.conf");
        const QString system = bench.dir.filePath("xdg/probe-console/probe-console.conf");
        QDir().mkpath(QFileInfo(user).absolutePath());
        QDir().mkpath(QFileInfo(system).absolutePath());
        if (c.user) {
            ASSERT_TRUE(MakeNotAFile(*c.user, user.toStdString()));
        } else {
            QFile f(user);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("x\n").repeated(200000));
        }
        if (c.system) {
            ASSERT_TRUE(MakeNotAFile(*c.system, system.toStdString()));
        }
        const FifoRelease release(user.toStdString(), 10s);
        ConsoleLaunch launch = bench.startup();
        launch.readErrors = true;
        RealConsole& console = bench.launch(launch);
        ASSERT_TRUE(console.process().waitForStarted(5000));
        EXPECT_TRUE(bench.sim.waitForFrames(1, 30s)) << "no version query";
        console.process().terminate();
        ASSERT_TRUE(console.process().waitForFinished(10000)) << "SIGTERM did not end it";
        EXPECT_EQ(console.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(console.process().exitCode(), 0);
        const QStringList told = QString::fromUtf8(console.process().readAllStandardError())
                                     .split('\n')
                                     .filter("probe-console: " + bench.dir.path());
        EXPECT_EQ(told.size(), c.told) << told.mid(0, 3).join('\n').toStdString();
    }
}

} // namespace
