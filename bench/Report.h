#pragma once

#include "Stats.h"

#include <string>
#include <utility>
#include <vector>

namespace probe::bench {

// One row of the table: a figure of merit, the reference measured beside it, and the goal.
struct Figure {
    enum class Goal { AtLeast, AtMost, ReportOnly };

    Figure(std::string keyName, std::string titleText, std::string unitText)
        : key(std::move(keyName)), title(std::move(titleText)), unit(std::move(unitText)) {}
    // Sets what the goal is checked on.
    void judge(std::string what, Series series, Goal g, double value, double quantile = 0.5) {
        judgedTitle = std::move(what);
        judged = std::move(series);
        goal = g;
        goalValue = value;
        judgedQuantile = quantile;
    }

    std::string key;   // the name in bench.json
    std::string title; // the row's first column
    std::string unit;  // of measured and reference
    Series measured;
    std::string referenceTitle; // empty: no reference
    Series reference;

    // What the goal is checked on (a ratio to the reference, or the figure itself), and which
    // statistic of it: the median, or a high quantile for tails.
    std::string judgedTitle; // "ratio", "p99 overshoot ms"
    Series judged;
    double judgedQuantile = 0.5;
    Goal goal = Goal::ReportOnly;
    double goalValue = 0;

    // More numbers for bench.json and the notes under the table.
    std::vector<std::pair<std::string, double>> extras;
    std::string note;

    double judgedValue() const { return judged.quantile(judgedQuantile); }
    // Judged on the median of the samples, each sample is judged on its own: the goal is met in
    // k of n samples. Judged on a tail quantile of all samples pooled, there is one judgement.
    bool pooled() const { return judgedQuantile != 0.5; }
    int samplesMeeting() const;
    int samplesJudged() const { return pooled() ? (judged.empty() ? 0 : 1) : judged.count(); }
    // "met" (every sample), "NOT MET" (none), "met in k of n", "report"
    std::string verdict() const;
};

// "12.3 [11.9-12.8] n=5"
std::string MedianAndSpread(const Series& s, const std::string& unit);
std::string Number(double v);

void PrintTable(const std::vector<Figure>& figures, std::FILE* out);
// The same table in Markdown, headed by the date and the machine, for the README.
std::string MarkdownTable(const std::vector<Figure>& figures);
bool WriteJson(const std::vector<Figure>& figures, const std::string& path);
// The figures WriteJson wrote (a child process's, for the parent's table); empty when the file
// cannot be read.
std::vector<Figure> ReadJson(const std::string& path);

std::string MachineLine(); // "2 cores, <cpu model>, Linux 6.1"
std::string Today();       // "2024-05-31"

} // namespace probe::bench
