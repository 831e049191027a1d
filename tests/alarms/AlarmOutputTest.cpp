// What the alarms hand on: the alarm file's rows (on a real file), probe-cli's lines, the
// acknowledgement, and the history the Alarms dialog lists.
#include "alarms/AlarmOutput.h"
#include "alarms/AlarmFile.h"
#include "alarms/AlarmHistory.h"

#include "QStringPrinting.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace probe;
using namespace std::chrono;

namespace {

// 2026-12-15T10:41:07.123Z plus some seconds.
system_clock::time_point At(double seconds) {
    // Fractional seconds go through a double duration, which does not convert to the clock's tick
    // on its own, hence the cast. At(1) is 10:41:08.123Z.
    return system_clock::time_point{milliseconds(1'797'331'267'123)} +
           duration_cast<system_clock::duration>(duration<double>(seconds));
}

// A successful read; fields not set here keep LevelRead's defaults. The identity is the same
// whatever the address, so the tests tell probes apart by address alone.
LevelRead GoodAt(int address, double seconds, float value) {
    LevelRead r;
    r.ended = At(seconds);
    r.address = address;
    r.identity = QStringLiteral("FT71W 0505");
    r.status = ReadStatus::Good;
    r.value = value;
    return r;
}

// The warning starts at 80 % of the limit of 10, that is at 8 V/m: 5 is normal, 8.5 a warning,
// 12.5 an alarm and 1.5, under the lower bound, a low.
AlarmSettings TenTwoSettings() {
    AlarmSettings s;
    s.limit = 10;
    s.warningPercent = 80;
    s.lower = 2;
    return s;
}

// Every change the output hands on, and probe-cli's line for it.
struct Heard {
    std::vector<AlarmChange> changes;
    QStringList lines;
};

TEST(AlarmOutput, HandsOnChangesLinesAndAcknowledgements) {
    AlarmOutput output(TenTwoSettings());
    Heard heard;
    output.addListener([&](const AlarmChange& c) {
        heard.changes.push_back(c);
        // AlarmLine gives an empty string for a change not worth a line, such as a first normal
        // reading or a step from normal to warning. That is why six changes below make only four
        // lines.
        if (const QString line = AlarmLine(c); !line.isEmpty())
            heard.lines << line;
    });
    EXPECT_FALSE(output.acknowledge(5)) << "nothing judged yet";
    // The 15.25 at second 3 changes no state, so no listener hears of it, but it shows up as the
    // peak when the alarm clears at 9.
    for (const auto& [t, v] : std::vector<std::pair<double, float>>{
             {0, 5}, {1, 8.5}, {2, 12.5}, {3, 15.25}, {4, 9}, {5, 1.5}, {6, 5}})
        output.levelRead(GoodAt(5, t, v));
    EXPECT_EQ(heard.lines, QStringList({"05 alarm raised: 12.5 V/m (limit 10 V/m)",
                                        "05 alarm cleared, now warning: 9 V/m (peak 15.25 V/m)",
                                        "05 low raised: 1.5 V/m (lower bound 2 V/m)",
                                        "05 low cleared, now normal: 5 V/m (peak 1.5 V/m)"}));
    ASSERT_EQ(heard.changes.size(), 6u); // first, warning, alarm, warning, low, normal
    EXPECT_FALSE(output.acknowledge(5)) << "normal: nothing to acknowledge";
    output.levelRead(GoodAt(5, 7, 11));
    // The reading of 11 is the seventh change. Acknowledging hands the same change on once more
    // with its flag set, which is the eighth, and prints no line of its own.
    EXPECT_TRUE(output.acknowledge(5));
    EXPECT_FALSE(output.acknowledge(5)) << "once";
    ASSERT_EQ(heard.changes.size(), 8u);
    const AlarmChange& again = heard.changes.back();
    EXPECT_TRUE(again.acknowledged);
    EXPECT_EQ(again.state, AlarmState::Alarm);
    EXPECT_EQ(again.at, At(7)) << "still the time the state changed";
    EXPECT_EQ(heard.lines.size(), 5);
}

TEST(AlarmOutput, AnAcknowledgedStateStaysAcknowledgedUnderNewLimits) {
    AlarmOutput output(TenTwoSettings());
    std::vector<AlarmChange> heard;
    output.addListener([&](const AlarmChange& c) { heard.push_back(c); });
    output.levelRead(GoodAt(5, 0, 12));
    ASSERT_TRUE(output.acknowledge(5));
    AlarmSettings higher = TenTwoSettings();
    higher.limit = 11;
    output.setSettings(higher);
    // 12 is above the old limit and the new one, so the state stays the same; the change is told
    // again because the limit it carries is now 11. That makes three: raise, acknowledgement, new
    // limit.
    output.levelRead(GoodAt(5, 1, 12));
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard.back().limit, 11);
    EXPECT_TRUE(heard.back().acknowledged) << "the alarm goes on, seen";
    // Falling to 5 ends the acknowledged alarm, so the acknowledgement must not carry over to the
    // raise that follows.
    output.levelRead(GoodAt(5, 2, 5));
    output.levelRead(GoodAt(5, 3, 12));
    ASSERT_EQ(heard.size(), 5u);
    EXPECT_FALSE(heard.back().acknowledged) << "a new raise is not";
}

