// probe-cli's one-question commands as a technician runs them, on probe-sim's pseudo-terminal:
// for each command line the exit status, every word on standard output and standard error, and
// the frames the line saw.
#include "CliRun.h"
#include "QStringPrinting.h"
#include "SimProgram.h"
#include "WorkDir.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

using namespace probe::test;

namespace {

// Where a reason is followed by the usage text; its wording is the usage's own business.
constexpr char kUsage[] = "usage: probe-cli ";

struct CliCase {
    const char* name;
    QStringList args;
    int status;
    const char* out;
    const char* err; // "%1" stands for the bus's device, "%2" for the test's folder; with usage,
                     // the first line alone
    bool usage;      // the usage text follows err
    QStringList framesSeen; // by probe-sim, in order
};
void PrintTo(const CliCase& c, std::ostream* os) {
    *os << c.name;
}

class ProbeCliOnSim : public testing::TestWithParam<CliCase> {};

// probe-sim answers as the switch box, as a probe at 03, and as a device at 04 whose identity
// holds a terminal's escapes; nobody is at 07. Port 1 is its link; the other ports name nothing.
TEST_P(ProbeCliOnSim, SaysWhatItFoundAndExitsWithItsStatus) {
    const CliCase& c = GetParam();
    WorkDir dir;
    SimProgram sim(dir.path(), {"03,ident=FT71W 0303,value=12.5", "04,ident=\x1b[2J=1+1\a"});
    ASSERT_TRUE(sim.started());

    const CliRun run = RunCli(c.args, dir.path(), sim.link);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(QString::fromUtf8(run.out), QString::fromUtf8(c.out));
    const QString err = QString::fromUtf8(run.err);
    const QString said = QString::fromUtf8(c.err)
                             .replace(QStringLiteral("%1"), sim.link)
                             .replace(QStringLiteral("%2"), dir.path());
    if (c.usage) {
        EXPECT_EQ(err.section('\n', 0, 0) + '\n', said);
        EXPECT_TRUE(err.section('\n', 1).startsWith(kUsage)) << err.toStdString();
    } else {
        EXPECT_EQ(err, said);
    }
    std::vector<QByteArray> frames;
    for (const QString& f : c.framesSeen)
        frames.push_back(f.toLatin1());
    EXPECT_EQ(sim.frames(), frames);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeCliOnSim,
    testing::Values(
        CliCase{"version", {"COMM=1", "version"}, 0, "Version Read\n", "", false, {"#00?v*"}},
        CliCase{"version_nobody_at_the_address",
                {"COMM=1", "IEEE=07", "version"},
                1,
                "",
                "probe-cli: no version answer from #07 on port 1 (%1)\n",
                false,
                {"#07?v*"}},
        CliCase{"ident", {"ident", "03"}, 0, "FT71W 0303\n", "", false, {"#03?v*"}},
        CliCase{"ident_shown_as_text",
                {"ident", "04"},
                0,
                "\\x1b[2J=1+1\\x07\n",
                "",
                false,
                {"#04?v*"}},
        CliCase{"ident_nobody_there",
                {"COMM=1", "ident", "07"},
                1,
                "",
                "probe-cli: no identity from #07 on port 1 (%1)\n",
                false,
                {"#07?v*"}},
        CliCase{"read", {"read", "03", "COMM=1"}, 0, "12.500  V\\m\n", "", false, {"#03?T*"}},
        CliCase{"read_nobody_there",
                {"COMM=1", "read", "07"},
                1,
                "",
                "probe-cli: no reading from #07 on port 1 (%1)\n",
                false,
                {"#07?T*"}},
        CliCase{"unknown_command",
                {"COMM=1", "weigh", "03"},
                2,
                "",
                "probe-cli: unknown command \"weigh\"\n",
                true,
                {}},
        CliCase{"no_command",
                {"COMM=1"},
                2,
                "",
                "probe-cli: say what to ask: version, ident, read or poll\n",
                true,
                {}},
        CliCase{"bad_address",
                {"COMM=1", "read", "123"},
                2,
                "",
                "probe-cli: read needs a bus address from 00 to 99\n",
                true,
                {}},
        CliCase{"no_address",
                {"COMM=1", "ident"},
                2,
                "",
                "probe-cli: ident needs a bus address from 00 to 99\n",
                true,
                {}},
        CliCase{"port_not_available",
                {"COMM=2", "read", "03"},
                1,
                "",
                "probe-cli: port 2, %2/none2: no such device\n"
                "probe-cli: COMM PORT 2  Not Available\n",
                false,
                {}}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
