/*
 * Turns a finished uniformity evaluation into one HTML page, held in a string with its style sheet
 * and charts inline. HtmlReport hands its arguments to a ReportWriter, whose html() joins the
 * sections in reading order; each section builds its own rows and reads the shared inputs without
 * changing them. Verdicts, budgets and powers arrive already computed, and the code here only
 * selects, formats and explains them. Small helpers above the class wrap HTML in tags, so plain
 * text has to pass through HtmlText before it reaches them. CommandLineOf rebuilds the command
 * from the options and supplies the settings section with it.
 */
#include "uniformity/HtmlReport.h"

#include "uniformity/Decibels.h"
#include "uniformity/FrequencyChart.h"
#include "uniformity/HtmlText.h"
#include "uniformity/NumberText.h"
#include "uniformity/PointMap.h"
#include "uniformity/ResultTable.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace probe::uniformity {

namespace {

// How many frequencies a summary line lists before it counts the rest.
constexpr std::size_t kFrequenciesListed = 24;

// The charts take these colours as SVG attributes, while badges and verdict cards take the same
// hex values from kStyle. A change to pass, concession or fail has to be made in both places to
// keep pictures and tables in agreement.
constexpr char kPassColour[] = "#1b7f3b";
constexpr char kConcessionColour[] = "#b26a00";
constexpr char kFailColour[] = "#b3261e";
constexpr char kLineColour[] = "#1f4e89";

// The class names are a contract with the code that writes the markup: PASS, CONCESSION and FAIL
// come from VerdictWord, ref, low, high and sat from matrixRow, and grid, frame and chart-title
// from FrequencyChart. In print, each polarisation and the raw matrix start a new page, and table
// heads lose their sticky position.
constexpr char kStyle[] = R"(
@page { size: A4; margin: 14mm 12mm; }
* { box-sizing: border-box; }
body { font-family: "Liberation Sans", "DejaVu Sans", Arial, sans-serif; color: #1c232b;
  margin: 0 auto; max-width: 1120px; padding: 28px 36px 40px; font-size: 13px; line-height: 1.45;
  background: #fff; }
header.top { display: flex; justify-content: space-between; align-items: flex-end; gap: 24px;
  border-bottom: 3px solid #1f3a5f; padding-bottom: 12px; margin-bottom: 18px; }
h1 { font-size: 25px; margin: 0; color: #1f3a5f; font-weight: 700; }
.subtitle { color: #4a5561; margin-top: 3px; }
.issued { text-align: right; color: #4a5561; font-size: 12px; }
h2 { font-size: 17px; color: #1f3a5f; border-bottom: 1px solid #c4cfdc; padding-bottom: 4px;
  margin: 30px 0 10px; }
h3 { font-size: 14px; color: #28323d; margin: 18px 0 6px; }
p.note { color: #4a5561; margin: 4px 0 10px; }
table { border-collapse: collapse; width: 100%; font-variant-numeric: tabular-nums; }
th, td { border: 1px solid #d3dae3; padding: 3px 6px; text-align: left; vertical-align: top; }
thead th { background: #e9eef5; font-weight: 600; position: sticky; top: 0; }
td.n, th.n { text-align: right; white-space: nowrap; }
td.points { font-size: 11px; color: #39434e; }
table.facts { width: auto; min-width: 60%; }
table.facts th { background: #f4f6f9; font-weight: 600; width: 250px; }
.columns { display: grid; grid-template-columns: 1fr 1fr; gap: 22px; }
.verdicts { display: flex; gap: 16px; flex-wrap: wrap; }
.verdict { flex: 1 1 320px; border: 1px solid #d3dae3; border-left: 7px solid #8a96a3;
  padding: 10px 14px; }
.verdict.pass { border-left-color: #1b7f3b; }
.verdict.fail { border-left-color: #b3261e; }
.verdict h3 { margin: 0 0 6px; display: flex; justify-content: space-between; }
.verdict ul { margin: 4px 0 0; padding-left: 18px; }
.badge { display: inline-block; min-width: 44px; text-align: center; padding: 1px 8px;
  border-radius: 3px; font-weight: 700; color: #fff; font-size: 11.5px; letter-spacing: .3px; }
.badge.PASS { background: #1b7f3b; }
.badge.CONCESSION { background: #b26a00; }
.badge.FAIL { background: #b3261e; }
tr.CONCESSION td { background: #fff5e2; }
tr.FAIL td { background: #fcebea; }
table.results, table.matrix { font-size: 11.5px; }
table.matrix td { text-align: right; white-space: nowrap; }
table.matrix td.ref { font-weight: 700; }
table.matrix td.low { color: #2b5fa8; }
table.matrix td.high { color: #b4531a; }
table.matrix td.sat { color: #7b8590; }
.pictures { display: grid; grid-template-columns: 1fr 1fr; gap: 10px 22px; margin: 8px 0 14px;
  align-items: start; }
svg { font-family: inherit; }
svg.chart { width: 100%; height: auto; font-size: 11px; fill: #333; }
svg.map { width: 100%; max-width: 410px; height: auto; font-size: 12px; justify-self: center; }
svg .grid { stroke: #e4e8ed; stroke-width: 1; }
svg .frame { fill: none; stroke: #8a96a3; }
svg .chart-title { font-weight: 700; font-size: 13px; fill: #1c232b; }
code { font-family: "DejaVu Sans Mono", "Liberation Mono", monospace; font-size: 11.5px;
  background: #f4f6f9; padding: 1px 4px; word-break: break-all; }
footer { margin-top: 34px; border-top: 1px solid #c4cfdc; padding-top: 8px; color: #5b6672;
  font-size: 11.5px; }
@media print {
  body { padding: 0; max-width: none; font-size: 11px; }
  section.polarisation, section.raw { break-before: page; }
  thead th { position: static; }
  tr, .verdict, svg { break-inside: avoid; }
}
)";

// Puts the content in as HTML, without escaping, so that cells can hold badges, subscripts and
// nested elements. Callers escape plain text first. An empty class leaves the attribute out
// altogether.
std::string Element(const std::string& tag, const std::string& content,
                    const std::string& cls = {}) {
    return "<" + tag + (cls.empty() ? "" : " class=\"" + cls + "\"") + ">" + content + "</" + tag +
           ">";
}

std::string Cell(const std::string& html, const std::string& cls = {}) {
    return Element("td", html, cls);
}

std::string Fact(const std::string& name, const std::string& html) {
    return "<tr><th>" + name + "</th><td>" + html + "</td></tr>";
}

// The verdict's word serves both as the visible text and as the CSS class, so a new wording in
// VerdictWord also needs a new rule in kStyle, or the badge loses its background and its white
// text disappears on the page.
std::string Badge(Verdict verdict) {
    return "<span class=\"badge " + std::string(VerdictWord(verdict)) + "\">" +
           VerdictWord(verdict) + "</span>";
}

// For a whole polarisation, which either passes or fails; a concession exists only for a single
// frequency.
std::string Badge(bool passes) {
    return Badge(passes ? Verdict::Pass : Verdict::Fail);
}

std::string Polarisation(char p) {
    std::string name = PolarisationName(p);
    // Plain ASCII arithmetic: it needs a name that is not empty and starts with a lower-case
    // letter. For 'h' the distance from 'a' is 7, which gives 'H'.
    name.front() = static_cast<char>(name.front() - 'a' + 'A');
    return name + " (" + p + ")";
}

std::string Mhz(double hz) {
    return MegahertzText(hz) + " MHz";
}

// Shell words as a reader types them again: a word with anything but plain characters in quotes.
std::string ShellWord(const std::string& word) {
    if (!word.empty() &&
        word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                               "0123456789-_./=:%+,@") == std::string::npos)
        return word;
    // Inside single quotes a shell takes every character literally, so a quote in the word must
    // close the string, stand escaped on its own and open the string again: a'b becomes 'a'\''b'.
    // An empty word also comes here and becomes '', which keeps it as an argument.
    std::string quoted = "'";
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Lists the first 24 frequencies in the order given and counts the others, so 30 entries end in
// "and 6 more MHz". The unit stands once, at the end, and an empty list reads "none" without it.
std::string FrequencyList(const std::vector<double>& hz) {
    if (hz.empty())
        return "none";
    std::string list;
    for (std::size_t i = 0; i < hz.size() && i < kFrequenciesListed; ++i)
        list += (i > 0 ? ", " : "") + MegahertzText(hz[i]);
    if (hz.size() > kFrequenciesListed)
        list += " and " + std::to_string(hz.size() - kFrequenciesListed) + " more";
    return list + " MHz";
}

// The kept points as the dropped ones name them: "16, all", "14, all but A1 D4".
std::string KeptWords(const FrequencyJudgement& j, const PointGrid& grid) {
    // A failing frequency has no accepted window, so whatever `kept` holds is not shown.
    if (j.verdict == Verdict::Fail)
        return "none";
    const std::string count = std::to_string(j.kept.size());
    if (static_cast<int>(j.kept.size()) == grid.count())
        return count + ", all";
    // Joined low first, then high, into a copy, which leaves the judgement as it was for the
    // columns that show the two groups apart.
    std::vector<int> dropped = j.droppedLow;
    dropped.insert(dropped.end(), j.droppedHigh.begin(), j.droppedHigh.end());
    return count + ", all but " + PointNames(dropped, grid);
}

// Writes the page from references to the caller's objects and owns none of them, so they must
// outlive the writer; HtmlReport creates it and uses it within one expression. Polarisation and
// frequency results in turn point to their captures, which must also still exist. Every method is
// const and returns its piece of HTML, so the pieces share no state beyond the inputs.
class ReportWriter {
  public:
    ReportWriter(const UniformityOptions& options, const PointGrid& grid,
                 const Recordings& recordings, const Capture& capture, const Evaluation& evaluation,
                 const ReportContext& context)
        : m_options(options), m_grid(grid), m_recordings(recordings), m_capture(capture),
          m_evaluation(evaluation), m_context(context) {}

    // The order of the calls here must match the section numbers written in the headings: summary,
    // settings and probes carry a fixed 1, 2 and 3, and the later ones count on from the number of
    // polarisations. The site is escaped as it joins the title, so the title is inserted below as
    // it is.
    std::string html() const {
        std::string title = "Field uniformity calibration";
        if (!m_options.lab.site.empty())
            title += " \u2014 " + HtmlText(m_options.lab.site);
        return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
               "<title>" +
               title + "</title><style>" + kStyle + "</style></head><body>" + top() + summary() +
               settings() + probes() + polarisations() + raw() + recordingsRead() + footer() +
               "</body></html>\n";
    }

  private:
    std::string top() const {
        const LabWords& lab = m_options.lab;
        std::string facts;
        // For the words the laboratory supplies: it escapes them and shows an empty one as not
        // given, so the row stays visible. Facts with subscripts or entities of their own call
        // Fact directly, since escaping would show their tags as text.
        const auto fact = [&](const char* name, const std::string& text) {
            facts += Fact(name, text.empty() ? "<i>not given</i>" : HtmlText(text));
        };
        fact("Site", lab.site);
        fact("Antenna", lab.antenna);
        fact("Distance", lab.distance);
        facts +=
            Fact("Method", MethodName(m_options.method) + std::string(" (") +
                               (m_options.method == Method::ConstantPower
                                    ? "one forward power at every point, the field read"
                                    : "the forward power that gives E<sub>C</sub> at each point") +
                               ")");
        facts += Fact("Calibration field E<sub>C</sub>",
                      ShortestText(m_options.calibrationField) + " V/m");
        facts += Fact("Test field E<sub>t</sub>", ShortestText(m_options.testField) + " V/m");
        facts +=
            Fact("Uniform field area", std::to_string(m_grid.count()) + " points (" +
                                           m_grid.range() + ", " + std::to_string(m_grid.rows) +
                                           " rows \u00d7 " + std::to_string(m_grid.columns) +
                                           " columns), need " + std::to_string(m_grid.need));
        // An empty first time is taken to mean that there are no times at all; the last one is not
        // tested separately.
        facts += Fact("Captured", m_recordings.firstTime.empty()
                                      ? "<i>the recordings have no times</i>"
                                      : HtmlText(m_recordings.firstTime) + " to " +
                                            HtmlText(m_recordings.lastTime));
        return "<header class=\"top\"><div><h1>Field uniformity calibration</h1>"
               "<div class=\"subtitle\">Uniform field area of a radiated-immunity test site "
               "(IEC 61000-4-3), evaluated from the console's recordings</div></div>"
               "<div class=\"issued\">Report generated " +
               HtmlText(m_context.generated) + "<br>" + HtmlText(m_context.program) + " " +
               HtmlText(m_context.version) + "</div></header><table class=\"facts\">" + facts +
               "</table>";
    }

    // Builds one card for each polarisation. A single pass sorts its frequencies into failing, not
    // achievable and check meter; the first list follows the verdict and the other two the
    // linearity, so one frequency can appear under both kinds. The card's colour and badge come
    // from p.passes and are not worked out again from these lists.
    std::string summary() const {
        std::string cards;
        for (const PolarisationResult& p : m_evaluation.polarisations) {
            std::vector<double> failing, notAchievable, checkMeter;
            for (const FrequencyResult& f : p.frequencies) {
                if (f.judgement.verdict == Verdict::Fail)
                    failing.push_back(f.capture->hz);
                if (f.linearity == Linearity::NotAchievable)
                    notAchievable.push_back(f.capture->hz);
                if (f.linearity == Linearity::CheckMeter)
                    checkMeter.push_back(f.capture->hz);
            }
            const auto& frequencies = p.capture->frequencies;
            std::string items;
            // Takes the first and last frequency as the ends of the range, so the list must be in
            // ascending order and hold at least one entry; front() and back() are undefined on an
            // empty one.
            items += Element("li", std::to_string(frequencies.size()) + " frequencies, " +
                                       Mhz(frequencies.front().hz) + " to " +
                                       Mhz(frequencies.back().hz));
            items += Element("li", "Concessions used: <b>" + std::to_string(p.concessionsUsed) +
                                       " of " + std::to_string(p.concessionsAllowed) +
                                       "</b> allowed (" + budgetWords(p) + ")");
            items += Element("li", "Failing frequencies: " + FrequencyList(failing));
            items += Element("li", "Level not achievable (amplifier in compression): " +
                                       FrequencyList(notAchievable));
            // Shown only when there is something to check, unlike the two lists above, which say
            // "none" so that the reader sees they were looked at.
            if (!checkMeter.empty())
                items += Element("li", "Check the power meter: " + FrequencyList(checkMeter));
            cards += "<div class=\"verdict " + std::string(p.passes ? "pass" : "fail") +
                     "\"><h3><span>" + Polarisation(p.capture->polarisation) + "</span>" +
                     Badge(p.passes) + "</h3><ul>" + items + "</ul></div>";
        }
        return "<h2>1. Verdict</h2><p class=\"note\">A polarisation passes when no frequency "
               "fails and its concessions stay within the budget. A level that is not "
               "achievable is not a lack of uniformity: the amplifier cannot give the test "
               "level there.</p><div class=\"verdicts\">" +
               cards + "</div>";
    }

    // Spells out how the budget arises without computing it; the result is p.concessionsAllowed,
    // shown beside it. With a share of 0.25 and 40 frequencies it reads floor(25 % × 40), which is
    // 10. When a limit frequency is set, it is named as well, because only the frequencies up to
    // it are counted.
    std::string budgetWords(const PolarisationResult& p) const {
        std::string words = "floor(" + ShortestText(m_options.concessionShare * 100) +
                            " % \u00d7 " + std::to_string(p.concessionFrequencies) + ")";
        if (m_options.concessionBelowHz)
            words += ", the frequencies up to " + Mhz(*m_options.concessionBelowHz);
        return words;
    }

    // States the rules of the evaluation in words. Widths, shares and limits come from the options
    // and shared constants and follow them, but the 0.75, the tie rule, the tolerance of 10 to the
    // power -9 and the treatment of readings are literal text. A change to those rules in the
    // evaluation needs the same change here.
    std::string settings() const {
        std::string facts;
        facts += Fact("Points and need",
                      std::to_string(m_grid.count()) + " points; a window must hold " +
                          std::to_string(m_grid.need) + " (ceil(0.75 \u00d7 N), all when N = 4)");
        facts += Fact("Window of a pass", "0 to +" + ShortestText(kUniformWindowDb) +
                                              " dB above the reference, both ends included");
        facts += Fact("Window of a concession",
                      "0 to +" + ShortestText(m_options.concessionWidthDb) +
                          " dB, searched on its own where no " + ShortestText(kUniformWindowDb) +
                          " dB window holds the need");
        facts += Fact("Concession share",
                      ShortestText(m_options.concessionShare * 100) +
                          " % of the frequencies where it applies, rounded down (floor)");
        facts += Fact("Concession applies", m_options.concessionBelowHz
                                                ? "at frequencies up to and including " +
                                                      Mhz(*m_options.concessionBelowHz) +
                                                      "; above, a frequency that needs it fails"
                                                : std::string("at every frequency"));
        facts += Fact("Reference search",
                      "points sorted from the weakest up (ties by name); the first whose window "
                      "holds the need is the reference; saturated points are dropped, never the "
                      "reference");
        facts += Fact("Scale of strength",
                      m_options.method == Method::ConstantPower
                          ? "20 log<sub>10</sub>(E<sub>i</sub>)"
                          : "\u2212P<sub>i</sub> (a point needing more power is weaker)");
        facts += Fact("P<sub>C</sub>",
                      m_options.method == Method::ConstantPower
                          ? "P<sub>cal</sub> + 20 log<sub>10</sub>(E<sub>C</sub> / "
                            "E<sub>ref</sub>), P<sub>cal</sub> being the forward power recorded "
                            "at the reference point"
                          : "P<sub>ref</sub>, the forward power that gave E<sub>C</sub> at the "
                            "reference point");
        // With a calibration field of 18 V/m and a test field of 10 V/m the formula gives 20
        // log10(1.8) = 5.105 dB, so the test power lies that much below the calibration power.
        facts += Fact("P<sub>t</sub>", "P<sub>C</sub> \u2212 20 log<sub>10</sub>(E<sub>C</sub> / "
                                       "E<sub>t</sub>) = P<sub>C</sub> \u2212 " +
                                           FixedText(TestLevelBelowDb(m_options), 3) + " dB");
        facts += Fact("Linearity", "P<sub>C</sub> \u2212 P<sub>after</sub> (point " +
                                       std::string(kLinearityPointName) + ", the generator " +
                                       ShortestText(kLinearityStepDb) +
                                       " dB lower): " + ShortestText(kCompressionLimitDb) + " to " +
                                       ShortestText(kLinearityStepDb) +
                                       " dB fine, below: level not "
                                       "achievable, above: check the power meter");
        facts += Fact("Readings", "the median of each point's good readings at a frequency; "
                                  "failed, off and uncal readings and those without test "
                                  "context are left out");
        facts += Fact("Comparisons", "on unrounded values; differences within 10<sup>\u22129</sup> "
                                     "dB of a limit count as on it");
        facts += Fact("Command", "<code>" + HtmlText(CommandLineOf(m_options)) + "</code>");
        return "<h2>2. Settings</h2><p class=\"note\">Every setting the evaluation used, those "
               "the standard leaves open among them.</p><table class=\"facts\">" +
               facts + "</table>";
    }

    // Returns finished HTML, either the escaped name or an italic placeholder, so callers put it
    // into a cell without escaping it again. The index must lie within the identities of the
    // recordings.
    std::string identity(std::uint32_t i) const {
        const std::string& name = m_recordings.identities[i];
        return name.empty() ? "<i>no identity</i>" : HtmlText(name);
    }

    // Matches certificates to probes by identity, in both directions: first the probes that were
    // used, each with its certificates, then the certificates whose probe gave no reading. Nothing
    // the user entered is dropped silently, and a mistyped identity shows up as a row with 0
    // readings.
    std::string probes() const {
        std::string rows;
        std::vector<std::string> named;
        for (const ProbeUse& use : m_capture.probes) {
            std::string certificate;
            // The loop does not stop at the first match: several certificates for one probe are
            // joined with semicolons.
            for (const auto& [who, text] : m_options.lab.certificates)
                if (who == m_recordings.identities[use.identity])
                    certificate += (certificate.empty() ? "" : "; ") + HtmlText(text);
            // use.points holds a flag for each point of the grid; PointNames wants the indices of
            // those set.
            std::vector<int> points;
            for (int p = 0; p < m_grid.count(); ++p)
                if (use.points[p])
                    points.push_back(p);
            rows += "<tr>" + Cell(identity(use.identity)) +
                    Cell(certificate.empty() ? "<i>not given</i>" : certificate) +
                    Cell(PointNames(points, m_grid), "points") +
                    Cell(std::to_string(use.readings), "n") + "</tr>";
            // Keeps the raw identity, not the escaped HTML of the row, because the search below
            // compares it with the names as entered.
            named.push_back(m_recordings.identities[use.identity]);
        }
        for (const auto& [who, text] : m_options.lab.certificates)
            if (std::find(named.begin(), named.end(), who) == named.end())
                rows += "<tr>" + Cell(HtmlText(who)) + Cell(HtmlText(text)) +
                        Cell("<i>no reading in the recordings</i>", "points") + Cell("0", "n") +
                        "</tr>";
        std::string comparisons;
        for (const ProbeComparison& c : m_capture.comparisons)
            comparisons += "<tr>" + Cell(identity(c.first)) + Cell(identity(c.second)) +
                           Cell(std::to_string(c.shared), "n") + Cell(FixedText(c.meanDb, 3), "n") +
                           Cell(FixedText(c.largestDb, 3), "n") + "</tr>";
        std::string html =
            "<h2>3. Probes</h2><table><thead><tr><th>identity</th><th>certificate</th>"
            "<th>points</th><th class=\"n\">readings used</th></tr></thead><tbody>" +
            rows + "</tbody></table>";
        // The sentence replaces an empty table, so the reader can tell that no comparison was
        // possible from one that was left out.
        if (comparisons.empty())
            return html + "<p class=\"note\">No point was read by two probes at one frequency and "
                          "polarisation: there is no probe-to-probe comparison.</p>";
        return html +
               "<h3>Probe against probe, where both read the same point</h3><p class=\"note\">"
               "How much stronger the first probe read the field than the second (dB), over "
               "every point, frequency and polarisation both read.</p><table><thead><tr>"
               "<th>first</th><th>second</th><th class=\"n\">shared readings</th>"
               "<th class=\"n\">mean (dB)</th><th class=\"n\">largest (dB)</th></tr></thead>"
               "<tbody>" +
               comparisons + "</tbody></table>";
    }

    std::string polarisations() const {
        std::string html;
        // Sections 1 to 3 come before, so two polarisations become 4 and 5. raw() and
        // recordingsRead() rely on this start when they add 4 and 5 to the count, giving 6 and 7.
        int section = 4;
        for (const PolarisationResult& p : m_evaluation.polarisations)
            html += "<section class=\"polarisation\"><h2>" + std::to_string(section++) + ". " +
                    Polarisation(p.capture->polarisation) + " " + Badge(p.passes) + "</h2>" +
                    pictures(p) + results(p) + "</section>";
        return html;
    }

    // Splits the frequencies into parallel lists, one pair for each line or set of marks, and then
    // draws three charts and a point map. hz, pt, spread and kept hold an entry for every
    // frequency, while the concession, fail and compression lists hold only those concerned. The
    // axis ranges must be known before a chart is made, so the extremes are gathered in the same
    // pass. At least one frequency is required, for front() and back() below.
    std::string pictures(const PolarisationResult& p) const {
        std::vector<double> hz, pt, spread, kept;
        std::vector<double> concessionHz, concessionPt, concessionSpread;
        std::vector<double> failHz, failLow, failHigh, failWindow;
        std::vector<double> compressionHz, compressionPt;
        double ptLow = std::numeric_limits<double>::infinity();
        double ptHigh = -ptLow;
        // Starts 1 dB above the concession width, so that level's dashed line stays below the top
        // edge even when the spreads are small; a larger spread raises it further.
        double spreadHigh = m_options.concessionWidthDb + 1;
        for (const FrequencyResult& f : p.frequencies) {
            const bool fails = f.judgement.verdict == Verdict::Fail;
            hz.push_back(f.capture->hz);
            // A failing frequency has no power or spread to show. NaN breaks the line there, and
            // since such values also stay out of the extremes below, they cannot distort the axis.
            pt.push_back(fails ? std::nan("") : f.ptDbm);
            spread.push_back(fails ? std::nan("") : f.judgement.spreadDb);
            kept.push_back(fails ? std::nan("") : static_cast<double>(f.judgement.kept.size()));
            if (!fails) {
                ptLow = std::min(ptLow, f.ptDbm);
                ptHigh = std::max(ptHigh, f.ptDbm);
                spreadHigh = std::max(spreadHigh, f.judgement.spreadDb);
            }
            if (f.judgement.verdict == Verdict::Concession) {
                concessionHz.push_back(f.capture->hz);
                concessionPt.push_back(f.ptDbm);
                concessionSpread.push_back(f.judgement.spreadDb);
            }
            if (fails) {
                failHz.push_back(f.capture->hz);
                failWindow.push_back(f.judgement.largestWindow);
            }
            if (f.linearity == Linearity::NotAchievable) {
                compressionHz.push_back(f.capture->hz);
                compressionPt.push_back(f.ptDbm);
            }
        }
        // Still infinite when every frequency fails; any finite range will do then, as the line is
        // empty and only marks are left.
        if (!std::isfinite(ptLow))
            ptLow = 0, ptHigh = 1;
        const double ptStep = NiceStep(ptHigh - ptLow, 5);
        // Moves each end to a whole step with at least half a step to spare, so the curve keeps
        // clear of the frame. With powers from 31.2 to 43.9 dBm the step is 5, the low end
        // floor(6.24 - 0.5) * 5 = 25 and the high end ceil(8.78 + 0.5) * 5 = 50.
        ptLow = std::floor(ptLow / ptStep - 0.5) * ptStep;
        ptHigh = std::ceil(ptHigh / ptStep + 0.5) * ptStep;
        // Failing frequencies have no value of their own in these two charts, so their crosses
        // stand in a row at a fixed height: at the foot of the power chart and near the top of the
        // spread chart.
        failLow.assign(failHz.size(), ptLow);
        failHigh.assign(failHz.size(), spreadHigh);
        const double hzLow = hz.front();
        const double hzHigh = hz.back();

        FrequencyChart power("Test power P\u209c", "P\u209c (dBm)", hzLow, hzHigh, ptLow, ptHigh);
        power.line(hz, pt, kLineColour, "P\u209c");
        power.marks(concessionHz, concessionPt, FrequencyChart::Mark::Dot, kConcessionColour,
                    "concession");
        power.marks(compressionHz, compressionPt, FrequencyChart::Mark::Triangle, kFailColour,
                    "level not achievable");
        power.marks(failHz, failLow, FrequencyChart::Mark::Cross, kFailColour, "fails");

        FrequencyChart spreadChart("Spread of the kept points", "spread (dB)", hzLow, hzHigh, 0,
                                   std::ceil(spreadHigh));
        spreadChart.level(kUniformWindowDb, kPassColour, ShortestText(kUniformWindowDb) + " dB");
        spreadChart.level(m_options.concessionWidthDb, kConcessionColour,
                          ShortestText(m_options.concessionWidthDb) + " dB");
        // Drawn after the levels and before the marks, so the curve covers the dashed lines and
        // the dots and crosses stay visible on top of it.
        spreadChart.line(hz, spread, kLineColour, "spread");
        spreadChart.marks(concessionHz, concessionSpread, FrequencyChart::Mark::Dot,
                          kConcessionColour, "concession");
        spreadChart.marks(failHz, failHigh, FrequencyChart::Mark::Cross, kFailColour, "fails");

        FrequencyChart keptChart("Points kept", "points", hzLow, hzHigh, 0, m_grid.count());
        keptChart.level(m_grid.need, kPassColour, "need " + std::to_string(m_grid.need));
        keptChart.line(hz, kept, kLineColour, "kept");
        // Here a failing frequency does have a number: the most points a window could hold. Its
        // cross under the line of the need shows how far it fell short.
        keptChart.marks(failHz, failWindow, FrequencyChart::Mark::Cross, kFailColour,
                        "widest " + ShortestText(m_options.concessionWidthDb) +
                            " dB window, failing");

        // The map shows one frequency only, the one at index p.worst, which must be valid for
        // p.frequencies.
        return "<h3>Pictures</h3><div class=\"pictures\">" + power.svg() + spreadChart.svg() +
               keptChart.svg() + PointMap(p.frequencies[p.worst], m_grid, m_options) + "</div>";
    }

    // Writes one row for each frequency, with the verdict's word as the row's class so that
    // concessions and failures are tinted. The cells must keep the order and number of the
    // headings at the end, fourteen in all. Notes pass through HtmlText, while badges go in as
    // HTML.
    std::string results(const PolarisationResult& p) const {
        std::string rows;
        for (const FrequencyResult& f : p.frequencies) {
            const FrequencyJudgement& j = f.judgement;
            const bool judged = j.verdict != Verdict::Fail;
            // Blanks the spread and power columns of a failing frequency, where no reference was
            // accepted to derive them from, but still writes the cell so the columns stay aligned.
            const auto value = [judged](const std::string& text) {
                return Cell(judged ? text : std::string(), "n");
            };
            // Only these three outcomes rest on a measured drop. For others the number stays blank
            // and the words in the next column give the state.
            const bool measured = f.linearity == Linearity::Fine ||
                                  f.linearity == Linearity::NotAchievable ||
                                  f.linearity == Linearity::CheckMeter;
            std::string low = PointNames(j.droppedLow, m_grid);
            if (!j.saturated.empty())
                low += " (SAT " + PointNames(j.saturated, m_grid) + ")";
            rows += "<tr class=\"" + std::string(VerdictWord(j.verdict)) + "\">" +
                    Cell(MegahertzText(f.capture->hz), "n") + Cell(Badge(j.verdict)) +
                    Cell(judged ? m_grid.names[j.reference] : std::string()) +
                    Cell(KeptWords(j, m_grid), "points") + Cell(low, "points") +
                    Cell(PointNames(j.droppedHigh, m_grid), "points") +
                    value(FixedText(j.spreadDb, 3)) + value(FixedText(f.pcDbm, 2)) +
                    value(SignificantText(WattsOfDbm(f.pcDbm), 4)) + value(FixedText(f.ptDbm, 2)) +
                    value(SignificantText(WattsOfDbm(f.ptDbm), 4)) +
                    Cell(measured ? FixedText(f.linearityDropDb, 2) : std::string(), "n") +
                    Cell(LinearityWords(f.linearity)) +
                    Cell(HtmlText(JudgementNote(f, m_grid, m_options))) + "</tr>";
        }
        return "<h3>Every frequency</h3><table class=\"results\"><thead><tr>"
               "<th class=\"n\">MHz</th><th>status</th><th>ref.</th><th>kept</th>"
               "<th>dropped low</th><th>dropped high</th><th class=\"n\">spread dB</th>"
               "<th class=\"n\">P<sub>C</sub> dBm</th><th class=\"n\">P<sub>C</sub> W</th>"
               "<th class=\"n\">P<sub>t</sub> dBm</th><th class=\"n\">P<sub>t</sub> W</th>"
               "<th class=\"n\">linearity dB</th><th>linearity</th><th>note</th></tr></thead>"
               "<tbody>" +
               rows + "</tbody></table>";
    }

    // Builds one table for each polarisation, with its heading row made here and its body rows by
    // matrixRow. Both add the forward power column only for constant power, between the points and
    // the linearity column, and must be changed together. In the other method the cells themselves
    // are forward powers, so the column would repeat them.
    std::string raw() const {
        const bool power = m_options.method == Method::ConstantPower;
        std::string html =
            "<section class=\"raw\"><h2>" + std::to_string(4 + m_evaluation.polarisations.size()) +
            ". Raw matrix</h2><p class=\"note\">Each point's value at each frequency as captured: "
            "the median of its good readings, " +
            (power ? std::string("the field E<sub>i</sub> in V/m, with the forward power "
                                 "P<sub>cal</sub> of the points (dBm)")
                   : std::string("the forward power P<sub>i</sub> in dBm that gave "
                                 "E<sub>C</sub> (SAT: the amplifier's limit came first)")) +
            ", and the forward power of the linearity check (point " + kLinearityPointName +
            "). Bold: the reference; blue: dropped low; orange: dropped high.</p>";
        for (const PolarisationResult& p : m_evaluation.polarisations) {
            std::string head = "<th class=\"n\">MHz</th>";
            for (const std::string& name : m_grid.names)
                head += "<th class=\"n\">" + name + "</th>";
            if (power)
                head += "<th class=\"n\">P<sub>cal</sub></th>";
            head += "<th class=\"n\">" + std::string(kLinearityPointName) + "</th>";
            std::string rows;
            for (const FrequencyResult& f : p.frequencies)
                rows += matrixRow(f);
            html += "<h3>" + Polarisation(p.capture->polarisation) +
                    "</h3><table class=\"matrix\"><thead><tr>" + head + "</tr></thead><tbody>" +
                    rows + "</tbody></table>";
        }
        return html + "</section>";
    }

    // Shows the captured values, with the judgement only as colour, so a failing frequency keeps
    // its numbers here. The capture must hold an entry for each point of the grid, in grid order.
    std::string matrixRow(const FrequencyResult& f) const {
        const bool power = m_options.method == Method::ConstantPower;
        const FrequencyJudgement& j = f.judgement;
        const auto among = [](const std::vector<int>& points, int p) {
            return std::find(points.begin(), points.end(), p) != points.end();
        };
        std::string row = "<tr>" + Cell(MegahertzText(f.capture->hz));
        double forwardLow = std::numeric_limits<double>::infinity();
        double forwardHigh = -forwardLow;
        for (int p = 0; p < m_grid.count(); ++p) {
            const PointCapture& point = f.capture->points[p];
            // The first match wins, so a point gets a single class, and one in none of the groups
            // gets no class attribute.
            std::string cls = p == j.reference          ? "ref"
                              : among(j.droppedLow, p)  ? "low"
                              : among(j.droppedHigh, p) ? "high"
                                                        : "";
            std::string text;
            // An infinite value marks a point where the amplifier's limit came first. It is caught
            // before formatting, and its class replaces the one chosen above, so it appears grey
            // even if it was also dropped low.
            if (std::isinf(point.value)) {
                cls = "sat";
                text = kSaturatedText;
            } else {
                text = FixedText(point.value, power ? 3 : 2);
            }
            row += Cell(text, cls);
            forwardLow = std::min(forwardLow, point.forwardDbm);
            forwardHigh = std::max(forwardHigh, point.forwardDbm);
        }
        // Prints one number when the power was exactly the same at every point, otherwise the
        // lowest and highest with an ellipsis between. The comparison is on unrounded values, so a
        // difference below 0.005 dB can show two equal numbers.
        if (power)
            row += Cell(forwardLow == forwardHigh
                            ? FixedText(forwardLow, 2)
                            : FixedText(forwardLow, 2) + "\u2026" + FixedText(forwardHigh, 2));
        row += Cell(f.capture->linearityDbm ? FixedText(*f.capture->linearityDbm, 2) : "");
        return row + "</tr>";
    }

    std::string recordingsRead() const {
        std::string rows;
        // files and counts are parallel lists: the entry at i in one belongs to the entry at i in
        // the other, so counts must be at least as long.
        for (std::size_t i = 0; i < m_recordings.files.size(); ++i) {
            const FileCounts& c = m_recordings.counts[i];
            rows += "<tr>" + Cell("<code>" + HtmlText(m_recordings.files[i]) + "</code>") +
                    Cell(std::to_string(c.rows), "n") + Cell(std::to_string(c.used), "n") +
                    Cell(std::to_string(c.failedOrOff), "n") +
                    Cell(std::to_string(c.outsideContext), "n") +
                    Cell(std::to_string(c.uncalibrated), "n") + "</tr>";
        }
        return "<h2>" + std::to_string(5 + m_evaluation.polarisations.size()) +
               ". Recordings read</h2><table><thead><tr><th>file</th><th class=\"n\">rows</th>"
               "<th class=\"n\">used</th><th class=\"n\">failed or off</th>"
               "<th class=\"n\">without a point</th><th class=\"n\">uncal, left out</th>"
               "</tr></thead><tbody>" +
               rows + "</tbody></table>";
    }

    // The name of the CSV file is fixed text; nothing in this class writes that file, so renaming
    // it elsewhere means editing this sentence too.
    std::string footer() const {
        return "<footer>Evaluated by " + HtmlText(m_context.program) + " " +
               HtmlText(m_context.version) + " on " + HtmlText(m_context.generated) +
               ". The raw matrix and the command in the settings give the same result again; "
               "uniformity.csv beside this report holds every frequency's figures for a "
               "spreadsheet or a script.</footer>";
    }

    const UniformityOptions& m_options;
    const PointGrid& m_grid;
    const Recordings& m_recordings;
    const Capture& m_capture;
    const Evaluation& m_evaluation;
    const ReportContext& m_context;
};

} // namespace

// Rebuilds a command from the options, so the report can state how its figures were made. The
// numbers go in as stored, the concession limit in hertz and not in MHz as elsewhere in the
// report, and that option is left out when no limit is set. The folder and the recordings are
// quoted where needed, with the recordings last and in their given order. The laboratory's words,
// such as site and certificates, are not included. The result is plain text: the report escapes it
// before showing it.
std::string CommandLineOf(const UniformityOptions& options) {
    std::string line = "probe-cli uniformity --method " + std::string(MethodName(options.method)) +
                       " --et " + ShortestText(options.testField) + " --ec " +
                       ShortestText(options.calibrationField) + " --points " +
                       std::to_string(options.points) + " --concession-share " +
                       ShortestText(options.concessionShare) + " --concession-width " +
                       ShortestText(options.concessionWidthDb);
    if (options.concessionBelowHz)
        line += " --concession-below " + ShortestText(*options.concessionBelowHz);
    line += " --report " + ShellWord(options.reportFolder);
    for (const std::string& file : options.recordings)
        line += " " + ShellWord(file);
    return line;
}

std::string HtmlReport(const UniformityOptions& options, const PointGrid& grid,
                       const Recordings& recordings, const Capture& capture,
                       const Evaluation& evaluation, const ReportContext& context) {
    // The writer is a temporary that lives until the end of this statement, long enough because
    // html() returns a string of its own.
    return ReportWriter(options, grid, recordings, capture, evaluation, context).html();
}

} // namespace probe::uniformity
