/*
 * Decides what a publisher does towards the broker, with neither network nor clock of its own:
 * each event method takes the time, changes the state and returns the steps for its caller to
 * carry out. Two states steer it, the link (waiting, connecting, connected) and the end (none,
 * draining, goodbye, closed). A reading goes from m_queue to m_inFlight and leaves that set when
 * its id is acknowledged or rejected. After an event, pump() refills the window, advanceEnd()
 * moves the shutdown on and watchAnswers() sets the deadline, in that order, because the first two
 * may publish messages the third must count.
 */
#include "mqtt/MqttSession.h"

#include <algorithm>

namespace probe {

MqttSession::MqttSession(std::string brokerText, std::string statusTopic)
    : m_statusTopic(std::move(statusTopic)), m_outage(std::move(brokerText)) {}

MqttSteps MqttSession::start(Time now) {
    m_nextAttempt = now;
    return timePassed(now);
}

// Still queues while the end is draining; after the goodbye the read is counted but not kept.
MqttSteps MqttSession::read(MqttOutgoing message, Time now) {
    MqttSteps steps;
    ++m_counts.reads;
    // Nothing is published after "offline".
    if (m_end >= End::Goodbye)
        return steps;
    // Only waiting readings count towards the limit, so with a full window 32 more are held in
    // m_inFlight. At 10,000 the front goes before the new one is added.
    if (m_queue.size() >= kQueueLimit) {
        m_queue.pop_front();
        ++m_counts.dropped;
    }
    m_queue.push_back(std::move(message));
    pump(steps);
    advanceEnd(steps, now);
    watchAnswers(now, false);
    return steps;
}

MqttSteps MqttSession::timePassed(Time now) {
    MqttSteps steps;
    if (m_link == Link::Connecting && now >= m_attemptBy) {
        steps = attemptFailed(MqttTrouble::Unreachable,
                              "no answer to the connection within " +
                                  std::to_string(kAnswerLimit.count()) + " s",
                              now);
        // Set after the assignment above, which replaces the whole of `steps`.
        steps.drop = true;
    } else if (m_link == Link::Connected && now >= m_answerBy) {
        steps.drop = true;
        connectionEnded(steps, now,
                        "no acknowledgement within " + std::to_string(kAnswerLimit.count()) + " s");
    }
    // No new attempt starts once the end is asked for. After start() the attempt time is `now`, so
    // the first attempt is made in that same call.
    if (m_link == Link::Waiting && m_end == End::No && now >= m_nextAttempt) {
        m_link = Link::Connecting;
        m_attemptBy = now + kAnswerLimit;
        ++m_counts.attempts;
        steps.connect = true;
    }
    advanceEnd(steps, now);
    return steps;
}

MqttSteps MqttSession::connected(Time now) {
    MqttSteps steps;
    if (m_end == End::Closed)
        return steps;
    m_link = Link::Connected;
    m_proven = false;
    m_answerBy = Time::max();
    // The return is told once the broker has acknowledged something on this connection.
    publish(steps, {m_statusTopic, "online"});
    // Readings left from the last connection hold pump() back until the last of them is
    // acknowledged or rejected; "online" is published regardless.
    m_settling = !m_inFlight.empty();
    pump(steps);
    advanceEnd(steps, now);
    watchAnswers(now, true);
    return steps;
}

MqttSteps MqttSession::attemptFailed(MqttTrouble trouble, const std::string& detail, Time now) {
    MqttSteps steps;
    m_link = Link::Waiting;
    tell(steps, m_outage.attemptFailed(trouble, detail, m_counts.dropped));
    waitForNextAttempt(now);
    advanceEnd(steps, now);
    return steps;
}

MqttSteps MqttSession::lost(Time now) {
    MqttSteps steps;
    connectionEnded(steps, now, {});
    return steps;
}

// m_inFlight is left as it is, since its ids are still to be acknowledged on the next connection.
// Only a connection that carried an acknowledgement resets the waits.
void MqttSession::connectionEnded(MqttSteps& steps, Time now, const std::string& detail) {
    m_link = Link::Waiting;
    m_answerBy = Time::max();
    if (m_proven) {
        m_backoff.reset();
        tell(steps, m_outage.connectionLost(m_counts.dropped, detail));
    } else {
        // Dropped right after it was accepted: the waits keep growing, as after a failed attempt.
        ++m_droppedConnections;
        tell(steps, m_outage.attemptFailed(MqttTrouble::Flapping, detail, m_counts.dropped));
    }
    waitForNextAttempt(now);
    advanceEnd(steps, now);
}

MqttSteps MqttSession::acknowledged(std::uint64_t id, Time now) {
    MqttSteps steps;
    // An id in m_status is "online" or "offline" and does not count as delivered; an id in neither
    // set, such as a repeated one, changes no count.
    if (m_status.erase(id) == 0 && m_inFlight.erase(id) == 1)
        ++m_counts.delivered;
    if (m_inFlight.empty())
        m_settling = false;
    if (m_link == Link::Connected && !m_proven) {
        m_proven = true;
        tell(steps, m_outage.connected(m_counts.dropped, m_droppedConnections));
        m_droppedConnections = 0;
    }
    pump(steps);
    advanceEnd(steps, now);
    watchAnswers(now, true);
    return steps;
}

// A refusal frees a place in the window but proves nothing about the broker: m_proven stays, and
// the answer deadline is not pushed back.
MqttSteps MqttSession::rejected(std::uint64_t id, Time now) {
    MqttSteps steps;
    if (m_status.erase(id) == 0 && m_inFlight.erase(id) == 1)
        ++m_counts.dropped;
    if (m_inFlight.empty())
        m_settling = false;
    pump(steps);
    advanceEnd(steps, now);
    watchAnswers(now, false);
    return steps;
}

MqttSteps MqttSession::endAsked(Time now) {
    MqttSteps steps;
    // A second call leaves the first deadline in place.
    if (m_end == End::No) {
        m_end = End::Draining;
        m_endBy = now + kEndLimit;
    }
    advanceEnd(steps, now);
    return steps;
}

MqttSession::Time MqttSession::nextDeadline() const {
    switch (m_end) {
    case End::No:
        switch (m_link) {
        case Link::Waiting:
            return m_nextAttempt;
        case Link::Connecting:
            return m_attemptBy;
        case Link::Connected:
            return m_answerBy;
        }
        break;
    case End::Draining:
    case End::Goodbye:
        return m_endBy;
    case End::Closed:
        break;
    }
    return Time::max();
}

// With 40 queued and an empty window, 32 go out and 8 stay; each acknowledgement then lets one
// more through.
void MqttSession::pump(MqttSteps& steps) {
    while (m_link == Link::Connected && !m_settling && m_end < End::Goodbye &&
           m_inFlight.size() < std::size_t(kInFlight) && !m_queue.empty()) {
        m_inFlight.insert(publish(steps, std::move(m_queue.front())));
        m_queue.pop_front();
    }
}

std::uint64_t MqttSession::publish(MqttSteps& steps, MqttOutgoing message) {
    const std::uint64_t id = m_nextId++;
    // Status messages are tracked apart so that they take no place in the window and do not hold
    // up the draining.
    if (message.topic == m_statusTopic)
        m_status.insert(id);
    steps.publish.push_back({id, std::move(message)});
    return id;
}

void MqttSession::tell(MqttSteps& steps, std::string notice) {
    // Once the goodbye is under way the owner may be gone: nothing more is told.
    if (!notice.empty() && m_end < End::Goodbye)
        steps.notices.push_back(std::move(notice));
}

void MqttSession::waitForNextAttempt(Time now) {
    m_nextAttempt = now + m_backoff.next();
}

void MqttSession::advanceEnd(MqttSteps& steps, Time now) {
    if (m_end == End::Draining) {
        // A connection still being made is waited for too: a short run ends before the broker
        // answers.
        const bool drained = m_queue.empty() && m_inFlight.empty();
        // With nothing left to send, a connection still being made is not waited for: the session
        // closes at once.
        if (m_link != Link::Waiting && !drained && now < m_endBy)
            return;
        if (m_link != Link::Connected) {
            close(steps);
            return;
        }
        m_offlineId = publish(steps, {m_statusTopic, "offline"});
        m_end = End::Goodbye;
        // Asked to end at 0 s, the limit is 2 s. Drained at 0.5 s, "offline" has until 2 s;
        // drained only at 2 s, it has until 2.25 s.
        m_endBy = std::max(m_endBy, now + kGoodbyeLimit);
    }
    if (m_end == End::Goodbye) {
        // The goodbye waits for the acknowledgement of "offline": a socket closed with that
        // acknowledgement unread is reset, a reset can lose the goodbye on its way in, and the
        // broker then sends the last will, a second "offline".
        if (m_link == Link::Connected && m_status.contains(m_offlineId) && now < m_endBy)
            return;
        close(steps);
    }
}

// Without an answer a running deadline stays put: a reading sent at 0 s sets 10 s, and another at
// 9 s does not move it. Otherwise steady readings would put off forever the moment a silent
// connection is noticed.
void MqttSession::watchAnswers(Time now, bool answered) {
    if (m_link != Link::Connected || (m_inFlight.empty() && m_status.empty()))
        m_answerBy = Time::max();
    else if (answered || m_answerBy == Time::max())
        m_answerBy = now + kAnswerLimit;
}

void MqttSession::close(MqttSteps& steps) {
    m_end = End::Closed;
    steps.disconnect = true;
}

} // namespace probe
