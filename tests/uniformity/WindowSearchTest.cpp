// One frequency judged from its points' strengths, cases worked out by hand: which point is the
// reference, which are kept and dropped, and the verdict; the need of each grid and the budget.
#include "uniformity/WindowSearch.h"
#include "uniformity/PointGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

using namespace probe::uniformity;

namespace {

constexpr double kSat = -std::numeric_limits<double>::infinity();

// The points named, in the grid's order.
std::string Names(const std::vector<int>& points, const PointGrid& grid) {
    std::vector<int> sorted = points;
    std::sort(sorted.begin(), sorted.end());
    std::string names;
    for (const int p : sorted)
        names += (names.empty() ? "" : " ") + grid.names[p];
    return names;
}

// Strengths in dB (larger is stronger), A1..D4. As forward powers of a constant-field
// calibration they are -P: a point needing 40 dBm is -40.
struct Case {
    const char* name;
    std::vector<double> strength;
    bool concessionAllowed;
    Verdict verdict;
    const char* reference; // "" when it fails
    const char* droppedLow;
    const char* droppedHigh;
    const char* saturated;
    double spreadDb;
    int largestWindow; // in a 10 dB window
};
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

std::vector<double> Negated(std::vector<double> powers) {
    for (double& p : powers)
        p = -p;
    return powers;
}

const std::vector<Case> kCases{
    // 30.0, 30.3 ... 34.5 dBm: the weakest, D4 at 34.5, holds all within 4.5 dB.
    {"all 16 within 6 dB",
     Negated({30.0, 30.3, 30.6, 30.9, 31.2, 31.5, 31.8, 32.1, 32.4, 32.7, 33.0, 33.3, 33.6, 33.9,
              34.2, 34.5}),
     true, Verdict::Pass, "D4", "", "", "", 4.5, 16},
    // Row A needs 40 dBm; the other twelve 30.0 to 34.4: the reference is the weakest of them.
    {"exactly need: 12 of 16 kept, the weak row dropped",
     Negated(
         {40, 40, 40, 40, 30.0, 30.4, 30.8, 31.2, 31.6, 32.0, 32.4, 32.8, 33.2, 33.6, 34.0, 34.4}),
     true, Verdict::Pass, "D4", "A1 A2 A3 A4", "", "", 4.4, 16},
    // Eleven at 37.7 dBm and B4 at 31.7: 6.000 dB is in, although -31.7 - -37.7 is
    // 6.0000000000000036 in doubles.
    {"exactly 6.000 dB above the reference is in",
     Negated(
         {45, 45, 45, 45, 37.7, 37.7, 37.7, 31.7, 37.7, 37.7, 37.7, 37.7, 37.7, 37.7, 37.7, 37.7}),
     true, Verdict::Pass, "B1", "A1 A2 A3 A4", "", "", 6.0, 15},
    // The same with B4 at 31.699 dBm, 6.001 dB: no 6 dB window holds 12; the 10 dB one anchored
    // at row A (45 dBm) holds A, the elevens but not B4 (13.3 dB): 15 points from A1.
    {"6.001 dB is out: a concession from the weak end",
     Negated({45, 45, 45, 45, 37.7, 37.7, 37.7, 31.699, 37.7, 37.7, 37.7, 37.7, 37.7, 37.7, 37.7,
              37.7}),
     true, Verdict::Concession, "A1", "", "B4", "", 7.3, 15},
    // Rows 4 dB apart (A 41, B 37, C 33, D 29 dBm): any 6 dB window holds two rows, 8 points;
    // 10 dB from A1 holds A, B and C.
    {"a concession keeps three rows",
     Negated({41, 41, 41, 41, 37, 37, 37, 37, 33, 33, 33, 33, 29, 29, 29, 29}), true,
     Verdict::Concession, "A1", "", "D1 D2 D3 D4", "", 8.0, 12},
    {"the concession refused above its frequency limit",
     Negated({41, 41, 41, 41, 37, 37, 37, 37, 33, 33, 33, 33, 29, 29, 29, 29}), false,
     Verdict::Fail, "", "", "", "", 0, 12},
    // Rows 6.5 dB apart: a 10 dB window holds two rows at most.
    {"no window of 10 dB holds 12: fails",
     Negated({30, 30, 30, 30, 36.5, 36.5, 36.5, 36.5, 43, 43, 43, 43, 49.5, 49.5, 49.5, 49.5}),
     true, Verdict::Fail, "", "", "", "", 0, 8},
    // D4 saturated: dropped low, never the reference; the fifteen others within 4.2 dB.
    {"a saturated point is dropped low",
     {-30.0, -30.3, -30.6, -30.9, -31.2, -31.5, -31.8, -32.1, -32.4, -32.7, -33.0, -33.3, -33.6,
      -33.9, -34.2, kSat},
     true,
     Verdict::Pass,
     "D3",
     "D4",
     "",
     "D4",
     4.2,
     15},
    {"every point saturated fails",
     {kSat, kSat, kSat, kSat, kSat, kSat, kSat, kSat, kSat, kSat, kSat, kSat, kSat, kSat, kSat,
      kSat},
     true,
     Verdict::Fail,
     "",
     "",
     "",
     "A1 A2 A3 A4 B1 B2 B3 B4 C1 C2 C3 C4 D1 D2 D3 D4",
     0,
     0},
    // From the weak end, C1 (36 dBm) holds 14 points within 36..30 dBm; the window anchored at
    // 33.5 dBm holds 13 and would need 2.5 dB less power; the weakest overall is A1 (44 dBm).
    // The first from the weak end is the reference.
    {"the first window from the weak end, not the one needing least power",
     Negated({44, 30, 30, 30, 30, 30, 30, 30, 36, 33.5, 33.5, 33.5, 33.5, 33.5, 33.5, 27.4}), true,
     Verdict::Pass, "C1", "A1", "D4", "", 6.0, 15},
    // Equal strengths: ties go by name, so the reference is the first name among the weakest.
    {"ties by name", std::vector<double>(16, -20.0), true, Verdict::Pass, "A1", "", "", "", 0, 16},
};

class JudgeOneFrequency : public testing::TestWithParam<Case> {};

TEST_P(JudgeOneFrequency, FindsTheReferenceFromTheWeakEnd) {
    const Case& c = GetParam();
    const PointGrid grid = *GridOfPoints(16);
    const FrequencyJudgement j = JudgeFrequency(c.strength, grid, 10, c.concessionAllowed);
    EXPECT_EQ(j.verdict, c.verdict) << VerdictWord(j.verdict);
    EXPECT_EQ(j.concessionRefused, !c.concessionAllowed);
    EXPECT_EQ(j.reference < 0 ? std::string() : grid.names[j.reference], c.reference);
    EXPECT_EQ(Names(j.droppedLow, grid), c.droppedLow);
    EXPECT_EQ(Names(j.droppedHigh, grid), c.droppedHigh);
    EXPECT_NEAR(j.spreadDb, c.spreadDb, 1e-9);
    EXPECT_EQ(Names(j.saturated, grid), c.saturated);
    EXPECT_EQ(j.largestWindow, c.largestWindow);
    if (c.verdict != Verdict::Fail) {
        EXPECT_EQ(j.kept.size() + j.droppedLow.size() + j.droppedHigh.size(), 16u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, JudgeOneFrequency, testing::ValuesIn(kCases));

TEST(JudgeOneFrequency, EqualWeakestPointsGoByName) {
    const PointGrid grid = *GridOfPoints(16);
    std::vector<double> strength(16, -30.0);
    strength[9] = -36.0; // C2, the weakest
    strength[3] = -36.0; // A4, as weak: A4 comes first by name
    const FrequencyJudgement j = JudgeFrequency(strength, grid, 10, true);
    EXPECT_EQ(grid.names[j.reference], "A4");
    EXPECT_EQ(j.kept.size(), 16u);
}

TEST(PointGrids, NeedAndNames) {
    const struct {
        int points;
        int need;
        const char* range;
    } grids[] = {{16, 12, "A1..D4"},
                 {12, 9, "A1..C4"},
                 {9, 7, "A1..C3"},
                 {8, 6, "A1..B4"},
                 {4, 4, "A1..B2"}};
    for (const auto& g : grids) {
        const std::optional<PointGrid> grid = GridOfPoints(g.points);
        ASSERT_TRUE(grid) << g.points;
        EXPECT_EQ(grid->need, g.need) << g.points;
        EXPECT_EQ(grid->range(), g.range);
        EXPECT_EQ(static_cast<int>(grid->names.size()), g.points);
    }
    EXPECT_FALSE(GridOfPoints(15));
    EXPECT_EQ(GridOfPoints(16)->indexOf("B3"), 6);
    EXPECT_FALSE(GridOfPoints(12)->indexOf("D1"));
}

TEST(PointGrids, AFourPointAreaNeedsAllFour) {
    const PointGrid grid = *GridOfPoints(4);
    // Three within 6 dB, B2 7 dB stronger: ceil(0.75 x 4) would pass it; all four are needed.
    const FrequencyJudgement j = JudgeFrequency({-30, -30, -29, -23}, grid, 10, true);
    EXPECT_EQ(j.verdict, Verdict::Concession);
    EXPECT_EQ(grid.names[j.reference], "A1");
}

TEST(ConcessionBudget, IsTheShareRoundedDown) {
    const struct {
        double share;
        int frequencies;
        int allowed;
    } cases[] = {{0.03, 255, 7}, {0.03, 300, 9}, {0.03, 100, 3}, {0.07, 100, 7},
                 {0.03, 33, 0},  {0.03, 34, 1},  {0, 255, 0},    {0.03, 435, 13}};
    for (const auto& c : cases)
        EXPECT_EQ(ConcessionsAllowed(c.share, c.frequencies), c.allowed)
            << c.share << " x " << c.frequencies;
}

} // namespace
