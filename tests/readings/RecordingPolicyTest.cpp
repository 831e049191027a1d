// The recording's policy on real files, with the clocks in the test's hand: when the rows are
// synced (a counter beside fdatasync), a sync that fails, the next file on the hour, at midnight
// and by size, each file closed with its checksum, and the checks of probe-cli verify.
#include "readings/ClosedRecording.h"
#include "readings/CsvRecorder.h"
#include "readings/RecordingRotation.h"

#include "FileText.h"
#include "ManualClock.h"
#include "NumberedReads.h"
#include "QStringPrinting.h"
#include "SettableWallClock.h"
#include "Waits.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTime>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace probe;
using namespace probe::test;
using namespace std::chrono;

namespace {

// Runs recordings in temporary folders and compares the files, checksums, notices and sync counts
// they leave with exact expectations. Most tests build a rig, open a recorder from its setup, feed
// it numbered reads, move the wall clock or the manual clock and call tick() to do the recording
// thread's work. The wall clock decides file names and rotation by time, the manual clock decides
// when a sync is due. Destroying the recorder ends the recording, so files are read back after
// that. Two tests use the real thread and poll for its effect instead.
const QTimeZone kBerlin("Europe/Berlin");

// UTC names both sides of a clock change without doubt: on 25 October 2026, 00:30 and 01:30 UTC
// both read 02:30 in Berlin.
system_clock::time_point Utc(sys_days day, system_clock::duration since = {}) {
    return day + since;
}

// Takes Berlin's wall time and lets Qt apply the offset of that date: 10:00 on 15 December becomes
// 09:00 UTC.
system_clock::time_point Berlin(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return system_clock::time_point(
        milliseconds(QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), kBerlin).toMSecsSinceEpoch()));
}

// A recording whose clocks the test moves and whose thread is the test's own tick().
struct Rig {
    // The setup points at the rig's own clocks and its sync function captures this, so a rig must
    // stay where it was built and outlive its recorders. The tests declare the recorder after the
    // rig, so it is destroyed first.
    explicit Rig(RecordPolicy policy, system_clock::time_point at = Berlin(2026, 12, 15, 10, 0, 0))
        : wall(at) {
        setup.policy = policy;
        setup.zone = kBerlin;
        setup.wallClock = &wall;
        setup.clock = &clock;
        // With no thread beside the test, syncs happen only inside calls the test makes, and their
        // number can be compared exactly.
        setup.ownThread = false;
        // Counts the call before deciding its result, so syncCalls includes failed attempts while
        // the recorder's syncs() does not. A failure looks like that of fdatasync: -1 with errno
        // set, and EIO is where the notice's "Input/output error" comes from.
        setup.syncFile = [this](int fd) {
            ++syncCalls;
            if (failSyncs > 0) {
                --failSyncs;
                errno = EIO;
                return -1;
            }
            return ::fdatasync(fd);
        };
    }

    // The notices are attached once the file is open, so told holds nothing from the opening
    // itself; a failure there arrives through error. The recorder keeps a callback into this rig.
    std::unique_ptr<CsvRecorder> open(const QString& name = QStringLiteral("run.csv")) {
        QString error;
        auto recorder = CsvRecorder::openFile(dir.filePath(name), error, setup);
        EXPECT_TRUE(recorder) << error.toStdString();
        if (recorder)
            recorder->setNotices([this](RecordingNotice kind, const QString& text) {
                told.emplace_back(kind, text);
            });
        return recorder;
    }
    // Sorted by name, so whole lists can be compared: a closed file comes first, then its .sha256,
    // then the file with the next time stamp.
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir dir;
    // Moves only by advance(), so a row's age is exact to the millisecond.
    ManualClock clock;
    SettableWallClock wall;
    RecordingSetup setup;
    int syncCalls = 0;
    // How many of the next syncs fail; each failure takes one off, and at zero the real fdatasync
    // runs again.
    int failSyncs = 0;
    std::vector<std::pair<RecordingNotice, QString>> told;
};

// With the defaults for rotation and size the recording keeps the plain name it was given, and
// opening that name again appends to it.
RecordPolicy Policy(RecordSync sync, RecordRotation rotate = RecordRotation::None,
                    long long size = 0, RecordProfile profile = RecordProfile::Rfc4180) {
    RecordPolicy policy;
    policy.sync = sync;
    policy.rotate = rotate;
    policy.rotateSize = size;
    policy.profile = profile;
    return policy;
}