TEST(AlarmFile, RowsBesideTheRecordingWithTheHeaderOnce) {
    // A .csv ending is replaced, while any other name is kept whole and extended.
    EXPECT_EQ(AlarmFilePath("/data/run.csv"), "/data/run-alarms.csv");
    EXPECT_EQ(AlarmFilePath("/data/run.log"), "/data/run.log-alarms.csv");
    QTemporaryDir dir;
    const QString path = dir.filePath("run-alarms.csv");
    for (int round = 0; round < 2; ++round) { // the second opening appends, without a header
        AlarmOutput output(TenTwoSettings());
        QString error;
        std::unique_ptr<AlarmFile> file = AlarmFile::open(path, error);
        ASSERT_TRUE(file) << error.toStdString();
        // The listener keeps a bare pointer, so the file must live as long as readings arrive.
        // Both end with the round, which closes the file before it is opened again.
        output.addListener([f = file.get()](const AlarmChange& c) { f->write(c); });
        // The second round writes nothing, so a repeated header or a truncated file would show in
        // the comparison below.
        if (round == 0) {
            LevelRead r = GoodAt(5, 0, 12.5);
            // This identity needs both protections: an apostrophe keeps a spreadsheet from taking
            // the leading = for a formula, and the comma and quotes force a quoted field with its
            // quotes doubled.
            r.identity = QStringLiteral("=cmd, \"x\"");
            output.levelRead(r);
            output.levelRead(GoodAt(5, 1, 3));
        }
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A probe's first judgement names its own state as the one it came from, hence alarm,alarm,
    // and has no peak yet. The clearing row carries the peak, 12.5.
    const QByteArray expected =
        QByteArray(kAlarmCsvHeader) +
        "2026-12-15T10:41:07.123Z,05,\"'=cmd, \"\"x\"\"\",alarm,alarm,12.5,V/m,10,2,0,,no,no\r\n"
        "2026-12-15T10:41:08.123Z,05,FT71W 0505,normal,alarm,3,V/m,10,2,0,12.5,no,no\r\n";
    EXPECT_EQ(f.readAll().toStdString(), expected.toStdString());
    QString error;
    EXPECT_FALSE(AlarmFile::open(dir.filePath("none/x.csv"), error));
    EXPECT_TRUE(error.startsWith("Cannot write the alarms to ")) << error.toStdString();
}

TEST(AlarmHistory, ListsRaisesWithTheirPeakClearAndAcknowledgement) {
    AlarmOutput output(TenTwoSettings());
    AlarmHistory history;
    output.addListener([&](const AlarmChange& c) { history.add(c); });
    const auto read = [&](double t, float v) {
        output.levelRead(GoodAt(7, t, v));
        // The listener hears only changes, so each judged value is also passed on here, after the
        // change has opened or closed its entry. Without this the 14 would never reach the peak.
        history.judged(7, output.judge().status(7)->value);
    };
    read(0, 5);
    read(1, 12);
    read(2, 14);
    read(3, 13);
    ASSERT_EQ(history.entries().size(), 1u);
    EXPECT_EQ(history.entries()[0].peak, 14) << "the peak while still raised";
    output.acknowledge(7);
    // From 13 to 1 the probe goes straight from alarm to low: one change closes the first entry at
    // second 4 and opens the second.
    read(4, 1);
    read(5, 0.5f);
    read(6, 5);
    const std::vector<AlarmEntry>& e = history.entries();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].state, AlarmState::Alarm);
    EXPECT_EQ(e[0].value, 12);
    EXPECT_EQ(e[0].peak, 14);
    EXPECT_EQ(e[0].cleared, At(4));
    EXPECT_TRUE(e[0].acknowledged);
    EXPECT_EQ(e[1].state, AlarmState::Low);
    EXPECT_EQ(e[1].value, 1);
    // For a low the peak is the smallest value. 0.5 is exact in a float, so plain equality holds.
    EXPECT_EQ(e[1].peak, 0.5);
    EXPECT_EQ(e[1].cleared, At(6));
    EXPECT_FALSE(e[1].acknowledged);
}

} // namespace

