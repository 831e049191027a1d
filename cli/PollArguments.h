#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <vector>

namespace probe {

// What "probe-cli poll" is asked to do:
//   poll [--interval MS] [--count N] [--record FILE] NN [NN ...]
struct PollArguments {
    std::vector<int> addresses;            // in the order given, each once
    std::chrono::milliseconds interval{0}; // least time between the starts of two rounds
    std::optional<long long> rounds;       // none: until stopped
    QString recordFile;                    // empty: the standard output
};

// The longest pause between rounds that makes sense: a day.
inline constexpr std::chrono::milliseconds kLongestInterval{24 * 60 * 60 * 1000};

// Reads the words after "poll". Each option takes its value as the next word or after "=", at
// most once; words holding "COMM=" or "IEEE=" belong to the port rules and are passed over.
// False with the reason in error.
bool ReadPollArguments(const QStringList& words, PollArguments& arguments, QString& error);

} // namespace probe
