// Reading the console's recordings of a calibration: CSV as the console and a spreadsheet write
// it, columns found by name, the rows that are left out, and every row that cannot be read named
// by its file and line. Then the capture: the medians, the points without a reading, and probes
// compared where two read the same point.
#include "CalibrationRecording.h"
#include "TempDir.h"

#include "uniformity/Capture.h"
#include "uniformity/CsvRecords.h"
#include "uniformity/PointGrid.h"
#include "uniformity/Recordings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

using namespace probe::uniformity;
using probe::test::RecordedRow;
using probe::test::RecordingText;
using probe::test::TempDir;

namespace {

std::string Write(const TempDir& dir, const std::string& name, const std::string& text) {
    const std::string path = dir.file(name);
    // Binary mode keeps the line ends and the byte order mark exactly as the test spells them. The
    // stream closes with the statement, so the file is complete when its path is returned.
    std::ofstream(path, std::ios::binary) << text;
    // The full path is returned because the error messages checked below begin with the path
    // handed to ReadRecordings.
    return path;
}

// The same forward power of 20 dBm in each row fits a constant-power calibration, where it is set
// alike at all points. What is not set here, such as identity, status and time, keeps the defaults
// of RecordedRow; tests change those cells afterwards.
RecordedRow Reading(const std::string& point, const std::string& reading,
                    const std::string& hz = "80000000", const std::string& polarisation = "H") {
    RecordedRow row;
    row.frequency = hz;
    row.polarisation = polarisation;
    row.point = point;
    row.forward = "20";
    row.reading = reading;
    return row;
}

// Every point of the grid at one frequency, each field strength `field` V/m.
std::vector<RecordedRow> EveryPoint(const std::string& hz, const std::string& polarisation,
                                    const std::string& field = "18") {
    // The rows follow the order of grid.names, so with the full grid rows[0] is A1, rows[3] is A4
    // and rows[15] is D4. The tests below pick points by these indexes.
    std::vector<RecordedRow> rows;
    const PointGrid grid = *GridOfPoints(16);
    for (const std::string& point : grid.names)
        rows.push_back(Reading(point, field, hz, polarisation));
    return rows;
}

TEST(SplitCsv, ReadsFieldsAsTheRecordingsAndSpreadsheetsWriteThem) {
    std::vector<CsvRecord> records;
    // SplitCsv returns the reason for a failure, or an empty string when the text was split. The
    // sample has a byte order mark, both kinds of line end, doubled quotes, a blank line, a line
    // break inside quotes and a last line without an end.
    ASSERT_EQ(SplitCsv("\xEF\xBB\xBF"
                       "a,b,c\r\n"
                       "1,\"x, \"\"y\"\"\",\r\n"
                       "\r\n"
                       "2,\"two\r\nlines\",z\n"
                       "3,,last",
                       records),
              "");
    // The blank line makes no record, and the last line counts although nothing ends it.
    ASSERT_EQ(records.size(), 4u);
    // The byte order mark must not stay in the first field, or a column found by its name would be
    // missed.
    EXPECT_EQ(records[0].fields, (std::vector<std::string>{"a", "b", "c"}));
    // The comma at the end of the line stands before one more field, an empty one.
    EXPECT_EQ(records[1].fields, (std::vector<std::string>{"1", "x, \"y\"", ""}));
    EXPECT_EQ(records[2].line, 4);
    EXPECT_EQ(records[2].fields, (std::vector<std::string>{"2", "two\r\nlines", "z"}));
    EXPECT_EQ(records[3].line, 6);
    EXPECT_EQ(records[3].fields, (std::vector<std::string>{"3", "", "last"}));

    // The Excel profile's: ';' between the fields, so a decimal comma is part of one.
    records.clear();
    const std::string excel = "\xEF\xBB\xBF"
                              "time;reading;identity\r\n"
                              "2026-12-16 11:00:00,125;12,5;\"rack; left\"\r\n";
    // The first text has only semicolons in its header though its data row holds commas as well;
    // the second has semicolons inside a quoted field and is still comma separated.
    EXPECT_EQ(SeparatorOf(excel), ';');
    EXPECT_EQ(SeparatorOf("time,identity\r\n1,\"a;b;c\"\r\n"), ',');
    ASSERT_EQ(SplitCsv(excel, records, ';'), "");
    ASSERT_EQ(records.size(), 2u);
    // The commas in the time and in 12,5 stay within their fields, and the quotes protect the
    // semicolon in the identity.
    EXPECT_EQ(records[1].fields,
              (std::vector<std::string>{"2026-12-16 11:00:00,125", "12,5", "rack; left"}));

    records.clear();
    // The line named is the one where the quote opens, not the end of the text, where its absence
    // is noticed.
    EXPECT_EQ(SplitCsv("a\r\n\"open\r\nb\r\n", records),
              "line 2: a quote opened here is never closed");
    records.clear();
    EXPECT_EQ(SplitCsv("a\r\n\"x\"y,b\r\n", records), "line 2: text after a closing quote");
}

TEST(ReadRecordings, FindsColumnsByNameInAnyOrder) {
    TempDir dir;
    const PointGrid grid = *GridOfPoints(16);
    // One ordinary reading and one linearity row, which has no field strength and so leaves
    // `reading` empty.
    std::vector<RecordedRow> rows{Reading("B3", "12.5", "80800000", "V"), Reading("LIN", "")};
    rows[0].identity = "FT71W 0303, mast";
    rows[0].forward = "-3.25";
    rows[1].identity = "'=1+1"; // the console's guard against a spreadsheet formula
    rows[1].forward = "17.5";
    rows[1].time = "2026-12-16T09:59:59.000Z";
    // The order is shuffled, and columns such as address and unit are left out, so this passes
    // only if cells are found through the header and those columns are not required.
    const std::vector<std::string> columns{"forward_dbm",  "point",   "status",       "identity",
                                           "polarisation", "reading", "frequency_hz", "time"};
    const std::string path = Write(dir, "run.csv", "\xEF\xBB\xBF" + RecordingText(rows, columns));

    const Recordings r = ReadRecordings({path}, grid, Method::ConstantPower);
    ASSERT_EQ(r.errors, std::vector<std::string>{});
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[0].line, 2);
    EXPECT_EQ(r.rows[0].polarisation, 'V');
    EXPECT_EQ(r.rows[0].frequencyHz, 80.8e6);
    // Points are stored as indexes into the grid, row by row: A1..A4 are 0 to 3 and B1 is 4, so B3
    // is 6.
    EXPECT_EQ(r.rows[0].point, 6);
    EXPECT_EQ(r.rows[0].reading, 12.5);
    EXPECT_EQ(r.rows[0].forwardDbm, -3.25);
    // A row holds an index into r.identities, not the text itself. The comma in this identity also
    // checks that a quoted cell comes back whole.
    EXPECT_EQ(r.identities[r.rows[0].identity], "FT71W 0303, mast");
    EXPECT_EQ(r.rows[1].point, kLinearityPoint);
    EXPECT_EQ(r.rows[1].forwardDbm, 17.5);
    // The leading apostrophe is taken off again, so the identity is the one the probe gave.
    EXPECT_EQ(r.identities[r.rows[1].identity], "=1+1");
    // The second row carries the earlier time, so firstTime is the earliest time found and not
    // that of the first row.
    EXPECT_EQ(r.firstTime, "2026-12-16T09:59:59.000Z");
    EXPECT_EQ(r.lastTime, "2026-12-16T10:00:00.000Z");
}

