/*
 * Works out from the chamber's formulas what a calibration of it should find, as a table and a
 * summary. judgeChamber gives each of the 16 points a value in dB, higher for a stronger point,
 * for one frequency, polarisation and method. judgeFrequency then looks for enough points within a
 * window above a reference, and tightestSpreadDb tells how near the verdict is to changing.
 * chamberTruth does this for the combinations asked for, and truthCsv and truthSummary write the
 * rows out.
 */
#include "sim/ChamberTruth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <sstream>

namespace probesim {

namespace {

constexpr double kPassWindowDb = 6;
constexpr double kConcessionWindowDb = 10;
constexpr int kConcessionPercent = 3;
constexpr double kLinearityStepDb = 5.1;

// Points at the name inside the caller's PointValue, so that vector must outlive the ranking and
// stay unchanged.
struct Ranked {
    double value;
    const std::string* point;
};

// The points that are not saturated, weakest first, ties by name.
std::vector<Ranked> rankedFromWeak(const std::vector<PointValue>& values) {
    std::vector<Ranked> ranked;
    for (const PointValue& v : values)
        if (v.value)
            ranked.push_back({*v.value, &v.point});
    std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        return a.value != b.value ? a.value < b.value : *a.point < *b.point;
    });
    return ranked;
}

// The weak-end-first search in a window of `widthDb`: the reference, or nothing.
const Ranked* findReference(const std::vector<Ranked>& ranked, double widthDb, int need) {
    // The first anchor with enough points is the weakest possible reference. Take -3, 0, 2, 5 and
    // 6 dB, of which 4 are needed within 6 dB: from -3 the window holds only three, from 0 it
    // holds 0, 2, 5 and 6, so 0 is the reference.
    for (const Ranked& anchor : ranked) {
        const auto inWindow = std::count_if(ranked.begin(), ranked.end(), [&](const Ranked& r) {
            return r.value >= anchor.value && r.value - anchor.value <= widthDb;
        });
        if (inWindow >= need)
            return &anchor;
    }
    return nullptr;
}

std::string joined(const std::vector<std::string>& points) {
    std::string text;
    for (const std::string& p : points)
        text += (text.empty() ? "" : " ") + p;
    return text;
}

std::string number(double value) {
    // NaN and infinity become an empty cell in the CSV.
    if (!std::isfinite(value))
        return {};
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

std::string frequencyText(double hz) {
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", hz);
    return text;
}

// How far the verdict of these values stands from another one.
double statusMarginDb(double tightest, Verdict verdict) {
    // A pass with a spread of 4.5 dB is 1.5 dB from a concession; a concession at 7 dB is 1 dB
    // from a pass and 3 dB from a failure, so its margin is 1.
    switch (verdict) {
    case Verdict::Pass:
        return kPassWindowDb - tightest;
    case Verdict::Concession:
        return std::min(tightest - kPassWindowDb, kConcessionWindowDb - tightest);
    case Verdict::Fail:
        return tightest - kConcessionWindowDb; // infinite when too few are left
    }
    return 0;
}

TruthRow judgeChamber(double f, Polarisation polarisation, Method method, double ecVm) {
    TruthRow row;
    row.frequencyHz = f;
    row.polarisation = polarisation;
    row.method = method;
    std::vector<PointValue> values;
    double nearestLimitDb = std::numeric_limits<double>::infinity();
    for (int p = 0; p < kUfaPoints; ++p) {
        const double needed = forwardForFieldDbm(p, f, polarisation, ecVm);
        PointValue v{pointName(p), {}};
        if (method == Method::ConstantPower) {
            // The field for 0 dBm in dB. The chamber is linear, so another power would shift all
            // the points alike and leave the verdict the same.
            v.value = 20 * std::log10(fieldVm(p, f, polarisation, 0.0));
        } else {
            // A point near the amplifier's limit could change between saturated and usable, so
            // this distance bounds the margin too. For constant power it stays infinite and has no
            // effect.
            nearestLimitDb = std::min(nearestLimitDb, std::abs(needed - kAmplifierLimitDbm));
            // A point that needs more power is weaker, so the sign is turned: 45 dBm becomes -45
            // and ranks below -40. A need equal to the limit counts as saturated, as the output
            // only approaches it.
            if (needed < kAmplifierLimitDbm)
                v.value = -needed;
            else
                row.saturated.push_back(v.point);
        }
        // A saturated point is kept without a value, so it still counts in the total: 12 of 16 are
        // needed however many saturate.
        values.push_back(std::move(v));
    }
    row.judgement = judgeFrequency(values);
    row.marginDb =
        std::min(statusMarginDb(tightestSpreadDb(values), row.judgement.verdict), nearestLimitDb);
    // Both stay NaN when there is no reference point.
    row.pcDbm = std::numeric_limits<double>::quiet_NaN();
    row.linearityDb = row.pcDbm;
    if (const auto ref = pointFromName(row.judgement.reference)) {
        row.pcDbm = forwardForFieldDbm(*ref, f, polarisation, ecVm);
        // levelForForwardDbm is an inverse only below the limit. The result is how far the forward
        // power falls when the generator goes down 5.1 dB: about 5.1 well below the limit, less
        // near it, where the amplifier compresses.
        if (row.pcDbm < kAmplifierLimitDbm)
            row.linearityDb =
                row.pcDbm - forwardDbm(levelForForwardDbm(row.pcDbm, f) - kLinearityStepDb, f);
    }
    return row;
}

} // namespace

std::string_view methodName(Method method) {
    return method == Method::ConstantPower ? "constant-power" : "constant-field";
}