namespace {

// Builds a change directly, without a judge, so a test can set any time and transition.
AlarmChange Change(double seconds, AlarmState state, AlarmState from, double value,
                   bool first = false) {
    AlarmChange c;
    c.at = At(seconds);
    c.address = 3;
    c.identity = QStringLiteral("FT71W 0303");
    c.state = state;
    c.from = from;
    c.first = first;
    c.value = value;
    // Only a state being left has a peak, and the current value stands in for it. Coming from
    // normal it is NaN, meaning none.
    c.peak = IsRaised(from) || from == AlarmState::Warning ? value : std::nan("");
    return c;
}

// A probe swinging about its limit: raised, cleared, raised again, one entry and one tell per
// episode; an episode ends when the operator acknowledges it or when the probe stays normal for
// kEpisodeQuiet; another state is another episode.
TEST(AlarmHistory, ARaiseWithinItsEpisodeGoesOnWithTheSameEntry) {
    using S = AlarmState;
    const double quiet = duration_cast<seconds>(kEpisodeQuiet).count();
    struct Step {
        double at;
        S state, from;
        double value;
        // Compared with what add() returns.
        bool anew; // the operator must hear of it
        std::size_t entries;
        int raises; // of the newest entry
    } const steps[] = {
        {0, S::Normal, S::Normal, 5, false, 0, 0},
        {10, S::Alarm, S::Normal, 12, true, 1, 1},
        {20, S::Normal, S::Alarm, 9, false, 1, 1},
        {30, S::Alarm, S::Normal, 14, false, 1, 2},
        {40, S::Normal, S::Alarm, 9, false, 1, 2},
        {40 + quiet, S::Alarm, S::Normal, 11, false, 1, 3}, // just within
        {50 + quiet, S::Normal, S::Alarm, 9, false, 1, 3},
        {50 + 2 * quiet + 1, S::Alarm, S::Normal, 11, true, 2, 1}, // quiet for longer: anew
        {60 + 2 * quiet, S::Low, S::Alarm, 1, true, 3, 1},         // another state
        {70 + 2 * quiet, S::Normal, S::Low, 5, false, 3, 1},
    };
    AlarmHistory history;
    bool first = true;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at);
        EXPECT_EQ(history.add(Change(step.at, step.state, step.from, step.value, first)),
                  step.anew);
        first = false;
        ASSERT_EQ(history.entries().size(), step.entries);
        // The opening normal reading makes no entry, and back() on an empty list is undefined.
        if (step.entries > 0) {
            EXPECT_EQ(history.entries().back().raises, step.raises);
        }
    }
    const AlarmEntry& swinging = history.entries()[0];
    EXPECT_EQ(swinging.raised, At(10));
    EXPECT_EQ(swinging.value, 12);
    EXPECT_EQ(swinging.peak, 14) << "the worst of the episode";
    // The start and first value stay those of the first raise, while the clear time moves on with
    // each clear: from 20 to 40 to 50 + quiet.
    EXPECT_EQ(swinging.cleared, At(50 + quiet));
    EXPECT_EQ(history.unacknowledged(), 3);

    // Acknowledged, an episode is over: the next raise is told again.
    EXPECT_TRUE(history.acknowledge(3));
    EXPECT_FALSE(history.acknowledge(3)) << "nothing left";
    EXPECT_EQ(history.unacknowledged(), 0);
    // This low comes 10 seconds after the last one cleared, well within the quiet time, so without
    // the acknowledgement it would have continued that entry.
    EXPECT_TRUE(history.add(Change(80 + 2 * quiet, S::Low, S::Normal, 1)));
    EXPECT_EQ(history.entries().size(), 4u);
}

