#pragma once

#include "MqttOptions.h"
#include "ScpiListen.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <vector>

namespace probe {

// What "probe-cli poll" is asked to do:
//   poll [--interval MS] [--count N] [--record FILE]
//        [--mqtt URL [--mqtt-cafile FILE] [--mqtt-topic PREFIX]] NN [NN ...]
struct PollArguments {
    std::vector<int> addresses;            // in the order given, each once
    std::chrono::milliseconds interval{0}; // least time between the starts of two rounds
    std::optional<long long> rounds;       // none: until stopped
    QString recordFile;                    // empty: the standard output
    std::optional<MqttOptions> mqtt;       // none: no broker
    std::optional<ScpiListen> scpi;        // none: no SCPI server
};

// The longest pause between rounds that makes sense: a day.
inline constexpr std::chrono::milliseconds kLongestInterval{24 * 60 * 60 * 1000};

// Reads the words after "poll". Each option takes its value as the next word or after "=", at
// most once; words holding "COMM=" or "IEEE=" belong to the port rules and are passed over.
// The broker's options are read as ReadMqttOptions reads them; hostName makes the default topic
// prefix, "probe-console/<hostName>". False with the reason in error.
bool ReadPollArguments(const QStringList& words, const QString& hostName, PollArguments& arguments,
                       QString& error);

} // namespace probe
