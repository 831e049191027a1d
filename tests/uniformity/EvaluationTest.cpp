// The evaluation from recordings to uniformity.csv and the verdict lines, on frequencies worked
// out by hand: a pass with every point, one with exactly the need, the 6.000 dB boundary and just
// above, a concession, a failure, a saturated point; the polarisation's budget and the
// concession's settings; the linearity check; constant power and constant field agreeing on
// equivalent data; and the same answer for any order and split of the recordings.
#include "CalibrationRecording.h"
#include "TempDir.h"

#include "uniformity/CsvRecords.h"
#include "uniformity/PointGrid.h"
#include "uniformity/UniformityRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace probe::uniformity;
using probe::test::NumberCell;
using probe::test::RecordedRow;
using probe::test::RecordingText;
using probe::test::TempDir;

namespace {

// One frequency of a constant-field calibration: the forward power (dBm) that gave E_C at each
// point A1..D4, or SAT, and the linearity check's power where one was recorded.
struct Powers {
    // Kept as text because it serves twice: as the cell written to the recording and as the first
    // half of the key into Evaluated::rows, so it must be spelled as uniformity.csv spells it.
    std::string hz;
    // Sixteen entries in the grid's order, since both builders below index it from 0 to 15 without
    // a check. Only ConstantField takes "SAT"; ConstantPower turns each entry into a number, and
    // std::stod would throw on it.
    std::vector<std::string> dbm;
    // Empty means that ConstantField writes no LIN row for this frequency.
    std::string linearity;
};

// 30.0, 30.3 ... 34.5 dBm: every point within 4.5 dB.
const Powers kAllWithin{"100000000",
                        {"30.0", "30.3", "30.6", "30.9", "31.2", "31.5", "31.8", "32.1", "32.4",
                         "32.7", "33.0", "33.3", "33.6", "33.9", "34.2", "34.5"},
                        ""};
// Row A at 40 dBm, the twelve others from 30.0 to 34.4: exactly `need` kept.
const Powers kExactlyNeed{"101000000",
                          {"40", "40", "40", "40", "30.0", "30.4", "30.8", "31.2", "31.6", "32.0",
                           "32.4", "32.8", "33.2", "33.6", "34.0", "34.4"},
                          ""};
// Eleven at 37.7 dBm, B4 at 31.7: 6.000 dB above the reference, in.
const Powers kBoundary{"102000000",
                       {"45", "45", "45", "45", "37.7", "37.7", "37.7", "31.7", "37.7", "37.7",
                        "37.7", "37.7", "37.7", "37.7", "37.7", "37.7"},
                       ""};
// B4 at 31.699 dBm, 6.001 dB: out; the 10 dB window from A1 holds 15.
const Powers kJustAbove{"103000000",
                        {"45", "45", "45", "45", "37.7", "37.7", "37.7", "31.699", "37.7", "37.7",
                         "37.7", "37.7", "37.7", "37.7", "37.7", "37.7"},
                        ""};
// Rows 6.5 dB apart: at most 8 points in 10 dB.
const Powers kFails{"104000000",
                    {"30", "30", "30", "30", "36.5", "36.5", "36.5", "36.5", "43", "43", "43", "43",
                     "49.5", "49.5", "49.5", "49.5"},
                    ""};
// D4 saturated, the others 30.0 to 34.2.
const Powers kSaturated{"105000000",
                        {"30.0", "30.3", "30.6", "30.9", "31.2", "31.5", "31.8", "32.1", "32.4",
                         "32.7", "33.0", "33.3", "33.6", "33.9", "34.2", "SAT"},
                        ""};
// Rows 4 dB apart (A 41, B 37, C 33, D 29 dBm): 10 dB from A1 keeps three rows.
const Powers kConcession{"106000000",
                         {"41", "41", "41", "41", "37", "37", "37", "37", "33", "33", "33", "33",
                          "29", "29", "29", "29"},
                         ""};

// Three readings a point: the one given and two around it, of which it is the median.
std::vector<RecordedRow> ConstantField(const std::vector<Powers>& frequencies,
                                       const std::string& polarisation = "H") {
    const PointGrid grid = *GridOfPoints(16);
    std::vector<RecordedRow> rows;
    for (const Powers& f : frequencies) {
        // Each point becomes three neighbouring rows, so the rows of point p start at 48 f + 3 p
        // when no LIN row comes before them. The test that cuts out a point relies on this.
        for (int p = 0; p < 16; ++p)
            for (const double offset : {-0.2, 0.0, 0.1}) {
                RecordedRow row;
                row.frequency = f.hz;
                row.polarisation = polarisation;
                row.point = grid.names[p];
                // Slightly off 18 V/m on purpose: the expected P_t rests on 18 and not on this
                // reading. With 18.01 the step from P_C would be 5.110 dB, and the first frequency
                // would show 29.390 dBm instead of 29.395.
                row.reading = "18.01";
                // The middle value is copied as text, so no rounding touches the one that counts.
                // For 30.3 the rows hold 30.1, 30.3 and 30.4: the median is 30.3, whereas a mean
                // would give 30.267 and miss the expected figures. A saturated point is SAT in all
                // three rows.
                row.forward = f.dbm[p] == "SAT" || offset == 0
                                  ? f.dbm[p]
                                  : NumberCell(std::stod(f.dbm[p]) + offset, 10);
                rows.push_back(row);
            }
        // The check's row follows the frequency's 48 point rows and leaves the reading at
        // RecordedRow's default; only its forward power is set.
        if (!f.linearity.empty()) {
            RecordedRow row;
            row.frequency = f.hz;
            row.polarisation = polarisation;
            row.point = "LIN";
            row.forward = f.linearity;
            rows.push_back(row);
        }
    }
    return rows;
}

// The same field at constant power: 20 dBm at every point, and E_i where P_i would have given
// E_C = 18 V/m: E_i = 18 x 10^((20 - P_i) / 20).
std::vector<RecordedRow> ConstantPower(const std::vector<Powers>& frequencies) {
    const PointGrid grid = *GridOfPoints(16);
    std::vector<RecordedRow> rows;
    for (const Powers& f : frequencies)
        for (int p = 0; p < 16; ++p) {
            RecordedRow row;
            row.frequency = f.hz;
            row.polarisation = "H";
            row.point = grid.names[p];
            row.forward = "20";
            // A point that needs more power for E_C shows a weaker field at a fixed power: P_i =
            // 34.5 dBm gives 18 x 10^(-14.5 / 20), about 3.39 V/m, and P_i = 20 dBm would give 18
            // V/m itself. There is one row a point here, and no LIN row even when the frequency
            // has a linearity power.
            row.reading = NumberCell(18 * std::pow(10.0, (20 - std::stod(f.dbm[p])) / 20));
            rows.push_back(row);
        }
    return rows;
}

// What one run leaves behind. The table is held twice: as raw text, for comparing two runs byte by
// byte, and as cells by row and column name, for checking single values.
struct Evaluated {
    int status = -1;
    std::string out;
    std::string err;
    std::string table; // uniformity.csv
    // Its rows by "frequency_hz polarisation", each column by name.
    std::map<std::string, std::map<std::string, std::string>> rows;
};

// Binary, so that the \r\n line ends of the table reach the tests unchanged. A file that does not
// exist reads as empty text, not as an error.
std::string FileText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The way from recorded rows to checked cells: write() puts a recording in the test's folder,
// run() builds the command's words, evaluates and reads the table back, and runConstantField()
// joins the two for the usual method. Each test has a fixture, and so a folder, of its own.
class EvaluateRecordings : public testing::Test {
  protected:
    // Writing a name again replaces the file. The stream is a temporary that is closed at the end
    // of its statement, so the text is on disk before the path is handed out.
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = m_dir.file(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    Evaluated run(const std::vector<std::string>& recordings, std::vector<std::string> words) {
        // A new folder for each run, so that a run that writes no table cannot pick up the one of
        // the run before.
        const std::string folder = m_dir.file("report-" + std::to_string(m_runs++));
        words.insert(words.end(), {"--report", folder});
        words.insert(words.end(), recordings.begin(), recordings.end());
        const UniformityOptions options = ReadUniformityOptions(words);
        // A misspelt option in a test shows up here, as a message, and not only as a puzzling
        // verdict further down.
        EXPECT_EQ(options.error, "");
        std::ostringstream out, err;
        Evaluated run;
        // Name, version and time are fixed, so two runs on the same data can be compared without
        // the clock coming into it.
        run.status = RunUniformity(options, {"probe-cli", "1.0", "2026-12-16T12:00:00Z"}, out, err);
        run.out = out.str();
        run.err = err.str();
        run.table = FileText(std::filesystem::path(folder) / "uniformity.csv");
        std::vector<CsvRecord> records;
        EXPECT_EQ(SplitCsv(run.table, records), "");
        // Record 0 is the heading and gives the column names. An empty table leaves the rows
        // empty, which the tests catch by checking their number before they look a row up.
        for (std::size_t r = 1; r < records.size(); ++r) {
            // The key is built from the first two columns, for example "103000000 H". Two rows
            // with the same frequency and polarisation would share one entry, so a repeated row
            // also shows as a wrong row count.
            auto& row = run.rows[records[r].fields[0] + " " + records[r].fields[1]];
            for (std::size_t c = 0; c < records[0].fields.size(); ++c)
                row[records[0].fields[c]] = records[r].fields[c];
        }
        return run;
    }

    Evaluated runConstantField(const std::vector<Powers>& frequencies,
                               std::vector<std::string> words) {
        // These go in front of the test's own words. The target level of 10 V/m against a
        // calibration at 18 V/m is what sets the 5.105 dB between P_C and P_t in the expected
        // tables.
        words.insert(words.begin(), {"--method", "constant-field", "--et", "10"});
        return run({write("cf.csv", RecordingText(ConstantField(frequencies)))}, words);
    }

    TempDir m_dir;
    int m_runs = 0;
};

// One line of uniformity.csv worked out by hand. The cells are compared as text, so the number of
// decimals is checked along with the value: "4.500", not "4.5".
struct Expected {
    const Powers* frequency;
    const char* status;
    // The kept point that needs the most power, which makes its power P_C. On a tie the first in
    // grid order is expected: at 102 MHz eleven points share 37.7 dBm and B1 is named. Empty when
    // the frequency fails.
    const char* reference;
    // Points needing more power than the reference, where the field would stay below E_C at P_C:
    // row A at 40 dBm against a reference of 34.4 dBm.
    const char* droppedLow;
    // Points too far below the reference in power, where the field would be too strong: B4 at
    // 31.699 dBm lies 13.301 dB under A1's 45 dBm, outside even the 10 dB window.
    const char* droppedHigh;
    // A saturated point is expected in this column and in dropped_low as well.
    const char* saturated;
    const char* keptCount;
    const char* spreadDb;
    const char* pcDbm;
    const char* ptDbm; // 20 log10(18 / 10) = 5.105 dB below P_C
};

TEST_F(EvaluateRecordings, JudgesEachFrequencyAsWorkedOutByHand) {
    const Expected table[] = {
        {&kAllWithin, "PASS", "D4", "", "", "", "16", "4.500", "34.500", "29.395"},
        {&kExactlyNeed, "PASS", "D4", "A1 A2 A3 A4", "", "", "12", "4.400", "34.400", "29.295"},
        {&kBoundary, "PASS", "B1", "A1 A2 A3 A4", "", "", "12", "6.000", "37.700", "32.595"},
        {&kJustAbove, "CONCESSION", "A1", "", "B4", "", "15", "7.300", "45.000", "39.895"},
        {&kFails, "FAIL", "", "", "", "", "0", "", "", ""},
        {&kSaturated, "PASS", "D3", "D4", "", "D4", "15", "4.200", "34.200", "29.095"},
        {&kConcession, "CONCESSION", "A1", "", "D1 D2 D3 D4", "", "12", "8.000", "41.000",
         "35.895"},
    };
    std::vector<Powers> frequencies;
    for (const Expected& e : table)
        frequencies.push_back(*e.frequency);
    // Without concession words the share is 3 %: floor(0.03 x 7) = 0 allowed. The two concessions
    // would therefore fail the polarisation even without the failure at 104 MHz.
    const Evaluated r = runConstantField(frequencies, {});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "H: FAIL, 7 frequencies, concessions 2 of 0 allowed, 1 failed\n");
    EXPECT_EQ(r.status, kNotAllPass);
    ASSERT_EQ(r.rows.size(), 7u);
    for (const Expected& e : table) {
        SCOPED_TRACE(e.frequency->hz);
        const auto& row = r.rows.at(e.frequency->hz + " H");
        EXPECT_EQ(row.at("status"), e.status);
        EXPECT_EQ(row.at("reference"), e.reference);
        EXPECT_EQ(row.at("dropped_low"), e.droppedLow);
        EXPECT_EQ(row.at("dropped_high"), e.droppedHigh);
        EXPECT_EQ(row.at("saturated"), e.saturated);
        EXPECT_EQ(row.at("kept_count"), e.keptCount);
        EXPECT_EQ(row.at("need"), "12");
        EXPECT_EQ(row.at("spread_db"), e.spreadDb);
        EXPECT_EQ(row.at("pc_dbm"), e.pcDbm);
        EXPECT_EQ(row.at("pt_dbm"), e.ptDbm);
    }
    EXPECT_EQ(r.rows.at("100000000 H").at("kept"),
              "A1 A2 A3 A4 B1 B2 B3 B4 C1 C2 C3 C4 D1 D2 D3 D4");
    EXPECT_EQ(r.rows.at("101000000 H").at("kept"), "B1 B2 B3 B4 C1 C2 C3 C4 D1 D2 D3 D4");
    // 45 dBm is 31.62 W, and P_t is that divided by 1.8 squared, 9.760 W. It has to come from the
    // unrounded level: going back from the printed 39.895 dBm would give 9.761 W.
    EXPECT_EQ(r.rows.at("103000000 H").at("pc_w"), "31.62");
    EXPECT_EQ(r.rows.at("103000000 H").at("pt_w"), "9.760");
    EXPECT_EQ(r.rows.at("104000000 H").at("note"), "the widest 10 dB window holds 8 of 12 points");
    // The exact heading, with its \r\n. run() depends on this order too, as it takes its row keys
    // from the first two columns.
    EXPECT_EQ(r.table.substr(0, r.table.find('\n') + 1),
              "frequency_hz,polarisation,status,reference,kept,spread_db,pc_dbm,pt_dbm,pc_w,pt_w,"
              "kept_count,need,dropped_low,dropped_high,saturated,linearity_db,linearity,note\r\n");
}

TEST_F(EvaluateRecordings, APolarisationPassesWithinItsConcessionBudget) {
    // None of the six fails under the default settings, so each failure counted in the cases below
    // comes from the concession's own limits.
    const std::vector<Powers> frequencies{kAllWithin, kExactlyNeed, kBoundary,
                                          kJustAbove, kSaturated,   kConcession};
    const struct {
        std::vector<std::string> words;
        const char* out;
        int status;
        const char* justAbove;  // status and reference at 103 MHz
        const char* concession; // at 106 MHz
    } cases[] = {
        // floor(3 % x 6) = 0.
        {{},
         "H: FAIL, 6 frequencies, concessions 2 of 0 allowed, 0 failed\n",
         kNotAllPass,
         "CONCESSION A1",
         "CONCESSION A1"},
        // floor(34 % x 6) = 2.
        {{"--concession-share", "34%"},
         "H: PASS, 6 frequencies, concessions 2 of 2 allowed, 0 failed\n",
         kAllPass,
         "CONCESSION A1",
         "CONCESSION A1"},
        // Concessions up to 103 MHz: four frequencies, floor(1.36) = 1; 106 MHz fails.
        {{"--concession-share", "0.34", "--concession-below", "103e6"},
         "H: FAIL, 6 frequencies, concessions 1 of 1 allowed, 1 failed\n",
         kNotAllPass,
         "CONCESSION A1",
         "FAIL "},
        // A 7 dB concession, searched on its own: at 103 MHz from B1 (B4 6.001 dB above), and
        // three rows no longer fit at 106 MHz.
        {{"--concession-share", "0.34", "--concession-width", "7"},
         "H: FAIL, 6 frequencies, concessions 1 of 2 allowed, 1 failed\n",
         kNotAllPass,
         "CONCESSION B1",
         "FAIL "},
    };
    for (const auto& c : cases) {
        const Evaluated r = runConstantField(frequencies, c.words);
        SCOPED_TRACE(c.out);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, c.status);
        // Status and reference in one string. A failed frequency has no reference, so its expected
        // text is "FAIL " with the space at the end.
        const auto judged = [&](const char* key) {
            return r.rows.at(key).at("status") + " " + r.rows.at(key).at("reference");
        };
        EXPECT_EQ(judged("103000000 H"), c.justAbove);
        EXPECT_EQ(judged("106000000 H"), c.concession);
    }
    const Evaluated limited = runConstantField(
        frequencies, {"--concession-share", "0.34", "--concession-below", "103000000"});
    // The limit itself still counts as within: 103 MHz was a concession under the same setting
    // above. At 106 MHz rows A to C, 41 down to 33 dBm, would fill a 10 dB window with 12 points,
    // and the note has to say why that did not help.
    EXPECT_EQ(limited.rows.at("106000000 H").at("note"),
              "a 10 dB window holds 12 points, but concessions apply up to 103.000 MHz only");
}

