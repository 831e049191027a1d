// What the switch box and its probes answer, and how each fault shapes a level reply.
#include "sim/BusModel.h"
#include "PtyClient.h"

#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <set>

using namespace probesim;
using namespace probesim::test;
using namespace std::chrono_literals;

namespace {

// Builds a probe whose ident follows from its address, so 2 gives "FT71W 02". The closing "*" of
// an identity reply is not part of the ident; the cases below expect it from the model. Fields not
// set here keep their defaults, so tests add delays, faults and drop shares afterwards.
ProbeConfig probe(int address, double value = 0.0) {
    ProbeConfig p;
    p.address = address;
    p.ident = "FT71W " + twoDigits(address);
    p.value.value = value;
    return p;
}

// The expected bytes are hex text as hex() prints it, not the raw reply.
struct LevelCase {
    float value;
    const char* bytes;
};
// GoogleTest finds this overload through the argument's type and uses it to print the parameter of
// a failing case instead of dumping its raw bytes.
void PrintTo(const LevelCase& c, std::ostream* os) {
    *os << c.value;
}

class LevelReplyBytes : public testing::TestWithParam<LevelCase> {};

// Worked through for 12.5: as an IEEE float it is 0x41480000, so after the "T" (54) the bytes go
// out as 00 00 48 41.
TEST_P(LevelReplyBytes, AreTAndTheFloatLeastSignificantByteFirst) {
    EXPECT_EQ(hex(levelReply(GetParam().value)), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Values, LevelReplyBytes,
    testing::Values(LevelCase{1.0f, "54 00 00 80 3F"}, LevelCase{10.0f, "54 00 00 20 41"},
                    LevelCase{12.5f, "54 00 00 48 41"}, LevelCase{0.25f, "54 00 00 80 3E"},
                    LevelCase{-3.75f, "54 00 00 70 C0"}, LevelCase{0.0f, "54 00 00 00 00"}));

// Here the bytes are the raw reply, unlike the hex text of the level cases, and the time is
// counted from the query. Both go unchecked when no kind is given, since silence has no pieces to
// compare.
struct AnswerCase {
    const char* name;
    Command command;
    std::optional<Reply::Kind> kind; // nothing: silence
    std::string bytes;
    std::chrono::nanoseconds after;
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class BusAnswers : public testing::TestWithParam<AnswerCase> {};

// Every case asks the same bus: probe 1 is plain, probe 2 has a lead-in and a delay. The cases for
// probe 2 show that the delay holds for both kinds of reply, while the lead-in goes before the
// identity only.
TEST_P(BusAnswers, AsTheBoxAndItsProbesWould) {
    ProbeConfig withLead = probe(2, 12.5);
    withLead.leadIn = "ACK#";
    withLead.delay = 7ms;
    BusModel bus("HK42 V2.3*", {probe(1, 1.0), withLead}, 0.0, 1);
    const AnswerCase& c = GetParam();
    const auto reply = bus.answer(c.command, 0s);
    // This has to be fatal: past it, a reply guarantees that the expected kind is there to be
    // dereferenced.
    ASSERT_EQ(reply.has_value(), c.kind.has_value());
    if (!reply)
        return;
    EXPECT_EQ(reply->kind, *c.kind);
    EXPECT_EQ(reply->address, c.command.address);
    // Without a fault the whole reply is one piece; the assertion also guards the indexing below.
    ASSERT_EQ(reply->pieces.size(), 1u);
    EXPECT_EQ(reply->pieces[0].bytes, c.bytes);
    EXPECT_EQ(reply->pieces[0].after, c.after);
}

using K = Command::Kind;
INSTANTIATE_TEST_SUITE_P(
    Cases, BusAnswers,
    testing::Values(
        AnswerCase{"version at the box", {0, K::Identity}, Reply::Kind::Version, "HK42 V2.3*", 0s},
        AnswerCase{"identity", {1, K::Identity}, Reply::Kind::Identity, "FT71W 01*", 0s},
        AnswerCase{"identity with lead-in and delay",
                   {2, K::Identity},
                   Reply::Kind::Identity,
                   "ACK#FT71W 02*",
                   7ms},
        AnswerCase{"level", {1, K::Level}, Reply::Kind::Level, levelReply(1.0f), 0s},
        AnswerCase{"level with delay", {2, K::Level}, Reply::Kind::Level, levelReply(12.5f), 7ms},
        AnswerCase{"nobody there", {4, K::Identity}, {}, "", 0s},
        AnswerCase{"nobody there, level", {4, K::Level}, {}, "", 0s},
        AnswerCase{"the box has no level", {0, K::Level}, {}, "", 0s}));

TEST(BusAnswers, AProbeAtZeroAnswersInPlaceOfTheBox) {
    BusModel bus("HK42 V1.0*", {probe(0)}, 0.0, 1);
    const auto reply = bus.answer({0, K::Identity}, 0s);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->kind, Reply::Kind::Identity);
    EXPECT_EQ(reply->pieces.at(0).bytes, "FT71W 00*");
}

TEST(BusAnswers, ProbesCanBeChangedAndRemoved) {
    BusModel bus("HK42 V1.0*", {probe(1, 1.0)}, 0.0, 1);
    // Setting a probe at an address already taken replaces the one there, so the next query reads
    // 2.0 instead of 1.0.
    bus.setProbe(probe(1, 2.0));
    EXPECT_EQ(bus.answer({1, K::Level}, 0s)->pieces.at(0).bytes, levelReply(2.0f));
    EXPECT_TRUE(bus.removeProbe(1));
    EXPECT_FALSE(bus.answer({1, K::Level}, 0s));
    // The result tells whether a probe was there to remove, so a second removal of the same
    // address gives false.
    EXPECT_FALSE(bus.removeProbe(1));
}

// Each expected piece pairs its time after the query with its bytes in hex. An empty list means
// that nothing is sent.
struct ShapeCase {
    const char* name;
    FaultSetup fault;
    std::vector<std::pair<std::chrono::nanoseconds, std::string>> pieces; // hex
};

void PrintTo(const ShapeCase& c, std::ostream* os) {
    *os << c.name;
}

// The tweak is a plain function pointer, so only lambdas without captures can be passed. It runs
// after the kind is set and overrides single defaults such as the number of pieces or the gap.
FaultSetup fault(FaultKind kind, void (*tweak)(FaultSetup&) = nullptr) {
    FaultSetup f;
    f.kind = kind;
    if (tweak)
        tweak(f);
    return f;
}

class FaultShapes : public testing::TestWithParam<ShapeCase> {};

TEST_P(FaultShapes, OfALevelReply) {
    // 0x3F800054: a value whose data bytes hold a "T" as well.
    const std::string intact = levelReply(std::bit_cast<float>(0x3F800054u));
    // Checks the input first, so that a wrong encoding is not mistaken for a wrongly shaped fault.
    ASSERT_EQ(hex(intact), "54 54 00 80 3F");
    std::vector<std::pair<std::chrono::nanoseconds, std::string>> got;
    for (const ReplyPiece& p : shapeLevelReply(intact, GetParam().fault, 5ms))
        got.emplace_back(p.after, hex(p.bytes));
    EXPECT_EQ(got, GetParam().pieces);
}

// All cases start from five bytes and a 5 ms delay. A split gives the spare bytes to the earlier
// pieces: five bytes in three pieces are 2, 2 and 1, in two they are 3 and 2. The first piece goes
// out after the delay and each later one a gap further on, so the default 20 ms gap gives 5, 25
// and 45 ms. Garbling turns every 54 into 74, the one in the data included, so a reader finds no
// "T" to start from.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FaultShapes,
    testing::Values(
        ShapeCase{"none", fault(FaultKind::None), {{5ms, "54 54 00 80 3F"}}},
        ShapeCase{"silent", fault(FaultKind::Silent), {}},
        ShapeCase{"late ignores the delay", fault(FaultKind::Late), {{400ms, "54 54 00 80 3F"}}},
        ShapeCase{"split in three",
                  fault(FaultKind::Split),
                  {{5ms, "54 54"}, {25ms, "00 80"}, {45ms, "3F"}}},
        ShapeCase{"split in two",
                  fault(FaultKind::Split, [](FaultSetup& f) { f.pieces = 2, f.gap = 100ms; }),
                  {{5ms, "54 54 00"}, {105ms, "80 3F"}}},
        ShapeCase{"split in five",
                  fault(FaultKind::Split, [](FaultSetup& f) { f.pieces = 5, f.gap = 1ms; }),
                  {{5ms, "54"}, {6ms, "54"}, {7ms, "00"}, {8ms, "80"}, {9ms, "3F"}}},
        ShapeCase{"garbled has no T left", fault(FaultKind::Garbled), {{5ms, "74 74 00 80 3F"}}},
        ShapeCase{"extra byte", fault(FaultKind::ExtraByte), {{5ms, "54 54 00 80 3F 2A"}}},
        ShapeCase{"extra byte of choice",
                  fault(FaultKind::ExtraByte, [](FaultSetup& f) { f.extraByte = '\0'; }),
                  {{5ms, "54 54 00 80 3F 00"}}},
        ShapeCase{"flood",
                  fault(FaultKind::Flood, [](FaultSetup& f) { f.floodBytes = 4; }),
                  {{5ms, "55 55 55 55"}}}));

// The flood takes the place of the level reply, and however long it is, it comes as a single
// piece.
TEST(FaultShapes, ADefaultFloodIsTwoThousandBytes) {
    const auto pieces = shapeLevelReply(levelReply(1.0f), fault(FaultKind::Flood), 0s);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].bytes, std::string(2000, 'U'));
}

