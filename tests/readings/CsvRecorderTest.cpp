// The recorder on real outputs: files old and new, /dev/full, a file that fills up (a size
// limit in a child process), a pipe that takes only part of a row, and a packet socket that
// shows every write() as one message.
#include "readings/CsvRecorder.h"
#include "FileText.h"
#include "NumberedReads.h"
#include "QStringPrinting.h"
#include "readings/CsvRow.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace probe;
using namespace probe::test;
using namespace std::chrono;

namespace {

QByteArray Rows(std::initializer_list<int> ns) {
    QByteArray rows;
    for (int n : ns)
        rows += CsvRow(NumberedRead(n));
    return rows;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// What a recorder told, in order.
struct Told {
    std::vector<std::pair<RecordingNotice, QString>> notices;
    RecordingNotices handler() {
        return [this](RecordingNotice n, const QString& text) { notices.emplace_back(n, text); };
    }
};

std::unique_ptr<CsvRecorder> Open(const QString& path) {
    QString error;
    auto recorder = CsvRecorder::openFile(path, error);
    EXPECT_TRUE(recorder) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    return recorder;
}

TEST(CsvRecorderFile, ANewFileGetsTheHeaderOnceAndAnOldOneIsAppendedTo) {
    QTemporaryDir dir;
    const QString path = dir.filePath("run.csv");
    {
        auto recorder = Open(path);
        ASSERT_TRUE(recorder);
        EXPECT_EQ(FileText(path), ""); // the header goes with the first row
        recorder->levelRead(NumberedRead(1));
        EXPECT_EQ(FileText(path), kCsvHeader + Rows({1})); // at once, nothing held back
        recorder->levelRead(NumberedRead(2));
    }
    {
        auto recorder = Open(path);
        ASSERT_TRUE(recorder);
        recorder->levelRead(NumberedRead(3));
    }
    EXPECT_EQ(FileText(path), kCsvHeader + Rows({1, 2, 3}));

    // An empty file is as good as a new one.
    const QString empty = dir.filePath("empty.csv");
    WriteFile(empty, {});
    Open(empty)->levelRead(NumberedRead(4));
    EXPECT_EQ(FileText(empty), kCsvHeader + Rows({4}));
}

// A recording of the six columns from before the test context never gets rows of twelve: the
// first name beside it that holds none takes them, and the file named stays as it was. A file of
// another header (somebody's own) is appended to as always.
TEST(CsvRecorderFile, ARecordingOfSixColumnsIsLeftAloneAndTheRowsGoBesideIt) {
    QTemporaryDir dir;
    const QByteArray six =
        QByteArray(kSixColumnCsvHeader) + "2026-01-01T00:00:00.000Z,03,P,1,V/m,good\r\n";
    struct Case {
        const char* what;
        QStringList sixColumnFiles; // written with the six columns first
        QString named;
        QString beside; // where the rows go
    };
    const Case cases[] = {
        {"a new file", {}, "new.csv", "new.csv"},
        {"six columns", {"a.csv"}, "a.csv", "a-2.csv"},
        {"six columns beside it too", {"b.csv", "b-2.csv"}, "b.csv", "b-3.csv"},
        {"no suffix", {"c"}, "c", "c-2"},
        {"a dot in the folder's name", {"d.d/run"}, "d.d/run", "d.d/run-2"},
    };
    ASSERT_TRUE(QDir(dir.path()).mkpath("d.d"));
    for (const Case& c : cases) {
        for (const QString& file : c.sixColumnFiles)
            WriteFile(dir.filePath(file), six);
        auto recorder = Open(dir.filePath(c.named));
        ASSERT_TRUE(recorder) << c.what;
        EXPECT_EQ(recorder->path(), dir.filePath(c.beside)) << c.what;
        EXPECT_EQ(recorder->sixColumnFile(),
                  c.named == c.beside ? QString() : dir.filePath(c.named))
            << c.what;
        recorder->levelRead(NumberedRead(1));
        EXPECT_EQ(FileText(dir.filePath(c.beside)), kCsvHeader + Rows({1})) << c.what;
        for (const QString& file : c.sixColumnFiles)
            EXPECT_EQ(FileText(dir.filePath(file)), six) << c.what << ": " << file.toStdString();
    }
    // Six columns in the Excel profile are six columns too.
    const QByteArray sixExcel =
        SixColumnFileStart(RecordProfile::Excel) + "2026-01-01 01:00:00,000;03;P;1;V/m;good\r\n";
    WriteFile(dir.filePath("e.csv"), sixExcel);
    EXPECT_EQ(RecordingBeside(dir.filePath("e.csv")), dir.filePath("e-2.csv"));
    EXPECT_EQ(SixColumnFileStart(RecordProfile::Rfc4180), kSixColumnCsvHeader);

    // The next run that names it appends beside it.
    Open(dir.filePath("a.csv"))->levelRead(NumberedRead(2));
    EXPECT_EQ(FileText(dir.filePath("a-2.csv")), kCsvHeader + Rows({1, 2}));

    const QByteArray own = "time,reading\r\n1,2\r\n";
    WriteFile(dir.filePath("own.csv"), own);
    Open(dir.filePath("own.csv"))->levelRead(NumberedRead(3));
    EXPECT_EQ(FileText(dir.filePath("own.csv")), own + Rows({3}));
}

TEST(CsvRecorderFile, AFileThatStopsInTheMiddleOfALineGetsALineEndFirst) {
    QTemporaryDir dir;
    const QString path = dir.filePath("run.csv");
    const QByteArray cut = kCsvHeader + Rows({1}) + "2026-12-15T10:00:00.020Z,03,FT7";
    WriteFile(path, cut);
    Open(path)->levelRead(NumberedRead(3));
    EXPECT_EQ(FileText(path), cut + "\r\n" + Rows({3}));
}

// A packet socket keeps the bounds of every write(): one message is one write.
TEST(CsvRecorderStream, EveryRowIsOneWriteAndGoesOutAtOnce) {
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv), 0);
    const auto message = [&] {
        char buf[4096];
        const ssize_t n = ::recv(sv[1], buf, sizeof buf, MSG_DONTWAIT);
        return n < 0 ? QByteArray("(nothing)") : QByteArray(buf, n);
    };
    {
        CsvRecorder recorder(sv[0], QStringLiteral("the socket"));
        recorder.levelRead(NumberedRead(1));
        EXPECT_EQ(message(), kCsvHeader + Rows({1}));
        recorder.levelRead(NumberedRead(2));
        EXPECT_EQ(message(), Rows({2}));
        EXPECT_EQ(message(), "(nothing)");
    }
    EXPECT_EQ(::fcntl(sv[0], F_GETFD), 0) << "the descriptor stays the caller's and stays open";
    ::close(sv[0]);
    ::close(sv[1]);
}