// Each mode has a block and a rig of its own, so the counts start at zero and the syncs made at
// the end of one recording cannot leak into the next.
TEST(RecordingSync, RowSyncsEveryRowSecondWithinASecondNoneNever) {
    {
        Rig rig(Policy(RecordSync::Row));
        auto recorder = rig.open();
        recorder->tick();
        EXPECT_EQ(rig.syncCalls, 0) << "nothing written, nothing to sync";
        for (int n = 1; n <= 3; ++n) {
            recorder->levelRead(NumberedRead(n));
            recorder->tick();
            EXPECT_EQ(rig.syncCalls, n);
        }
        // A tick with no new row since the last sync must not sync again, so the count stays at 3.
        recorder->tick();
        EXPECT_EQ(recorder->syncs(), 3);
        recorder.reset();
        EXPECT_EQ(rig.syncCalls, 3) << "the end finds nothing left to sync";
    }
    {
        Rig rig(Policy(RecordSync::Second));
        auto recorder = rig.open();
        // (what happens, then the syncs so far)
        const auto row = [&](int n) { recorder->levelRead(NumberedRead(n)); };
        // Moves the clock first and ticks second, so the tick sees the new time. It returns the
        // total of syncs so far, not those of this step.
        const auto after = [&](milliseconds ms) {
            rig.clock.advance(ms);
            recorder->tick();
            return rig.syncCalls;
        };
        row(1);
        EXPECT_EQ(after(500ms), 0);
        // 500 ms and 399 ms make 899 ms since the first row, one short of the 900 ms at which the
        // next step finds it synced.
        EXPECT_EQ(after(399ms), 0);
        EXPECT_EQ(after(1ms), 1) << "0.9 s after the first row not yet synced";
        EXPECT_EQ(after(5s), 1) << "nothing new";
        row(2);
        EXPECT_EQ(after(600ms), 1);
        // Row 3 arrives when row 2 is already 600 ms old and must not restart the wait: 600 + 299
        // = 899 ms is too early, one more millisecond syncs both.
        row(3);
        EXPECT_EQ(after(299ms), 1);
        EXPECT_EQ(after(1ms), 2) << "one sync for both rows, 0.9 s after the older";
        row(4);
        // Row 4 has not aged at all, yet the end syncs it without waiting for the 0.9 s.
        recorder.reset();
        EXPECT_EQ(rig.syncCalls, 3) << "the end syncs what is left";
    }
    {
        Rig rig(Policy(RecordSync::None));
        auto recorder = rig.open();
        recorder->levelRead(NumberedRead(1));
        // Far past the 0.9 s of the other mode, so a sync by age would show here; neither the tick
        // nor the end makes one.
        rig.clock.advance(10s);
        recorder->tick();
        recorder.reset();
        EXPECT_EQ(rig.syncCalls, 0);
    }
}

// Its own thread, on real time: the rows are synced without the owner doing anything.
TEST(RecordingSync, TheRecordingsThreadSyncsByItself) {
    QTemporaryDir dir;
    // No clocks and no sync function are given, so the recorder works with its defaults, and the
    // sync can only be waited for, here up to 5 s.
    RecordingSetup setup;
    setup.policy = Policy(RecordSync::Row);
    QString error;
    auto recorder = CsvRecorder::openFile(dir.filePath("run.csv"), error, setup);
    ASSERT_TRUE(recorder) << error.toStdString();
    recorder->levelRead(NumberedRead(1));
    EXPECT_TRUE(WaitUntil([&] { return recorder->syncs() >= 1; }, 5s, 1ms));
}

