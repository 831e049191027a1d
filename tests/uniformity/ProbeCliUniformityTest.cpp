// probe-cli uniformity as a script runs it: its verdict lines and exit status, its usage errors,
// a recording it cannot read named by file and line, and no port opened on the way (port 1
// names nothing here).
#include "CalibrationRecording.h"
#include "ProgramRun.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using probe::test::ProgramRun;
using probe::test::RecordedRow;
using probe::test::RecordingText;
using probe::test::TempDir;

namespace {

// One frequency, both polarisations, a constant-field calibration: `spreadDb` between the
// strongest and the weakest point, the others evenly between.
std::string Calibration(double spreadDb) {
    // Thirty-two rows come out, 16 points for H and then 16 for V, all at 80 MHz, which is why the
    // verdict lines below count 1 frequencies for each polarisation.
    std::vector<RecordedRow> rows;
    // The names must stay in this order, four to a letter, because p / 4 below takes the row from
    // the index: 0 for A1..A4, 3 for D1..D4.
    const char* names[] = {"A1", "A2", "A3", "A4", "B1", "B2", "B3", "B4",
                           "C1", "C2", "C3", "C4", "D1", "D2", "D3", "D4"};
    for (const char* polarisation : {"H", "V"})
        for (int p = 0; p < 16; ++p) {
            RecordedRow row;
            row.frequency = "80000000";
            row.polarisation = polarisation;
            row.point = names[p];
            // The field is the same at each point, so the points differ in forward power alone:
            // one that needs more power for the same field is the weaker. A spread of 4.5 gives
            // the rows 30, 31.5, 33 and 34.5 dBm; 19.5 gives 30, 36.5, 43 and 49.5 dBm.
            row.reading = "18.0";
            // Row by row from A, each a third of the spread weaker than the one above.
            row.forward = probe::test::NumberCell(30 + spreadDb * (p / 4) / 3, 10);
            rows.push_back(row);
        }
    return RecordingText(rows);
}

// GoogleTest builds a new fixture for each test, so a file left by one test cannot satisfy a check
// in another.
class ProbeCliUniformity : public testing::Test {
  protected:
    ProgramRun run(const std::vector<std::string>& args) {
        // The program starts in this folder, so `args` can use relative names and the expected
        // messages name bad.csv without a path. HOME and the settings folder lie here too, which
        // keeps the user's own settings out of the result.
        const std::string folder = m_dir.path().string();
        return probe::test::RunProgram(PROBE_CLI_EXE, args, folder,
                                       {"HOME=" + folder, "XDG_CONFIG_HOME=" + folder + "/config",
                                        "PROBE_CONSOLE_PORT1=" + folder + "/no-such-port",
                                        "LANG=C.UTF-8"});
    }
    void write(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of the statement, so the text is written out
        // before a program is started to read it.
        std::ofstream(m_dir.file(name), std::ios::binary) << text;
    }
    bool has(const std::string& name) const { return std::filesystem::exists(m_dir.file(name)); }

    TempDir m_dir;
};

TEST_F(ProbeCliUniformity, PrintsAVerdictLinePerPolarisationAndExitsWithIt) {
    write("good.csv", Calibration(4.5));
    write("COMM=3.csv", Calibration(19.5)); // a word after uniformity is a recording, not a port
    const ProgramRun pass = run(
        {"uniformity", "--method", "constant-field", "--et", "10", "--report", "pass", "good.csv"});
    EXPECT_EQ(pass.err, "");
    EXPECT_EQ(pass.out, "H: PASS, 1 frequencies, concessions 0 of 0 allowed, 0 failed\n"
                        "V: PASS, 1 frequencies, concessions 0 of 0 allowed, 0 failed\n");
    EXPECT_EQ(pass.status, 0);
    EXPECT_TRUE(has("pass/uniformity.csv"));
    EXPECT_TRUE(has("pass/report.html"));

    const ProgramRun fail = run({"uniformity", "--method", "constant-field", "--et", "10",
                                 "--report", "fail", "COMM=3.csv"});
    EXPECT_EQ(fail.err, "");
    EXPECT_EQ(fail.out, "H: FAIL, 1 frequencies, concessions 0 of 0 allowed, 1 failed\n"
                        "V: FAIL, 1 frequencies, concessions 0 of 0 allowed, 1 failed\n");
    // Status 1 with nothing on standard error is a failed verdict; a recording that cannot be read
    // also exits with 1 but says why there.
    EXPECT_EQ(fail.status, 1);
    EXPECT_TRUE(has("fail/report.html"));
}

TEST_F(ProbeCliUniformity, NamesTheRowItCannotRead) {
    write("bad.csv", RecordingText({}) + "t,03,P,18,V/m,good,80000000,H,A1,lots,18,0\r\n");
    const ProgramRun bad = run({"uniformity", "--method", "constant-field", "--et", "10",
                                "--report", "bad", "bad.csv", "missing.csv"});
    // One bad recording does not stop the next from being tried: both are named in one run, in the
    // order given.
    EXPECT_EQ(bad.err, "probe-cli: bad.csv:2: forward_dbm \"lots\" is not a power in dBm nor SAT\n"
                       "probe-cli: missing.csv: cannot be read: No such file or directory\n");
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.status, 1);
    // The report folder is not even created when a recording could not be read.
    EXPECT_FALSE(has("bad"));
}

TEST_F(ProbeCliUniformity, AUsageErrorSaysWhyAndExitsWith2) {
    // No a.csv is written for these cases, so status 2 also shows that a fault in the words wins
    // over a missing recording, which would give 1.
    const struct {
        std::vector<std::string> args;
        const char* why;
    } cases[] = {
        {{"uniformity", "--method", "constant-power", "--report", "r", "a.csv"},
         "probe-cli: uniformity needs --et"},
        {{"--count", "3", "uniformity", "--method", "constant-power", "--et", "10", "--report", "r",
          "a.csv"},
         "probe-cli: --count is an option of poll alone"},
        // After the verb every word is uniformity's own.
        {{"uniformity", "--method", "constant-power", "--et", "10", "--report", "r", "--count", "3",
          "a.csv"},
         "probe-cli: unknown option \"--count\""},
        {{"uniformity", "--method", "constant-power", "--et", "10", "--points", "6", "--report",
          "r", "a.csv"},
         "probe-cli: --points needs 16, 12, 9, 8 or 4, not \"6\""},
    };
    for (const auto& c : cases) {
        const ProgramRun usage = run(c.args);
        EXPECT_EQ(usage.status, 2);
        EXPECT_EQ(usage.out, "");
        // `why` is compared with the whole first line; the usage text has to start on a line after
        // it, which the next check looks for.
        EXPECT_EQ(usage.err.substr(0, usage.err.find('\n')), c.why);
        EXPECT_NE(usage.err.find("\nusage: probe-cli "), std::string::npos);
    }
    const ProgramRun help = run({"--help"});
    // Help that was asked for is no error: it goes to standard output with status 0, unlike the
    // usage text after a mistake.
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("probe-cli uniformity --method constant-power|constant-field"),
              std::string::npos);
    EXPECT_FALSE(has("r"));
}

} // namespace