TEST(CsvRecorderOpening, AFileThatCannotBeOpenedIsNamedWithTheReason) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    WriteFile(dir.filePath("plain"), "x");
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600), 0);
    const std::pair<QString, const char*> cases[] = {
        {dir.filePath("missing/run.csv"), "No such file or directory"},
        {dir.filePath("folder"), "Is a directory"},
        {dir.filePath("plain/run.csv"), "Not a directory"},
        {dir.filePath("fifo"), "No such device or address"}, // no reader: fails, never waits
        // A link planted under the name, to a file or to none: never followed.
        {dir.filePath("to-plain"), "it is a symbolic link; name the file itself"},
        {dir.filePath("to-nothing"), "it is a symbolic link; name the file itself"},
    };
    ASSERT_TRUE(QFile::link(dir.filePath("plain"), dir.filePath("to-plain")));
    ASSERT_TRUE(QFile::link(dir.filePath("nothing"), dir.filePath("to-nothing")));
    for (const auto& [path, reason] : cases) {
        QString error;
        EXPECT_EQ(CsvRecorder::openFile(path, error), nullptr) << path.toStdString();
        EXPECT_EQ(error, QStringLiteral("Cannot record to %1: %2").arg(path, reason));
    }
    EXPECT_EQ(FileText(dir.filePath("plain")), "x");
    EXPECT_FALSE(QFile::exists(dir.filePath("nothing")));
}

