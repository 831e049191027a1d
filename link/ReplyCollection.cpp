#include "link/ReplyCollection.h"

namespace probe {

using namespace std::chrono_literals;

namespace {

bool IsComplete(const QByteArray& reply, ReplyShape shape) {
    return shape == ReplyShape::Starred ? reply.contains('*') : reply.size() == 5;
}

} // namespace

ReplyEnd CollectReply(Link link, const QByteArray& frame, std::chrono::nanoseconds limit,
                      ReplyShape shape, QByteArray& reply, QueryLeaving* leaving) {
    CommPort& port = link.port;
    port.input();
    reply.clear();
    port.output(frame);
    if (!port.portOpen()) {
        if (leaving)
            leaving->left(link.clock.now());
        return ReplyEnd::NoPort;
    }

    const Clock::Duration start = link.clock.now();
    if (leaving)
        leaving->left(start);
    const Clock::Duration overrun = kOverrunFactor * limit;
    for (;;) {
        if (port.inBufferCount() > 0) {
            reply += port.input();
            if (IsComplete(reply, shape))
                return ReplyEnd::Complete;
            // Only a line that never falls silent gets here this late; the time limit proper is
            // looked at in the quiet turns below.
            if (link.clock.now() - start > overrun)
                return ReplyEnd::Overrun;
            continue;
        }
        if (!port.portOpen())
            return ReplyEnd::NoPort;
        const Clock::Duration passed = link.clock.now() - start;
        if (passed > limit)
            return ReplyEnd::TimedOut;
        // Exactly the limit is not yet past it: the next look must come strictly later.
        port.waitForInput(std::max<Clock::Duration>(limit - passed, 1ns));
    }
}

} // namespace probe
