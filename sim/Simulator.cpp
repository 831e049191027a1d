/*
 * Plays a switch box and its probes on a pseudo-terminal: bytes read from it become timed events,
 * decoded commands go to m_bus, and the pieces of a reply wait in m_tx until they are due. One
 * thread does this in run(), holding m_mutex except while it sleeps in ppoll. The public methods
 * change the same state under that mutex and write to an eventfd when the sleeper has to look
 * again. Closing or reopening the line raises m_generation and drops what was under way, so
 * nothing of an old line reaches a new one.
 */
#include "sim/Simulator.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace probesim {

namespace {

std::string valueText(float v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

// A level of 12.5 gives the address and " level 12.5"; without pieces the value is left out. A
// version reply returns early, so it carries no address and no mark for a drop or fault.
std::string replyNote(const Reply& reply) {
    std::string note;
    switch (reply.kind) {
    case Reply::Kind::Version:
        return "box version";
    case Reply::Kind::Identity:
        note = twoDigits(reply.address) + " identity";
        break;
    case Reply::Kind::Level:
        note = twoDigits(reply.address) + " level";
        if (!reply.pieces.empty())
            note += " " + valueText(reply.value);
        break;
    }
    if (reply.dropped)
        note += ", dropped";
    if (reply.unheard)
        note += ", failed as recorded";
    if (reply.fault != FaultKind::None)
        note += ", " + std::string(faultName(reply.fault));
    return note;
}

// Where the log's times stand on the clocks of the machine: "0 ms is 5234.567890 s on the steady
// clock (CLOCK_MONOTONIC), 2026-12-15T10:41:07.123456Z". Other programs on the same machine can
// then set their own times beside the frames and replies (a console's CSV, a broker's subscriber).
std::string clockNote(std::chrono::steady_clock::time_point t0) {
    // The clocks are read one right after the other, then the time since t0 is taken off the wall
    // clock: if 2 ms have passed and it shows 07.125 s, t0 was at 07.123 s.
    const auto steadyNow = std::chrono::steady_clock::now();
    const auto wallNow = std::chrono::system_clock::now();
    const auto wallAtT0 = std::chrono::duration_cast<std::chrono::microseconds>(
        (wallNow - (steadyNow - t0)).time_since_epoch());
    const std::time_t seconds = wallAtT0.count() / 1'000'000;
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char wall[40];
    std::strftime(wall, sizeof wall, "%Y-%m-%dT%H:%M:%S", &utc);
    char note[120];
    std::snprintf(note, sizeof note, "clock: 0 ms is %.6f s on the steady clock, %s.%06lldZ",
                  std::chrono::duration<double>(t0.time_since_epoch()).count(), wall,
                  static_cast<long long>(wallAtT0.count() % 1'000'000));
    return note;
}

} // namespace

// m_config is declared first, so the other members can be built from it; the parameter has been
// moved from by then. m_bus gets a bare pointer to the level source, which the shared_ptr in
// m_config keeps alive as long as the bus.
Simulator::Simulator(SimConfig config)
    : m_config(std::move(config)), m_t0(std::chrono::steady_clock::now()),
      m_bus(m_config.versionText, m_config.probes, m_config.chaosShare, m_config.seed,
            m_config.levels.get()),
      m_arrival(m_config.pace), m_tx(m_config.pace, m_config.usbLatency) {
    if (!m_config.logFile.empty()) {
        std::string error;
        if (!m_log.openFile(m_config.logFile, error))
            throw std::runtime_error(error);
    }
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
    // A constructor that throws gets no destructor call, so the plain eventfd descriptor has to be
    // closed by hand before the error goes on.
    try {
        m_pty = Pty::open();
        if (!m_config.linkPath.empty()) {
            pointLink(m_config.linkPath, m_pty.slavePath());
            m_linkTarget = m_pty.slavePath();
        }
    } catch (...) {
        ::close(m_wakeFd);
        throw;
    }
    m_log.add({SimTime{0}, WireEntry::Kind::Line, {}, clockNote(m_t0)});
    m_log.add({now(), WireEntry::Kind::Line, {}, "line up on " + m_pty.slavePath()});
}

Simulator::~Simulator() {
    // The thread must be joined before the lock is taken: stop() locks m_mutex itself, and run()
    // needs it to finish. After that nothing polls the descriptors closed below.
    stop();
    std::lock_guard lock(m_mutex);
    if (!m_linkTarget.empty())
        removeLink(m_config.linkPath, m_linkTarget);
    m_pty.close();
    ::close(m_wakeFd);
}

void Simulator::start(std::function<void()> failed) {
    std::lock_guard lock(m_mutex);
    if (m_thread.joinable())
        return;
    m_stopping = false;
    m_failed = std::move(failed);
    m_thread = std::thread([this] {
        try {
            run();
        } catch (const std::exception& e) {
            // run()'s lock was released when the exception left it, so m_mutex can be taken here.
            // The callback is copied under the lock and called outside it, which lets it use
            // methods such as failure() without a deadlock; it must not call stop(), because a
            // thread cannot join itself.
            std::function<void()> tell;
            {
                std::lock_guard failureLock(m_mutex);
                m_failure = e.what();
                tell = m_failed;
            }
            if (tell)
                tell();
        }
    });
}

std::string Simulator::failure() const {
    std::lock_guard lock(m_mutex);
    return m_failure;
}

void Simulator::stop() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_thread.joinable())
            return;
        m_stopping = true;
    }
    // The mutex is free again at this point: the thread has to take it after ppoll before it can
    // see m_stopping, so joining under the lock would hang both.
    wake();
    m_thread.join();
}

