#pragma once

#include "Subscription.h"

#include <QByteArray>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace probe::test {

// One message as a subscriber got it.
struct Received {
    QByteArray topic;
    QByteArray payload;
    int qos = 0;
    bool retained = false; // sent from the broker's store on subscribing, not live
};

// The test's side of the broker: a Subscription that keeps every message that comes.
class Subscriber {
  public:
    Subscriber(int port, const QByteArray& filter, const QByteArray& user = {},
               const QByteArray& password = {});
    Subscriber(const Subscriber&) = delete;
    Subscriber& operator=(const Subscriber&) = delete;

    // Waits until the subscription stands (false after the limit).
    bool subscribed(std::chrono::milliseconds limit = std::chrono::seconds(10));

    // Waits until what has come satisfies `done` (false after the limit).
    bool waitFor(const std::function<bool(const std::vector<Received>&)>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(10));

    std::vector<Received> messages() const;
    // The payloads that came on one topic, in order.
    std::vector<QByteArray> payloads(const QByteArray& topic) const;

  private:
    void take(const mosquitto_message& message);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Received> m_messages;
    Subscription m_subscription; // last: its thread stops before what it fills goes
};

} // namespace probe::test
