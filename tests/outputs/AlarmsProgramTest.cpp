// The alarms set as an operator sets them: probe-console in a real X window (Xvfb) on
// probe-sim's pseudo-terminal, its menu opened with a right click, the limit typed into Alarms...
// and the unit chosen in the menu; the panel of the probe above the limit turns to the alarm's
// colour, the settings file holds the new keys beside those of others, and the next start keeps
// them.
#include "BenchProbes.h"
#include "ConsoleBench.h"
#include "QStringPrinting.h"
#include "Waits.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

using namespace probe::test;
using namespace std::chrono_literals;

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The colour of panel k's reading field, left of its text, as the screen shows it.
QRgb ReadingFieldColour(RealConsole& console, int k) {
    const QImage shot(console.screenshot("alarms-program.png", console.mainWindow()));
    const TwipsPoint at = ReadingFieldAtScaleTwo(k);
    const QPoint pixel((at.x - 2200) / 15, at.y / 15);
    return shot.valid(pixel) ? shot.pixel(pixel) & 0xFFFFFFu : 0u;
}

constexpr QRgb kAlarmOrange = 0xFF8000; // 0xRRGGBB

// Right click on the window, then the keys given to its menu.
void MenuKeys(RealConsole& console, const QStringList& keys) {
    const qsizetype shown = console.windows(QStringLiteral(".*")).size();
    console.xdotool({"mousemove", "--window", console.mainWindow(), "300", "200", "click", "3"});
    ASSERT_TRUE(WaitUntil([&] { return console.windows(QStringLiteral(".*")).size() > shown; }, 10s))
        << "no menu";
    console.xdotool(QStringList{"key", "--delay", "100"} + keys);
}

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

        // Alarms... is the fifth entry; the limit its first field; OK the default button.
        MenuKeys(console, {"Down", "Down", "Down", "Down", "Down", "Return"});
        const QString dialog = console.waitForWindow(QStringLiteral("^Alarms$"), 10s);
        ASSERT_FALSE(dialog.isEmpty()) << "no Alarms dialog";
        console.xdotool({"windowfocus", "--sync", dialog});
        console.xdotool({"key", "ctrl+a"});
        console.xdotool({"type", "--delay", "20", "10"});
        console.xdotool({"key", "Return"});
        ASSERT_TRUE(
            WaitUntil([&] { return console.windows(QStringLiteral("^Alarms$")).isEmpty(); }, 10s));
        EXPECT_TRUE(WaitUntil([&] { return ReadAll(file).contains("[alarms]\nlimit=10\n"); }, 10s))
            << ReadAll(file).toStdString();

        // 02 reads 12.5 V/m: its field turns orange at its next read.
        EXPECT_TRUE(
            WaitUntil([&] { return ReadingFieldColour(console, 0) == kAlarmOrange; }, 10s))
            << std::hex << ReadingFieldColour(console, 0);
        EXPECT_NE(ReadingFieldColour(console, 1), kAlarmOrange) << "03 is below the limit";

        // The unit, the entry after Alarms...: its second choice, dB(µV/m).
        MenuKeys(console, {"Down", "Down", "Down", "Down", "Down", "Down", "Right", "Down",
                           "Return"});
        EXPECT_TRUE(WaitUntil([&] { return ReadAll(file).contains("unit=dBuV/m"); }, 10s))
            << ReadAll(file).toStdString();
        ASSERT_TRUE(console.exitWithTheExitButton());
    }
    const QByteArray saved = ReadAll(file);
    EXPECT_TRUE(saved.startsWith("; the bench's own\n[lab]\nbench=7\n")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("\n[display]\nunit=dBuV/m\n")) << saved.toStdString();

    // The next start judges with the saved limit from the first reads.
    ASSERT_TRUE(bench.startConsole());
    bench.console->click(kStartButton);
    EXPECT_TRUE(
        WaitUntil([&] { return ReadingFieldColour(*bench.console, 0) == kAlarmOrange; }, 30s));
    EXPECT_EQ(ReadAll(file), saved) << "nothing written without the operator";
    EXPECT_TRUE(bench.console->exitWithTheExitButton());
}

} // namespace
