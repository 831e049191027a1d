// The alarms among the outputs while the program runs: the alarm file follows the recording
// from file to file, and alarms set, changed and cleared from the menu start, judge anew and end.
#include "QStringPrinting.h"
#include "WorkDir.h"
#include "alarms/AlarmOutput.h"
#include "assembly/OutputBuilder.h"
#include "readings/CsvRecorder.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace probe;
using namespace probe::test;

namespace {

LevelRead Read(int address, float value) {
    LevelRead r;
    r.ended = std::chrono::system_clock::now();
    r.address = address;
    r.identity = QStringLiteral("FT71W 0505");
    r.status = ReadStatus::Good;
    r.value = value;
    return r;
}

// The states in an alarm file, one a row: "alarm", "normal".
QStringList StatesIn(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no file)")};
    QStringList states;
    for (const QByteArray& row : f.readAll().split('\n').mid(1))
        if (!row.isEmpty())
            states << QString::fromUtf8(row.split(',').value(3));
    return states;
}

struct OutputsRig {
    OutputsRig() {
        site.refused = [this](const QString& why, Refusal) { told << why; };
        site.notice = [this](const QString& text) { told << text; };
    }
    ProgramOptions recordingTo(const QString& name) {
        ProgramOptions o;
        o.recordFile = dir.filePath(name);
        return o;
    }
    WorkDir dir;
    OutputSite site;
    QStringList told;
};

TEST(AlarmOutputs, TheAlarmFileFollowsTheRecording) {
    OutputsRig rig;
    ProgramOptions options = rig.recordingTo("a.csv");
    options.settings.alarms.limit = 10;
    Outputs outputs = BuildOutputs(options, rig.site);
    outputs.levelRead(Read(5, 12));
    ASSERT_TRUE(ReplaceRecording(outputs, rig.recordingTo("b.csv"), rig.site));
    outputs.levelRead(Read(5, 5));
    RemoveRecording(outputs);
    outputs.levelRead(Read(5, 12));
    outputs.levelRead(Read(5, 5));
    ASSERT_TRUE(ReplaceRecording(outputs, rig.recordingTo("c.csv"), rig.site));
    outputs.levelRead(Read(5, 12));
    EXPECT_EQ(StatesIn(rig.dir.filePath("a-alarms.csv")), QStringList({"alarm"}));
    EXPECT_EQ(StatesIn(rig.dir.filePath("b-alarms.csv")), QStringList({"normal"}));
    EXPECT_EQ(StatesIn(rig.dir.filePath("c-alarms.csv")), QStringList({"alarm"}));
    EXPECT_TRUE(rig.told.filter("Cannot").isEmpty()) << rig.told.join('\n').toStdString();
}

TEST(AlarmOutputs, SetChangedAndClearedWhileTheProgramRuns) {
    OutputsRig rig;
    Outputs outputs = BuildOutputs(rig.recordingTo("run.csv"), rig.site);
    EXPECT_EQ(outputs.find<AlarmOutput>(), nullptr) << "none set at the start";
    outputs.levelRead(Read(5, 12));

    // A limit for the first time: the alarms start, their file beside the recording.
    AlarmSettings settings;
    settings.limit = 10;
    ChangeAlarms(outputs, settings, rig.site);
    AlarmOutput* alarms = outputs.find<AlarmOutput>();
    ASSERT_NE(alarms, nullptr);
    outputs.levelRead(Read(5, 12));
    // A higher limit: the same alarms, judging anew from the next read.
    settings.limit = 20;
    ChangeAlarms(outputs, settings, rig.site);
    EXPECT_EQ(outputs.find<AlarmOutput>(), alarms);
    outputs.levelRead(Read(5, 12));
    EXPECT_EQ(alarms->judge().status(5)->state, AlarmState::Normal);
    // Nothing left to judge: they end.
    ChangeAlarms(outputs, AlarmSettings{}, rig.site);
    EXPECT_EQ(outputs.find<AlarmOutput>(), nullptr);
    outputs.levelRead(Read(5, 30));
    EXPECT_EQ(StatesIn(rig.dir.filePath("run-alarms.csv")), QStringList({"alarm", "normal"}));
    EXPECT_TRUE(rig.told.filter("Cannot").isEmpty()) << rig.told.join('\n').toStdString();
}

} // namespace
