#pragma once

#include "link/Link.h"
#include "link/QueryLeaving.h"

#include <QByteArray>

#include <chrono>

namespace probe {

inline constexpr std::chrono::milliseconds kQueryLimit{300};   // identity and level queries
inline constexpr std::chrono::milliseconds kVersionLimit{500}; // start-up version read
// A line that keeps sending without a pause never lets the time limit be looked at; past this
// many time limits the reply is given up as overrun.
inline constexpr int kOverrunFactor = 4;

// Every probe command travels as prefix + command + "*", in one write, nothing added.
inline QByteArray CommandFrame(const QByteArray& addrPrefix, const QByteArray& command) {
    return addrPrefix + command + '*';
}

enum class ReplyEnd {
    Complete, // the completion test held after a turn
    TimedOut, // a turn with nothing waiting found the time limit strictly exceeded
    Overrun,  // input never paused for kOverrunFactor time limits
    NoPort,   // no port open, or the port was lost while waiting: nothing more can come
};

enum class ReplyShape {
    Starred,  // complete when a "*" has come (identity and version replies)
    FiveLong, // complete when exactly five characters have come (level replies)
};

// Empties the receive buffer, sends the frame, then gathers input until the reply is complete or
// the time limit has passed. The clock is looked at only in turns in which nothing waits, and the
// wait sleeps on the port until input comes or the time limit is due. `leaving`, when given,
// hears once when the frame has gone, at the time the limit counts from.
ReplyEnd CollectReply(Link link, const QByteArray& frame, std::chrono::nanoseconds limit,
                      ReplyShape shape, QByteArray& reply, QueryLeaving* leaving = nullptr);

} // namespace probe
