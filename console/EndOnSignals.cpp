/*
 * Turns end signals into one call on the Qt thread, through a pipe at file scope that handler and
 * object share. The pipe is opened before the handlers are installed, and the default actions
 * return before it closes.
 */
#include "console/EndOnSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace probe {

namespace {

int g_endPipe[2] = {-1, -1}; // read end, write end
const int kEndSignals[] = {SIGTERM, SIGHUP};

void OnEndSignal(int) {
    // The interrupted code may be about to read errno, which write() can change.
    const int saved = errno;
    [[maybe_unused]] const ssize_t n = ::write(g_endPipe[1], "x", 1);
    errno = saved;
}

} // namespace

EndOnSignals::EndOnSignals(std::function<void()> end) : m_end(std::move(end)) {
    if (::pipe2(g_endPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // the signals keep their default: the program ends at once
    m_notifier = new QSocketNotifier(g_endPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        // The byte stays unread, so an enabled notifier would fire again and call `end` twice.
        m_notifier->setEnabled(false);
        m_end();
    });
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kEndSignals)
        ::sigaction(signal, &action, nullptr);
}

EndOnSignals::~EndOnSignals() {
    for (const int signal : kEndSignals)
        std::signal(signal, SIG_DFL);
    for (int& fd : g_endPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace probe
