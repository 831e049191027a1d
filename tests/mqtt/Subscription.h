#pragma once

#include <QByteArray>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

struct mosquitto;
struct mosquitto_message;

namespace probe::test {

// A real MQTT client subscribed to a topic filter at QoS 1 on a loopback broker. It follows the
// broker through restarts (reconnecting every second and subscribing again) and hands each message
// to `take` on the client library's thread. What is kept of a message is the owner's affair.
class Subscription {
  public:
    using Take = std::function<void(const mosquitto_message&)>;
    struct Login {
        QByteArray user;
        QByteArray password;
    };

    // An empty client id lets the broker pick one.
    Subscription(int port, const QByteArray& filter, Take take, const Login& login = {},
                 const QByteArray& clientId = {});
    ~Subscription();
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    // Waits until the subscription stands (false after the limit).
    bool subscribed(std::chrono::milliseconds limit);

  private:
    static void onConnect(mosquitto*, void* self, int rc);
    static void onSubscribe(mosquitto*, void* self, int mid, int count, const int* granted);
    static void onMessage(mosquitto*, void* self, const mosquitto_message* message);

    const QByteArray m_filter;
    const Take m_take;
    mosquitto* m_mosq = nullptr;
    bool m_started = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_subscribed = false;
};

} // namespace probe::test