bool Simulator::running() const {
    std::lock_guard lock(m_mutex);
    return m_thread.joinable();
}

std::string Simulator::devicePath() const {
    std::lock_guard lock(m_mutex);
    return m_pty.isOpen() ? m_pty.slavePath() : std::string{};
}

SimTime Simulator::now() const {
    return std::chrono::duration_cast<SimTime>(std::chrono::steady_clock::now() - m_t0);
}

void Simulator::setProbe(const ProbeConfig& probe) {
    std::lock_guard lock(m_mutex);
    m_bus.setProbe(probe);
}

bool Simulator::removeProbe(int address) {
    std::lock_guard lock(m_mutex);
    return m_bus.removeProbe(address);
}

std::vector<ProbeConfig> Simulator::probes() const {
    std::lock_guard lock(m_mutex);
    return m_bus.probes();
}

void Simulator::hangUp() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_pty.isOpen())
            return;
        m_pty.close();
        ++m_generation;
        resetLine();
        // The link goes with the device, as an unplugged adapter's does: left behind, it would
        // name a pseudo-terminal number that the next program to open one may be given.
        if (!m_linkTarget.empty())
            removeLink(m_config.linkPath, std::exchange(m_linkTarget, {}));
    }
    m_log.add({now(), WireEntry::Kind::Line, {}, "line hung up"});
    // The loop may be polling the old master; until it wakes the kernel keeps that file alive
    // and the console would not yet see the hang-up.
    wake();
}

std::string Simulator::restore() {
    std::string path;
    {
        std::lock_guard lock(m_mutex);
        if (m_pty.isOpen())
            return m_pty.slavePath();
        m_pty = Pty::open();
        ++m_generation;
        resetLine();
        path = m_pty.slavePath();
        if (!m_config.linkPath.empty()) {
            pointLink(m_config.linkPath, path);
            m_linkTarget = path;
        }
    }
    m_log.add({now(), WireEntry::Kind::Line, {}, "line up on " + path});
    // While the line is down the loop sleeps on the eventfd alone and without a timeout, so
    // without this it would not start polling the new pty.
    wake();
    return path;
}

bool Simulator::lineUp() const {
    std::lock_guard lock(m_mutex);
    return m_pty.isOpen();
}

// Called with m_mutex held. m_tx and m_replies are emptied together, since the tags in the one are
// keys of the other; m_nextTag keeps counting, so old tags do not come back.
void Simulator::resetLine() {
    m_parser.reset();
    m_arrival.reset();
    m_inbound.clear();
    m_tx.clear();
    m_txBlocked = false;
    m_replies.clear();
}

// Several writes before the thread reads add up in the eventfd's counter and wake it once. A write
// that fails because the counter is full leaves the descriptor readable all the same.
void Simulator::wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(m_wakeFd, &one, sizeof one);
}

