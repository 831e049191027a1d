// The alarms set as an operator sets them: probe-console in a real X window (Xvfb) on
// probe-sim's pseudo-terminal, its menu opened with a right click, the limit typed into Alarms...
// and the unit chosen in the menu; the panel of the probe above the limit turns to the alarm's
// colour, the settings file holds the new keys beside those of others, and the next start keeps
// them.
#include "BenchProbes.h"
#include "ConsoleBench.h"
#include "FileText.h"
#include "QStringPrinting.h"
#include "Waits.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

using namespace probe::test;
using namespace std::chrono_literals;

namespace {

// The colour of panel k's reading field at the top of its right end, clear of its text (a
// reading in dB(µV/m) fills the width), as the screen shows it. The field stands at 150, 330 in
// its panel (5313 x 825), the panels 1345 apart from 60 down, 120 across, at scale 2.
QRgb ReadingFieldColour(RealConsole& console, int k) {
    const QImage shot(console.screenshot("alarms-program.png", console.mainWindow()));
    const QPoint pixel((120 + 150 + 5313 - 120) / 15, (60 + k * 1345 + 330 + 60) / 15);
    return shot.valid(pixel) ? shot.pixel(pixel) & 0xFFFFFFu : 0u;
}

constexpr QRgb kAlarmOrange = 0xFF8000; // 0xRRGGBB

TEST(AlarmsProgram, TheLimitSetInTheDialogColoursThePanelIsSavedAndKeptAtTheNextStart) {
    ConsoleBench bench(BenchProbes());
    if (bench.display().isEmpty())
        GTEST_SKIP() << "no Xvfb here";
    const QString file = bench.dir.filePath("probe-console/probe-console.conf");
    ASSERT_TRUE(QDir().mkpath(bench.dir.filePath("probe-console")));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("; the bench's own\n[lab]\nbench=7\n");
    }
    {
        ASSERT_TRUE(bench.startConsole());
        RealConsole& console = *bench.console;
        console.click(kStartButton);
        ASSERT_TRUE(WaitUntil([&] { return bench.levelQueries(2) >= 3; }, 30s)) << "no polling";
        const QRgb before = ReadingFieldColour(console, 0);
        EXPECT_NE(before, kAlarmOrange);

        // The limit is the dialog's first field; OK its default button.
        const QString dialog =
            console.openFromMenu(MenuEntryAt::Alarms, QStringLiteral("^Alarms$"));
        ASSERT_FALSE(dialog.isEmpty()) << "no Alarms dialog";
        console.xdotool({"key", "ctrl+a"});
        console.xdotool({"type", "--delay", "20", "10"});
        console.xdotool({"key", "Return"});
        ASSERT_TRUE(
            WaitUntil([&] { return console.windows(QStringLiteral("^Alarms$")).isEmpty(); }, 10s));
        EXPECT_TRUE(WaitUntil([&] { return FileText(file).contains("[alarms]\nlimit=10\n"); }, 10s))
            << FileText(file).toStdString();

        // 02 reads 12.5 V/m: its field turns orange at its next read.
        EXPECT_TRUE(WaitUntil([&] { return ReadingFieldColour(console, 0) == kAlarmOrange; }, 10s))
            << std::hex << ReadingFieldColour(console, 0);
        EXPECT_NE(ReadingFieldColour(console, 1), kAlarmOrange) << "03 is below the limit";

        // The unit's second choice, dB(µV/m).
        ASSERT_TRUE(console.openMenu()) << "no menu";
        QStringList keys{"key", "--delay", "100"};
        for (int k = 0; k < static_cast<int>(MenuEntryAt::Unit); ++k)
            keys << "Down";
        console.xdotool(keys << "Right"
                             << "Down"
                             << "Return");
        EXPECT_TRUE(WaitUntil([&] { return FileText(file).contains("unit=dBuV/m"); }, 10s))
            << FileText(file).toStdString();
        ASSERT_TRUE(console.exitWithTheExitButton());
    }
    const QByteArray saved = FileText(file);
    EXPECT_TRUE(saved.startsWith("; the bench's own\n[lab]\nbench=7\n")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("\n[display]\nunit=dBuV/m\n")) << saved.toStdString();

    // The next start judges with the saved limit from the first reads.
    const std::size_t frames = bench.sim.frames().size();
    RealConsole& again = bench.launch(bench.startup());
    ASSERT_TRUE(again.process().waitForStarted(5000));
    ASSERT_TRUE(bench.sim.waitForFrames(frames + 1, 15s)) << "no version query";
    ASSERT_TRUE(again.findMainWindow(10s));
    const int polled = bench.levelQueries(2);
    again.click(kStartButton);
    ASSERT_TRUE(WaitUntil([&] { return bench.levelQueries(2) >= polled + 3; }, 30s))
        << "no polling";
    EXPECT_TRUE(WaitUntil([&] { return ReadingFieldColour(again, 0) == kAlarmOrange; }, 10s))
        << std::hex << ReadingFieldColour(again, 0);
    EXPECT_EQ(FileText(file), saved) << "nothing written without the operator";
    EXPECT_TRUE(again.exitWithTheExitButton());
}

} // namespace
