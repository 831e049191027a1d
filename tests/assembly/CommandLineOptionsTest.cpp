// Reading "IEEE=" and "COMM=" off the command line.
#include "assembly/CommandLineOptions.h"
#include "QStringPrinting.h"

#include <gtest/gtest.h>

using namespace probe;

namespace {

struct OptionCase {
    const char* line;
    QByteArray prefix;
    int port;
    // 0 without COMM= on the line, -1 with it, even when no digit follows: COMM=x gives port 0 and
    // -1, not the default port.
    int named;
};
// GoogleTest finds this overload by argument type and prints the line instead of the struct's raw
// bytes.
void PrintTo(const OptionCase& c, std::ostream* os) {
    *os << '"' << c.line << '"';
}

class Options : public testing::TestWithParam<OptionCase> {};

TEST_P(Options, AreReadAsTheConsoleReadsThem) {
    const OptionCase& c = GetParam();
    const CommandLineOptions o = ReadCommandLineOptions(QString::fromUtf8(c.line), 1);
    EXPECT_EQ(o.addrPrefix, c.prefix);
    EXPECT_EQ(o.portNo, c.port);
    EXPECT_EQ(o.portNamed, c.named);
}

// At most two characters after IEEE= count and one after COMM=, so 123 gives #12 and COMM=12 port
// 1. A single character is padded to #07. The first match wins, upper case only, even inside a
// word.
INSTANTIATE_TEST_SUITE_P(
    Table, Options,
    testing::Values(OptionCase{"", "#00", 1, 0}, OptionCase{"IEEE=07", "#07", 1, 0},
                    OptionCase{"IEEE=7", "#07", 1, 0}, OptionCase{"IEEE=7 COMM=2", "#07", 2, -1},
                    OptionCase{"COMM=2 IEEE=7", "#07", 2, -1}, OptionCase{"IEEE=ab", "#00", 1, 0},
                    OptionCase{"IEEE=", "#00", 1, 0}, OptionCase{"IEEE=123", "#12", 1, 0},
                    OptionCase{"IEEE=-5", "#-05", 1, 0}, OptionCase{"IEEE= 9", "#09", 1, 0},
                    OptionCase{"ieee=07 comm=2", "#00", 1, 0},
                    OptionCase{"xIEEE=42yCOMM=3z", "#42", 3, -1},
                    OptionCase{"IEEE=11 IEEE=22", "#11", 1, 0}, OptionCase{"COMM=12", "#00", 1, -1},
                    OptionCase{"COMM=x", "#00", 0, -1}, OptionCase{"COMM=", "#00", 0, -1},
                    OptionCase{"COMM=5", "#00", 5, -1}, OptionCase{"COMM=-", "#00", 0, -1},
                    OptionCase{"COMM=3 COMM=4", "#00", 3, -1},
                    OptionCase{"IEEE=é7 COMM=٣", "#00", 0, -1}));

TEST(Options, TheDefaultPortIsTheCallers) {
    // 3 differs from the 1 passed in the table, so a built-in default would show.
    EXPECT_EQ(ReadCommandLineOptions(QString(), 3).portNo, 3);
}

} // namespace