TEST(AlarmHistory, AnAlarmOverAndUnacknowledgedStaysUntilAcknowledged) {
    using S = AlarmState;
    AlarmHistory history;
    history.add(Change(0, S::Warning, S::Warning, 8.5, true));
    EXPECT_EQ(history.unacknowledgedAfter(3), nullptr) << "a warning needs no acknowledgement";
    history.add(Change(1, S::Alarm, S::Warning, 12));
    EXPECT_EQ(history.unacknowledgedAfter(3), nullptr) << "still raised: the state shows it";
    history.add(Change(2, S::Normal, S::Alarm, 5));
    const AlarmEntry* over = history.unacknowledgedAfter(3);
    ASSERT_NE(over, nullptr);
    EXPECT_EQ(over->state, S::Alarm);
    EXPECT_EQ(history.unacknowledgedAfter(4), nullptr);
    // Acknowledged while raised (the output tells it again, acknowledged), it leaves no mark.
    history.add(Change(3, S::Alarm, S::Normal, 13));
    // The raise at second 3 comes one second after the clear, so it continues the first entry;
    // acknowledging it therefore settles the earlier raise too.
    AlarmChange seen = Change(3, S::Alarm, S::Normal, 13);
    seen.acknowledged = true;
    history.add(seen);
    history.add(Change(4, S::Normal, S::Alarm, 5));
    EXPECT_EQ(history.unacknowledgedAfter(3), nullptr);
    EXPECT_EQ(history.unacknowledged(), 0);
}

// The list as the state folder keeps it, read back at the next start: what was still raised when
// the console stopped is marked so, and is no longer taken for open.
TEST(AlarmHistory, TheListSurvivesARestart) {
    using S = AlarmState;
    AlarmHistory history;
    AlarmChange odd = Change(0, S::Alarm, S::Normal, 12.5, true);
    // Quotes, a backslash and a control character must all be escaped in the JSON and come back
    // unchanged.
    odd.identity = QStringLiteral("\"quoted\", \\ \x1b");
    history.add(odd);
    history.add(Change(1, S::Normal, S::Alarm, 5));
    history.add(Change(2, S::Alarm, S::Normal, 15.25));
    history.acknowledge(3);
    // The low also closes the acknowledged alarm, so it alone is still open when the list is
    // saved.
    history.add(Change(600, S::Low, S::Normal, 0.5));

    QString why;
    const auto back = ParseAlarmList(AlarmListJson(history.entries()), why);
    ASSERT_TRUE(back) << why.toStdString();
    EXPECT_EQ(*back, history.entries());

    AlarmHistory next;
    next.restore(*back);
    ASSERT_EQ(next.entries().size(), 2u);
    EXPECT_FALSE(next.entries()[0].fromEarlierRun);
    EXPECT_TRUE(next.entries()[1].fromEarlierRun);
    // The pointer is into the history's own list, not to a copy. A raise left open by the earlier
    // run counts as over here and still waits for its acknowledgement.
    EXPECT_EQ(next.unacknowledgedAfter(3), &next.entries()[1]);
    EXPECT_EQ(next.unacknowledged(), 1);
    // The probe's first judgement in the new run opens an entry of its own.
    EXPECT_TRUE(next.add(Change(900, S::Low, S::Low, 0.7, true)));
    EXPECT_EQ(next.entries().size(), 3u);
    // When it really cleared is unknown, so no time is filled in, even once the probe is judged
    // again.
    EXPECT_FALSE(next.entries()[1].cleared);

    for (const char* bad :
         {"", "[]", "{\"version\": 2, \"alarms\": []}",
          "{\"version\": 1, \"alarms\": [{\"raised\": \"yesterday\"}]}",
          "{\"version\": 1, \"alarms\": [{\"raised\": \"2026-12-15T10:41:07.123Z\", "
          "\"address\": 101, \"state\": \"alarm\"}]}"}) {
        SCOPED_TRACE(bad);
        // Emptied for each case, or a message left by the one before would satisfy the check
        // below.
        why.clear();
        EXPECT_FALSE(ParseAlarmList(bad, why));
        EXPECT_FALSE(why.isEmpty());
    }
}

} // namespace