TEST(ProbeFaults, IdentityRepliesKnowOnlySilence) {
    ProbeConfig silent = probe(1);
    silent.fault.kind = FaultKind::Silent;
    ProbeConfig split = probe(2);
    split.fault.kind = FaultKind::Split;
    BusModel bus("HK42 V1.0*", {silent, split}, 0.0, 1);

    // A silent probe still yields a reply, one without pieces that names its fault. An address
    // where nobody is yields no reply at all, so callers can tell the two apart.
    const auto quiet = bus.answer({1, K::Identity}, 0s);
    EXPECT_TRUE(quiet->pieces.empty());
    EXPECT_EQ(quiet->fault, FaultKind::Silent);
    EXPECT_TRUE(bus.answer({1, K::Level}, 0s)->pieces.empty());

    // The split is passed over for the identity, which arrives whole, but the same probe's level
    // reply comes in the default three pieces.
    const auto whole = bus.answer({2, K::Identity}, 0s);
    ASSERT_EQ(whole->pieces.size(), 1u);
    EXPECT_EQ(whole->pieces[0].bytes, "FT71W 02*");
    EXPECT_EQ(bus.answer({2, K::Level}, 0s)->pieces.size(), 3u);
}

// Share of replies dropped, and the sequence of drops, for a probe with a drop share.
std::vector<bool> drops(double share, std::uint64_t seed, Command::Kind kind, int count) {
    ProbeConfig p = probe(3, 1.0);
    p.dropShare = share;
    // Each call builds a new bus, so the random sequence starts again from the seed and two calls
    // can be compared draw by draw.
    BusModel bus("HK42 V1.0*", {p}, 0.0, seed);
    std::vector<bool> dropped;
    for (int i = 0; i < count; ++i) {
        const auto r = bus.answer({3, kind}, 0s);
        // The probe has no fault of its own, so a drop is the only reason for a reply without
        // pieces. A dropped reply is still returned, which is what makes it countable.
        EXPECT_EQ(r->dropped, r->pieces.empty());
        dropped.push_back(r->dropped);
    }
    return dropped;
}

