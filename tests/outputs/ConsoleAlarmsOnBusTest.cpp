// The console's alarms on a real pseudo-terminal against probe-sim, built as the program builds
// them: 02 above its limit, 03 sweeping across its lower bound, 04 with neither; the
// panels in dB(µV/m) while the recording keeps V/m, and the alarm file beside it what the judge
// makes of the recording's own rows.
#include "ConsoleOnBus.h"
#include "QStringPrinting.h"
#include "RecordedRows.h"
#include "alarms/AlarmFile.h"
#include "alarms/AlarmJudge.h"
#include "console/ConsoleAlarms.h"
#include "console/ThreeDPanel.h"
#include "readings/ReadingText.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace probe;
using namespace probe::test;

namespace {

TEST(ConsoleAlarmsOnBus, PanelsInDecibelsRecordingInVoltsAndTheAlarmFileAsJudged) {
    WorkDir dir;
    const QString path = dir.filePath("run.csv");
    Settings settings;
    QStringList problems;
    settings.alarms = ParseAlarmSettings(
        {{"limit", "10"}, {"warning", "80"}, {"lower.03", "1.5"}, {"limit.04", "off"}}, problems);
    ASSERT_TRUE(problems.isEmpty());
    settings.display.unit = DisplayUnit::DecibelMicrovoltPerMetre;
    ConsoleOnBus rig({"--record", path}, {}, settings);
    QStringList notified;
    rig.under.assembly.alarms().setNotify(
        [&](const QString& summary, const QString&) { notified << summary; });

    // 03 climbs from 1 to 2 V/m twice a second, and falls back: below 1.5 it is low.
    probesim::ProbeConfig sweep = BenchProbes()[1];
    sweep.value.period = std::chrono::milliseconds(500);
    rig.line.sim().setProbe(sweep);
    ASSERT_TRUE(rig.pollUntil([&] { return rig.levelQueries(3) >= 60; }));

    // The recording in V/m as ever. (A reply late for its query can land in the next one and
    // show as another probe's reading: a known limit of the line, so 02 is not held to 12.5 in
    // every row.)
    const Recording recording = ReadRecording(path);
    ASSERT_EQ(recording.trouble, QString());
    EXPECT_EQ(recording.header, "time,address,identity,reading,unit,status,frequency_hz,"
                                "polarisation,point,forward_dbm,raw_reading,factor_db");
    int twelveAndAHalf = 0;
    for (const RecordedRow& row : recording.rows) {
        EXPECT_EQ(row.unit, "V/m");
        twelveAndAHalf += row.address == 2 && row.reading == "12.5";
    }
    EXPECT_GE(twelveAndAHalf, 10);

    // The alarm file is the judge's verdict on the recording, row for row.
    AlarmJudge judge(settings.alarms);
    QByteArray expected = kAlarmCsvHeader;
    int raises = 0;
    std::set<int> raised; // the probes raised: one episode each, none acknowledged
    for (const RecordedRow& row : recording.rows) {
        LevelRead r;
        r.ended = std::chrono::system_clock::time_point{} +
                  std::chrono::milliseconds(
                      QDateTime::fromString(row.time, Qt::ISODateWithMs).toMSecsSinceEpoch());
        r.address = row.address;
        r.identity = row.identity;
        r.value = row.reading.toFloat();
        r.status = row.status == "good" ? ReadStatus::Good : ReadStatus::Failed;
        if (const auto change = judge.judge(r)) {
            expected += AlarmCsvRow(*change);
            if (IsRaised(change->state) && (change->first || change->from != change->state)) {
                ++raises;
                raised.insert(change->address);
            }
        }
    }
    QFile file(dir.filePath("run-alarms.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), expected.toStdString());

    EXPECT_EQ(judge.status(4)->state, AlarmState::Normal);
    EXPECT_GE(raises, 3) << "02 once, and 03 again and again";
    // The desktop hears of each episode once, not of each crossing.
    EXPECT_EQ(notified.size(), static_cast<qsizetype>(raised.size()));
    EXPECT_EQ(raised, std::set<int>({2, 3}));

    // The panels in dB(µV/m), 02's field in the colour of its state, its lamp saying it.
    Form1& form = rig.under.form;
    const int slot2 = rig.under.state.Devices[2].Slot;
    // What a panel shows: the last good reading of its probe, in dB(µV/m).
    const auto lastGood = [&](int address) {
        float last = std::nanf("");
        for (const RecordedRow& row : RowsOf(recording, address))
            if (row.status == "good")
                last = row.reading.toFloat();
        return last;
    };
    const float last2 = lastGood(2);
    EXPECT_EQ(form.pnlFieldCaption(slot2),
              ReadingText(float(20 * std::log10(last2) + 120), QStringLiteral("dBµV/m")));
    const float last4 = lastGood(4);
    EXPECT_EQ(form.pnlFieldCaption(rig.under.state.Devices[4].Slot),
              last4 > 0 ? ReadingText(float(20 * std::log10(last4) + 120), QStringLiteral("dBµV/m"))
                        : QStringLiteral("-Inf  dBµV/m"));
    if (last2 == 12.5f) {
        EXPECT_EQ(form.pnlField(slot2).backColor(), 0x0080FFu);
        EXPECT_TRUE(
            form.pnlFlag(slot2).toolTip().endsWith("; alarm, 141.938 dBµV/m, limit 140.000 dBµV/m"))
            << form.pnlFlag(slot2).toolTip().toStdString();
    }
}

} // namespace