TEST_F(EvaluateRecordings, TheLinearityCheckComparesWithPc) {
    // P_C is 34.5 dBm at each of these frequencies.
    const struct {
        // The forward power recorded for the check; the drop is P_C minus this, as in 34.5 - 31.4
        // = 3.100 dB. The cases sit in pairs close to each limit: 3.000 is too little and 3.100
        // enough, 5.100 is still fine and 5.200 too much.
        const char* after;
        const char* dropDb;
        const char* words;
    } cases[] = {
        {"31.4", "3.100", "fine"}, {"31.5", "3.000", "level not achievable"},
        {"29.4", "5.100", "fine"}, {"29.3", "5.200", "check the power meter"},
        {"", "", "not recorded"},
    };
    std::vector<Powers> frequencies;
    for (const auto& c : cases) {
        Powers f = kAllWithin;
        // Each case gets a frequency of its own, 200 MHz, 201 MHz and so on, since they all share
        // one recording and are looked up by frequency afterwards.
        f.hz = std::to_string(200000000 + 1000000 * frequencies.size());
        f.linearity = c.after;
        frequencies.push_back(f);
    }
    // No window holds enough points here, so there is no P_C to compare the 20 dBm with, and the
    // recorded check cannot be judged.
    Powers failing = kFails;
    failing.linearity = "20";
    frequencies.push_back(failing);
    const Evaluated r = runConstantField(frequencies, {});
    // Only the 3.000 dB case is counted at the end of the line. The power meter's case and the
    // missing check appear in the table alone, and the one failure is the added frequency.
    EXPECT_EQ(r.out, "H: FAIL, 6 frequencies, concessions 0 of 0 allowed, 1 failed, level not "
                     "achievable at 1\n");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& row = r.rows.at(frequencies[i].hz + " H");
        EXPECT_EQ(row.at("linearity_db"), cases[i].dropDb) << i;
        EXPECT_EQ(row.at("linearity"), cases[i].words) << i;
        EXPECT_EQ(row.at("status"), "PASS") << "a level not achievable is not a lack of uniformity";
    }
    EXPECT_EQ(r.rows.at("104000000 H").at("linearity"), "no P_C");
}