// A calibration recorded in the Excel profile reads as the same rows as in the default one.
TEST(ReadRecordings, TheExcelProfileReadsAsTheDefaultDoes) {
    TempDir dir;
    const PointGrid grid = *GridOfPoints(16);
    std::vector<RecordedRow> rows = probe::test::SmoothCalibration(2, 2);
    // The semicolon is the separator of the Excel profile, so this identity survives only if it is
    // quoted when written and unquoted when read.
    rows[0].identity = "FT71W 0303; mast";
    const Recordings plain =
        ReadRecordings({Write(dir, "plain.csv", RecordingText(rows))}, grid, Method::ConstantPower);
    const Recordings excel =
        ReadRecordings({Write(dir, "excel.csv", probe::test::ExcelRecordingText(rows))}, grid,
                       Method::ConstantPower);
    ASSERT_EQ(excel.errors, std::vector<std::string>{});
    ASSERT_EQ(excel.rows.size(), plain.rows.size());
    // Without a lower bound on the size, two empty results would agree and the loop below would
    // check nothing.
    ASSERT_GT(excel.rows.size(), 64u);
    for (std::size_t i = 0; i < excel.rows.size(); ++i) {
        EXPECT_EQ(excel.rows[i].frequencyHz, plain.rows[i].frequencyHz) << i;
        EXPECT_EQ(excel.rows[i].point, plain.rows[i].point) << i;
        EXPECT_EQ(excel.rows[i].forwardDbm, plain.rows[i].forwardDbm) << i;
        // NaN is not equal to itself, so EXPECT_EQ would fail on two rows that both lack a
        // reading; they are compared by isnan instead.
        if (std::isnan(plain.rows[i].reading)) // a linearity row has none
            EXPECT_TRUE(std::isnan(excel.rows[i].reading)) << i;
        else
            EXPECT_EQ(excel.rows[i].reading, plain.rows[i].reading) << i;
    }
    EXPECT_EQ(excel.identities[excel.rows[0].identity], "FT71W 0303; mast");
    // The time keeps the form the recording has, with a space and a decimal comma, and is not
    // turned into the form of the default profile.
    EXPECT_EQ(excel.firstTime, "2026-12-16 08:00:00,000");
}

