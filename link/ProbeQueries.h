#pragma once

#include "link/Link.h"
#include "link/QueryLeaving.h"

#include <QByteArray>

#include <chrono>

namespace probe {

// Sends prefix + command + "*" and takes the reply apart: a lead-in up to the first "#" is dropped,
// and the text before the first "*" that follows is the answer. True when that text is not empty;
// reply then holds it. On false reply holds what was left of the collected text.
bool QueryProbe(Link link, const QByteArray& addrPrefix, const QByteArray& command,
                QByteArray& reply);

// Sends prefix + "?T*" and takes the level reply apart: true when a "T" came with at least four
// bytes after it; reply then holds the characters after the first "T", whose first four are the
// value. On false reply holds all collected characters. `leaving`, when given, hears when the
// frame has gone (CollectReply).
bool ReadLevel(Link link, const QByteArray& addrPrefix, QByteArray& reply,
               QueryLeaving* leaving = nullptr);

// How late a reply may come and still be kept off the next query: a probe that answers this long
// after its query is taken for silent, and no other probe is shown its reading.
inline constexpr std::chrono::milliseconds kLateReplyLimit{500};

// A level reply carries no address: one that comes after its query gave up would complete the
// next query and be taken for that probe's reading. After a failed read, the line is given until
// kLateReplyLimit after the query (`asked`, on the link's clock, noted before ReadLevel) to bring
// what is still on its way, and all of it is thrown away. A port that is closed or lost brings
// nothing more and is not waited for.
void SettleAfterFailedRead(Link link, Clock::Duration asked);

// The start-up version read: prefix + "?v*", true when a reply holding "*" and at least five
// characters came within 0.5 s. `version`, when given, takes the reply's text before its "*"
// after a good read ("HK42 V1.0").
bool ReadVersion(Link link, const QByteArray& addrPrefix, QByteArray* version = nullptr);

} // namespace probe
