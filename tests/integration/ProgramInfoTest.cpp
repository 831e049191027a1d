// The three programs as a technician first meets them: --help and --version answer on standard
// output with exit 0 and nothing on standard error, without a display (no window opens) and
// without touching a port, even one the command line names.
#include "QStringPrinting.h"
#include "SimRig.h"
#include "assembly/ProgramOptions.h"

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

// The program with every port on `line`, without a display.
void StartBare(QProcess& program, const SimLine& line, const char* name, const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(variable));
    for (int n = 1; n <= 9; ++n)
        env.insert(QStringLiteral("PROBE_CONSOLE_PORT%1").arg(n), line.ports().device(3));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(PROBE_BIN_DIR "/") + name, args);
}

TEST_P(ProgramInfo, AnswersWithoutADisplayOrAPort) {
    const InfoCase& c = GetParam();
    SimLine line(probesim::SimConfig{}, 3); // the switch box alone, on every port

    QProcess program;
    StartBare(program, line, c.program, c.args);
    ASSERT_TRUE(program.waitForFinished(10000)) << c.program;

    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(program.readAllStandardError(), "");
    const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
    if (c.args.contains("--version")) {
        EXPECT_EQ(out, c.says.join(' ') + "\n");
    } else {
        for (const QString& word : c.says)
            EXPECT_TRUE(out.contains(word)) << word.toStdString() << " in\n" << out.toStdString();
    }
    if (QLatin1String(c.program) == QLatin1String("probe-console") &&
        !c.args.contains("--version")) {
        // Its own help: probe-cli is named only as the page to see also.
        EXPECT_EQ(out.count("probe-cli"), out.count("probe-cli(1)")) << out.toStdString();
        // The usage lines, up to the first empty one, hold every option of the table.
        const QString usage = out.section(QStringLiteral("\n\n"), 0, 0).simplified();
        for (const QString& group : OptionSynopsis(Program::Console))
            EXPECT_TRUE(usage.contains(group)) << group.toStdString() << " in\n"
                                               << usage.toStdString();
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
    [](const auto& row) { return std::string(row.param.name); });

// A word that starts with "--" and names no option ends either program before it asks anything:
// exit 2, the reason and the usage on standard error (a mistyped --record used to start a run
// that recorded nothing). Words without "--" are the port options' to look through, as ever.
TEST(ProgramUsage, AnUnknownOptionEndsEitherProgramWithTheUsage) {
    const struct {
        const char* program;
        QStringList args;
        const char* reason;
        const char* usage;
    } cases[] = {
        {"probe-console",
         {"--recrod", "file.csv"},
         "unknown option \"--recrod\"",
         "Usage: probe-console"},
        {"probe-console",
         {"COMM=1", "--record=a.csv", "--scpi-allow=10.0.0.0/8"},
         "--scpi-allow needs --scpi [ADDRESS:]PORT",
         "Usage: probe-console"},
        {"probe-console", {"COMM=1", "--"}, "unknown option \"--\"", "Usage: probe-console"},
        {"probe-console",
         {"--interval=5"},
         "unknown option \"--interval=5\"",
         "Usage: probe-console"}, // probe-cli's, not the console's
        {"probe-cli",
         {"COMM=1", "--recrod", "file.csv", "poll", "05"},
         "unknown option \"--recrod\"",
         "usage: probe-cli"},
        {"probe-cli",
         {"--started-from-menu", "version"},
         "unknown option \"--started-from-menu\"",
         "usage: probe-cli"},
    };
    SimLine line(probesim::SimConfig{}, 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QProcess program;
        StartBare(program, line, c.program, c.args);
        ASSERT_TRUE(program.waitForFinished(10000)) << c.program;
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 2);
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        EXPECT_EQ(err.section('\n', 0, 0), QString::fromLatin1(c.program) + ": " + c.reason);
        EXPECT_TRUE(err.section('\n', 1, 1).startsWith(c.usage)) << err.toStdString();
        EXPECT_EQ(program.readAllStandardOutput(), "");
    }
    EXPECT_TRUE(line.frames().empty());
}

} // namespace
