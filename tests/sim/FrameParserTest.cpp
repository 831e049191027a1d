// How the simulator cuts the incoming bytes into frames and noise, and which frames it obeys.
#include "sim/FrameParser.h"

#include <gtest/gtest.h>

using namespace probesim;
using namespace std::chrono_literals;

namespace {

using Kind = LineEvent::Kind;

struct SplitCase {
    const char* name;
    std::vector<std::string> reads; // the bytes as they come, one read after another
    std::vector<std::pair<Kind, std::string>> events;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class FrameSplitting : public testing::TestWithParam<SplitCase> {};

// Bytes go in one at a time, with the time stamp moving on by 1 ms for each, and noise is flushed
// after each read. The flush reports noise at once but must leave an open frame alone, or a frame
// spread over three reads would be torn apart.
TEST_P(FrameSplitting, CutsTheStreamIntoFramesAndNoise) {
    FrameParser parser;
    std::vector<LineEvent> out;
    SimTime t{};
    for (const std::string& read : GetParam().reads) {
        for (char b : read)
            parser.push(b, t += 1ms, out);
        parser.flushNoise(out);
    }
    std::vector<std::pair<Kind, std::string>> got;
    for (const LineEvent& e : out)
        got.emplace_back(e.kind, e.bytes);
    EXPECT_EQ(got, GetParam().events);
}

// With the hash this is one character more than kMaxFrame, so the parser has to give the frame up
// before a star can close it.
const std::string kLong = "#" + std::string(FrameParser::kMaxFrame, 'a');

// A second hash turns the open "#01?v" into noise and begins a new frame. After an overlong frame
// is given up, its tail "b*" joins the same noise event. The string with zero bytes needs its
// length, 8, spelled out, since a plain literal would end at the first zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameSplitting,
    testing::Values(
        SplitCase{"one frame", {"#01?v*"}, {{Kind::Frame, "#01?v*"}}},
        SplitCase{"noise around a frame",
                  {"xx#01?T*yy"},
                  {{Kind::Noise, "xx"}, {Kind::Frame, "#01?T*"}, {Kind::Noise, "yy"}}},
        SplitCase{"two frames back to back",
                  {"#01?T*#02?T*"},
                  {{Kind::Frame, "#01?T*"}, {Kind::Frame, "#02?T*"}}},
        SplitCase{"a frame over three reads", {"#0", "1?", "v*"}, {{Kind::Frame, "#01?v*"}}},
        SplitCase{"a hash restarts an open frame",
                  {"#01?v#02?T*"},
                  {{Kind::Noise, "#01?v"}, {Kind::Frame, "#02?T*"}}},
        SplitCase{"a star alone is noise", {"*"}, {{Kind::Noise, "*"}}},
        SplitCase{"zero bytes are noise like any other",
                  {std::string("\0\0#03?T*", 8)},
                  {{Kind::Noise, std::string(2, '\0')}, {Kind::Frame, "#03?T*"}}},
        SplitCase{"an endless frame is given up", {kLong + "b*"}, {{Kind::Noise, kLong + "b*"}}},
        SplitCase{"unknown frames are still frames", {"#1?v*"}, {{Kind::Frame, "#1?v*"}}}));

TEST(FrameSplitting, AFrameCountsFromItsLastByte) {
    FrameParser parser;
    std::vector<LineEvent> out;
    parser.push('#', 10ms, out);
    for (char b : std::string("05?T"))
        parser.push(b, 11ms, out);
    parser.push('*', 17ms, out);
    ASSERT_EQ(out.size(), 1u);
    // The frame opened at 10 ms but is stamped with the time of its star, 17 ms, so an answer's
    // delay runs from the end of the query.
    EXPECT_EQ(out[0].at, 17ms);
}

struct DecodeCase {
    const char* frame;
    // Nothing here means that the frame must be refused.
    std::optional<std::pair<int, Command::Kind>> command;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.frame;
}

class CommandDecoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(CommandDecoding, TakesOnlyWellFormedQueries) {
    const auto got = decodeCommand(GetParam().frame);
    // Stops on a mismatch, so that the expected command can be dereferenced whenever got holds
    // one.
    ASSERT_EQ(got.has_value(), GetParam().command.has_value());
    if (got) {
        EXPECT_EQ(got->address, GetParam().command->first);
        EXPECT_EQ(got->kind, GetParam().command->second);
    }
}

// A query needs exactly two digits, a "?", a lower-case v or an upper-case T, and the closing
// star. "#-1?v*" has the right length, so it catches a number parser that would take the sign;
// "#0a?T*" does the same for one that stops at the first non-digit.
INSTANTIATE_TEST_SUITE_P(Cases, CommandDecoding,
                         testing::Values(DecodeCase{"#01?v*", {{1, Command::Kind::Identity}}},
                                         DecodeCase{"#00?v*", {{0, Command::Kind::Identity}}},
                                         DecodeCase{"#99?T*", {{99, Command::Kind::Level}}},
                                         DecodeCase{"#1?v*", {}}, DecodeCase{"#001?v*", {}},
                                         DecodeCase{"#-1?v*", {}}, DecodeCase{"#0a?T*", {}},
                                         DecodeCase{"#01?t*", {}}, DecodeCase{"#01?V*", {}},
                                         DecodeCase{"#01!v*", {}}, DecodeCase{"#01?v#", {}}));

} // namespace
