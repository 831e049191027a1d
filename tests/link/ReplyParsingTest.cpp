// How the identity and level queries take their replies apart, and the exact frames they send.
#include "FakePort.h"
#include "link/ProbeQueries.h"

#include <gtest/gtest.h>

using namespace probe;
using namespace probe::test;
using namespace std::chrono_literals;

namespace {

// One row for both the identity and the level suite. Each piece's delay counts from the moment the
// query's frame leaves, on a manual clock, so no real time passes. The `reply` field is what the
// caller's buffer must hold afterwards, and it is checked on failing rows too, because a failed
// query still hands back the bytes it collected.
struct ParseCase {
    const char* name;
    std::vector<FakePort::Piece> pieces;
    bool result;
    QByteArray reply;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// the struct. A failing row is then reported by its label.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class QueryProbeParsing : public testing::TestWithParam<ParseCase> {};

TEST_P(QueryProbeParsing, TakesTheReplyApart) {
    const ParseCase& c = GetParam();
    ManualClock clock;
    FakePort port(clock);
    port.setPortOpen(true);
    // The script is tied to the whole frame: address, command and closing star, which QueryProbe
    // puts together from its separate arguments.
    port.reply("#05?v*", c.pieces);
    // The buffer starts filled so that the "silence" row, which expects an empty reply, shows that
    // old content is cleared and not added to.
    QByteArray reply = "left over from before";
    EXPECT_EQ(QueryProbe({port, clock}, "#05", "?v", reply), c.result);
    EXPECT_EQ(reply, c.reply);
}

// The hash is dealt with before the star. In "ACK#FT71W*xyz" all up to the hash goes, then the
// star and its tail, leaving "FT71W"; in "*#FT71W*" the first star goes with the hash and so ends
// nothing. "#*" shrinks to "*", which has no text before the star and fails. A hash with nothing
// after it is kept, as "ab#" shows. The limit is 300 ms, so a star at 301 ms is not seen.
INSTANTIATE_TEST_SUITE_P(
    Cases, QueryProbeParsing,
    testing::Values(
        ParseCase{"identity and star", {{20ms, "FT71W 0312*"}}, true, "FT71W 0312"},
        ParseCase{"lead-in dropped, tail dropped", {{20ms, "ACK#FT71W*xyz"}}, true, "FT71W"},
        ParseCase{"star alone", {{20ms, "*"}}, false, "*"},
        ParseCase{"hash then star", {{20ms, "#*"}}, false, "*"},
        ParseCase{"lone trailing hash, no star", {{20ms, "ab#"}}, false, "ab#"},
        ParseCase{"star, hash, text, star in one read", {{20ms, "*#FT71W*"}}, true, "FT71W"},
        ParseCase{"identity holding a hash loses up to it", {{20ms, "FT#71W*"}}, true, "71W"},
        ParseCase{"pieces", {{5ms, "FT7"}, {30ms, "1W"}, {60ms, "*"}}, true, "FT71W"},
        ParseCase{"silence", {}, false, ""},
        ParseCase{"no star before the limit", {{20ms, "FT71W"}}, false, "FT71W"},
        ParseCase{"star after the limit", {{20ms, "FT71W"}, {301ms, "*"}}, false, "FT71W"}));

class ReadLevelParsing : public testing::TestWithParam<ParseCase> {};

TEST_P(ReadLevelParsing, TakesTheReplyApart) {
    const ParseCase& c = GetParam();
    ManualClock clock;
    FakePort port(clock);
    port.setPortOpen(true);
    // ReadLevel is given the address alone and adds "?T*" itself.
    port.reply("#07?T*", c.pieces);
    QByteArray reply;
    EXPECT_EQ(ReadLevel({port, clock}, "#07", reply), c.result);
    EXPECT_EQ(reply, c.reply);
}

// The length is passed because the value begins with zero bytes; without it the array would end at
// the first one and be empty.
const QByteArray kOne("\x00\x00\x80\x3f", 4);

// A reading needs a T with at least four bytes behind it; five bytes in all are not enough, as
// "abcdT" shows. On success the T and what precedes it are removed, but a surplus byte at the end
// stays, so callers can get more than four bytes. On failure the bytes come back untouched, the T
// included.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadLevelParsing,
    testing::Values(
        ParseCase{"T and four bytes", {{10ms, "T" + kOne}}, true, kOne},
        ParseCase{"in pieces", {{2ms, "T"}, {4ms, kOne.left(1)}, {9ms, kOne.mid(1)}}, true, kOne},
        ParseCase{"one byte more", {{10ms, "T" + kOne + "*"}}, true, kOne + "*"},
        ParseCase{"noise before the T", {{10ms, "x" + QByteArray("T") + kOne}}, true, kOne},
        // Line noise or half a reading is no reading.
        ParseCase{"five without a T", {{10ms, "abcde"}}, false, "abcde"},
        ParseCase{"T last of five", {{10ms, "abcdT"}}, false, "abcdT"},
        ParseCase{"T and three bytes", {{10ms, "T" + kOne.left(3)}}, false, "T" + kOne.left(3)},
        ParseCase{"lone T", {{10ms, "T"}}, false, "T"},
        ParseCase{"lower-case t is no T", {{10ms, "t" + kOne}}, false, "t" + kOne},
        ParseCase{"silence", {}, false, ""}));

TEST(CommandFrames, EachQuerySendsOneFrameAfterEmptyingTheBuffer) {
    ManualClock clock;
    FakePort port(clock);
    port.setPortOpen(true);
    // Forgets what was recorded so far, so that the first event looked at below belongs to the
    // first query.
    port.clearRecord();
    port.arrive(0ms, "stale");
    QByteArray reply;
    QueryProbe({port, clock}, "#12", "?v", reply);
    // The address goes into the frame as given, sign and all.
    ReadLevel({port, clock}, "#-05", reply);
    ReadVersion({port, clock}, "#00");
    // No query here gets an answer, so exactly three frames also means that silence causes no
    // second attempt.
    EXPECT_EQ(port.frames(), (std::vector<QByteArray>{"#12?v*", "#-05?T*", "#00?v*"}));
    // The stale bytes were read off and thrown away before the first frame left.
    ASSERT_GE(port.events().size(), 2u);
    EXPECT_EQ(port.events()[0].kind, FakePort::Event::Input);
    EXPECT_EQ(port.events()[0].bytes, "stale");
    // An empty reply means that the stale bytes did not end up in a result either.
    EXPECT_EQ(reply, "");
}

// The late bytes form a complete reading. If the second query did not empty the buffer first, it
// would report the level of probe "#01" as that of "#02".
TEST(CommandFrames, LateBytesOfOneQueryAreThrownAwayByTheNext) {
    ManualClock clock;
    FakePort port(clock);
    port.setPortOpen(true);
    port.reply("#01?T*", {{400ms, "T" + kOne}}); // after the limit
    port.reply("#02?T*", {});
    QByteArray reply;
    EXPECT_FALSE(ReadLevel({port, clock}, "#01", reply));
    // The first query gives up just past 300 ms, so 200 ms more brings the clock beyond the 400 ms
    // at which the reply arrives.
    clock.advance(200ms); // the late reply is in the buffer now
    EXPECT_FALSE(ReadLevel({port, clock}, "#02", reply));
    EXPECT_EQ(reply, "");
}

struct VersionCase {
    const char* name;
    std::vector<FakePort::Piece> pieces;
    bool result;
};
void PrintTo(const VersionCase& c, std::ostream* os) {
    *os << c.name;
}

// The parameterised rows run under the name "Cases/VersionRead", so the plain tests further down
// can use the same suite name without a clash.
class VersionRead : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionRead, NeedsStarAndFiveCharactersWithinHalfASecond) {
    ManualClock clock;
    FakePort port(clock);
    port.setPortOpen(true);
    port.reply("#00?v*", GetParam().pieces);
    EXPECT_EQ(ReadVersion({port, clock}, "#00"), GetParam().result);
}

