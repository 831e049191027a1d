#pragma once

#include <QByteArray>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace probe::test {

// One message as a subscriber got it.
struct Received {
    QByteArray topic;
    QByteArray payload;
    int qos = 0;
    bool retained = false; // sent from the broker's store on subscribing, not live
};

// A real MQTT client on the test's side: subscribes to a topic filter at QoS 1 on a loopback
// broker and keeps what comes. It follows the broker through restarts (reconnecting every second
// and subscribing again).
class Subscriber {
  public:
    Subscriber(int port, const QByteArray& filter, const QByteArray& user = {},
               const QByteArray& password = {});
    ~Subscriber();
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
    static void onConnect(mosquitto*, void* self, int rc);
    static void onSubscribe(mosquitto*, void* self, int mid, int count, const int* granted);
    static void onMessage(mosquitto*, void* self, const mosquitto_message* message);

    QByteArray m_filter;
    mosquitto* m_mosq = nullptr;
    bool m_started = false;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_subscribed = false;
    std::vector<Received> m_messages;
};

} // namespace probe::test