TEST(ReadRecordings, LeavesOutFailedOffUncalAndRowsWithoutTestContext) {
    TempDir dir;
    // In order: a good reading, one that failed, one that was off, a row without frequency,
    // polarisation and point, and an uncalibrated one. The fourth has a good status and is left
    // out for its missing context alone.
    std::vector<RecordedRow> rows{Reading("A1", "10"), Reading("A2", ""), Reading("A3", ""),
                                  Reading("", "0.25", "", ""), Reading("A4", "11")};
    rows[1].status = "failed";
    rows[2].status = "off";
    rows[4].status = "uncal";
    // Written by the console today: no test context at all.
    const std::string plain = Write(dir, "plain.csv",
                                    "time,address,identity,reading,unit,status\r\n"
                                    "2026-12-15T10:41:07.123Z,03,FT71W 0303,12.5,V/m,good\r\n");
    const Recordings r = ReadRecordings({Write(dir, "run.csv", RecordingText(rows))},
                                        *GridOfPoints(16), Method::ConstantField);
    ASSERT_EQ(r.errors, std::vector<std::string>{});
    // Only A1 and A4 remain. The uncal row is kept with a mark, not dropped, which lets CaptureOf
    // say where such a reading was found when a point has no good one.
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_FALSE(r.rows[0].uncalibrated);
    EXPECT_TRUE(r.rows[1].uncalibrated);
    EXPECT_TRUE(std::isnan(r.rows[0].reading)) << "constant field reads the forward power alone";
    // Each row falls under one heading, so the counts add up to the rows of the file: 1 used + 2
    // failed or off + 1 outside the context + 1 uncalibrated = 5.
    const FileCounts& c = r.counts[0];
    EXPECT_EQ(c.rows, 5);
    EXPECT_EQ(c.used, 1);
    EXPECT_EQ(c.failedOrOff, 2);
    EXPECT_EQ(c.outsideContext, 1);
    EXPECT_EQ(c.uncalibrated, 1);

    const Recordings old = ReadRecordings({plain}, *GridOfPoints(16), Method::ConstantField);
    // The missing columns are reported once, together and at the header's line, instead of once
    // for each row. Which ones are needed depends on the method, so the message names it.
    EXPECT_EQ(old.errors, std::vector<std::string>{
                              plain + ":1: the header has no column frequency_hz, polarisation, "
                                      "point, forward_dbm (a constant-field calibration needs "
                                      "them)"});
}

