// A symbolic link planted under a name the programs write (a shared folder, a guessed name) is
// refused by every writer, with one reason, and whatever it points at stays as it was: the
// recording, the alarm file beside it, the settings file, a trend's PNG and the scratch file.
#include "FileText.h"
#include "WorkDir.h"
#include "alarms/AlarmFile.h"
#include "console/TrendWindow.h"
#include "link/LevelDecoding.h"
#include "readings/CsvRecorder.h"
#include "readings/TrendHistory.h"
#include "settings/SettingsWriter.h"

#include <QFile>
#include <QLabel>

#include <gtest/gtest.h>

#include <functional>

using namespace probe;
using namespace probe::test;

namespace {

constexpr char kRefused[] = "it is a symbolic link; name the file itself";

struct Writer {
    const char* name;
    // What the writer says when it writes to path; empty for a writer that says nothing (the
    // scratch file, which then decodes the reply's own bytes).
    std::function<QString(const QString& path)> write;
    QString says; // %1 is the path
};

QString SavedPng(const QString& path) {
    const TrendHistory history(TrendHistory::TimePoint{});
    TrendWindow window(history, 5, QStringLiteral("FT71W 0505 (#05)"), [] { return 0u; }, {});
    window.saveChart(path);
    const QLabel* saved = window.findChild<QLabel*>(QStringLiteral("Saved"));
    return saved ? saved->text() : QStringLiteral("(no label)");
}

TEST(PlantedLinks, EveryWriterRefusesOneAndLeavesItsTargetAsItWas) {
    const Writer writers[] = {
        {"the recording",
         [](const QString& path) {
             QString error;
             CsvRecorder::openFile(path, error);
             return error;
         },
         QStringLiteral("Cannot record to %1: ") + kRefused},
        {"the alarm file",
         [](const QString& path) {
             QString error;
             AlarmFile::open(path, error);
             return error;
         },
         QStringLiteral("Cannot write the alarms to %1: ") + kRefused},
        {"the settings file",
         [](const QString& path) {
             QString error;
             SaveSettings(path, {{QStringLiteral("ports/1"), QStringLiteral("/dev/ttyUSB0")}},
                          error);
             return error;
         },
         QStringLiteral("cannot save %1: ") + kRefused},
        {"a trend's PNG", SavedPng, QStringLiteral("Cannot save %1: ") + kRefused},
        {"the scratch file",
         [](const QString& path) {
             const float value =
                 BytesToSingle(QByteArray("\x00\x00\x48\x41", 4), probe::ScratchFile(path));
             return value == 12.5f ? QString() : QStringLiteral("read %1").arg(value);
         },
         QString()},
    };
    for (const Writer& writer : writers) {
        for (const bool targetExists : {true, false}) {
            SCOPED_TRACE(std::string(writer.name) + (targetExists ? ", to a file" : ", to none"));
            WorkDir dir;
            const QString target = dir.filePath(QStringLiteral("target"));
            const QString planted = dir.filePath(QStringLiteral("planted"));
            if (targetExists) {
                QFile file(target);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write("mine\n");
            }
            ASSERT_TRUE(QFile::link(target, planted));
            EXPECT_EQ(writer.write(planted),
                      writer.says.isEmpty() ? QString() : writer.says.arg(planted));
            EXPECT_EQ(FileText(target), targetExists ? "mine\n" : "");
            EXPECT_EQ(QFile::exists(target), targetExists);
            EXPECT_EQ(QFile::symLinkTarget(planted), target) << "the link itself stays";
        }
    }
}

} // namespace
