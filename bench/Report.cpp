/*
 * Turns a list of figures into three outputs: a padded text table, a Markdown table and a JSON
 * file that can be read back into figures. Both tables take their cells from the same row builder,
 * so they show identical text, while the JSON keeps the raw samples as well. Verdicts are derived
 * on demand from the judged samples and the goal. Reading a file back therefore restores samples,
 * goal and quantile, and ignores the stored verdict and summary values.
 */
#include "Report.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <thread>

namespace probe::bench {

namespace {

std::string goalText(const Figure& f) {
    switch (f.goal) {
    case Figure::Goal::AtLeast:
        return ">= " + Number(f.goalValue);
    case Figure::Goal::AtMost:
        return "<= " + Number(f.goalValue);
    case Figure::Goal::ReportOnly:
        break;
    }
    return "report";
}

// The range in brackets appears only when the median is judged and there is more than one sample.
// For a tail quantile the value stands alone, because the goal is then checked once on the pooled
// samples.
std::string judgedText(const Figure& f) {
    if (f.judged.empty())
        return "-";
    const bool median = f.judgedQuantile == 0.5;
    std::string text = f.judgedTitle + " " + Number(f.judgedValue());
    if (median && f.judged.count() > 1)
        text += " [" + Number(f.judged.min()) + "-" + Number(f.judged.max()) + "]";
    return text;
}

std::string referenceText(const Figure& f) {
    if (f.referenceTitle.empty())
        return "-";
    if (f.reference.empty())
        return f.referenceTitle;
    // A single sample also lands here and reads the same as it would below. For several equal
    // samples this form leaves out the range and the count.
    if (f.reference.min() == f.reference.max()) // a constant: the line's limit, a floor
        return f.referenceTitle + " " + Number(f.reference.median()) + " " + f.unit;
    return f.referenceTitle + " " + MedianAndSpread(f.reference, f.unit);
}

// The column count 6 is repeated in the width array and loops of PrintTable and in the separator
// line of MarkdownTable; all of them must change together.
struct Row {
    std::string cells[6];
};

// The header is always the first row, so the result is never empty. PrintTable relies on this when
// it takes front(), and MarkdownTable when it puts the separator after row 0.
std::vector<Row> rows(const std::vector<Figure>& figures) {
    std::vector<Row> out;
    out.push_back(
        {{"figure", "measured: median [min-max]", "reference", "judged", "goal", "verdict"}});
    for (const Figure& f : figures)
        out.push_back({{f.title, MedianAndSpread(f.measured, f.unit), referenceText(f),
                        judgedText(f), goalText(f), f.verdict()}});
    return out;
}

QJsonObject seriesJson(const Series& s) {
    QJsonArray values;
    for (double v : s.values)
        values.append(v);
    QJsonObject o;
    o["values"] = values;
    // An empty series has no median, minimum or maximum, so only its empty "values" array is
    // written. seriesFrom reads nothing but "values", which makes the other three a convenience
    // for other readers of the file.
    if (!s.empty()) {
        o["median"] = s.median();
        o["min"] = s.min();
        o["max"] = s.max();
    }
    return o;
}

} // namespace

namespace {

// Both limits are inclusive, so a value equal to the goal meets it. NaN fails either comparison
// and counts as not met.
bool meets(Figure::Goal goal, double value, double goalValue) {
    switch (goal) {
    case Figure::Goal::AtLeast:
        return value >= goalValue;
    case Figure::Goal::AtMost:
        return value <= goalValue;
    case Figure::Goal::ReportOnly:
        break;
    }
    return true;
}

} // namespace

// Counts on the same basis as samplesJudged: at most 1 when pooled, otherwise one per sample.
// verdict compares the two numbers, so the two methods have to stay in step.
int Figure::samplesMeeting() const {
    if (pooled())
        return !judged.empty() && meets(goal, judgedValue(), goalValue) ? 1 : 0;
    int k = 0;
    for (double v : judged.values)
        k += meets(goal, v, goalValue) ? 1 : 0;
    return k;
}

// For a goal of at least 0.99 and the samples 1.00, 0.98 and 0.995, n is 3 and k is 2, which gives
// "met in 2 of 3".
std::string Figure::verdict() const {
    if (goal == Goal::ReportOnly)
        return "report";
    const int n = samplesJudged();
    const int k = samplesMeeting();
    // Without the n > 0 test an empty judged series would pass as "met", since k and n are both 0.
    // It falls through to "NOT MET" instead.
    if (n > 0 && k == n)
        return "met";
    if (k == 0)
        return "NOT MET";
    return "met in " + std::to_string(k) + " of " + std::to_string(n);
}

// Decimals shrink as the magnitude grows: 1234.6 gives "1235", 123.46 gives "123.5", 12.346 gives
// "12.35" and 1.2346 gives "1.235". Below 0.01 two significant digits are kept, so 0.00123 gives
// "0.0012" rather than "0.001"; exact zero is excluded from that and prints "0.000".
std::string Number(double v) {
    if (std::isnan(v))
        return "n/a";
    char buf[32];
    const double a = std::fabs(v);
    if (a >= 1000)
        std::snprintf(buf, sizeof buf, "%.0f", v);
    else if (a >= 100)
        std::snprintf(buf, sizeof buf, "%.1f", v);
    else if (a >= 10)
        std::snprintf(buf, sizeof buf, "%.2f", v);
    else if (a >= 0.01 || a == 0)
        std::snprintf(buf, sizeof buf, "%.3f", v);
    else
        std::snprintf(buf, sizeof buf, "%.2g", v);
    return buf;
}

std::string MedianAndSpread(const Series& s, const std::string& unit) {
    if (s.empty())
        return "-";
    std::string text = Number(s.median()) + " " + unit;
    if (s.count() > 1)
        text += " [" + Number(s.min()) + "-" + Number(s.max()) + "] n=" + std::to_string(s.count());
    return text;
}

void PrintTable(const std::vector<Figure>& figures, std::FILE* out) {
    const std::vector<Row> table = rows(figures);
    // Widths have to be known before anything is printed, so the whole table is built first and
    // each column takes its longest cell, header included.
    std::size_t width[6] = {};
    for (const Row& r : table)
        for (int c = 0; c < 6; ++c)
            width[c] = std::max(width[c], r.cells[c].size());
    auto line = [&](const Row& r) {
        for (int c = 0; c < 6; ++c)
            std::fprintf(out, "%s%-*s", c ? " | " : "", static_cast<int>(width[c]),
                         r.cells[c].c_str());
        std::fprintf(out, "\n");
    };
    line(table.front());
    std::size_t total = 0;
    for (std::size_t w : width)
        total += w + 3;
    // Each column added 3 for a separator, but six columns have only five between them, hence the
    // 3 taken off.
    std::fprintf(out, "%s\n", std::string(total - 3, '-').c_str());
    for (std::size_t i = 1; i < table.size(); ++i)
        line(table[i]);
    std::fprintf(out, "\n");
    for (const Figure& f : figures)
        if (!f.note.empty())
            std::fprintf(out, "* %s: %s\n", f.title.c_str(), f.note.c_str());
}

std::string MarkdownTable(const std::vector<Figure>& figures) {
    std::string md = "Measured " + Today() + " on " + MachineLine() + ".\n\n";
    const std::vector<Row> table = rows(figures);
    for (std::size_t i = 0; i < table.size(); ++i) {
        md += "|";
        for (const std::string& cell : table[i].cells)
            md += " " + cell + " |";
        md += "\n";
        if (i == 0)
            md += "|---|---|---|---|---|---|\n";
    }
    return md;
}

bool WriteJson(const std::vector<Figure>& figures, const std::string& path) {
    QJsonObject root;
    root["date"] = QDateTime::currentDateTime().toString(Qt::ISODate);
    root["machine"] = QString::fromStdString(MachineLine());
    root["cores"] = static_cast<int>(std::thread::hardware_concurrency());
    QJsonArray list;
    for (const Figure& f : figures) {
        QJsonObject o;
        o["key"] = QString::fromStdString(f.key);
        o["title"] = QString::fromStdString(f.title);
        o["unit"] = QString::fromStdString(f.unit);
        o["measured"] = seriesJson(f.measured);
        // The title decides whether a reference exists, so a titled reference without samples is
        // still written and survives the round trip.
        if (!f.referenceTitle.empty()) {
            QJsonObject ref = seriesJson(f.reference);
            ref["title"] = QString::fromStdString(f.referenceTitle);
            o["reference"] = ref;
        }
        if (!f.judged.empty()) {
            QJsonObject judged = seriesJson(f.judged);
            judged["title"] = QString::fromStdString(f.judgedTitle);
            judged["quantile"] = f.judgedQuantile;
            judged["value"] = f.judgedValue();
            o["judged"] = judged;
        }
        o["goal"] = QString::fromStdString(goalText(f));
        // The enumerator's number is what ReadJson restores the goal from; the "goal" text is for
        // people. Reordering Figure::Goal would change the meaning of files already written.
        o["goal_kind"] = static_cast<int>(f.goal);
        o["goal_value"] = f.goalValue;
        o["verdict"] = QString::fromStdString(f.verdict());
        QJsonObject extras;
        // The names become object keys, so they must be unique within a figure: a repeated name
        // keeps only its last value. ReadJson gets them back in key order, not in the order they
        // were added.
        for (const auto& [name, value] : f.extras)
            extras[QString::fromStdString(name)] = value;
        if (!extras.isEmpty())
            o["extras"] = extras;
        if (!f.note.empty())
            o["note"] = QString::fromStdString(f.note);
        list.append(o);
    }
    root["figures"] = list;
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(QJsonDocument(root).toJson()) > 0;
}

namespace {

Series seriesFrom(const QJsonValue& v) {
    Series s;
    for (const QJsonValue& x : v.toObject()["values"].toArray())
        s.add(x.toDouble());
    return s;
}

} // namespace

std::vector<Figure> ReadJson(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    std::vector<Figure> figures;
    // Text that does not parse gives a null document, whose "figures" reads as an empty array, so
    // the result is empty just as for a file that cannot be opened.
    for (const QJsonValue& v : QJsonDocument::fromJson(file.readAll())["figures"].toArray()) {
        const QJsonObject o = v.toObject();
        Figure f(o["key"].toString().toStdString(), o["title"].toString().toStdString(),
                 o["unit"].toString().toStdString());
        f.measured = seriesFrom(o["measured"]);
        if (o.contains("reference")) {
            f.reference = seriesFrom(o["reference"]);
            f.referenceTitle = o["reference"].toObject()["title"].toString().toStdString();
        }
        if (o.contains("judged")) {
            const QJsonObject judged = o["judged"].toObject();
            f.judge(judged["title"].toString().toStdString(), seriesFrom(judged),
                    static_cast<Figure::Goal>(o["goal_kind"].toInt()), o["goal_value"].toDouble(),
                    judged["quantile"].toDouble(0.5));
        } else {
            // WriteJson leaves out "judged" when there are no judged samples, but the goal is
            // still restored so that verdict() gives the same answer as before writing.
            f.goal = static_cast<Figure::Goal>(o["goal_kind"].toInt());
            f.goalValue = o["goal_value"].toDouble();
        }
        const QJsonObject extras = o["extras"].toObject();
        for (auto it = extras.begin(); it != extras.end(); ++it)
            f.extras.emplace_back(it.key().toStdString(), it.value().toDouble());
        f.note = o["note"].toString().toStdString();
        figures.push_back(std::move(f));
    }
    return figures;
}

std::string MachineLine() {
    std::string cpu;
    std::ifstream info("/proc/cpuinfo");
    // The processor entry repeats for each logical CPU, so the first match is enough. If the file
    // cannot be opened the loop never runs and the model is left out of the line.
    for (std::string line; std::getline(info, line);)
        if (line.rfind("model name", 0) == 0) {
            // Skips the colon and the space after it: "model name : X" yields "X".
            cpu = line.substr(line.find(':') + 2);
            break;
        }
    std::string text = std::to_string(std::thread::hardware_concurrency()) + " cores";
    if (!cpu.empty())
        text += ", " + cpu;
    text +=
        ", " + QSysInfo::kernelType().toStdString() + " " + QSysInfo::kernelVersion().toStdString();
    return text;
}

std::string Today() {
    return QDate::currentDate().toString(Qt::ISODate).toStdString();
}

} // namespace probe::bench
