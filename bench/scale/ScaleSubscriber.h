#pragma once

#include "Subscription.h"

#include <QByteArray>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace probe::scale {

// One reading as the subscriber got it.
struct Delivery {
    int bench = 0;
    int address = 0;
    double reading = 0;                       // NaN for a failed read
    std::chrono::steady_clock::time_point at; // when the library handed it over
    // From the read's end in probe-cli (its "time", to the millisecond) to `at`, on the wall
    // clock: the publishing part of the latency.
    double publishingMs = 0;
};

// The one subscriber of the scale run: "<prefix>NN/#" for every bench at QoS 1 on a loopback
// broker, each reading stamped on the steady clock as it comes and kept in a compact form (a run
// of ten minutes brings a million).
class ScaleSubscriber {
  public:
    // prefix: the topics' start before the bench number, "scale/bench".
    ScaleSubscriber(int port, const QByteArray& prefix);
    ScaleSubscriber(const ScaleSubscriber&) = delete;
    ScaleSubscriber& operator=(const ScaleSubscriber&) = delete;

    bool subscribed(std::chrono::milliseconds limit);
    std::vector<Delivery> deliveries() const;
    std::size_t count() const;
    std::size_t others() const; // status messages and whatever is not a reading

  private:
    void take(const mosquitto_message& message);

    const QByteArray m_prefix;
    mutable std::mutex m_mutex;
    std::vector<Delivery> m_deliveries;
    std::size_t m_others = 0;
    test::Subscription m_subscription; // last: its thread stops before what it fills goes
};

} // namespace probe::scale
