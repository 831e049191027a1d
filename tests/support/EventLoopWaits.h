#pragma once

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>

namespace probe::test {

// Lets this thread's event loop sleep and serve whatever comes for a while, as an idle console
// does.
inline void ServeEventsFor(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Serves the event loop until `done` holds or `limit` has passed, looking every `look`; false
// when the limit passed first. For what comes through this thread's own events.
inline bool ServeEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                             std::chrono::milliseconds look = std::chrono::milliseconds(10)) {
    const QDeadlineTimer deadline(limit);
    for (;;) {
        if (done())
            return true;
        if (deadline.hasExpired())
            return false;
        ServeEventsFor(look);
    }
}

} // namespace probe::test
