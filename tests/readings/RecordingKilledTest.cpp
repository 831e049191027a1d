// A recording killed (SIGKILL) at a hundred random moments while it writes, starts files by
// size and closes them on its thread: every file closed matches its checksum, every other file
// is whole to its last row, and the rows of all files together are every row written up to one,
// none twice.
#include "readings/ClosedRecording.h"
#include "readings/CsvRecorder.h"

#include "FileText.h"
#include "NumberedReads.h"
#include "QStringPrinting.h"
#include "SettableWallClock.h"
#include "Waits.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <random>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using namespace probe;
using namespace probe::test;
using namespace std::chrono;

namespace {

// In the child: rows as fast as it can, a second of the wall clock apart so that every file has
// a name of its own, until it is killed.
[[noreturn]] void RecordUntilKilled(const QString& path) {
    SettableWallClock wall(sys_days{year{2026} / December / 15});
    RecordingSetup setup;
    setup.policy.sync = RecordSync::Row;
    setup.policy.rotateSize = 700; // a dozen rows a file
    setup.wallClock = &wall;
    QString error;
    std::unique_ptr<CsvRecorder> recorder = CsvRecorder::openFile(path, error, setup);
    if (!recorder)
        ::_exit(3);
    for (int n = 1;; ++n) {
        wall.advance(1s);
        recorder->levelRead(NumberedRead(n));
    }
}

// The numbers of a file's rows, after its header; false when it is not whole: no header, a row
// cut short, a line that is not a row. A file killed between its creation and its header is
// empty, and whole.
bool RowsOf(const QByteArray& bytes, std::vector<int>& numbers) {
    if (bytes.isEmpty())
        return true;
    if (!bytes.startsWith(kCsvHeader) || !bytes.endsWith(kCsvLineEnd))
        return false;
    const QList<QByteArray> lines = bytes.split('\n'); // the last one empty, after the last row
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].chopped(1).split(',');
        if (!lines[i].endsWith('\r') || fields.size() != 12 || fields[5] != "good")
            return false;
        numbers.push_back(fields[3].toInt());
    }
    return true;
}

TEST(RecordingKilled, AtAnyMomentLeavesClosedFilesMatchingAndTheOthersWhole) {
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> microseconds(0, 20'000);
    int sealedInAll = 0;
    for (int moment = 0; moment < 100; ++moment) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", moment " << moment);
        QTemporaryDir dir;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            RecordUntilKilled(dir.filePath("run.csv"));
        const bool writing = WaitUntil(
            [&] { return !QDir(dir.path()).entryList({"*.part"}, QDir::Files).isEmpty(); }, 10s,
            1ms);
        // The moment itself, not a wait for something.
        ::usleep(static_cast<useconds_t>(microseconds(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(writing);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

        std::vector<int> numbers;
        int unsealed = 0;
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files)) {
            const QString path = dir.filePath(name);
            if (name.endsWith(".sha256.part"))
                continue; // a checksum killed before it was named: its file has none
            if (name.endsWith(".sha256")) {
                EXPECT_TRUE(QFile::exists(path.chopped(7))) << name.toStdString() << " alone";
                continue;
            }
            const bool sealed = QFile::exists(ChecksumFileOf(path));
            if (sealed) {
                EXPECT_EQ(VerifyRecordingFile(path).text, "OK") << name.toStdString();
                ++sealedInAll;
            } else if (!name.endsWith(".part")) {
                ++unsealed; // killed between its rename and its checksum
            }
            EXPECT_TRUE(RowsOf(FileText(path), numbers)) << name.toStdString() << ": not whole";
        }
        EXPECT_LE(unsealed, 1);
        std::sort(numbers.begin(), numbers.end());
        if (numbers.empty())
            continue; // killed before its first row
        EXPECT_EQ(std::set<int>(numbers.begin(), numbers.end()).size(), numbers.size())
            << "a row twice";
        EXPECT_EQ(numbers.front(), 1);
        EXPECT_EQ(numbers.back(), static_cast<int>(numbers.size())) << "a row missing";
    }
    EXPECT_GT(sealedInAll, 100) << "the moments fell where files were being closed";
}

} // namespace
