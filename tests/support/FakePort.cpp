/*
 * Plays a serial port entirely in manual-clock time. A write looks up its scripted reply and
 * queues the pieces by due time; once due they move into the buffer, which a read empties. Time
 * passes here only in a wait for input, or by the set cost of a read. Reads, writes, counts and
 * waits first check whether the scripted loss of the line has come due, so the loss shows at the
 * next such call.
 */
#include "FakePort.h"

#include <algorithm>

namespace probe::test {

void FakePort::reply(const QByteArray& frame, std::vector<Piece> pieces) {
    m_replies[frame] = std::move(pieces);
}

void FakePort::arrive(Clock::Duration after, const QByteArray& bytes) {
    const Clock::Duration due = m_clock.peek() + after;
    // Inserting after equal due times keeps bytes due at the same moment in the order they were
    // queued.
    auto at = std::upper_bound(m_pending.begin(), m_pending.end(), due,
                               [](Clock::Duration d, const auto& p) { return d < p.first; });
    m_pending.insert(at, {due, bytes});
}

void FakePort::happen(Clock::Duration after, std::function<void()> action) {
    m_happenings.emplace(m_clock.peek() + after, std::move(action));
}

void FakePort::setCommPort(std::int16_t port) {
    if (port < 1 || port > 9)
        throw CommError(kPortNumberNotValid, QStringLiteral("not valid"));
    if (m_open)
        throw CommError(kPortAlreadyOpen, QStringLiteral("already open"));
    m_commPort = port;
    m_events.push_back({Event::SetPort, port, {}, m_clock.peek()});
}

void FakePort::setPortOpen(bool open) {
    if (!open) {
        if (m_open)
            m_events.push_back({Event::Close, m_commPort, {}, m_clock.peek()});
        m_open = false;
        return;
    }
    if (m_open)
        throw CommError(kPortAlreadyOpen, QStringLiteral("already open"));
    // Recorded before the missing check, so that openAttempts() also counts the opens that throw.
    m_events.push_back({Event::Open, m_commPort, {}, m_clock.peek()});
    if (m_missing.count(m_commPort))
        throw CommError(kPortNotAvailable,
                        QStringLiteral("/dev/fake%1: no such device").arg(m_commPort));
    m_open = true;
    m_buffer.clear();
    m_pending.clear();
}

void FakePort::output(const QByteArray& text) {
    loseIfDue();
    if (!m_open)
        return;
    m_events.push_back({Event::Output, m_commPort, text, m_clock.peek()});
    // The counter is the number of writes that still succeed: with 2 it goes 2, 1, 0, and the
    // third write is recorded, gets no reply and loses the line. It then rests at -1, which means
    // off.
    if (m_loseAfterWrites >= 0 && --m_loseAfterWrites < 0) {
        lose();
        return;
    }
    std::vector<Piece> pieces;
    // A fixed reply takes precedence over the responder, which is not called for that frame.
    if (auto it = m_replies.find(text); it != m_replies.end())
        pieces = it->second;
    else if (m_responder)
        pieces = m_responder(text);
    for (const Piece& p : pieces)
        arrive(p.after, p.bytes);
}

void FakePort::deliverDue() {
    while (!m_pending.empty() && m_pending.front().first <= m_clock.peek()) {
        m_buffer += m_pending.front().second;
        m_pending.pop_front();
    }
}

QByteArray FakePort::input() {
    loseIfDue();
    if (!m_open)
        return {};
    deliverDue();
    QByteArray text;
    text.swap(m_buffer);
    m_events.push_back({Event::Input, m_commPort, text, m_clock.peek()});
    m_clock.advance(m_readCost);
    return text;
}

int FakePort::inBufferCount() {
    loseIfDue();
    if (!m_open)
        return 0;
    deliverDue();
    return static_cast<int>(m_buffer.size());
}

void FakePort::runHappeningsBefore(Clock::Duration deadline) {
    // Input due at the same moment or earlier comes first: with a reply due at 10 ms and an action
    // at 15 ms, the action stays queued for a later wait. The condition is checked afresh each
    // round because an action may queue input itself.
    while (!m_happenings.empty() && m_happenings.begin()->first <= deadline &&
           (m_pending.empty() || m_happenings.begin()->first < m_pending.front().first)) {
        const auto next = m_happenings.begin();
        m_clock.advance(std::max(next->first - m_clock.peek(), Clock::Duration::zero()));
        const std::function<void()> action = std::move(next->second);
        // Taken out before it runs, so an action that waits for input itself cannot start it
        // twice.
        m_happenings.erase(next);
        action();
    }
}

bool FakePort::waitForInput(std::chrono::nanoseconds timeout) {
    ++m_waits;
    loseIfDue();
    if (!m_open)
        return false;
    deliverDue();
    if (!m_buffer.isEmpty())
        return true;
    const Clock::Duration deadline = m_clock.peek() + timeout;
    runHappeningsBefore(deadline);
    const bool arrival = !m_pending.empty() && m_pending.front().first <= deadline;
    // On a tie the arrival wins and the wait returns true.
    if (m_loseAt && *m_loseAt <= deadline && (!arrival || *m_loseAt < m_pending.front().first)) {
        m_clock.advance(*m_loseAt - m_clock.peek());
        lose();
        return false;
    }
    if (arrival) {
        m_clock.advance(m_pending.front().first - m_clock.peek());
        deliverDue();
        return true;
    }
    m_clock.advance(deadline - m_clock.peek());
    return false;
}

void FakePort::lose() {
    m_open = false;
    m_lost = true;
    // Disarmed so that a reopened port is not lost again at once.
    m_loseAt.reset();
    m_buffer.clear();
    m_pending.clear();
    // Called last, so the handler already finds the port closed and its input gone.
    if (m_lostHandler)
        m_lostHandler();
}

void FakePort::loseIfDue() {
    if (m_open && m_loseAt && m_clock.peek() >= *m_loseAt)
        lose();
}

// Reports each loss once, since asking clears the flag.
bool FakePort::takeLost() {
    const bool lost = m_lost;
    m_lost = false;
    return lost;
}

std::vector<QByteArray> FakePort::frames() const {
    std::vector<QByteArray> out;
    for (const Event& e : m_events)
        if (e.kind == Event::Output)
            out.push_back(e.bytes);
    return out;
}

std::vector<int> FakePort::openAttempts() const {
    std::vector<int> out;
    for (const Event& e : m_events)
        if (e.kind == Event::Open)
            out.push_back(e.port);
    return out;
}

} // namespace probe::test