// Two recordings started on one empty file, one after the other and at once (processes that
// open the file, wait for the same moment, and write one row each): one header between them.
TEST(CsvRecorderFile, TwoRecordingsOnOneEmptyFileWriteOneHeader) {
    QTemporaryDir dir;
    const QString path = dir.filePath("run.csv");
    {
        auto first = Open(path);
        auto second = Open(path);
        ASSERT_TRUE(first && second);
        first->levelRead(NumberedRead(1));
        second->levelRead(NumberedRead(2));
    }
    EXPECT_EQ(FileText(path), kCsvHeader + Rows({1, 2}));

    constexpr int kWriters = 4;
    for (int round = 0; round < 20; ++round) {
        const QString file = dir.filePath(QStringLiteral("at-once-%1.csv").arg(round));
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        std::vector<pid_t> writers;
        for (int w = 0; w < kWriters; ++w) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(go[1]);
                QString error;
                auto recorder = CsvRecorder::openFile(file, error);
                char byte;
                if (!recorder || ::read(go[0], &byte, 1) != 0) // the end of the pipe: go
                    ::_exit(3);
                recorder->levelRead(NumberedRead(w));
                recorder.reset();
                ::_exit(0);
            }
            writers.push_back(child);
        }
        // The pipe ends when its last writer closes it: every child closes its copy first, so
        // they all go when the last one has started.
        ::close(go[0]);
        ::close(go[1]);
        for (const pid_t child : writers) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        const QByteArray bytes = FileText(file);
        EXPECT_TRUE(bytes.startsWith(kCsvHeader)) << round;
        EXPECT_EQ(bytes.count(kCsvHeader), 1) << round << bytes.toStdString();
        EXPECT_EQ(bytes.count("\r\n"), kWriters + 1) << round;
    }
}

TEST(CsvRecorderFailure, DevFullIsToldOnceAndTheReadsGoOn) {
    auto recorder = Open(QStringLiteral("/dev/full"));
    ASSERT_TRUE(recorder);
    Told told;
    recorder->setNotices(told.handler());
    for (int n = 1; n <= 5; ++n)
        recorder->levelRead(NumberedRead(n));
    ASSERT_EQ(told.notices.size(), 1u);
    EXPECT_EQ(told.notices[0].first, RecordingNotice::Failing);
    EXPECT_EQ(told.notices[0].second,
              "Cannot write to the recording /dev/full: No space left on device. Polling goes on; "
              "the recording resumes when writes succeed again.");
}

