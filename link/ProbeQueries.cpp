#include "link/ProbeQueries.h"

#include "link/ReplyCollection.h"

namespace probe {

namespace {
constexpr qsizetype kLevelBytes = 4;
constexpr qsizetype kShortestVersion = 5;
} // namespace

bool QueryProbe(Link link, const QByteArray& addrPrefix, const QByteArray& command,
                QByteArray& reply) {
    const ReplyEnd end = CollectReply(link, CommandFrame(addrPrefix, command), kQueryLimit,
                                      ReplyShape::Starred, reply);
    if (end == ReplyEnd::Overrun)
        return false;

    // Drop a lead-in up to and including the first "#", unless the "#" is the last character.
    const qsizetype afterHash = reply.indexOf('#') + 1;
    if (afterHash < reply.size())
        reply = reply.mid(afterHash);

    const qsizetype star = reply.indexOf('*');
    if (star <= 0) // no "*", or "*" first: no identity text
        return false;
    reply.truncate(star);
    return true;
}

bool ReadLevel(Link link, const QByteArray& addrPrefix, QByteArray& reply, QueryLeaving* leaving) {
    const ReplyEnd end = CollectReply(link, CommandFrame(addrPrefix, "?T"), kQueryLimit,
                                      ReplyShape::FiveLong, reply, leaving);
    if (end == ReplyEnd::Overrun)
        return false;

    // Line noise or half a reading is no reading: the value needs a "T" and four bytes after it.
    const qsizetype t = reply.indexOf('T');
    if (t < 0 || reply.size() - (t + 1) < kLevelBytes)
        return false;
    reply = reply.mid(t + 1);
    return true;
}

void SettleAfterFailedRead(Link link, Clock::Duration asked) {
    const Clock::Duration settled = asked + kLateReplyLimit;
    for (;;) {
        link.port.input();
        if (!link.port.portOpen())
            return;
        const Clock::Duration left = settled - link.clock.now();
        if (left <= Clock::Duration::zero())
            return;
        link.port.waitForInput(left);
    }
}

bool ReadVersion(Link link, const QByteArray& addrPrefix, QByteArray* version) {
    QByteArray reply;
    const ReplyEnd end = CollectReply(link, CommandFrame(addrPrefix, "?v"), kVersionLimit,
                                      ReplyShape::Starred, reply);
    if (end != ReplyEnd::Complete) {
        // What the line brings after the limit is still taken off it, but it cannot save the read.
        link.port.input();
        return false;
    }
    if (reply.size() < kShortestVersion)
        return false;
    if (version)
        *version = reply.left(reply.indexOf('*'));
    return true;
}

} // namespace probe
