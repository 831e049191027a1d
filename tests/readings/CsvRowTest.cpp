// The recording's rows: every field as a table of cases, byte for byte.
#include "readings/CsvRow.h"

#include "readings/TestContext.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <utility>

using namespace probe;
using namespace std::chrono;

namespace {

// 2026-12-15T10:41:07.123456789Z: a sub-millisecond part that the text must cut, not round.
const system_clock::time_point kPinned =
    sys_days{year{2026} / December / 15} + 10h + 41min + 7s + 123456789ns;

// Context and correction keep their defaults here, so a row built from this read alone ends in six
// empty columns. A test that needs them, or another time, sets those fields on the returned copy.
LevelRead Read(int address, const QString& identity, ReadStatus status, float value) {
    LevelRead read;
    read.ended = time_point_cast<system_clock::duration>(kPinned);
    read.address = address;
    read.identity = identity;
    read.status = status;
    read.value = value;
    return read;
}

// `row` starts at the comma after the time, so a case holds everything from the address to the
// closing CR LF. `what` goes into the failure message and names the case that broke.
struct RowCase {
    const char* what;
    LevelRead read;
    QByteArray row; // without the time, which every case shares
};

// Eleven separators make twelve columns, and the six commas after the status are the unset context
// and correction. The address is padded to two digits over its range of 0 to 99. Failed and
// switched-off reads carry 12.5 on purpose: the reading column must be empty because of the
// status, not because the value happens to be zero.
TEST(CsvRow, EveryFieldAsTheRecordingWritesIt) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // Comparing text catches what comparing numbers would miss: -0.0f equals 0.0f, yet the rows
    // must read "-0" and "0". The float 0.1f widened to a double is about 0.10000000149, so "0.1"
    // holds only if the shortest text is found for the float itself.
    const RowCase cases[] = {
        {"a good read", Read(3, "FT71W 0303", ReadStatus::Good, 12.5f),
         ",03,FT71W 0303,12.5,V/m,good,,,,,,\r\n"},
        {"negative", Read(5, "FT71W 0505", ReadStatus::Good, -0.25f),
         ",05,FT71W 0505,-0.25,V/m,good,,,,,,\r\n"},
        {"negative zero", Read(5, "P", ReadStatus::Good, -0.0f), ",05,P,-0,V/m,good,,,,,,\r\n"},
        {"zero", Read(5, "P", ReadStatus::Good, 0.0f), ",05,P,0,V/m,good,,,,,,\r\n"},
        {"tiny", Read(5, "P", ReadStatus::Good, 1e-7f), ",05,P,1e-7,V/m,good,,,,,,\r\n"},
        {"shortest that reads back, not the float's long expansion",
         Read(5, "P", ReadStatus::Good, 0.1f), ",05,P,0.1,V/m,good,,,,,,\r\n"},
        {"largest", Read(5, "P", ReadStatus::Good, std::numeric_limits<float>::max()),
         ",05,P,3.4028235e38,V/m,good,,,,,,\r\n"},
        {"not a number", Read(7, "P", ReadStatus::Good, std::numeric_limits<float>::quiet_NaN()),
         ",07,P,NaN,V/m,good,,,,,,\r\n"},
        {"infinite", Read(7, "P", ReadStatus::Good, kInf), ",07,P,Inf,V/m,good,,,,,,\r\n"},
        {"minus infinite", Read(7, "P", ReadStatus::Good, -kInf), ",07,P,-Inf,V/m,good,,,,,,\r\n"},
        {"failed: no reading, whatever value is left", Read(9, "P", ReadStatus::Failed, 12.5f),
         ",09,P,,V/m,failed,,,,,,\r\n"},
        {"switched off: no reading", Read(9, "P", ReadStatus::Off, 12.5f),
         ",09,P,,V/m,off,,,,,,\r\n"},
        {"lowest address", Read(0, "HK42", ReadStatus::Good, 1), ",00,HK42,1,V/m,good,,,,,,\r\n"},
        {"highest address", Read(99, "P", ReadStatus::Good, 1), ",99,P,1,V/m,good,,,,,,\r\n"},
        {"no identity", Read(4, "", ReadStatus::Failed, 0), ",04,,,V/m,failed,,,,,,\r\n"},
        {"identity with a comma and a quote", Read(4, "FT71W \"A\", rack 2", ReadStatus::Good, 1),
         ",04,\"FT71W \"\"A\"\", rack 2\",1,V/m,good,,,,,,\r\n"},
        {"identity with a quote only", Read(4, "5\" probe", ReadStatus::Good, 1),
         ",04,\"5\"\" probe\",1,V/m,good,,,,,,\r\n"},
        {"identity with line ends: shown, not kept", Read(4, "a\r\nb", ReadStatus::Good, 1),
         ",04,a\\x0d\\x0ab,1,V/m,good,,,,,,\r\n"},
        {"identity outside ASCII, in UTF-8",
         Read(4, QString::fromUtf8("Sonde \xC3\x98 \xC2\xB5"), ReadStatus::Good, 1),
         ",04,Sonde \xC3\x98 \xC2\xB5,1,V/m,good,,,,,,\r\n"},
    };
    for (const RowCase& c : cases)
        EXPECT_EQ(CsvRow(c.read), "2026-12-15T10:41:07.123Z" + c.row) << c.what;
}