TEST_F(EvaluateRecordings, ConstantPowerAndConstantFieldGiveTheSamePtOnEquivalentData) {
    // kSaturated is left out because ConstantPower needs a number for each point.
    const std::vector<Powers> frequencies{kAllWithin, kExactlyNeed, kBoundary,
                                          kJustAbove, kFails,       kConcession};
    const Evaluated field = runConstantField(frequencies, {});
    const Evaluated power = run({write("cp.csv", RecordingText(ConstantPower(frequencies)))},
                                {"--method", "constant-power", "--et", "10"});
    EXPECT_EQ(power.err, "");
    // The verdict lines must match in full, and the cells below as printed. The rounding of the
    // field strengths in the recording must therefore stay too small to show in three decimals of
    // a dB.
    EXPECT_EQ(power.out, field.out);
    ASSERT_EQ(power.rows.size(), frequencies.size());
    for (const Powers& f : frequencies)
        for (const char* column : {"status", "reference", "kept", "dropped_low", "dropped_high",
                                   "spread_db", "pc_dbm", "pt_dbm"})
            EXPECT_EQ(power.rows.at(f.hz + " H").at(column), field.rows.at(f.hz + " H").at(column))
                << f.hz << " " << column;
}

// Rows in any order, in any number of files, each file with its columns in an order of its own.
TEST_F(EvaluateRecordings, AnyOrderAndSplitOfTheRecordingsGivesTheSameAnswer) {
    // Twelve frequencies in both polarisations, hence the 24 rows expected of the table.
    const std::vector<RecordedRow> rows = probe::test::SmoothCalibration(12, 3);
    const std::vector<std::string> words{"--method", "constant-power",     "--et",
                                         "10",       "--concession-share", "0.1"};
    const Evaluated first = run({write("all.csv", RecordingText(rows))}, words);
    ASSERT_EQ(first.err, "");
    ASSERT_EQ(first.rows.size(), 24u);
    // The calibration is not trivial: points are dropped, and not always the same ones.
    std::vector<std::string> references;
    for (const auto& [key, row] : first.rows)
        references.push_back(row.at("reference"));
    // std::unique only drops equal neighbours, so the references are sorted first. More than 2
    // left means at least three different references.
    std::sort(references.begin(), references.end());
    EXPECT_GT(std::unique(references.begin(), references.end()) - references.begin(), 2);

    const auto split = [&](const std::string& name, std::vector<std::vector<RecordedRow>> files) {
        std::vector<std::string> paths;
        std::vector<std::string> columns = probe::test::kCalibrationColumns;
        for (std::size_t f = 0; f < files.size(); ++f) {
            // The list lives outside the loop, so the turns add up: the first file starts at
            // column 5, the second at column 10, wrapping round at the end. Turning before writing
            // means that a single file is turned as well. The list must hold at least five
            // columns.
            std::rotate(columns.begin(), columns.begin() + 5, columns.end());
            paths.push_back(
                write(name + std::to_string(f) + ".csv", RecordingText(files[f], columns)));
        }
        return run(paths, words);
    };
    std::vector<RecordedRow> reversed(rows.rbegin(), rows.rend());
    std::vector<RecordedRow> shuffled = rows;
    // The fixed seed gives the same order at each run, so a failure can be repeated.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    std::vector<std::vector<RecordedRow>> thirds(3), byPolarisation(2), byPoint;
    // Dealt out from the shuffled rows, so the rows of one frequency can lie in different files
    // and have to be brought together again before they are judged.
    for (std::size_t i = 0; i < shuffled.size(); ++i)
        thirds[i % 3].push_back(shuffled[i]);
    std::map<std::string, std::vector<RecordedRow>> points;
    for (const RecordedRow& row : rows) {
        // V goes into the first file and H into the second, so the files do not come in the order
        // H, V.
        byPolarisation[row.polarisation == "H" ? 1 : 0].push_back(row);
        points[row.point].push_back(row);
    }
    // One file a point: no file holds a whole frequency, and the evaluation cannot work file by
    // file.
    for (auto& [point, its] : points)
        byPoint.push_back(its);
    for (const auto& [name, files] :
         std::vector<std::pair<std::string, std::vector<std::vector<RecordedRow>>>>{
             {"reversed", {reversed}},
             {"thirds", thirds},
             {"polarisations", byPolarisation},
             {"points", byPoint}}) {
        const Evaluated again = split(name, files);
        EXPECT_EQ(again.err, "") << name;
        EXPECT_EQ(again.out, first.out) << name;
        // The whole text is compared, so the order of the table's rows must not depend on the
        // order of the input either.
        EXPECT_EQ(again.table, first.table) << name;
    }
}

