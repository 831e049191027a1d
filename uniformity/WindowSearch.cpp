/*
 * Judges whether enough points of the grid lie close enough in strength at one frequency.
 * JudgeFrequency sorts the points from weakest to strongest, so every candidate set is a run of
 * neighbours that Windows can describe by two positions. It tries the uniform window first and the
 * wider concession window only if that fails. ConcessionsAllowed gives the number of concessions
 * that a share of the frequencies permits.
 */
#include "uniformity/WindowSearch.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

namespace probe::uniformity {

namespace {

// Slack of floor(share x frequencies): 3 % of 300 is 9, not 8.999999999999998.
constexpr double kBudgetSlack = 1e-9;

struct Window {
    std::size_t first = 0; // positions in the weakest-first order
    std::size_t end = 0;   // one past the strongest in the window
    std::size_t size() const { return end - first; }
};

// The window of `widthDb` anchored at each point of `order` in turn, from the weak end.
std::vector<Window> Windows(const std::vector<int>& order, const std::vector<double>& strength,
                            double widthDb) {
    std::vector<Window> windows;
    for (std::size_t first = 0; first < order.size(); ++first) {
        const double anchor = strength[order[first]];
        if (!std::isfinite(anchor))
            continue; // saturated: never a reference
        std::size_t end = first;
        // A saturated point's infinite difference from the anchor ends the window, so it is never
        // counted in. For strengths 0, 2, 5 and 9 and a width of 6, the window at 0 holds three
        // points.
        while (end < order.size() && strength[order[end]] - anchor <= widthDb + kWindowSlackDb)
            ++end;
        windows.push_back({first, end});
    }
    return windows;
}

// Windows run from the weak end, so the first that is large enough has the weakest possible
// reference.
std::optional<Window> FirstHolding(const std::vector<Window>& windows, int need) {
    for (const Window& window : windows)
        if (window.size() >= static_cast<std::size_t>(need))
            return window;
    return std::nullopt;
}

} // namespace

FrequencyJudgement JudgeFrequency(const std::vector<double>& strength, const PointGrid& grid,
                                  double concessionWidthDb, bool concessionAllowed) {
    std::vector<int> order(strength.size());
    std::iota(order.begin(), order.end(), 0);
    // Equal strengths are ordered by name, which makes the result repeatable. Strengths must not
    // be NaN, or the comparison would not be the strict ordering std::sort requires.
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        if (strength[a] != strength[b])
            return strength[a] < strength[b];
        return grid.names[a] < grid.names[b];
    });

    FrequencyJudgement judgement;
    for (const int p : order)
        if (std::isinf(strength[p]))
            judgement.saturated.push_back(p);
    const std::vector<Window> concessionWindows = Windows(order, strength, concessionWidthDb);
    // The strict comparison keeps the weakest anchor among windows of equal size.
    for (const Window& window : concessionWindows)
        if (static_cast<int>(window.size()) > judgement.largestWindow) {
            judgement.largestWindow = static_cast<int>(window.size());
            judgement.largestWindowAnchor = order[window.first];
        }

    std::optional<Window> kept =
        FirstHolding(Windows(order, strength, kUniformWindowDb), grid.need);
    judgement.verdict = Verdict::Pass;
    if (!kept) {
        kept = FirstHolding(concessionWindows, grid.need);
        judgement.verdict = Verdict::Concession;
        // The refusal is noted only when a concession would have worked, which lets JudgementNote
        // tell it from a plain failure.
        if (kept && !concessionAllowed) {
            judgement.concessionRefused = true;
            kept.reset();
        }
    }
    // The saturated points and the largest window are already filled in, so a failing judgement
    // still carries them.
    if (!kept) {
        judgement.verdict = Verdict::Fail;
        return judgement;
    }
    judgement.reference = order[kept->first];
    // Positions below the window are dropped low and those from its end on dropped high, so a
    // point saturated at positive infinity is listed in droppedHigh as well as in saturated.
    for (std::size_t i = 0; i < order.size(); ++i)
        (i < kept->first ? judgement.droppedLow
         : i < kept->end ? judgement.kept
                         : judgement.droppedHigh)
            .push_back(order[i]);
    judgement.spreadDb = strength[order[kept->end - 1]] - strength[judgement.reference];
    return judgement;
}

// Rounds down: 3 % of 255 frequencies is 7.65, which allows 7.
int ConcessionsAllowed(double share, int frequencies) {
    return static_cast<int>(std::floor(share * frequencies + kBudgetSlack));
}

const char* VerdictWord(Verdict verdict) {
    switch (verdict) {
    case Verdict::Pass:
        return "PASS";
    case Verdict::Concession:
        return "CONCESSION";
    case Verdict::Fail:
        return "FAIL";
    }
    return "";
}

} // namespace probe::uniformity
