/*
 * Drives a serial device with plain blocking calls, one request outstanding at a time. The
 * constructor leaves the descriptor open in raw mode for the object's life; pollFor walks the
 * address range and hands each address to poll, which sends a frame and returns once the reply's
 * bytes are in. A failure leaves as an exception and ends the run.
 */
#include "BarePoller.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace probe::bench {

namespace {

constexpr int kReplyBytes = 5;      // "T" and four bytes
constexpr int kReplyLimitMs = 300;  // as the console's
constexpr int kLevelFrameBytes = 6; // "#NN?T*"

std::runtime_error failure(const std::string& what) {
    return std::runtime_error("bare poller: " + what + ": " + std::strerror(errno));
}

} // namespace

BarePoller::BarePoller(const std::string& device) {
    m_fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_fd < 0)
        throw failure("cannot open " + device);
    termios t{};
    // The destructor does not run when a constructor throws, so the failure paths from here on
    // close the descriptor themselves.
    if (::tcgetattr(m_fd, &t) != 0) {
        ::close(m_fd);
        throw failure("tcgetattr");
    }
    ::cfmakeraw(&t);
    ::cfsetspeed(&t, B9600);
    // CLOCAL ignores the modem control lines; CREAD enables the receiver.
    t.c_cflag |= CLOCAL | CREAD;
    // With both at 0 a read returns at once with whatever has come, even nothing; the waiting is
    // left to ::poll and its time limit.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::tcsetattr(m_fd, TCSANOW, &t) != 0) {
        ::close(m_fd);
        throw failure("tcsetattr");
    }
}

BarePoller::~BarePoller() {
    ::close(m_fd);
}

// Input left from an earlier exchange is dropped first, because the loop below counts bytes and
// would take old ones for this reply.
void BarePoller::poll(int address) {
    ::tcflush(m_fd, TCIFLUSH);
    // Two decimal digits: 7 gives "#07?T*", 42 gives "#42?T*". The address must lie in 0 to 99.
    const char frame[kLevelFrameBytes] = {
        '#', static_cast<char>('0' + address / 10), static_cast<char>('0' + address % 10), '?', 'T',
        '*'};
    if (::write(m_fd, frame, kLevelFrameBytes) != kLevelFrameBytes)
        throw failure("write");
    int got = 0;
    char reply[64];
    while (got < kReplyBytes) {
        pollfd fd{m_fd, POLLIN, 0};
        // The :: is needed, as the member poll hides the system call. The limit starts anew at
        // each wait, so it bounds the silence between pieces of a reply.
        const int ready = ::poll(&fd, 1, kReplyLimitMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            throw std::runtime_error("bare poller: no reply from " + std::to_string(address));
        const ssize_t n = ::read(m_fd, reply + got, sizeof reply - static_cast<std::size_t>(got));
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            throw failure("read");
        if (n > 0)
            got += static_cast<int>(n);
    }
}

int BarePoller::pollFor(int first, int last, std::chrono::nanoseconds length, const Hooks& hooks) {
    const auto end = std::chrono::steady_clock::now() + length;
    int polls = 0;
    // The clock is read between passes, so a pass once begun is completed: with 1 to 42 the count
    // returned is a multiple of 42, and the run may exceed the length by up to a pass.
    while (std::chrono::steady_clock::now() < end)
        for (int a = first; a <= last; ++a) {
            if (hooks.beforeFrame)
                hooks.beforeFrame(a);
            poll(a);
            if (hooks.afterReply)
                hooks.afterReply(a);
            ++polls;
        }
    return polls;
}

} // namespace probe::bench
