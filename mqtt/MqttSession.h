#pragma once

#include "mqtt/MqttBackoff.h"
#include "mqtt/MqttOutage.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_set>
#include <vector>

namespace probe {

// One message for the broker: QoS 1, retained.
struct MqttOutgoing {
    std::string topic;
    std::string payload;
};

// A message the carrier is to hand to the network now; `id` comes back with its acknowledgement.
struct MqttPublish {
    std::uint64_t id = 0;
    MqttOutgoing message;
};

// What the carrier is to do after an event, in this order: publish, then connect or disconnect;
// and the notices to give.
struct MqttSteps {
    std::vector<MqttPublish> publish;
    bool connect = false;    // start a connection attempt
    bool disconnect = false; // send the goodbye and close; the session is over
    bool drop = false;       // give up the attempt or connection under way: close it, no goodbye
    std::vector<std::string> notices;
};

// What the session has done so far.
struct MqttSessionCounts {
    std::uint64_t reads = 0;     // messages handed to read()
    std::uint64_t delivered = 0; // readings the broker has acknowledged
    std::uint64_t dropped = 0;   // readings dropped from the full queue (the oldest first) or
                                 // refused by the network
    std::uint64_t attempts = 0;  // connection attempts
};

// A publisher's whole behaviour towards the broker, without the network: the queue of the newest
// 10,000 readings, the window of readings handed on and not yet acknowledged, the order of each
// probe's readings across a reconnection, the attempts and the waits between them, what the
// operator is told, and the end (the queue out within 2 s, then "offline", then the goodbye once
// "offline" is acknowledged). The carrier reports what happened (connected, acknowledged, lost,
// end asked, time passed) and does the steps it gets back. Not thread-safe: the carrier serialises
// the calls.
class MqttSession {
  public:
    using Clock = std::chrono::steady_clock;
    using Time = Clock::time_point;

    static constexpr std::size_t kQueueLimit = 10000;
    // Readings handed on and not yet acknowledged. Few enough that the queue, not the network,
    // holds a backlog (so the oldest can be dropped), enough to keep a distant broker busy.
    static constexpr int kInFlight = 32;
    // At the end: how long the queue may take to reach the broker; and the least time the
    // acknowledgement of "offline" gets on a connection that took all of that to drain.
    static constexpr std::chrono::seconds kEndLimit{2};
    static constexpr std::chrono::milliseconds kGoodbyeLimit{250};
    // A connection attempt the broker has not accepted within this is given up (a silent network,
    // or a broker that takes the TCP connection and never answers); so is a connection on which
    // nothing handed on is acknowledged within it (packets that vanish).
    static constexpr std::chrono::seconds kAnswerLimit{10};

    MqttSession(std::string brokerText, std::string statusTopic);

    // Asks for the first attempt.
    MqttSteps start(Time now);
    MqttSteps read(MqttOutgoing message, Time now);
    MqttSteps timePassed(Time now);
    // The broker accepted the connection.
    MqttSteps connected(Time now);
    // The attempt ended without a connection; `detail` says why, in words.
    MqttSteps attemptFailed(MqttTrouble trouble, const std::string& detail, Time now);
    // A connection the broker had accepted ended. One that ends before the broker has
    // acknowledged anything on it was dropped right after it was accepted (a flapping broker):
    // the outage goes on, and its end tells how many there were.
    MqttSteps lost(Time now);
    MqttSteps acknowledged(std::uint64_t id, Time now);
    // The network would not take a message handed to it: it is dropped.
    MqttSteps rejected(std::uint64_t id, Time now);
    MqttSteps endAsked(Time now);

    // The latest time the carrier may wait before calling timePassed(); Time::max() for none.
    Time nextDeadline() const;
    bool isConnected() const { return m_link == Link::Connected; }
    // The goodbye has been asked for (or there was no connection to say it on).
    bool finished() const { return m_end == End::Closed; }
    const MqttSessionCounts& counts() const { return m_counts; }

  private:
    enum class Link { Waiting, Connecting, Connected };
    enum class End { No, Draining, Goodbye, Closed };

    void pump(MqttSteps& steps);
    std::uint64_t publish(MqttSteps& steps, MqttOutgoing message);
    void tell(MqttSteps& steps, std::string notice);
    // An attempt or a connection is over: the next attempt after the wait.
    void waitForNextAttempt(Time now);
    // Moves the end on as far as what has happened allows.
    void advanceEnd(MqttSteps& steps, Time now);
    void close(MqttSteps& steps);
    void connectionEnded(MqttSteps& steps, Time now, const std::string& detail);
    // Keeps the deadline for the broker's next acknowledgement; `answered` when one came.
    void watchAnswers(Time now, bool answered);

    const std::string m_statusTopic;
    MqttOutage m_outage;
    MqttBackoff m_backoff;
    MqttSessionCounts m_counts;

    std::deque<MqttOutgoing> m_queue;
    std::unordered_set<std::uint64_t> m_inFlight; // readings handed on, not yet acknowledged
    std::unordered_set<std::uint64_t> m_status;   // "online" and "offline" messages handed on
    // A new connection first carries what the old one left unacknowledged (the network resends
    // it): nothing newer goes out before, so a probe's older reading never lands after its newer.
    bool m_settling = false;
    std::uint64_t m_nextId = 1;

    Link m_link = Link::Waiting;
    Time m_nextAttempt = Time::max(); // until start()
    Time m_attemptBy = Time::max();
    Time m_answerBy = Time::max();     // while something handed on awaits its acknowledgement
    bool m_proven = false;             // this connection has carried something
    unsigned m_droppedConnections = 0; // connections dropped right after accepting, this outage

    End m_end = End::No;
    Time m_endBy;
    std::uint64_t m_offlineId = 0;
};

} // namespace probe