// The method belongs to the case because it decides what a cell may hold: SAT is refused at
// constant power, while the constant-field message for a bad power names SAT as allowed.
struct BadRow {
    const char* name;
    Method method;
    const char* row;   // the cells of kCalibrationColumns, after the header
    const char* error; // after "run.csv:2: "
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of BadRow;
// without it a failing case would be shown as raw bytes.
void PrintTo(const BadRow& c, std::ostream* os) {
    *os << c.name;
}

// Apart from the last row, which stops after 7 of 12 cells, each has a full set of cells with one
// thing wrong. That keeps the expected message clear of other faults, since the test accepts
// exactly one error.
const std::vector<BadRow> kBadRows{
    {"a status of its own", Method::ConstantPower, "t,03,P,18,V/m,fine,80000000,H,A1,20,18,0",
     "status \"fine\" is none of good, uncal, failed, off"},
    {"a frequency with its unit", Method::ConstantPower, "t,03,P,18,V/m,good,80 MHz,H,A1,20,18,0",
     "frequency_hz \"80 MHz\" is not a frequency in Hz"},
    {"a frequency of 0", Method::ConstantPower, "t,03,P,18,V/m,good,0,H,A1,20,18,0",
     "frequency_hz \"0\" is not a frequency in Hz"},
    {"context without polarisation", Method::ConstantPower,
     "t,03,P,18,V/m,good,80000000,,A1,20,18,0", "polarisation \"\" is neither H nor V"},
    {"a point off the grid", Method::ConstantPower, "t,03,P,18,V/m,good,80000000,H,E1,20,18,0",
     "point \"E1\" is not one of the 16 points A1..D4 nor LIN"},
    {"no forward power", Method::ConstantPower, "t,03,P,18,V/m,good,80000000,H,A1,,18,0",
     "forward_dbm \"\" is not a power in dBm"},
    {"SAT at constant power", Method::ConstantPower, "t,03,P,18,V/m,good,80000000,H,A1,SAT,18,0",
     "forward_dbm SAT in a constant-power calibration, whose forward power is set, the same at "
     "every point"},
    {"SAT in a linearity row", Method::ConstantField, "t,03,P,18,V/m,good,80000000,H,LIN,SAT,18,0",
     "forward_dbm SAT in a linearity row: it needs the power measured"},
    {"a power that is no number", Method::ConstantField,
     "t,03,P,18,V/m,good,80000000,H,A1,NaN,18,0",
     "forward_dbm \"NaN\" is not a power in dBm nor SAT"},
    {"a reading of 0 V/m", Method::ConstantPower, "t,03,P,0,V/m,good,80000000,H,A1,20,0,0",
     "reading \"0\" is not a field strength above 0 V/m"},
    {"a reading of Inf", Method::ConstantPower, "t,03,P,Inf,V/m,good,80000000,H,A1,20,Inf,0",
     "reading \"Inf\" is not a field strength above 0 V/m"},
    {"a row cut short", Method::ConstantPower, "t,03,P,18,V/m,good,80000000",
     "7 fields where the header has 12"},
};

class ReadBadRow : public testing::TestWithParam<BadRow> {};

TEST_P(ReadBadRow, IsAnErrorNamingItsFileAndLine) {
    const BadRow& c = GetParam();
    TempDir dir;
    const std::string path = Write(dir, "run.csv", RecordingText({}) + c.row + "\r\n");
    const Recordings r = ReadRecordings({path}, *GridOfPoints(16), c.method);
    EXPECT_EQ(r.errors, std::vector<std::string>{path + ":2: " + c.error});
}

// Each entry of kBadRows becomes a test of its own, so a new entry needs no further code.
INSTANTIATE_TEST_SUITE_P(Cases, ReadBadRow, testing::ValuesIn(kBadRows));

TEST(ReadRecordings, NamesEveryFileThatCannotBeRead) {
    TempDir dir;
    const std::string empty = Write(dir, "empty.csv", "");
    // This header also lacks columns such as frequency_hz, yet only the repeated name is reported
    // for it.
    const std::string twice = Write(dir, "twice.csv", "status,point,point\r\n");
    const std::string quote = Write(dir, "quote.csv", RecordingText({}) + "\"open,\r\n");
    const std::string missing = dir.file("missing.csv");
    // The last recording is the folder itself, which exists but cannot be read as a file. The
    // errors come in the order of this list, one for each path, so no failure hides those after
    // it.
    const Recordings r = ReadRecordings({empty, twice, quote, missing, dir.path().string()},
                                        *GridOfPoints(16), Method::ConstantPower);
    EXPECT_EQ(r.errors, (std::vector<std::string>{
                            empty + ": is empty: a recording starts with its header",
                            twice + ":1: the header names point twice",
                            quote + ": line 2: a quote opened here is never closed",
                            missing + ": cannot be read: No such file or directory",
                            dir.path().string() + ": cannot be read: Is a directory",
                        }));
}

TEST(CaptureOf, TakesTheMedianOfEachPointWhateverTheOrder) {
    TempDir dir;
    // Each change to rows.back() belongs to the push_back just before it, so these pairs must stay
    // together. The three linearity rows at 21, 22 and 30 dBm have the median 22, while their mean
    // would be about 24.3.
    std::vector<RecordedRow> rows = EveryPoint("80000000", "H");
    // A1 read three times (median 20), A2 twice (the mean of the two), B1 by two probes.
    rows[0].reading = "30";
    rows.push_back(Reading("A1", "20"));
    rows.push_back(Reading("A1", "10"));
    rows[1].reading = "10";
    rows.push_back(Reading("A2", "11"));
    rows.push_back(Reading("B1", "9"));
    rows.back().identity = "FT71W 0404";
    rows.push_back(Reading("LIN", ""));
    rows.back().forward = "21";
    rows.push_back(Reading("LIN", ""));
    rows.back().forward = "22";
    rows.push_back(Reading("LIN", ""));
    rows.back().forward = "30";
    const PointGrid grid = *GridOfPoints(16);
    const Recordings r =
        ReadRecordings({Write(dir, "a.csv", RecordingText(rows))}, grid, Method::ConstantPower);
    const Capture capture = CaptureOf(r, grid, Method::ConstantPower);
    ASSERT_EQ(capture.errors, std::vector<std::string>{});
    ASSERT_EQ(capture.polarisations.size(), 1u);
    ASSERT_EQ(capture.polarisations[0].frequencies.size(), 1u);
    const FrequencyCapture& f = capture.polarisations[0].frequencies[0];
    // The three readings stand in the file as 30, 20, 10, so the middle value is found only if
    // they are sorted or otherwise ranked.
    EXPECT_EQ(f.points[0].value, 20);
    EXPECT_EQ(f.points[0].readings, 3);
    EXPECT_EQ(f.points[1].value, 10.5);
    EXPECT_EQ(f.points[4].value, 13.5) << "18 and 9, of two probes";
    EXPECT_EQ(f.points[4].identities.size(), 2u);
    EXPECT_EQ(f.points[15].value, 18);
    EXPECT_EQ(f.linearityDbm, 22);
    ASSERT_EQ(capture.comparisons.size(), 1u);
    const ProbeComparison& c = capture.comparisons[0];
    EXPECT_EQ(r.identities[c.first], "FT71W 0303");
    EXPECT_EQ(r.identities[c.second], "FT71W 0404");
    // B1 is the one point that both probes read; the other points have readings of the first probe
    // alone.
    EXPECT_EQ(c.shared, 1);
    // The difference is first against second in dB: 18 V/m against 9 V/m is 20 log10(2), about
    // +6.02 dB. The sign would turn if the two were swapped.
    EXPECT_NEAR(c.meanDb, 20 * std::log10(2.0), 1e-12);
    ASSERT_EQ(capture.probes.size(), 2u);
    EXPECT_EQ(capture.probes[1].readings, 1);
}

TEST(CaptureOf, ASaturatedMajorityIsSaturated) {
    TempDir dir;
    std::vector<RecordedRow> rows = EveryPoint("80000000", "H");
    for (RecordedRow& row : rows)
        row.forward = "30";
    // A4 must become SAT before it is copied. The two copies then give SAT three times, and the
    // last is changed to 40, which leaves two of three saturated.
    rows[3].forward = "SAT";
    rows.push_back(rows[3]);
    rows.push_back(rows[3]);
    rows.back().forward = "40";
    const PointGrid grid = *GridOfPoints(16);
    const Capture capture = CaptureOf(
        ReadRecordings({Write(dir, "a.csv", RecordingText(rows))}, grid, Method::ConstantField),
        grid, Method::ConstantField);
    ASSERT_EQ(capture.errors, std::vector<std::string>{});
    // A saturated reading ranks above any measured power, so 40, SAT, SAT has SAT in the middle
    // and the value is infinite.
    EXPECT_TRUE(std::isinf(capture.polarisations[0].frequencies[0].points[3].value));
}

TEST(CaptureOf, NamesEveryPointWithoutAGoodReading) {
    TempDir dir;
    std::vector<RecordedRow> rows;
    for (const char* hz :
         {"80000000", "80800000", "81608000", "82424080", "83248321", "84080804", "84921612"})
        for (const RecordedRow& row : EveryPoint(hz, "V"))
            if (row.point != "C2" || std::string(hz) == "80800000")
                rows.push_back(row);
    // D4 at 80 MHz was read, but uncalibrated only.
    rows[14].status = "uncal";
    // A linearity row at a frequency where no point was read.
    rows.push_back(Reading("LIN", "", "90000000", "V"));
    const PointGrid grid = *GridOfPoints(16);
    const std::string path = Write(dir, "run.csv", RecordingText(rows));
    const Capture capture =
        CaptureOf(ReadRecordings({path}, grid, Method::ConstantPower), grid, Method::ConstantPower);
    // The list of frequencies stops after five and counts the rest, here 1 more. D4 has a reading
    // that was left out as uncal, so its message also says where the first of these stands.
    EXPECT_EQ(capture.errors,
              (std::vector<std::string>{
                  path + ":" + std::to_string(rows.size() + 1) +
                      ": a linearity row at 90.000 MHz (V), where no point has a reading",
                  "V: point C2 has no good reading at 80.000 MHz, 81.608 MHz, 82.424 MHz, "
                  "83.248 MHz, 84.081 MHz and 1 more (6 of the frequencies recorded)",
                  "V: point D4 has no good reading at 80.000 MHz (1 of the frequencies "
                  "recorded); its uncal readings are left out (the first at " +
                      path + ":16)",
              }));
}

} // namespace
