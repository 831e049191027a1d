// The correction tables of a folder on real files: found by the probe's identity, applied to a
// good read at the frequency of its context, uncalibrated (and why) where they give no factor,
// refused with their file and line, and a table past its due date told once.
#include "readings/Corrections.h"

#include "QStringPrinting.h"
#include "readings/TestContext.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>

#include <sys/stat.h>

using namespace probe;
using namespace std::chrono;

namespace {

// The file is closed when f goes out of scope, so its bytes are on disk before a caller loads the
// folder. The assertion leaves only this helper: the test is marked failed, but the caller carries
// on.
void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Noon in UTC. The middle of the day keeps the calendar date the same in time zones from UTC-12 to
// UTC+11, so a comparison with a due date does not hang on the zone of the machine.
system_clock::time_point Noon(year_month_day day) {
    return sys_days{day} + 12h;
}

// A context with nothing but the frequency set; nullopt stands for a user who has set none.
ReadContext At(std::optional<double> hz) {
    ReadContext context;
    context.frequencyHz = hz;
    return context;
}

// Each test gets its own folder and its own loaded tables, so a notice told in one test is not
// used up for another. The folder holds a good table, one that must be refused, one whose name has
// an underscore for a slash, and two files that must not be read.
class CorrectionsInAFolder : public testing::Test {
  protected:
    CorrectionsInAFolder() {
        Write(path("FT71W 0102.csv"), "# certificate: 2026-1187\n# due: 2027-11-02\n"
                                      "80000000,1.0\n200000000,2.184\n1000000000,-0.5\n");
        Write(path("FT71W 0405.csv"), "80e6,1\n200e6,2\n150e6,3\n");
        Write(path("FT71W_0607.csv"), "80e6,0\n1e9,0\n");
        // This file and the next hold a single row, so reading either by mistake would add a
        // problem to the list that a test compares in full.
        Write(path("notes.txt"), "80e6,1\n");
        Write(path("OTHER.CSV"), "80e6,1\n");
        // Loading comes after the files are written. A refused table only adds to m_problems; a
        // folder that cannot be read gives null and m_error, which is why the tests assert
        // m_corrections first.
        m_corrections = Corrections::Load(m_dir.path(), m_problems, m_error);
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // A good read of `raw` V/m of the probe `identity`, in `context`, on a day before the due
    // date.
    LevelRead read(const QString& identity, float raw, const ReadContext& context,
                   system_clock::time_point ended = Noon(2027y / 1 / 10)) {
        LevelRead r;
        r.status = ReadStatus::Good;
        r.identity = identity;
        r.context = context;
        r.ended = ended;
        // correct() writes the value to show into its last argument and returns how it came about:
        // the raw value, the factor, and the reason if there is none.
        r.correction = m_corrections->correct(identity, raw, context, ended, r.value);
        return r;
    }

    // Declared before m_corrections, so the folder exists when the constructor writes to it and is
    // removed only after the tables are gone.
    QTemporaryDir m_dir;
    QStringList m_problems;
    QString m_error;
    std::unique_ptr<Corrections> m_corrections;
};

TEST_F(CorrectionsInAFolder, AppliesTheFactorOfTheProbesOwnTableAtTheFrequencyUnderTest) {
    ASSERT_TRUE(m_corrections) << m_error.toStdString();
    // 12.5 V/m x 10^(2.184 / 20), worked out apart: 16.07348...
    const LevelRead applied = read("FT71W 0102", 12.5f, At(200e6));
    EXPECT_EQ(applied.correction.calibration, Calibration::Applied);
    EXPECT_FLOAT_EQ(applied.correction.factorDb, 2.184f);
    EXPECT_FLOAT_EQ(applied.correction.raw, 12.5f);
    // The value is a float, whose steps near 16 are about 2e-6, so the tolerance leaves room for a
    // few of them.
    EXPECT_NEAR(applied.value, 16.0734837, 1e-5);
    // The factor is shown with its sign and three decimals. The due date is left out because this
    // read was made before it.
    EXPECT_EQ(CorrectionWords(applied, m_corrections->find("FT71W 0102")),
              "+2.184 dB at 200 MHz, certificate 2026-1187");

    const LevelRead falling = read("FT71W 0102", 12.5f, At(1e9));
    EXPECT_NEAR(falling.value, 11.8007610, 1e-5); // 12.5 x 10^(-0.5 / 20)
    EXPECT_EQ(CorrectionWords(falling, m_corrections->find("FT71W 0102")),
              "-0.500 dB at 1 GHz, certificate 2026-1187");

    // "/" and control characters in an identity are "_" in its file's name.
    const LevelRead slashed = read("FT71W/0607", 3, At(100e6));
    // A factor of 0 dB still counts as applied, which is different from having no table.
    EXPECT_EQ(slashed.correction.calibration, Calibration::Applied);
    // Without a certificate the words name the table's file instead.
    EXPECT_EQ(CorrectionWords(slashed, m_corrections->find("FT71W/0607")),
              "+0.000 dB at 100 MHz, table FT71W_0607.csv");
    // The literal is split after \x01 because the digits of 0607 would otherwise be read as part
    // of the hex escape.
    EXPECT_EQ(read("FT71W\x01"
                   "0607",
                   3, At(100e6))
                  .correction.calibration,
              Calibration::Applied);

    // A probe without a table reads as it always did, whatever the context.
    const LevelRead none = read("FT71W 0909", 12.5f, At(200e6));
    // No table is not the same as uncal: the correction stays at its defaults and there are no
    // words to show.
    EXPECT_EQ(none.correction, Correction{});
    EXPECT_EQ(none.value, 12.5f);
    EXPECT_EQ(CorrectionWords(none, m_corrections->find("FT71W 0909")), "");
}

TEST_F(CorrectionsInAFolder, WhereTheTableGivesNoFactorTheReadingIsTheProbesOwnAndSaysWhy) {
    ASSERT_TRUE(m_corrections);
    // raw is both what goes in and what must come out, since a reading without a usable factor is
    // passed on unchanged.
    struct Case {
        const char* identity;
        float raw;
        std::optional<double> hz;
        UncalReason reason;
        const char* words;
    };
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // The largest float is about 3.4e38. A reading of 3e38 times 10^(2.184 / 20) = 1.286 would be
    // 3.86e38, so the factor is not used although the frequency is inside the table. An infinite
    // reading ends with the same reason.
    const Case cases[] = {
        {"FT71W 0102", 12.5f, std::nullopt, UncalReason::NoFrequency, "uncal: no frequency set"},
        {"FT71W 0102", 12.5f, 6e9, UncalReason::AboveTable,
         "uncal: 6 GHz is above its table (80 MHz to 1 GHz)"},
        {"FT71W 0102", 12.5f, 79.9e6, UncalReason::BelowTable,
         "uncal: 79.9 MHz is below its table (80 MHz to 1 GHz)"},
        {"FT71W 0405", 12.5f, 100e6, UncalReason::Refused,
         "uncal: its table FT71W 0405.csv cannot be used"},
        // A probe's own reading near the top of single precision: +2.184 dB takes it beyond.
        {"FT71W 0102", 3e38f, 200e6, UncalReason::NotFinite,
         "uncal: its factor makes no finite field of this reading"},
        {"FT71W 0102", kInf, 200e6, UncalReason::NotFinite,
         "uncal: its factor makes no finite field of this reading"},
    };
    for (const Case& c : cases) {
        const LevelRead r = read(c.identity, c.raw, At(c.hz));
        EXPECT_EQ(r.correction.calibration, Calibration::Uncal) << c.words;
        EXPECT_EQ(r.correction.reason, c.reason) << c.words;
        EXPECT_EQ(r.correction.raw, c.raw) << c.words;
        // Compared exactly, which also works for the infinite reading; a difference of two
        // infinities would be NaN.
        EXPECT_EQ(r.value, c.raw) << "no clamp: " << c.words;
        EXPECT_EQ(CorrectionWords(r, m_corrections->find(c.identity)), c.words);
    }
}

TEST_F(CorrectionsInAFolder, ARefusedTableIsNamedWithItsFileAndLineAndOnlyCsvFilesAreRead) {
    ASSERT_TRUE(m_corrections);
    // Equality with a list of one entry also proves that no other file in the folder was
    // complained about.
    EXPECT_EQ(m_problems, QStringList{path("FT71W 0405.csv") +
                                      ":3: 150000000 Hz is below 200000000 Hz of line 2: the "
                                      "rows must ascend in frequency"});
    EXPECT_EQ(m_corrections->find("notes.txt"), nullptr);
    // Would find a table if the upper-case suffix of OTHER.CSV were accepted.
    EXPECT_EQ(m_corrections->find("OTHER"), nullptr);
    EXPECT_EQ(m_corrections->find(""), nullptr) << "a probe without an identity has no table";

    QString error;
    QStringList problems;
    // A missing folder fails the whole load, unlike a refused table, which leaves the others
    // usable.
    EXPECT_FALSE(Corrections::Load(path("missing"), problems, error));
    EXPECT_EQ(error,
              "Cannot read the correction tables in " + path("missing") + ": it is not a folder");
}

// Whatever is named like a table and is no file is refused by its type, unopened (a FIFO would
// wait for a writer), and its probe reads uncal, as a refused table's does.
TEST(Corrections, ANameOfATableThatIsNoFileIsRefusedByItsType) {
    // make puts the thing under test at the given path and returns whether that worked, so a
    // failed setup is not taken for a failed check.
    struct Case {
        const char* what;
        std::function<bool(const QString&)> make;
        const char* why;
    };
    // The link points at a name that is never created, so the entry is listed in the folder but
    // leads nowhere.
    const Case cases[] = {
        {"a FIFO", [](const QString& p) { return ::mkfifo(QFile::encodeName(p), 0600) == 0; },
         "it is a FIFO, not a file"},
        {"a folder", [](const QString& p) { return QDir().mkdir(p); }, "it is a folder"},
        {"a link to nothing", [](const QString& p) { return QFile::link(p + ".gone", p); },
         "it is gone"},
    };
    // A new folder for each case, as all of them use the same table name.
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString table = dir.filePath("FT71W 0102.csv");
        ASSERT_TRUE(c.make(table)) << c.what;
        QStringList problems;
        QString error;
        const auto corrections = Corrections::Load(dir.path(), problems, error);
        ASSERT_TRUE(corrections) << c.what;
        // No line number here, because no text was parsed. The load itself still succeeds.
        EXPECT_EQ(problems, QStringList{table + ": cannot be read: " + c.why}) << c.what;
        // Starts at 0, so the 12.5 expected below shows that correct() wrote the raw value even
        // without a factor.
        float value = 0;
        const Correction correction =
            corrections->correct("FT71W 0102", 12.5f, At(200e6), Noon(2027y / 1 / 10), value);
        EXPECT_EQ(correction.calibration, Calibration::Uncal) << c.what;
        EXPECT_EQ(correction.reason, UncalReason::Refused) << c.what;
        EXPECT_EQ(value, 12.5f) << c.what;
    }
}

// Past its due date a table still applies; the first read that uses it then says so, once.
TEST_F(CorrectionsInAFolder, ATablePastItsDueDateStillAppliesAndIsToldOnce) {
    ASSERT_TRUE(m_corrections);
    QStringList told;
    // The notice holds a reference to told, which is gone before the fixture's m_corrections is,
    // so no read may come after the end of this test.
    m_corrections->setOverdueNotice([&told](const QString& text) { told << text; });
    // The read on the due date comes first: it must neither tell anything nor use up the one
    // notice.
    read("FT71W 0102", 1, At(200e6), Noon(2027y / 11 / 2));
    EXPECT_TRUE(told.isEmpty()) << "due today is not past due";
    for (int k = 0; k < 3; ++k) {
        const LevelRead r = read("FT71W 0102", 1, At(200e6), Noon(2027y / 11 / 3));
        EXPECT_EQ(r.correction.calibration, Calibration::Applied);
        // The words carry the due date on every overdue read; only the notice is limited to one.
        EXPECT_EQ(CorrectionWords(r, m_corrections->find("FT71W 0102")),
                  "+2.184 dB at 200 MHz, certificate 2026-1187, due 2027-11-02");
    }
    EXPECT_EQ(told, QStringList{"The correction table " + path("FT71W 0102.csv") +
                                " was due for calibration on 2027-11-02; its factors still "
                                "apply."});
}

// A certificate's text is shown in a tooltip: a line of it at most, cut with an ellipsis.
TEST(Corrections, TheTooltipShowsACertificateOfEightyCharactersAtMost) {
    // Takes two QChars, so a cut by length alone could split it.
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E"); // U+1D11E, two halves in UTF-16
    const QString ellipsis = QString(QChar(0x2026));
    // An 81-character text keeps 79 and the ellipsis, 80 in all. Control bytes are escaped before
    // the cut: 76 + 7 characters are 83, and the 79 kept end in "\x1". With the clef the text has
    // 78 + 2 + 1 = 81 units; keeping 79 would leave half of the clef, so it is dropped whole and
    // 78 stay.
    const std::pair<QString, QString> cases[] = {
        {QString(80, 'x'), QString(80, 'x')},
        {QString(81, 'x'), QString(79, 'x') + ellipsis},
        {QString(3000, 'x'), QString(79, 'x') + ellipsis},
        {QString(76, 'x') + "\x1b[2J", QString(76, 'x') + "\\x1" + ellipsis},
        {QString(78, 'x') + clef + "y", QString(78, 'x') + ellipsis},
    };
    for (const auto& [certificate, shown] : cases) {
        QTemporaryDir dir;
        // Written as UTF-8, so the clef has to survive the parser's decoding before it can be cut.
        Write(dir.filePath("FT71W 0102.csv"),
              "# certificate: " + certificate.toUtf8() + "\n80e6,1\n1e9,1\n");
        QStringList problems;
        QString error;
        const auto corrections = Corrections::Load(dir.path(), problems, error);
        ASSERT_TRUE(corrections);
        LevelRead read;
        read.status = ReadStatus::Good;
        read.context = At(200e6);
        read.correction =
            corrections->correct("FT71W 0102", 1, read.context, Noon(2027y / 1 / 10), read.value);
        EXPECT_EQ(CorrectionWords(read, corrections->find("FT71W 0102")),
                  "+1.000 dB at 200 MHz, certificate " + shown)
            << certificate.size();
    }
}

// A folder's name is text from outside: every message that names it shows its control bytes
// escaped, so that no terminal acts on them.
TEST(Corrections, EveryMessageShowsTheControlBytesOfAPathEscaped) {
    QTemporaryDir dir;
    // The folder really has the escape byte in its name; shown below is the same path with that
    // byte spelled as the four characters \x1b.
    const QString folder = dir.filePath(QString::fromLatin1("c_esc\x1b[31mRED"));
    const QString shown = dir.filePath("c_esc\\x1b[31mRED");
    ASSERT_TRUE(QDir().mkdir(folder));
    // A usable table that is overdue on the day of the read, to bring out the notice; the next
    // file has one row, to bring out a refusal.
    Write(folder + "/FT71W 0102.csv", "# due: 2026-01-01\n80e6,1\n1e9,1\n");
    Write(folder + "/FT71W 0405.csv", "80e6,1\n");

    // Collects the texts in the order they arise: the refusal from loading, the overdue notice,
    // then the error for the folder. The comparison at the end relies on that order.
    QStringList messages;
    QString error;
    const auto corrections = Corrections::Load(folder, messages, error);
    ASSERT_TRUE(corrections);
    corrections->setOverdueNotice([&messages](const QString& text) { messages << text; });
    float value = 0;
    // Called only to set off the notice; the value is not looked at.
    corrections->correct("FT71W 0102", 1, At(200e6), Noon(2027y / 1 / 10), value);
    QStringList problems;
    // A file given where a folder belongs makes the load fail, with the escape byte in the path
    // once more. Its problems go to a list of their own, so they cannot mix with messages.
    EXPECT_FALSE(Corrections::Load(folder + "/FT71W 0102.csv", problems, error));
    messages << error;

    EXPECT_EQ(messages,
              (QStringList{shown + "/FT71W 0405.csv: holds one row; a table needs at least two",
                           "The correction table " + shown +
                               "/FT71W 0102.csv was due for calibration on 2026-01-01; its "
                               "factors still apply.",
                           "Cannot read the correction tables in " + shown +
                               "/FT71W 0102.csv: it is not a folder"}));
}

TEST(CorrectionFileName, IsTheIdentityTrimmedWithSlashesAndControlsAsUnderscores) {
    // Each control character becomes one underscore, including 0x7f and 0x85, so the two in a row
    // give "__". The suffix turns ".." into the plain name "...csv", not the parent folder. An
    // identity that is empty or only blanks gives no name at all, hence no table.
    const std::pair<QString, QString> cases[] = {
        {"FT71W 0102", "FT71W 0102.csv"},
        {"  FT71W 0102  ", "FT71W 0102.csv"},
        {"A/B/C", "A_B_C.csv"},
        {QString::fromLatin1("A\x1b[2J\x7f\x85Z"), "A_[2J__Z.csv"},
        {"..", "...csv"},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& [identity, name] : cases)
        EXPECT_EQ(CorrectionFileName(identity), name) << identity.toStdString();
}

} // namespace