TEST(ProbeFaults, TheDropShareIsKeptAndRepeatsWithTheSeed) {
    const auto a = drops(0.3, 7, K::Level, 2000);
    const double share = static_cast<double>(std::count(a.begin(), a.end(), true)) / a.size();
    // With 2000 draws at 0.3 the share's standard deviation is about 0.01, so the tolerance is
    // some five times that.
    EXPECT_NEAR(share, 0.3, 0.05);
    EXPECT_EQ(drops(0.3, 7, K::Level, 2000), a);
    EXPECT_NE(drops(0.3, 8, K::Level, 2000), a);
    // The ends of the range are exact rather than likely: a share of 1 drops every reply and a
    // share of 0 drops none.
    const auto all = drops(1.0, 7, K::Identity, 50);
    EXPECT_EQ(std::count(all.begin(), all.end(), true), 50);
    const auto none = drops(0.0, 7, K::Identity, 50);
    EXPECT_EQ(std::count(none.begin(), none.end(), true), 0);
}

TEST(ChaosMode, GivesFaultFreeProbesRandomFaultsAndLeavesConfiguredOnes) {
    ProbeConfig garbled = probe(2);
    garbled.fault.kind = FaultKind::Garbled;
    BusModel bus("HK42 V1.0*", {probe(1), garbled}, 0.5, 11);
    std::map<FaultKind, int> seen;
    std::set<FaultKind> identityFaults;
    for (int i = 0; i < 1200; ++i) {
        ++seen[bus.answer({1, K::Level}, 0s)->fault];
        // The configured fault must hold on every query, even though half of the queries to the
        // fault-free probe draw a random one.
        EXPECT_EQ(bus.answer({2, K::Level}, 0s)->fault, FaultKind::Garbled);
        identityFaults.insert(bus.answer({1, K::Identity}, 0s)->fault);
    }
    // A chaos share of 0.5 leaves about 600 of 1200 level replies intact; the standard deviation
    // is about 17, well inside the 80 allowed.
    EXPECT_NEAR(seen[FaultKind::None], 600, 80);
    for (FaultKind k : kAllFaults)
        EXPECT_GT(seen[k], 50) << faultName(k);
    // Chaos may only silence an identity reply, never shape it, in line with how configured faults
    // treat identities. Equality of the sets also demands that both outcomes occurred.
    EXPECT_EQ(identityFaults, (std::set<FaultKind>{FaultKind::None, FaultKind::Silent}));
}

