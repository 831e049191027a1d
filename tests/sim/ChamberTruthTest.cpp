// The chamber's truth: the lab's rules for one frequency from cases worked by hand, then what
// the model gives over the 255 frequencies of a calibration, and that no probe's bias can change
// it.
#include "sim/ChamberTruth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>

using namespace probesim;

namespace {

// Sixteen points A1.. with these values in dB, in point order; NaN: saturated.
std::vector<PointValue> values(const std::vector<double>& db) {
    // The position in the list names the point: index 0 is A1, index 4 is B1. NaN is unequal even
    // to itself, so it has to be found with isnan, and it becomes an empty value.
    std::vector<PointValue> list;
    for (std::size_t i = 0; i < db.size(); ++i)
        list.push_back({pointName(static_cast<int>(i)),
                        std::isnan(db[i]) ? std::nullopt : std::optional<double>(db[i])});
    return list;
}

// Joins with single spaces, so {"A1", "B2"} gives "A1 B2" and an empty list gives an empty text.
// The expected lists are written in this form.
std::string names(const std::vector<std::string>& points) {
    std::string text;
    for (const std::string& p : points)
        text += (text.empty() ? "" : " ") + p;
    return text;
}

constexpr double SAT = std::numeric_limits<double>::quiet_NaN();

// `kept`, `low` and `high` are lists as names() writes them. A failure has no reference, three
// empty lists and a spread of 0.
struct JudgeCase {
    const char* what;
    std::vector<double> db;
    Verdict verdict;
    const char* reference;
    const char* kept;
    const char* low;
    const char* high;
    double spread;
};

void PrintTo(const JudgeCase& c, std::ostream* os) {
    *os << c.what;
}

class JudgeOneFrequency : public testing::TestWithParam<JudgeCase> {};

// Verdicts are compared by their words so that a failed check prints something readable.
TEST_P(JudgeOneFrequency, ByTheWeakEndFirstSearch) {
    const JudgeCase& c = GetParam();
    const Judgement j = judgeFrequency(values(c.db));
    EXPECT_EQ(verdictWord(j.verdict), verdictWord(c.verdict));
    EXPECT_EQ(j.reference, c.reference);
    EXPECT_EQ(names(j.kept), c.kept);
    EXPECT_EQ(names(j.droppedLow), c.low);
    EXPECT_EQ(names(j.droppedHigh), c.high);
    EXPECT_NEAR(j.spreadDb, c.spread, 1e-12);

    // The same answer for any order of the points.
    std::vector<PointValue> shuffled = values(c.db);
    // A fixed seed repeats the same orders on each run with the same library. The kept points are
    // compared as a list, order included, so the judgement must put them in an order of its own.
    std::mt19937 rng(7);
    for (int round = 0; round < 5; ++round) {
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        const Judgement again = judgeFrequency(shuffled);
        EXPECT_EQ(again.reference, j.reference);
        EXPECT_EQ(again.kept, j.kept);
    }
}

const char* kAll = "A1 A2 A3 A4 B1 B2 B3 B4 C1 C2 C3 C4 D1 D2 D3 D4";

// The search takes the weakest point as reference and asks whether 12 points lie within 6 dB above
// it, then tries the next weakest. In the second case 0 dB reaches only four points, and 1, 2 and
// 3 fare no better; 10 dB reaches twelve, up to 16, so B1 is the reference and the four below are
// dropped low. Only when no reference serves at 6 dB is 10 dB tried. Five saturated points fail
// because 12 is still counted from all 16, not from the 11 left.
INSTANTIATE_TEST_SUITE_P(
    Cases, JudgeOneFrequency,
    testing::Values(
        JudgeCase{"all 16 within 6 dB: the weakest is the reference",
                  {3, 1, 2, 4, 5, 0.5, 6, 5.5, 3, 3, 3, 3, 2, 2, 2, 2},
                  Verdict::Pass,
                  "B2",
                  kAll,
                  "",
                  "",
                  5.5},
        JudgeCase{"exactly 12 within 6 dB, the 4 below them dropped low",
                  {0, 1, 2, 3, 10, 10, 11, 12, 13, 14, 15, 16, 16, 16, 16, 16},
                  Verdict::Pass,
                  "B1",
                  "B1 B2 B3 B4 C1 C2 C3 C4 D1 D2 D3 D4",
                  "A1 A2 A3 A4",
                  "",
                  6},
        JudgeCase{"6.000 dB is in",
                  {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6.0, -20, -20, -20, -20},
                  Verdict::Pass,
                  "A1",
                  "A1 A2 A3 A4 B1 B2 B3 B4 C1 C2 C3 C4",
                  "D1 D2 D3 D4",
                  "",
                  6},
        JudgeCase{"6.001 dB is out: a concession at 10 dB",
                  {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6.001, -20, -20, -20, -20},
                  Verdict::Concession,
                  "A1",
                  "A1 A2 A3 A4 B1 B2 B3 B4 C1 C2 C3 C4",
                  "D1 D2 D3 D4",
                  "",
                  6.001},
        JudgeCase{"no 12 within 10 dB: a failure",
                  {0, 0, 0, 0, 0, 0, 10.5, 10.5, 10.5, 10.5, 10.5, 10.5, 21, 21, 21, 21},
                  Verdict::Fail,
                  "",
                  "",
                  "",
                  "",
                  0},
        JudgeCase{"the weak end first, not the window that needs the least power",
                  {0, 5.5, 5.5, 5.5, 5.5, 5.5, 5.5, 5.5, 5.5, 5.5, 5.5, 5.5, 11, 11, 11, 11},
                  Verdict::Pass,
                  "A1",
                  "A1 A2 A3 A4 B1 B2 B3 B4 C1 C2 C3 C4",
                  "",
                  "D1 D2 D3 D4",
                  5.5},
        JudgeCase{"ties go by name",
                  {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                  Verdict::Pass,
                  "A1",
                  kAll,
                  "",
                  "",
                  0},
        JudgeCase{"a saturated point is never the reference and is in no list",
                  {SAT, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 6},
                  Verdict::Pass,
                  "A2",
                  "A2 A3 A4 B1 B2 B3 B4 C1 C2 C3 C4 D1 D2 D3 D4",
                  "",
                  "",
                  1},
        JudgeCase{"five saturated leave 11: a failure",
                  {SAT, SAT, SAT, SAT, SAT, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5},
                  Verdict::Fail,
                  "",
                  "",
                  "",
                  "",
                  0}));

// Three quarters is rounded up: 9 points give 6.75, so 7. Four points would give 3, but there all
// 4 are needed.
TEST(JudgeOneFrequency, NeedsThreeQuartersOfThePointsAndAllOfFour) {
    const std::pair<int, int> table[] = {{16, 12}, {12, 9}, {9, 7}, {8, 6}, {4, 4}};
    for (const auto& [n, need] : table)
        EXPECT_EQ(pointsNeeded(n), need) << n;
}

// The calibration frequencies that the model's resonances make concessions and failures.
const std::set<double> kHorizontalConcessions{87494822, 121503192, 210021252, 355873832, 627500910};
const std::set<double> kVerticalConcessions{104656710, 182710712, 479664158};
constexpr double kHorizontalFailure = 266671261;

// Frequencies are looked up by exact equality, which works because the calibration list holds
// whole hertz. The method is no argument: constant power and constant field must come to the same
// verdict.
Verdict expectedVerdict(double f, Polarisation polarisation) {
    const bool horizontal = polarisation == Polarisation::Horizontal;
    if (horizontal && f == kHorizontalFailure)
        return Verdict::Fail;
    return (horizontal ? kHorizontalConcessions : kVerticalConcessions).contains(f)
               ? Verdict::Concession
               : Verdict::Pass;
}

TEST(ChamberTruth, HorizontalFailsOnceWithFiveConcessionsVerticalPassesWithThree) {
    const std::vector<TruthRow> rows = chamberTruth(calibrationFrequencies(), 18);
    // 255 frequencies, each in two polarisations and by two methods, make 1020 rows.
    ASSERT_EQ(rows.size(), 255u * 4);
    for (const TruthRow& r : rows) {
        EXPECT_EQ(verdictWord(r.judgement.verdict),
                  verdictWord(expectedVerdict(r.frequencyHz, r.polarisation)))
            << r.frequencyHz << " " << polarisationLetter(r.polarisation) << " "
            << methodName(r.method);
        // Every verdict stands further from changing than two probes' biases can move it.
        EXPECT_GT(r.marginDb, 2 * kMostProbeBiasDb + 0.9) << r.frequencyHz;
        // A failed row has no power or linearity to check, as its empty CSV fields below show. For
        // the rest the limit of 53 dBm less 2 allows up to 51 dBm.
        if (r.judgement.verdict != Verdict::Fail) {
            EXPECT_LT(r.pcDbm, kAmplifierLimitDbm - 2) << r.frequencyHz;
            EXPECT_GT(r.linearityDb, 3.1) << r.frequencyHz; // the amplifier is never compressed
            EXPECT_LE(r.linearityDb, 5.1) << r.frequencyHz;
        }
    }
    EXPECT_EQ(truthSummary(rows),
              "H constant-power: FAIL, 5 concessions of 7 allowed, 1 failure (266671261 Hz)\n"
              "H constant-field: FAIL, 5 concessions of 7 allowed, 1 failure (266671261 Hz)\n"
              "V constant-power: PASS, 3 concessions of 7 allowed, 0 failures\n"
              "V constant-field: PASS, 3 concessions of 7 allowed, 0 failures\n");
}

TEST(ChamberTruth, TheAmplifierSaturatesAtTheFailureAndAtOneWeakPointOfAPass) {
    std::map<std::string, std::string> saturated;
    for (const TruthRow& r : chamberTruth(calibrationFrequencies(), 18))
        if (!r.saturated.empty()) {
            // With constant power no point may be listed as saturated. This also leaves one row
            // for each key of the map, so no entry overwrites another.
            EXPECT_EQ(r.method, Method::ConstantField);
            saturated[std::to_string(static_cast<long long>(r.frequencyHz)) +
                      std::string(polarisationLetter(r.polarisation))] = names(r.saturated);
        }
    // Six saturated points leave 10 of 16, fewer than the 12 needed, so that frequency fails. A1
    // alone leaves 15, and the frequency still passes.
    const std::map<std::string, std::string> expected{{"266671261H", "A1 A2 A3 A4 B1 B2"},
                                                      {"812774516V", "A1"}};
    EXPECT_EQ(saturated, expected);
}

// Whatever probe stands at whatever point, its bias within +-0.3 dB changes no verdict: judged
// again from the field as biased probes would read it (constant power), every frequency keeps.
TEST(ChamberTruth, NoProbesBiasChangesAVerdict) {
    const std::vector<double> frequencies = calibrationFrequencies();
    // The seed is fixed, so a verdict that changes can be met again by running the test again.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> bias(-kMostProbeBiasDb, kMostProbeBiasDb);
    for (int round = 0; round < 20; ++round) {
        // The first round the most apart that biases can be: alternately high and low.
        std::vector<double> biasAt(kUfaPoints);
        // In round 0 the odd indices get the highest bias and the even ones the lowest, so
        // neighbours stand twice kMostProbeBiasDb apart. Later rounds draw each bias at random. A
        // point keeps its bias over all frequencies of a round, as a probe left standing there
        // would.
        for (int p = 0; p < kUfaPoints; ++p)
            biasAt[p] = round > 0 ? bias(rng) : p % 2 ? kMostProbeBiasDb : -kMostProbeBiasDb;
        for (const double f : frequencies)
            for (const Polarisation pol : {Polarisation::Horizontal, Polarisation::Vertical}) {
                std::vector<PointValue> read;
                // The same 40 dBm drives each point, so the readings differ by the pattern and the
                // biases. No point is given as saturated, so the failing frequency has to fail by
                // its spread alone.
                for (int p = 0; p < kUfaPoints; ++p)
                    read.push_back({pointName(p), 20 * std::log10(probeReadingVm(
                                                           fieldVm(p, f, pol, 40), biasAt[p]))});
                // An assertion that ends the test: a change in the model could otherwise report
                // thousands of the 10200 judgements.
                ASSERT_EQ(verdictWord(judgeFrequency(read).verdict),
                          verdictWord(expectedVerdict(f, pol)))
                    << f << " round " << round;
            }
    }
}

TEST(ChamberTruth, IsWrittenAsCsvWithThePointsNamed) {
    // One frequency with a horizontal concession and the one with the horizontal failure, so both
    // kinds of row are written.
    const std::vector<TruthRow> rows = chamberTruth({87494822, 266671261}, 18);
    const std::string csv = truthCsv(rows);
    const std::string header = "frequency_hz,polarisation,method,status,reference,kept,"
                               "dropped_low,dropped_high,saturated,spread_db,pc_dbm,linearity_db,"
                               "margin_db\n";
    // Checked before the rows, whose empty fields only make sense by their column.
    ASSERT_EQ(csv.substr(0, header.size()), header);
    // The newlines at both ends make this match a whole row. Twelve points are kept and four
    // dropped high; the spread of 9.121 dB is over 6 but within 10, hence the concession. The two
    // adjoining commas are the empty dropped_low and saturated fields.
    EXPECT_NE(csv.find("\n87494822,H,constant-power,CONCESSION,A2,A1 A2 A3 A4 B1 B2 C1 C4 D1 D2 "
                       "D3 D4,,B3 B4 C2 C3,,9.121,50.181,4.860,1.997\n"),
              std::string::npos)
        << csv;
    // A failure leaves reference, point lists, spread, power and linearity empty, but still names
    // the saturated points and gives its margin.
    EXPECT_NE(csv.find("\n266671261,H,constant-field,FAIL,,,,,A1 A2 A3 A4 B1 B2,,,,3.238\n"),
              std::string::npos)
        << csv;
    // One header and 2 x 2 x 2 rows, the last also ended by a newline.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 8);
}

} // namespace