// An identity is whatever a device on the bus sends: it reaches the recording as text a
// spreadsheet shows and a terminal prints, never as a formula or an escape sequence.
TEST(CsvRow, AnIdentityIsPlainTextThatNoSpreadsheetRuns) {
    const std::pair<QString, QByteArray> cases[] = {
        {"=1+1", "'=1+1"},
        {"+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0"},
        {"-2+3", "'-2+3"},
        {"@SUM(1+1)", "'@SUM(1+1)"},
        {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {"\t=1+1", "\\x09=1+1"}, // a tab or CR in front is shown, so the cell is text already
        {"\r=1+1", "\\x0d=1+1"},
        {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
        {"FT71W\x1b[2J 0505", "FT71W\\x1b[2J 0505"},
        {QString::fromLatin1("FT71W \x9b"
                             "31m"),
         "FT71W \\x9b31m"}, // C1 "CSI" from a byte
        {QStringLiteral("FT71W \u202e5050"), "FT71W \\u202e5050"},
        {"1+1=2", "1+1=2"},                   // only the first character makes a formula
        {"FT71W \\x 0505", "FT71W \\x 0505"}, // a backslash stays as it came
    };
    // The reading is negative on purpose: "-2+3" as an identity gets an apostrophe, but the number
    // -2.5 in the same row must stay a bare number.
    for (const auto& [identity, cell] : cases)
        EXPECT_EQ(CsvRow(Read(4, identity, ReadStatus::Good, -2.5f)),
                  "2026-12-15T10:41:07.123Z,04," + cell + ",-2.5,V/m,good,,,,,,\r\n")
            << identity.toStdString();
}

// The test context and the correction follow the read's six columns, each empty where unset.
TEST(CsvRow, TheContextAndTheCorrectionFollowTheSixColumns) {
    // `value` is the reading as the row prints it, already corrected; the raw reading travels
    // separately in `correction`. Both structs are taken by value, so cases can share `all` and
    // `applied`.
    const auto with = [](ReadContext context, Correction correction, float value = 13.75f,
                         ReadStatus status = ReadStatus::Good) {
        LevelRead read = Read(3, "P", status, value);
        read.context = context;
        read.correction = correction;
        return read;
    };
    ReadContext all;
    all.frequencyHz = 2e8;
    all.polarisation = Polarisation::Horizontal;
    all.point = PointLabelOf("A1");
    all.forward = {ForwardPower::Kind::Measured, 30.5};
    ReadContext vertical;
    // The half hertz needs a double: floats of this size lie 8 Hz apart.
    vertical.frequencyHz = 87494822.5;
    vertical.polarisation = Polarisation::Vertical;
    // The 0 must not reach the row: a saturated meter writes SAT in the forward power column.
    vertical.forward = {ForwardPower::Kind::Saturated, 0};
    ReadContext formula;
    // The label starts like a formula and also holds a comma and quotes, so it needs both
    // treatments at once, as an identity does.
    formula.point = PointLabelOf("=1+1, \"x\"");
    ReadContext lowPower;
    lowPower.forward = {ForwardPower::Kind::Measured, -0.001};
    // The numbers agree with the default reading: 12.5 * 10^(0.828 / 20) is about 13.75.
    const Correction applied{Calibration::Applied, {}, 12.5f, 0.828f};
    // With this correction a Good read is written as "uncal". The raw reading is still filled in,
    // but the factor column stays empty although the field holds 0, since a written 0 would look
    // like a real factor of 0 dB.
    const Correction noFrequency{Calibration::Uncal, UncalReason::NoFrequency, 12.5f, 0};
    const RowCase cases[] = {
        {"everything set, a factor applied", with(all, applied),
         ",03,P,13.75,V/m,good,200000000,H,A1,30.5,12.5,0.828\r\n"},
        {"vertical, saturated, a frequency that is not whole", with(vertical, {}),
         ",03,P,13.75,V/m,good,87494822.5,V,,SAT,,\r\n"},
        {"a point from outside is text: quoted, no formula", with(formula, {}),
         ",03,P,13.75,V/m,good,,,\"'=1+1, \"\"x\"\"\",,,\r\n"},
        {"a small forward power without an exponent", with(lowPower, {}),
         ",03,P,13.75,V/m,good,,,,-0.001,,\r\n"},
        {"a table without a factor: the probe's own reading, uncal", with({}, noFrequency, 12.5f),
         ",03,P,12.5,V/m,uncal,,,,,12.5,\r\n"},
        {"a failed read keeps its context and has no reading of either kind",
         with(all, applied, 0, ReadStatus::Failed), ",03,P,,V/m,failed,200000000,H,A1,30.5,,\r\n"},
    };
    for (const RowCase& c : cases)
        EXPECT_EQ(CsvRow(c.read), "2026-12-15T10:41:07.123Z" + c.row) << c.what;
    // The names stand in the same order as the cells above, so a new or moved column changes this
    // header and the expected rows together.
    EXPECT_EQ(QByteArray(kCsvHeader), "time,address,identity,reading,unit,status,frequency_hz,"
                                      "polarisation,point,forward_dbm,raw_reading,factor_db\r\n");
}

TEST(CsvRow, TimeIsUtcWithMillisecondsCutNotRounded) {
    struct TimeCase {
        system_clock::duration sinceMidnight;
        const char* text;
    };
    // The second case tells cutting from rounding: 23:59:59.999999 rounded to milliseconds would
    // become midnight of the next day. The others check that the milliseconds are padded to three
    // digits.
    const TimeCase cases[] = {
        {duration_cast<system_clock::duration>(0ms), "2026-12-15T00:00:00.000Z"},
        {duration_cast<system_clock::duration>(23h + 59min + 59s + 999999us),
         "2026-12-15T23:59:59.999Z"},
        {duration_cast<system_clock::duration>(10h + 41min + 7s + 5ms), "2026-12-15T10:41:07.005Z"},
    };
    for (const TimeCase& c : cases) {
        LevelRead read = Read(1, "P", ReadStatus::Good, 1);
        read.ended = sys_days{year{2026} / December / 15} + c.sinceMidnight;
        // The time takes 24 characters, so 25 include the comma after it; a fourth decimal or a
        // missing Z would fail.
        EXPECT_EQ(CsvRow(read).left(25), QByteArray(c.text) + ',') << c.text;
    }
}

// The Excel profile: ";" between fields, a decimal comma, the local time without "T" or zone;
// the rest as in the default.
TEST(CsvRow, TheExcelProfileAsASpreadsheetWithADecimalCommaReadsIt) {
    const CsvFormat berlin{RecordProfile::Excel, QTimeZone("Europe/Berlin")};
    // These rows include the time, since its decimal comma and zone are part of the profile. With
    // ";" as separator, neither that comma nor one in a number needs quotes, and in 1,5e-7 just
    // the decimal point changes.
    const std::pair<LevelRead, QByteArray> cases[] = {
        {Read(3, "FT71W 0303", ReadStatus::Good, 12.5f),
         "2026-12-15 11:41:07,123;03;FT71W 0303;12,5;V/m;good;;;;;;\r\n"}, // winter: UTC+1
        {Read(5, "P", ReadStatus::Good, -0.25f),
         "2026-12-15 11:41:07,123;05;P;-0,25;V/m;good;;;;;;\r\n"},
        {Read(5, "P", ReadStatus::Good, 1.5e-7f),
         "2026-12-15 11:41:07,123;05;P;1,5e-7;V/m;good;;;;;;\r\n"},
        {Read(5, "P", ReadStatus::Good, std::numeric_limits<float>::quiet_NaN()),
         "2026-12-15 11:41:07,123;05;P;NaN;V/m;good;;;;;;\r\n"},
        {Read(9, "P", ReadStatus::Failed, 12.5f),
         "2026-12-15 11:41:07,123;09;P;;V/m;failed;;;;;;\r\n"},
        // The separator in a text is quoted; a comma no longer needs it.
        {Read(4, "rack; 2, left", ReadStatus::Good, 1),
         "2026-12-15 11:41:07,123;04;\"rack; 2, left\";1;V/m;good;;;;;;\r\n"},
        {Read(4, "=1+1", ReadStatus::Good, 1),
         "2026-12-15 11:41:07,123;04;'=1+1;1;V/m;good;;;;;;\r\n"},
    };
    for (const auto& [read, row] : cases)
        EXPECT_EQ(CsvRow(read, berlin), row) << row.toStdString();

    // Every number of the context and the correction with a decimal comma too.
    LevelRead corrected = Read(3, "P", ReadStatus::Good, 13.75f);
    corrected.context.frequencyHz = 87494822.5;
    corrected.context.polarisation = Polarisation::Horizontal;
    corrected.context.point = PointLabelOf("A1");
    corrected.context.forward = {ForwardPower::Kind::Measured, 43.5};
    corrected.correction = {Calibration::Applied, {}, 12.5f, 0.828f};
    EXPECT_EQ(CsvRow(corrected, berlin),
              "2026-12-15 11:41:07,123;03;P;13,75;V/m;good;87494822,5;H;A1;43,5;12,5;0,828\r\n");

    LevelRead summer = Read(3, "P", ReadStatus::Good, 1);
    // 23:30 UTC is 01:30 in Berlin's summer time, so the date has to be taken after the shift to
    // local time.
    summer.ended = sys_days{year{2026} / July / 1} + 23h + 30min + 999ms; // UTC+2: the next day
    EXPECT_EQ(CsvRow(summer, berlin), "2026-07-02 01:30:00,999;03;P;1;V/m;good;;;;;;\r\n");

    // The three leading bytes are the UTF-8 byte order mark, by which Excel recognises the
    // encoding. They belong to the start of the file, not to a row, and the default profile starts
    // with the bare header.
    EXPECT_EQ(CsvFileStart(RecordProfile::Excel),
              "\xEF\xBB\xBFtime;address;identity;reading;unit;status;frequency_hz;polarisation;"
              "point;forward_dbm;raw_reading;factor_db\r\n");
    EXPECT_EQ(CsvFileStart(RecordProfile::Rfc4180), kCsvHeader);
}

} // namespace