// The descriptor is /dev/full first, then a file put in its place: the writes succeed again.
TEST(CsvRecorderFailure, RecordingResumesByItselfWhenWritesSucceedAgain) {
    QTemporaryDir dir;
    const QString path = dir.filePath("run.csv");
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    Told told;
    {
        CsvRecorder recorder(fd, QStringLiteral("the output"));
        recorder.setNotices(told.handler());
        for (int n = 1; n <= 3; ++n)
            recorder.levelRead(NumberedRead(n));
        ASSERT_EQ(told.notices.size(), 1u);

        const int file = ::open(QFile::encodeName(path).constData(),
                                O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        ASSERT_GE(file, 0);
        ASSERT_EQ(::dup2(file, fd), fd);
        ::close(file);
        recorder.levelRead(NumberedRead(4));
        recorder.levelRead(NumberedRead(5));
        recorder.levelRead(NumberedRead(6));
    }
    ::close(fd);
    ASSERT_EQ(told.notices.size(), 2u);
    EXPECT_EQ(told.notices[1].first, RecordingNotice::Resumed);
    EXPECT_EQ(told.notices[1].second,
              "Recording to the output resumed; 3 reads were not recorded.");
    // The header never went out to /dev/full, so it comes with the first row that does.
    EXPECT_EQ(FileText(path), kCsvHeader + Rows({4, 5, 6}));
}

// A file size limit makes a real file take only part of a row, then nothing, then everything
// again once the limit is lifted. The limit must not touch the test itself, so a child process
// records; it writes what it was told into a file of its own.
void RecordUnderASizeLimit(const QString& path, const QString& toldPath, bool append) {
    std::signal(SIGXFSZ, SIG_IGN); // the write past the limit fails instead of ending us
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    const int fd = ::open(QFile::encodeName(path).constData(), flags, 0600);
    if (fd < 0)
        ::_exit(3);
    QByteArray told;
    {
        CsvRecorder recorder(fd, QStringLiteral("run.csv"));
        recorder.setNotices([&](RecordingNotice n, const QString& text) {
            told +=
                (n == RecordingNotice::Failing ? "failing: " : "resumed: ") + text.toUtf8() + '\n';
        });
        recorder.levelRead(NumberedRead(1));
        struct stat st {};
        ::fstat(fd, &st);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        const rlim_t unlimited = limit.rlim_cur;
        limit.rlim_cur = static_cast<rlim_t>(st.st_size) + 20; // room for part of a row
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(4);
        recorder.levelRead(NumberedRead(2)); // cut short at the limit
        recorder.levelRead(NumberedRead(3)); // cut short again
        limit.rlim_cur = unlimited;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(5);
        recorder.levelRead(NumberedRead(4));
        recorder.levelRead(NumberedRead(5));
    }
    ::close(fd);
    QFile out(toldPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(told) != told.size())
        ::_exit(6);
    out.close();
    ::_exit(0);
}

TEST(CsvRecorderFailure, ARowCutShortIsTakenBackSoOnlyWholeRowsStay) {
    // Appended as the console opens its file, and written from the start as a shell's ">" gives
    // the standard output: the cut must leave no hole and no half row either way.
    for (const bool append : {true, false}) {
        QTemporaryDir dir;
        const QString path = dir.filePath("run.csv");
        const QString toldPath = dir.filePath("told.txt");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            RecordUnderASizeLimit(path, toldPath, append);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(FileText(path), kCsvHeader + Rows({1, 4, 5})) << "append " << append;
        EXPECT_EQ(FileText(toldPath),
                  "failing: Cannot write to the recording run.csv: only part of a row was "
                  "written. Polling goes on; the recording resumes when writes succeed again.\n"
                  "resumed: Recording to run.csv resumed; 2 reads were not recorded.\n")
            << "append " << append;
    }
}

// A pipe of one page that never blocks takes only the first 4096 bytes of a longer write. (An
// identity this long never comes from a probe; it only makes a row longer than the pipe.)
class CsvRecorderOnAPipe : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(::pipe2(m_pipe, O_CLOEXEC), 0);
        ASSERT_EQ(::fcntl(m_pipe[1], F_SETPIPE_SZ, 4096), 4096);
        ASSERT_EQ(::fcntl(m_pipe[1], F_SETFL, O_NONBLOCK), 0);
        ASSERT_EQ(::fcntl(m_pipe[0], F_SETFL, O_NONBLOCK), 0);
    }
    void TearDown() override {
        ::close(m_pipe[0]);
        ::close(m_pipe[1]);
    }
    QByteArray drain() {
        QByteArray text;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(m_pipe[0], buf, sizeof buf)) > 0)
            text.append(buf, n);
        return text;
    }
    const LevelRead m_long = NumberedRead(1, QString(5000, QLatin1Char('x')));
    int m_pipe[2];
};

TEST_F(CsvRecorderOnAPipe, TheRestOfACutRowGoesOutBeforeTheNextRow) {
    Told told;
    QByteArray out;
    {
        CsvRecorder recorder(m_pipe[1], QStringLiteral("the pipe"));
        recorder.setNotices(told.handler());
        recorder.levelRead(m_long);
        out += drain();
        EXPECT_EQ(out.size(), 4096);
        recorder.levelRead(NumberedRead(2));
        out += drain();
    }
    EXPECT_EQ(out, kCsvHeader + CsvRow(m_long) + Rows({2}));
    ASSERT_EQ(told.notices.size(), 2u);
    EXPECT_EQ(told.notices[0].first, RecordingNotice::Failing);
    EXPECT_EQ(told.notices[1].second, "Recording to the pipe resumed.");
}

TEST_F(CsvRecorderOnAPipe, ACutRowIsFinishedWhenTheRecordingEnds) {
    QByteArray out;
    {
        CsvRecorder recorder(m_pipe[1], QStringLiteral("the pipe"));
        recorder.levelRead(m_long);
        out += drain();
    }
    out += drain();
    EXPECT_EQ(out, kCsvHeader + CsvRow(m_long));
}

} // namespace