TEST_F(EvaluateRecordings, RecordingsThatCannotBeEvaluatedWriteNothing) {
    std::vector<RecordedRow> rows = ConstantField({kAllWithin});
    // With three rows a point, indices 0 to 2 are A1 and 3 to 5 are A2.
    rows.erase(rows.begin() + 3, rows.begin() + 6); // every reading of A2
    const std::string path = write("gap.csv", RecordingText(rows));
    // RunUniformity is called directly here, not through run(), which would go on to read a table
    // that must not exist.
    const UniformityOptions options = ReadUniformityOptions(
        {"--method", "constant-field", "--et", "10", "--report", m_dir.file("gap"), path});
    std::ostringstream out, err;
    EXPECT_EQ(RunUniformity(options, {"probe-cli", "1.0", ""}, out, err), kNotAllPass);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "probe-cli: H: point A2 has no good reading at 100.000 MHz (1 of the "
                         "frequencies recorded)\n");
    // The folder itself is looked for, not just the table: a refused evaluation must not leave an
    // empty report folder behind.
    EXPECT_FALSE(std::filesystem::exists(m_dir.file("gap")));

    // A recording of the console without a calibration in it.
    const UniformityOptions plain = ReadUniformityOptions(
        {"--method", "constant-field", "--et", "10", "--report", m_dir.file("plain"),
         write("plain.csv", RecordingText({RecordedRow{}}))});
    // The stream still holds the message about A2, which would otherwise stand in front of the one
    // expected next.
    err.str("");
    EXPECT_EQ(RunUniformity(plain, {"probe-cli", "1.0", ""}, out, err), kNotAllPass);
    EXPECT_EQ(err.str(), "probe-cli: the recordings hold no reading of a calibration (a good row "
                         "with frequency_hz, polarisation and point)\n");
}

TEST_F(EvaluateRecordings, ManyUnreadableRowsAreToldUpToAScreenful) {
    std::vector<RecordedRow> rows = ConstantField({kAllWithin});
    for (RecordedRow& row : rows)
        row.polarisation = "X";
    const UniformityOptions options =
        ReadUniformityOptions({"--method", "constant-field", "--et", "10", "--report",
                               m_dir.file("x"), write("x.csv", RecordingText(rows))});
    std::ostringstream out, err;
    EXPECT_EQ(RunUniformity(options, {"probe-cli", "1.0", ""}, out, err), kNotAllPass);
    const std::string told = err.str();
    // 16 points with three rows each make 48 unreadable rows: 20 are told one by one, and one line
    // more sums up the other 28.
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 21);
    EXPECT_NE(told.find(m_dir.file("x.csv") + ":2: polarisation \"X\" is neither H nor V\n"),
              std::string::npos);
    EXPECT_NE(told.find("probe-cli: and 28 more\n"), std::string::npos);
}

} // namespace