void Simulator::run() {
    // A byte falls due every 1.04 ms: the kernel's default 50 us of timer slack would let every
    // reply end that much late.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        const int fd = m_pty.master();
        const std::uint64_t generation = m_generation;
        if (fd >= 0) {
            SimTime t = now();
            // Frames come before bytes, because answering one may schedule pieces that are already
            // due and can then leave in this same round.
            handleDueEvents(t);
            if (!m_txBlocked)
                transmit(fd, t);
        }

        // Sleep until input comes or the next frame or byte falls due.
        std::optional<SimTime> next;
        if (!m_inbound.empty())
            next = m_inbound.front().at;
        // While the pty is full, m_tx is left out: its next byte is already overdue and would give
        // a timeout of zero, turning the loop into a busy wait. POLLOUT wakes it instead.
        if (const auto tx = m_tx.nextAt(); tx && !m_txBlocked)
            next = next ? std::min(*next, *tx) : *tx;
        const bool wantOut = m_txBlocked;
        lock.unlock();

        pollfd fds[2] = {{m_wakeFd, POLLIN, 0},
                         {fd, static_cast<short>(POLLIN | (wantOut ? POLLOUT : 0)), 0}};
        timespec timeout{};
        if (next) {
            // The time may have passed since it was worked out, and ppoll rejects a negative
            // timeout, hence the floor of zero. The rest is split for timespec: 2.3 s gives tv_sec
            // 2 and tv_nsec 300,000,000.
            const auto left = std::max(SimTime{0}, *next - now());
            timeout.tv_sec = std::chrono::duration_cast<std::chrono::seconds>(left).count();
            timeout.tv_nsec = (left % std::chrono::seconds{1}).count();
        }
        const int ready = ::ppoll(fds, fd >= 0 ? 2 : 1, next ? &timeout : nullptr, nullptr);

        lock.lock();
        if (ready < 0)
            continue; // EINTR
        if (fds[0].revents & POLLIN) {
            std::uint64_t count;
            [[maybe_unused]] const auto n = ::read(m_wakeFd, &count, sizeof count);
        }
        if (fd < 0 || generation != m_generation)
            continue; // the pty went away while we slept
        if (fds[1].revents & POLLOUT)
            m_txBlocked = false;
        if (fds[1].revents & POLLIN)
            readInput(fd, now());
    }
}

void Simulator::readInput(int fd, SimTime now) {
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0)
        return;
    std::vector<LineEvent> events;
    for (ssize_t i = 0; i < n; ++i)
        m_parser.push(buf[i], m_arrival.arrive(now), events);
    m_parser.flushNoise(events);
    for (LineEvent& e : events)
        m_inbound.push_back(std::move(e));
}

void Simulator::handleDueEvents(SimTime now) {
    // Looks at the front alone, so the queue has to be in time order. Entries are logged with the
    // event's own time, not now, so a late wake-up does not shift them.
    while (!m_inbound.empty() && m_inbound.front().at <= now) {
        LineEvent e = std::move(m_inbound.front());
        m_inbound.pop_front();
        if (e.kind == LineEvent::Kind::Noise)
            m_log.add({e.at, WireEntry::Kind::Noise, std::move(e.bytes), "noise, ignored"});
        else
            handleFrame(e);
    }
}

void Simulator::handleFrame(const LineEvent& frame) {
    const std::optional<Command> command = decodeCommand(frame.bytes);
    if (!command) {
        m_log.add({frame.at, WireEntry::Kind::Frame, frame.bytes, "not a command, ignored"});
        return;
    }
    std::optional<Reply> reply = m_bus.answer(*command, frame.at);
    if (!reply) {
        m_log.add({frame.at, WireEntry::Kind::Frame, frame.bytes,
                   "nobody at " + twoDigits(command->address)});
        return;
    }
    const std::string note = replyNote(*reply);
    m_log.add({frame.at, WireEntry::Kind::Frame, frame.bytes,
               reply->pieces.empty() ? note + ", no reply" : note});
    if (reply->pieces.empty())
        return;
    // Tags start at 1 because 0 means none to m_tx. Only the first piece carries the tag: a reply
    // in two pieces is logged once, whole, when its first byte leaves.
    const std::uint64_t tag = m_nextTag++;
    PendingReply& pending = m_replies[tag];
    for (std::size_t i = 0; i < reply->pieces.size(); ++i) {
        const ReplyPiece& piece = reply->pieces[i];
        pending.bytes += piece.bytes;
        m_tx.schedule(frame.at + piece.after, piece.bytes, i == 0 ? tag : 0);
    }
    pending.note = note;
    pending.reply = std::move(*reply);
}

void Simulator::transmit(int fd, SimTime now) {
    std::vector<std::uint64_t> started;
    for (;;) {
        started.clear();
        const std::string_view bytes = m_tx.ready(now, started);
        // Into the ledger before the bytes leave, so whoever reads them finds them recorded.
        for (std::uint64_t tag : started) {
            auto it = m_replies.find(tag);
            if (it == m_replies.end())
                continue;
            const Reply& r = it->second.reply;
            if (r.kind == Reply::Kind::Level)
                m_log.addLevel({r.address, r.value, levelBytes(r.value), now, r.fault});
            m_log.add({now, WireEntry::Kind::Reply, it->second.bytes, it->second.note});
            m_replies.erase(it);
        }
        if (bytes.empty())
            return;
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                m_txBlocked = true;
            else
                m_tx.sent(bytes.size()); // the line is gone; these bytes are lost
            return;
        }
        // A short write means the pty takes no more for now: if 3 of 8 bytes went out, sent(3)
        // leaves the other 5 in m_tx until POLLOUT.
        m_tx.sent(static_cast<std::size_t>(n));
        if (static_cast<std::size_t>(n) < bytes.size()) {
            m_txBlocked = true;
            return;
        }
    }
}

} // namespace probesim