TEST(RecordingSync, AFailedSyncIsToldAtOnceCountedAndItsEndToo) {
    Rig rig(Policy(RecordSync::Row));
    // The first two ticks fail and the third works, which gives one failing stretch with a
    // beginning and an end.
    rig.failSyncs = 2;
    auto recorder = rig.open();
    const QString path = rig.dir.filePath("run.csv");
    recorder->levelRead(NumberedRead(1));
    recorder->tick();
    ASSERT_EQ(rig.told.size(), 1u) << "told by the sync itself, before any later read";
    EXPECT_EQ(rig.told[0].first, RecordingNotice::Failing);
    EXPECT_EQ(rig.told[0].second,
              QStringLiteral("Cannot sync the recording %1 to the disk: Input/output error. Its "
                             "last rows may be lost to a power cut; polling goes on.")
                  .arg(path));
    // Two rows share the second failed sync. The shortfall counts reads, not syncs: one from the
    // first failure and two from this one make 3.
    recorder->levelRead(NumberedRead(2));
    recorder->levelRead(NumberedRead(3));
    recorder->tick();
    EXPECT_EQ(rig.told.size(), 1u) << "once until a sync works again";
    EXPECT_EQ(recorder->shortfall(),
              QStringLiteral("3 reads recorded to %1 may not be on the disk: their sync failed")
                  .arg(path));
    // This row's sync succeeds, which ends the failing stretch; row 4 is not among the 3 reads
    // reported.
    recorder->levelRead(NumberedRead(4));
    recorder->tick();
    ASSERT_EQ(rig.told.size(), 2u);
    EXPECT_EQ(rig.told[1].first, RecordingNotice::Resumed);
    EXPECT_EQ(rig.told[1].second,
              QStringLiteral("The recording %1 reaches the disk again; 3 reads written while it "
                             "did not may not be on it.")
                  .arg(path));
    // Three syncs were tried, but only the one that worked counts.
    EXPECT_EQ(recorder->syncs(), 1);
    // A sync that works later does not prove that the rows of a failed one arrived, so they stay
    // in the shortfall.
    EXPECT_TRUE(recorder->shortfall().startsWith("3 reads")) << "the count stays";
}