std::string_view verdictWord(Verdict verdict) {
    switch (verdict) {
    case Verdict::Pass:
        return "PASS";
    case Verdict::Concession:
        return "CONCESSION";
    case Verdict::Fail:
        return "FAIL";
    }
    return "?";
}

int pointsNeeded(int pointCount) {
    // Four points must all be kept, where the formula would give (12 + 3) / 4 = 3. For 16 it gives
    // 51 / 4 = 12 in whole numbers.
    if (pointCount == 4)
        return 4;
    return (3 * pointCount + 3) / 4; // ceil(0.75 N)
}

Judgement judgeFrequency(const std::vector<PointValue>& values) {
    const int need = pointsNeeded(static_cast<int>(values.size()));
    const std::vector<Ranked> ranked = rankedFromWeak(values);
    Judgement j;
    const Ranked* ref = findReference(ranked, kPassWindowDb, need);
    j.verdict = Verdict::Pass;
    double width = kPassWindowDb;
    if (!ref) {
        // The wider window is tried only when no reference works in the narrow one, so a pass
        // always goes before a concession.
        ref = findReference(ranked, kConcessionWindowDb, need);
        j.verdict = Verdict::Concession;
        width = kConcessionWindowDb;
    }
    if (!ref) {
        j.verdict = Verdict::Fail;
        return j;
    }
    j.reference = *ref->point;
    for (const Ranked& r : ranked) {
        if (r.value < ref->value)
            j.droppedLow.push_back(*r.point);
        else if (r.value - ref->value > width)
            j.droppedHigh.push_back(*r.point);
        else {
            j.kept.push_back(*r.point);
            j.spreadDb = std::max(j.spreadDb, r.value - ref->value);
        }
    }
    // They were filled in order of value; the output lists them by name.
    for (auto* list : {&j.kept, &j.droppedLow, &j.droppedHigh})
        std::sort(list->begin(), list->end());
    return j;
}

double tightestSpreadDb(const std::vector<PointValue>& values) {
    const auto need = static_cast<std::size_t>(pointsNeeded(static_cast<int>(values.size())));
    const std::vector<Ranked> ranked = rankedFromWeak(values);
    double tightest = std::numeric_limits<double>::infinity();
    // In sorted values the narrowest window for the needed points is a run of neighbours. For -3,
    // 0, 2, 5 and 6 with 4 needed, the runs span 8 and 6 dB, so 6 is returned; with too few points
    // it stays infinite.
    for (std::size_t i = 0; i + need <= ranked.size(); ++i)
        tightest = std::min(tightest, ranked[i + need - 1].value - ranked[i].value);
    return tightest;
}

std::vector<TruthRow> chamberTruth(const std::vector<double>& frequencies, double ecVm) {
    std::vector<TruthRow> rows;
    for (const double f : frequencies)
        for (const Polarisation pol : {Polarisation::Horizontal, Polarisation::Vertical})
            for (const Method method : {Method::ConstantPower, Method::ConstantField})
                rows.push_back(judgeChamber(f, pol, method, ecVm));
    return rows;
}

std::string truthCsv(const std::vector<TruthRow>& rows) {
    // The names must stay in the order of the cells below. Points within a cell are parted by
    // blanks, so commas part only the columns.
    std::string csv = "frequency_hz,polarisation,method,status,reference,kept,dropped_low,"
                      "dropped_high,saturated,spread_db,pc_dbm,linearity_db,margin_db\n";
    for (const TruthRow& r : rows) {
        const Judgement& j = r.judgement;
        const bool judged = j.verdict != Verdict::Fail;
        csv += frequencyText(r.frequencyHz) + "," +
               std::string(polarisationLetter(r.polarisation)) + "," +
               std::string(methodName(r.method)) + "," + std::string(verdictWord(j.verdict)) + "," +
               j.reference + "," + joined(j.kept) + "," + joined(j.droppedLow) + "," +
               joined(j.droppedHigh) + "," + joined(r.saturated) + "," +
               (judged ? number(j.spreadDb) : std::string{}) + "," + number(r.pcDbm) + "," +
               number(r.linearityDb) + "," + number(r.marginDb) + "\n";
    }
    return csv;
}

std::string truthSummary(const std::vector<TruthRow>& rows) {
    struct Count {
        int frequencies = 0;
        int concessions = 0;
        std::vector<double> failures;
    };
    std::map<std::pair<Polarisation, Method>, Count> counts;
    for (const TruthRow& r : rows) {
        Count& c = counts[{r.polarisation, r.method}];
        ++c.frequencies;
        if (r.judgement.verdict == Verdict::Concession)
            ++c.concessions;
        else if (r.judgement.verdict == Verdict::Fail)
            c.failures.push_back(r.frequencyHz);
    }
    std::ostringstream s;
    for (const auto& [key, c] : counts) {
        // For 255 frequencies, 765 / 100 gives 7 concessions allowed; a single failure fails the
        // whole group.
        const int budget = kConcessionPercent * c.frequencies / 100; // rounded down
        const bool pass = c.failures.empty() && c.concessions <= budget;
        s << polarisationLetter(key.first) << " " << methodName(key.second) << ": "
          << (pass ? "PASS" : "FAIL") << ", " << c.concessions << " concession"
          << (c.concessions == 1 ? "" : "s") << " of " << budget << " allowed, "
          << c.failures.size() << " failure" << (c.failures.size() == 1 ? "" : "s");
        for (std::size_t i = 0; i < c.failures.size(); ++i)
            s << (i == 0 ? " (" : ", ") << frequencyText(c.failures[i]) << " Hz";
        s << (c.failures.empty() ? "" : ")") << "\n";
    }
    return s.str();
}

} // namespace probesim