TEST(ChaosMode, RepeatsWithTheSeed) {
    auto run = [](std::uint64_t seed) {
        BusModel bus("HK42 V1.0*", {probe(1)}, 0.3, seed);
        std::vector<FaultKind> faults;
        for (int i = 0; i < 200; ++i)
            faults.push_back(bus.answer({1, K::Level}, 0s)->fault);
        return faults;
    };
    EXPECT_EQ(run(5), run(5));
    EXPECT_NE(run(5), run(6));
}

// The sine starts at its offset and peaks a quarter period in: 10 + 5 at 5 s, then 10 - 5 at 15 s.
TEST(Waveforms, FollowTheirShape) {
    Waveform sine;
    sine.kind = Waveform::Kind::Sine;
    sine.amp = 5;
    sine.offset = 10;
    sine.period = 20s;
    EXPECT_FLOAT_EQ(sine.at(0s), 10.0f);
    EXPECT_FLOAT_EQ(sine.at(5s), 15.0f);
    EXPECT_FLOAT_EQ(sine.at(15s), 5.0f);
    // A full period may come back with a small rounding error, hence the absolute tolerance.
    EXPECT_NEAR(sine.at(20s), 10.0f, 1e-5);

    Waveform ramp;
    ramp.kind = Waveform::Kind::Ramp;
    ramp.from = -1;
    ramp.to = 3;
    ramp.period = 60s;
    EXPECT_FLOAT_EQ(ramp.at(0s), -1.0f);
    EXPECT_FLOAT_EQ(ramp.at(30s), 1.0f);
    // The ramp starts over after each period: 75 s is 15 s into the second one, a quarter of the
    // way from -1 to 3, which is 0.
    EXPECT_FLOAT_EQ(ramp.at(75s), 0.0f);

    Waveform constant;
    constant.value = 12.5;
    EXPECT_EQ(constant.at(123s), 12.5f);
}

TEST(BusAnswers, ALevelReplyCarriesTheWaveformAtTheQueryTime) {
    ProbeConfig p = probe(4);
    p.value.kind = Waveform::Kind::Ramp;
    p.value.from = 0;
    p.value.to = 10;
    p.value.period = 10s;
    BusModel bus("HK42 V1.0*", {p}, 0.0, 1);
    // A quarter of the 10 s ramp from 0 to 10 has passed, so the reply carries 2.5 both as its
    // value and in its bytes.
    const auto r = bus.answer({4, K::Level}, 2500ms);
    EXPECT_FLOAT_EQ(r->value, 2.5f);
    EXPECT_EQ(r->pieces.at(0).bytes, levelReply(2.5f));
}

// A probe whose readings come from elsewhere (the chamber, a recording) answers what its source
// gives for the query's time, its faults still applied; nothing from the source is silence.
TEST(BusAnswers, AProbeReadsItsSourceAndIsSilentWhereItGivesNothing) {
    // Gives 3.5 before 1 s and nothing from 1 s on, and notes each time it is asked. The bus gets
    // a pointer to it, so it is declared first and outlives the bus.
    struct Source final : LevelSource {
        std::vector<SimTime> asked;
        std::optional<float> levelAt(const ProbeConfig&, SimTime at) override {
            asked.push_back(at);
            return at < 1s ? std::optional<float>(3.5f) : std::nullopt;
        }
    } source;
    ProbeConfig p = probe(4);
    p.value.kind = Waveform::Kind::Recorded;
    p.delay = 2ms;
    BusModel bus("HK42 V1.0*", {p}, 0.0, 1, &source);
    const auto heard = bus.answer({4, K::Level}, 500ms);
    EXPECT_EQ(heard->pieces.at(0).bytes, levelReply(3.5f));
    EXPECT_EQ(heard->pieces.at(0).after, 2ms);
    EXPECT_FALSE(heard->unheard);
    const auto unheard = bus.answer({4, K::Level}, 1s);
    EXPECT_TRUE(unheard->pieces.empty());
    // This flag sets a source without a reading apart from a dropped reply or a silent fault,
    // which also have no pieces.
    EXPECT_TRUE(unheard->unheard);
    EXPECT_EQ(bus.answer({4, K::Identity}, 1s)->pieces.at(0).bytes, "FT71W 04*");
    // One question per level query, at the query's own time without the 2 ms delay, and none for
    // the identity query in between.
    EXPECT_EQ(source.asked, (std::vector<SimTime>{500ms, 1s}));

    ProbeConfig field = probe(5);
    field.value.kind = Waveform::Kind::Field;
    // A field probe needs a source, and a bus built without one is refused at construction rather
    // than at the first query.
    EXPECT_THROW(BusModel("HK42 V1.0*", {field}, 0.0, 1), std::invalid_argument);
}

} // namespace
