/*
 * Opens a terminal device raw and non-blocking, writes frames to it and reads the replies against
 * a deadline. The methods share one descriptor and wait in poll, with the time left worked out by
 * pollMs. Sending throws away unread input first, so a reply has to be read before the next frame
 * goes out. readUntil stops at the count asked for and leaves later bytes queued, while collect
 * takes whatever comes and stamps each read. The free functions turn the results into strings that
 * tests can compare.
 */
#include "PtyClient.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

namespace probesim::test {

namespace {

// Rounds up, so that 0.4 ms left still waits 1 ms instead of spinning with a timeout of 0. A
// deadline already past gives 0, because poll would wait forever on a negative number.
int pollMs(std::chrono::steady_clock::duration left) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms < 0 ? 0 : static_cast<int>(ms);
}

} // namespace

PtyClient::PtyClient(const std::string& path) {
    // O_NOCTTY keeps the device from becoming the test's controlling terminal, and O_CLOEXEC keeps
    // the descriptor out of programs the test starts.
    m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        throw std::system_error(errno, std::generic_category(), "open " + path);
    // Raw mode turns off echo, line editing and character translation, so binary level bytes pass
    // unchanged. The flush drops what was queued before the mode took effect.
    termios tio{};
    ::tcgetattr(m_fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(m_fd, TCSANOW, &tio);
    ::tcflush(m_fd, TCIOFLUSH);
}

PtyClient::~PtyClient() {
    if (m_fd >= 0)
        ::close(m_fd);
}

PtyClient::Clock::time_point PtyClient::send(std::string_view frame) {
    ::tcflush(m_fd, TCIFLUSH);
    const Clock::time_point writing = Clock::now();
    std::size_t done = 0;
    // A non-blocking write may take part of the frame or fail with EAGAIN when the queue is full;
    // both lead to another try with the rest.
    while (done < frame.size()) {
        const ssize_t n = ::write(m_fd, frame.data() + done, frame.size() - done);
        if (n < 0 && errno != EAGAIN)
            throw std::system_error(errno, std::generic_category(), "write");
        if (n > 0)
            done += static_cast<std::size_t>(n);
    }
    return writing;
}

std::string PtyClient::readUntil(std::size_t count, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::string got;
    while (got.size() < count) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, pollMs(deadline - Clock::now())) <= 0)
            break;
        char buf[4096];
        // Asks for no more than is missing, so the start of a following reply is not swallowed.
        const ssize_t n = ::read(m_fd, buf, std::min(sizeof buf, count - got.size()));
        if (n <= 0)
            break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

std::vector<PtyClient::Chunk> PtyClient::collect(std::chrono::milliseconds firstWithin,
                                                 std::chrono::milliseconds quiet) {
    std::vector<Chunk> chunks;
    auto deadline = Clock::now() + firstWithin;
    for (;;) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, pollMs(deadline - Clock::now())) <= 0)
            return chunks;
        char buf[4096];
        const ssize_t n = ::read(m_fd, buf, sizeof buf);
        if (n <= 0)
            return chunks;
        chunks.push_back({Clock::now(), std::string(buf, static_cast<std::size_t>(n))});
        // The first wait may be long; from here on the deadline is renewed after each read, and a
        // pause of `quiet` ends the collection.
        deadline = Clock::now() + quiet;
    }
}

bool PtyClient::waitForHangUp(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, pollMs(deadline - Clock::now())) <= 0)
            return false;
        // poll reports these two even though just POLLIN was asked for.
        if (p.revents & (POLLHUP | POLLERR))
            return true;
        // Pending bytes are read and discarded, or poll would keep returning at once because of
        // them. EAGAIN means an empty queue and not a hang-up.
        char buf[256];
        const ssize_t n = ::read(m_fd, buf, sizeof buf);
        if (n == 0 || (n < 0 && errno != EAGAIN))
            return true;
    }
    return false;
}

std::string joined(const std::vector<PtyClient::Chunk>& chunks) {
    std::string all;
    for (const auto& c : chunks)
        all += c.bytes;
    return all;
}

std::string hex(std::string_view bytes) {
    std::string s;
    // Unsigned, because a negative char would be widened with its sign and 0x80 would print as
    // FFFFFF80.
    for (unsigned char b : bytes) {
        // Room for a space, two digits and the closing zero.
        char h[4];
        std::snprintf(h, sizeof h, s.empty() ? "%02X" : " %02X", b);
        s += h;
    }
    return s;
}

} // namespace probesim::test