// The star counts among the five characters: "V1*" has three, "V1.0*" just enough. It need not be
// the last one, so "V1*ab" passes as well. The limit includes its end: 500 ms is in time, 501 ms
// is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, VersionRead,
    testing::Values(VersionCase{"three characters", {{50ms, "V1*"}}, false},
                    VersionCase{"five characters", {{50ms, "V1.0*"}}, true},
                    VersionCase{"bytes after the star count", {{50ms, "V1*ab"}}, true},
                    VersionCase{"at 0.5 s exactly", {{500ms, "HK42 V1.0*"}}, true},
                    VersionCase{"star after 0.5 s", {{50ms, "HK42 V1.0"}, {501ms, "*"}}, false},
                    VersionCase{"silence", {}, false}));

TEST(VersionRead, GivesTheTextBeforeItsStar) {
    ManualClock clock;
    FakePort port(clock);
    port.setPortOpen(true);
    port.reply("#00?v*", {{50ms, "HK42 V1.0*"}});
    // Unlike the reply buffer of QueryProbe, this text is written only when the read succeeds, so
    // a caller keeps the last good version.
    QByteArray version = "before";
    EXPECT_TRUE(ReadVersion({port, clock}, "#00", &version));
    EXPECT_EQ(version, "HK42 V1.0");
    port.reply("#00?v*", {{50ms, "V1*"}});
    EXPECT_FALSE(ReadVersion({port, clock}, "#00", &version));
    EXPECT_EQ(version, "HK42 V1.0") << "a read that failed leaves it";
}

TEST(VersionRead, TakesTheLateBytesOffTheLine) {
    ManualClock clock;
    FakePort port(clock);
    port.setPortOpen(true);
    port.reply("#00?v*", {{50ms, "HK42 V1.0"}});
    EXPECT_FALSE(ReadVersion({port, clock}, "#00"));
    // The last event being a read, not the sent frame, shows that the starless text was taken in
    // and does not wait for the next query.
    EXPECT_EQ(port.events().back().kind, FakePort::Event::Input);
}

} // namespace
