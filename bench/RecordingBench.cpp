// What the recording costs the polling loop per row under each of its policies, on a real file
// of this machine's disk: the time levelRead() takes on the caller's thread, a row a millisecond
// while the recording's own thread syncs and closes files beside it. Its reference is an
// fdatasync of one row on the same disk, what a sync on the loop's path would cost each row.
#include "Benches.h"

#include "readings/CsvRecorder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <fcntl.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace probe::bench {

namespace {

using namespace std::chrono;

// A poll at the line's limit, in microseconds: the 1 % that a row may cost is a hundredth of it.
constexpr double kPollUs = 1e6 / kLinePollsPerSecond;

LevelRead ReadOfRow(int n) {
    LevelRead read;
    read.ended = system_clock::now();
    read.address = n % 42 + 1;
    read.identity = QStringLiteral("FT71W %1").arg(read.address, 2, 10, QLatin1Char('0'));
    read.status = ReadStatus::Good;
    read.value = 12.5f + static_cast<float>(n % 100) * 0.01f;
    return read;
}

// Microseconds of each levelRead, a row a millisecond.
Series RowTimes(const RecordPolicy& policy, const QString& path, int rows) {
    RecordingSetup setup;
    setup.policy = policy;
    QString error;
    std::unique_ptr<CsvRecorder> recorder = CsvRecorder::openFile(path, error, setup);
    if (!recorder)
        throw std::runtime_error(error.toStdString());
    Series times;
    for (int n = 0; n < rows; ++n) {
        const LevelRead read = ReadOfRow(n);
        const auto start = steady_clock::now();
        recorder->levelRead(read);
        times.add(duration<double, std::micro>(steady_clock::now() - start).count());
        std::this_thread::sleep_for(1ms);
    }
    return times;
}

// Microseconds of a write and an fdatasync of one row, as a sync on the loop's path would take.
Series SyncTimes(const QString& path, int rows) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path.toStdString());
    const QByteArray row = CsvRow(ReadOfRow(0));
    Series times;
    for (int n = 0; n < rows; ++n) {
        if (::write(fd, row.constData(), static_cast<std::size_t>(row.size())) != row.size())
            throw std::runtime_error("cannot write " + path.toStdString());
        const auto start = steady_clock::now();
        ::fdatasync(fd);
        times.add(duration<double, std::micro>(steady_clock::now() - start).count());
        std::this_thread::sleep_for(1ms);
    }
    ::close(fd);
    return times;
}

} // namespace

std::vector<Figure> RecordingBench(const Options& options) {
    const int rows = options.quick ? 300 : 2000;
    Progress("recording: %d rows a policy, a row a millisecond, on %s", rows,
             QDir::tempPath().toLocal8Bit().constData());
    const QTemporaryDir folder;
    const Series sync = SyncTimes(folder.filePath(QStringLiteral("sync.csv")), rows);
    struct Case {
        const char* key;
        const char* title;
        RecordPolicy policy;
    };
    RecordPolicy row, second, none, excel;
    row.sync = RecordSync::Row;
    none.sync = RecordSync::None;
    excel.profile = RecordProfile::Excel;
    excel.rotateSize = 64 << 10;
    const Case cases[] = {
        {"record_row_us", "recording, a row on the loop, sync=row", row},
        {"record_second_us", "recording, a row on the loop, sync=second (the default)", second},
        {"record_none_us", "recording, a row on the loop, sync=none", none},
        {"record_excel_rotating_us",
         "recording, a row on the loop, excel profile, rotating every 64 KiB", excel},
    };
    std::vector<Figure> figures;
    for (const Case& c : cases) {
        const QString path = folder.filePath(QString::fromLatin1(c.key) + QStringLiteral(".csv"));
        Figure f(c.key, c.title, "us");
        f.measured = RowTimes(c.policy, path, rows);
        f.referenceTitle = "an fdatasync of a row on the loop";
        f.reference = sync;
        f.judge("share of a poll at the line's limit", Scaled(f.measured, kPollUs),
                Figure::Goal::AtMost, 0.01);
        f.extras = {{"p99_us", f.measured.quantile(0.99)},
                    {"sync_p50_us", sync.median()},
                    {"sync_p99_us", sync.quantile(0.99)}};
        f.note = "each levelRead() on the loop's thread, p99 " + Number(f.measured.quantile(0.99)) +
                 " us; an fdatasync of a row on this disk " + Number(sync.median()) + " us p50, " +
                 Number(sync.quantile(0.99)) + " us p99 (" + Number(100 * sync.median() / kPollUs) +
                 " % of a poll at the line's limit, were it on the loop)";
        figures.push_back(f);
    }
    return figures;
}

} // namespace probe::bench
