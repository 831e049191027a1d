// The settings file as an operator meets it: probe-console in a real X window (Xvfb), its menu
// opened with a right click, Ports... filled in with the keyboard, the choice saved and found
// again at the next start; on probe-sim's pseudo-terminal.
#include "BenchProbes.h"
#include "ConsoleBench.h"
#include "FileText.h"
#include "QStringPrinting.h"
#include "Waits.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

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

} // namespace
