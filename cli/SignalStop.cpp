#include "cli/SignalStop.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace probe {

namespace {

volatile std::sig_atomic_t g_stop = 0;
int g_wake[2] = {-1, -1}; // read end, write end
struct sigaction g_oldInt {};
struct sigaction g_oldTerm {};

void OnStopSignal(int) {
    const int saved = errno;
    g_stop = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_wake[1], "x", 1); // a full pipe wakes anyway
    errno = saved;
}

} // namespace

SignalStop::SignalStop() {
    g_stop = 0;
    if (::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        g_wake[0] = g_wake[1] = -1; // the flag alone still stops between queries
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Restarted calls: a write of a row is never cut by the signal that asks us to stop.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &g_oldInt);
    ::sigaction(SIGTERM, &action, &g_oldTerm);
}

SignalStop::~SignalStop() {
    ::sigaction(SIGINT, &g_oldInt, nullptr);
    ::sigaction(SIGTERM, &g_oldTerm, nullptr);
    for (int& fd : g_wake) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

bool SignalStop::requested() {
    return g_stop != 0;
}

void SignalStop::sleepFor(Clock::Duration d) {
    if (g_stop != 0 || d <= Clock::Duration::zero())
        return;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(d);
    const timespec timeout{static_cast<time_t>(seconds.count()),
                           static_cast<long>((d - seconds).count())};
    pollfd wake{g_wake[0], POLLIN, 0};
    // Wakes on the signal's byte, on the signal itself (EINTR), or when the time is up; the
    // caller looks at the clock again either way.
    ::ppoll(&wake, g_wake[0] >= 0 ? 1 : 0, &timeout, nullptr);
}

} // namespace probe
