// The three programs as a technician first meets them: --help and --version answer on standard
// output with exit 0 and nothing on standard error, without a display (no window opens) and
// without touching a port, even one the command line names.
#include "QStringPrinting.h"
#include "SimRig.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

using namespace probe;
using namespace probe::test;

namespace {

// Runs each built program as a child process with one set of arguments and checks its exit, its
// two output streams and the simulated line. Every console port number leads to that line, so a
// frame sent through one of them is recorded by the simulator and fails the test. The table at the
// end supplies the arguments and the expected words, and the test body picks an exact or a partial
// comparison from the arguments.
struct InfoCase {
    const char* name;
    const char* program;
    QStringList args;
    QStringList says; // --version: the whole output; --help: words it must contain
};
// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// InfoCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const InfoCase& c, std::ostream* os) {
    *os << c.name;
}

class ProgramInfo : public testing::TestWithParam<InfoCase> {};

TEST_P(ProgramInfo, AnswersWithoutADisplayOrAPort) {
    const InfoCase& c = GetParam();
    SimLine line(probesim::SimConfig{}, 3); // the switch box alone, on every port

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too, because a value such as offscreen would let a window open
    // unnoticed without a display.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    for (int n = 1; n <= 9; ++n)
        env.insert(QStringLiteral("PROBE_CONSOLE_PORT%1").arg(n), line.ports().device(3));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(PROBE_BIN_DIR "/") + c.program, c.args);
    // Also fails when the program could not be started, or still runs after 10 seconds.
    ASSERT_TRUE(program.waitForFinished(10000)) << c.program;

    // Checked along with the exit code, which means nothing after a crash.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(program.readAllStandardError(), "");
    const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
    if (c.args.contains("--version")) {
        // The words are joined by single spaces and closed by one newline, so an extra line of
        // output fails.
        EXPECT_EQ(out, c.says.join(' ') + "\n");
    } else {
        for (const QString& word : c.says)
            EXPECT_TRUE(out.contains(word)) << word.toStdString() << " in\n" << out.toStdString();
    }
    EXPECT_TRUE(line.frames().empty());
}

const QStringList kConsoleHelp = {"probe-console [IEEE=nn] [COMM=n]",
                                  "IEEE=nn",
                                  "COMM=n",
                                  "--help",
                                  "--version",
                                  "PROBE_CONSOLE_PORT<n>",
                                  "/dev/ttyS<n-1>",
                                  "port 1 /dev/ttyS0",
                                  "9600 baud",
                                  "flt2str"};

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Programs, ProgramInfo,
    testing::Values(
        InfoCase{
            "console_version", "probe-console", {"--version"}, {"probe-console", PROBE_VERSION}},
        InfoCase{"console_help", "probe-console", {"--help"}, kConsoleHelp},
        InfoCase{"console_help_after_a_port", "probe-console", {"COMM=3", "-h"}, kConsoleHelp},
        InfoCase{"cli_version", "probe-cli", {"--version"}, {"probe-cli", PROBE_VERSION}},
        InfoCase{"cli_help",
                 "probe-cli",
                 {"COMM=3", "read", "00", "--help"},
                 {"version", "ident NN", "read NN", "poll", "--interval", "--count", "--record",
                  "COMM=", "IEEE=", "PROBE_CONSOLE_PORT<n>", "/dev/ttyS<n-1>", "--version"}},
        InfoCase{"sim_version", "probe-sim", {"--version"}, {"probe-sim", PROBE_VERSION}},
        InfoCase{"sim_help", "probe-sim", {"--help"}, {"--probe", "--box-version", "--version"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