// The expected moments are in UTC, while the hours and days they end are local. The result lies
// after the start even when the start is itself a boundary: 09:00 UTC gives 10:00 UTC.
TEST(RecordingRotation, TheNextFileStartsOnTheLocalHourAndAtLocalMidnight) {
    struct Case {
        const char* what;
        RecordRotation every;
        system_clock::time_point start;
        system_clock::time_point next;
        // Berlin unless a case names another zone, as the one half an hour off UTC does: rounding
        // 04:50 UTC up to a UTC hour would give 05:00, which is 10:30 there and not a full hour.
        QTimeZone zone = kBerlin;
    };
    const sys_days dec15 = year{2026} / December / 15;
    const sys_days mar29 = year{2026} / March / 29;
    const sys_days oct25 = year{2026} / October / 25;
    // Berlin is one hour ahead of UTC in winter and two in summer, so local midnight is 23:00 or
    // 22:00 UTC. The short day runs from 23:00 UTC on 28 March to 22:00 UTC on 29 March, 23 hours;
    // adding a fixed 24 would miss its end.
    const Case cases[] = {
        {"an hour under way", RecordRotation::Hourly, Utc(dec15, 9h + 41min + 7s), Utc(dec15, 10h)},
        {"the hour's first moment", RecordRotation::Hourly, Utc(dec15, 9h), Utc(dec15, 10h)},
        {"the day's last hour", RecordRotation::Hourly, Utc(dec15, 22h + 59min + 59s + 999ms),
         Utc(dec15, 23h)},
        {"the clocks go forward: 01:30 CET, then 03:00 CEST", RecordRotation::Hourly,
         Utc(mar29, 30min), Utc(mar29, 1h)},
        {"the clocks go back: the first 02:30 ends at the second 02:00", RecordRotation::Hourly,
         Utc(oct25, 30min), Utc(oct25, 1h)},
        {"the second 02:30 ends at 03:00", RecordRotation::Hourly, Utc(oct25, 1h + 30min),
         Utc(oct25, 2h)},
        {"a zone half an hour off UTC: 10:20 IST, then 11:00", RecordRotation::Hourly,
         Utc(dec15, 4h + 50min), Utc(dec15, 5h + 30min), QTimeZone("Asia/Kolkata")},
        {"a day under way", RecordRotation::Daily, Utc(dec15, 9h + 41min), Utc(dec15, 23h)},
        {"the year's last second", RecordRotation::Daily,
         Utc(sys_days{year{2026} / December / 31}, 22h + 59min + 59s),
         Utc(sys_days{year{2026} / December / 31}, 23h)},
        {"the day of 23 hours", RecordRotation::Daily, Utc(mar29 - days(1), 23h), Utc(mar29, 22h)},
        {"the day of 25 hours", RecordRotation::Daily, Utc(oct25 - days(1), 22h), Utc(oct25, 23h)},
        {"no rotation on time", RecordRotation::None, Utc(dec15), system_clock::time_point::max()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextRotation(c.every, c.start, c.zone), c.next) << c.what;

    // The 123 ms do not show in the names. The stamp goes before the extension, whose case is
    // kept, a name without one gets .csv, and a number given follows the stamp.
    const system_clock::time_point at = Berlin(2026, 12, 15, 11, 41, 7, 123);
    EXPECT_EQ(RotatedFileName("/data/run.csv", at, kBerlin), "/data/run-20261215-114107.csv");
    EXPECT_EQ(RotatedFileName("/data/RUN.CSV", at, kBerlin, 2), "/data/RUN-20261215-114107-2.csv");
    EXPECT_EQ(RotatedFileName("/data/run", at, kBerlin), "/data/run-20261215-114107.csv");
}

// Across the hour and across midnight: the file closes on time with no row to make it, the
// next holds the header at once, and a row after the moment goes into the next file even
// before the thread's tick.
TEST(RecordingRotation, OnTimeEvenWithoutARowAndEveryClosedFileMatchesItsChecksum) {
    // before is when the recording starts, boundary the exact moment its first file must end, and
    // later a moment just past the next boundary. The names follow from these three, in local
    // time.
    struct Case {
        RecordRotation every;
        system_clock::time_point before, boundary, later;
        const char *first, *second, *third;
    };
    const Case cases[] = {
        {RecordRotation::Hourly, Berlin(2026, 12, 15, 10, 59, 59), Berlin(2026, 12, 15, 11, 0, 0),
         Berlin(2026, 12, 15, 12, 0, 0, 500), "run-20261215-105959.csv", "run-20261215-110000.csv",
         "run-20261215-120000.csv"},
        {RecordRotation::Daily, Berlin(2026, 12, 31, 23, 59, 59, 900), Berlin(2027, 1, 1, 0, 0, 0),
         Berlin(2027, 1, 2, 0, 0, 0, 1), "run-20261231-235959.csv", "run-20270101-000000.csv",
         "run-20270102-000000.csv"},
    };
    for (const Case& c : cases) {
        Rig rig(Policy(RecordSync::Second, c.every), c.before);
        auto recorder = rig.open();
        // While a file is open it carries .part after its final name, so a name without it means
        // the file was finished.
        EXPECT_EQ(rig.files(), QStringList{c.first + QStringLiteral(".part")});
        recorder->levelRead(NumberedRead(1));
        // One millisecond early, a tick must leave the file open; the rotation is due at the
        // boundary itself.
        rig.wall.set(c.boundary - 1ms);
        recorder->tick();
        EXPECT_EQ(recorder->filesClosed(), 0);
        rig.wall.set(c.boundary);
        recorder->tick();
        // One tick does it all: the first file loses its .part and gains its checksum, and the
        // second already exists.
        EXPECT_EQ(rig.files(), (QStringList{c.first, c.first + QStringLiteral(".sha256"),
                                            c.second + QStringLiteral(".part")}));
        EXPECT_EQ(FileText(rig.dir.filePath(c.first)), kCsvHeader + CsvRow(NumberedRead(1)));
        EXPECT_EQ(FileText(rig.dir.filePath(c.second + QStringLiteral(".part"))), kCsvHeader);
        EXPECT_EQ(VerifyRecordingFile(rig.dir.filePath(c.first)).check, FileCheck::Matches);

        // The clock still stands on the boundary, so this row belongs to the second file.
        recorder->levelRead(NumberedRead(2));
        rig.wall.set(c.later);
        recorder->levelRead(NumberedRead(3)); // the row finds the hour over
        // The name changed without a tick, because the row itself checks the time before it is
        // written. At 12:00:00.500 the stamp is 120000, the half second dropped.
        EXPECT_EQ(recorder->name(), rig.dir.filePath(c.third + QStringLiteral(".part")));
        recorder->tick();
        recorder.reset(); // the end closes the file written
        EXPECT_EQ(FileText(rig.dir.filePath(c.second)), kCsvHeader + CsvRow(NumberedRead(2)));
        EXPECT_EQ(FileText(rig.dir.filePath(c.third)), kCsvHeader + CsvRow(NumberedRead(3)));
        for (const char* file : {c.first, c.second, c.third})
            EXPECT_EQ(VerifyRecordingFile(rig.dir.filePath(file)).check, FileCheck::Matches)
                << file;
        // After the end no file is left under its working name, the last one included.
        EXPECT_EQ(rig.files().filter(".part"), QStringList());
        EXPECT_TRUE(rig.told.empty()) << rig.told.front().second.toStdString();
    }
}

// Runs in both profiles because their file starts and rows differ in bytes, and the limit counts
// bytes.
TEST(RecordingRotation, BySizeBeforeTheRowThatWouldTakeAFilePastIt) {
    for (const RecordProfile profile : {RecordProfile::Rfc4180, RecordProfile::Excel}) {
        const CsvFormat format{profile, kBerlin};
        const QByteArray start = CsvFileStart(profile);
        // Exactly the file start and two rows, so the second row fills the file to the limit and
        // still fits, while the third would pass it and opens the next file.
        const long long size = start.size() + 2 * CsvRow(NumberedRead(1), format).size();
        Rig rig(Policy(RecordSync::None, RecordRotation::None, size, profile));
        // Longer than the limit by itself, so no file can hold it within the size. It must still
        // be written whole, in a file of its own, and row 5 must not join it.
        const LevelRead huge = NumberedRead(4, QString(3 * size, QLatin1Char('x')));
        auto recorder = rig.open();
        for (const LevelRead& read :
             {NumberedRead(1), NumberedRead(2), NumberedRead(3), huge, NumberedRead(5)})
            recorder->levelRead(read);
        recorder.reset();
        // Within one second: the names are numbered.
        const QString stem = QStringLiteral("run-20261215-100000");
        const std::pair<QString, QByteArray> expected[] = {
            {stem + ".csv",
             start + CsvRow(NumberedRead(1), format) + CsvRow(NumberedRead(2), format)},
            {stem + "-2.csv", start + CsvRow(NumberedRead(3), format)},
            {stem + "-3.csv", start + CsvRow(huge, format)}, // alone, past the size
            {stem + "-4.csv", start + CsvRow(NumberedRead(5), format)},
        };
        for (const auto& [name, bytes] : expected) {
            EXPECT_EQ(FileText(rig.dir.filePath(name)), bytes) << name.toStdString();
            EXPECT_EQ(VerifyRecordingFile(rig.dir.filePath(name)).text, "OK");
        }
        // Four recordings and their four checksum files, with nothing else left in the folder.
        EXPECT_EQ(rig.files().size(), 8);
        // The checksum file opens with a comment line giving the bytes and the rows; the bytes
        // include the file start, the rows do not count the header.
        EXPECT_TRUE(FileText(rig.dir.filePath(stem + ".csv.sha256"))
                        .startsWith("# " + QByteArray::number(expected[0].second.size()) +
                                    " bytes, 2 rows\n"));
    }
}

// The folder goes away under the recording and comes back: the rows go on into the file open,
// the next file is tried again a second later, and then every file closes as it should.
TEST(RecordingRotation, ANextFileThatCannotStartIsToldAndTriedAgain) {
    Rig rig(Policy(RecordSync::None, RecordRotation::Hourly), Berlin(2026, 12, 15, 10, 30, 0));
    ASSERT_TRUE(QDir(rig.dir.path()).mkdir("data"));
    auto recorder = rig.open("data/run.csv");
    // Built while the folder still has its first name, and compared later with the path in the
    // notice.
    const QString open = rig.dir.filePath("data/run-20261215-103000.csv.part");
    // Renaming the folder breaks the path but not the open descriptor, so the file open can still
    // be written while a new one cannot be created.
    ASSERT_TRUE(QDir(rig.dir.path()).rename("data", "away"));
    rig.wall.set(Berlin(2026, 12, 15, 11, 0, 0));
    // The row finds the hour over, fails to start the next file and goes into the old one, so no
    // read is lost.
    recorder->levelRead(NumberedRead(1));
    ASSERT_EQ(rig.told.size(), 1u);
    EXPECT_EQ(rig.told[0].second,
              QStringLiteral("Cannot start the recording's next file, %1: No such file or "
                             "directory; its rows go on into %2.")
                  .arg(rig.dir.filePath("data/run-20261215-110000.csv.part"), open));
    recorder->levelRead(NumberedRead(2));
    EXPECT_EQ(rig.told.size(), 1u) << "once, and not tried again within the second";
    ASSERT_TRUE(QDir(rig.dir.path()).rename("away", "data"));
    // One second after the failure the next row tries again. The new file is stamped 110001, the
    // time it really starts, not the hour it was due.
    rig.wall.set(Berlin(2026, 12, 15, 11, 0, 1));
    recorder->levelRead(NumberedRead(3));
    ASSERT_EQ(rig.told.size(), 2u);
    EXPECT_EQ(rig.told[1].first, RecordingNotice::Resumed);
    EXPECT_EQ(rig.told[1].second, QStringLiteral("The recording goes on in %1.")
                                      .arg(rig.dir.filePath("data/run-20261215-110001.csv.part")));
    recorder.reset();
    // Rows 1 and 2 came after the hour but stand in the 10:30 file, which closed under its proper
    // name once the folder was back.
    EXPECT_EQ(FileText(rig.dir.filePath("data/run-20261215-103000.csv")),
              kCsvHeader + CsvRow(NumberedRead(1)) + CsvRow(NumberedRead(2)));
    EXPECT_EQ(FileText(rig.dir.filePath("data/run-20261215-110001.csv")),
              kCsvHeader + CsvRow(NumberedRead(3)));
}

// Its own thread, on real time: files left by size are closed without the owner's tick.
TEST(RecordingRotation, TheRecordingsThreadClosesTheFilesLeft) {
    QTemporaryDir dir;
    RecordingSetup setup;
    // One byte is less than the header alone, so each file takes a single row: rows 2, 3 and 4
    // each leave a file behind, and the fourth file stays open.
    setup.policy = Policy(RecordSync::Second, RecordRotation::None, 1);
    QString error;
    auto recorder = CsvRecorder::openFile(dir.filePath("run.csv"), error, setup);
    ASSERT_TRUE(recorder) << error.toStdString();
    for (int n = 1; n <= 4; ++n)
        recorder->levelRead(NumberedRead(n));
    EXPECT_TRUE(WaitUntil([&] { return recorder->filesClosed() == 3; }, 5s, 1ms));
    // The pattern leaves out the open .part file and the checksums, so only the three closed
    // recordings are listed.
    const QStringList closed = QDir(dir.path()).entryList({"*.csv"}, QDir::Files);
    ASSERT_EQ(closed.size(), 3);
    for (const QString& name : closed)
        EXPECT_EQ(VerifyRecordingFile(dir.filePath(name)).check, FileCheck::Matches);
}

TEST(RecordingOpening, AFileIsNeverAppendedToInTheOtherProfile) {
    Rig rig(Policy(RecordSync::None));
    const CsvFormat excel{RecordProfile::Excel, kBerlin};
    for (const RecordProfile profile : {RecordProfile::Rfc4180, RecordProfile::Excel}) {
        rig.setup.policy.profile = profile;
        // The recorder is a temporary and ends with the statement, so the next line opens a
        // finished file and appends row 2 to it.
        rig.open(RecordProfileWord(profile) + ".csv")->levelRead(NumberedRead(1));
        rig.open(RecordProfileWord(profile) + ".csv")->levelRead(NumberedRead(2));
    }
    EXPECT_EQ(FileText(rig.dir.filePath("rfc4180.csv")),
              kCsvHeader + CsvRow(NumberedRead(1)) + CsvRow(NumberedRead(2)));
    // The header stands once, before both rows, so the second opening wrote none.
    EXPECT_EQ(FileText(rig.dir.filePath("excel.csv")),
              "\xEF\xBB\xBF"
              "time;address;identity;reading;unit;status;frequency_hz;polarisation;point;"
              "forward_dbm;raw_reading;factor_db\r\n" +
                  CsvRow(NumberedRead(1), excel) + CsvRow(NumberedRead(2), excel));

    // Both directions are tried: each file is opened with the profile it was not written in, and
    // the error must name the file's own profile first.
    for (const auto& [file, profile, other] :
         {std::tuple{"rfc4180.csv", RecordProfile::Excel, "rfc4180"},
          std::tuple{"excel.csv", RecordProfile::Rfc4180, "excel"}}) {
        rig.setup.policy.profile = profile;
        QString error;
        // Called directly, since the rig's open() would count the refusal as a failure.
        EXPECT_EQ(CsvRecorder::openFile(rig.dir.filePath(file), error, rig.setup), nullptr);
        EXPECT_EQ(error, QStringLiteral("Cannot record to %1: it holds a recording in the %2 "
                                        "profile, not %3; name another file")
                             .arg(rig.dir.filePath(file), other, RecordProfileWord(profile)));
    }
}

TEST(VerifyRecordingFile, TellsAFileAsClosedChangedCutShortOrWithoutItsChecksum) {
    // The size limit brings the time-stamped name and the checksum at the end; with one row there
    // is just one file.
    Rig rig(Policy(RecordSync::None, RecordRotation::None, 1));
    auto recorder = rig.open();
    recorder->levelRead(NumberedRead(1));
    recorder.reset();
    const QString closed = rig.dir.filePath("run-20261215-100000.csv");
    const QByteArray bytes = FileText(closed);
    const QByteArray sum = FileText(ChecksumFileOf(closed));
    // A copy of the closed file and its checksum, then as the case has it.
    const auto copy = [&](const QString& name, QByteArray file, QByteArray checksum) {
        // A null checksum means that none is written beside the copy. Both files close as the
        // function returns, so their bytes can be read by the time the copy is verified.
        const QString path = rig.dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(file) == file.size());
        if (!checksum.isNull()) {
            QFile s(ChecksumFileOf(path));
            EXPECT_TRUE(s.open(QIODevice::WriteOnly) && s.write(checksum) == checksum.size());
        }
        return path;
    };
    QByteArray changed = bytes;
    // The length stays the same, so only the hash can tell the change.
    changed[changed.size() - 5] = '9';
    struct Case {
        QString path;
        FileCheck check;
        QString text;
    };
    // The size noted in the checksum file separates the cases: a shorter file is told as
    // truncated, a longer one as a mismatch with both sizes. The copies are made while the table
    // is built, before any is verified.
    const Case cases[] = {
        {closed, FileCheck::Matches, "OK"},
        {copy("changed.csv", changed, sum), FileCheck::Mismatch, "does not match its checksum"},
        {copy("cut.csv", bytes.left(50), sum), FileCheck::Truncated,
         QStringLiteral("truncated: 50 of %1 bytes").arg(bytes.size())},
        {copy("longer.csv", bytes + CsvRow(NumberedRead(2)), sum), FileCheck::Mismatch,
         QStringLiteral("does not match its checksum: %1 bytes where it was closed with %2")
             .arg(bytes.size() + CsvRow(NumberedRead(2)).size())
             .arg(bytes.size())},
        {copy("bare.csv", bytes, {}), FileCheck::NoChecksum,
         "no checksum beside it (bare.csv.sha256)"},
        {copy("odd.csv", bytes, "not a checksum\n"), FileCheck::Unreadable,
         "its checksum odd.csv.sha256 cannot be read: it holds no SHA-256 line"},
        {rig.dir.filePath("missing.csv"), FileCheck::Unreadable,
         "cannot be read: No such file or directory"},
    };
    for (const Case& c : cases) {
        const FileVerdict verdict = VerifyRecordingFile(c.path);
        EXPECT_EQ(verdict.check, c.check) << c.path.toStdString();
        EXPECT_EQ(verdict.text, c.text);
    }

    // The checksum file is one that sha256sum checks too.
    QProcess sha256sum;
    // The checksum names its recording without a folder, and sha256sum looks for it from where it
    // runs.
    sha256sum.setWorkingDirectory(rig.dir.path());
    // With --strict a badly formed line makes the exit code nonzero too; sha256sum skips the
    // leading line because it starts with #.
    sha256sum.start("sha256sum", {"--strict", "-c", "run-20261215-100000.csv.sha256"});
    ASSERT_TRUE(sha256sum.waitForFinished(10000));
    EXPECT_EQ(sha256sum.exitCode(), 0) << sha256sum.readAll().toStdString();
    EXPECT_EQ(sha256sum.readAllStandardOutput(), "run-20261215-100000.csv: OK\n");
}

} // namespace
