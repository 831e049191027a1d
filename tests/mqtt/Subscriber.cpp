/*
 * Copies each message from the library's thread into one list, which the test's thread reads or
 * waits on; one mutex guards the list and a condition variable signals its growth.
 */
#include "Subscriber.h"

#include <mosquitto.h>

namespace probe::test {

Subscriber::Subscriber(int port, const QByteArray& filter, const QByteArray& user,
                       const QByteArray& password)
    : m_subscription(port, filter, [this](const mosquitto_message& message) { take(message); },
                     {user, password}) {}

bool Subscriber::subscribed(std::chrono::milliseconds limit) {
    return m_subscription.subscribed(limit);
}

bool Subscriber::waitFor(const std::function<bool(const std::vector<Received>&)>& done,
                         std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    // The predicate runs with the mutex held, so `done` must use the list it is given: calling
    // messages() or payloads() there would lock the same mutex twice.
    return m_changed.wait_for(lock, limit, [&] { return done(m_messages); });
}

std::vector<Received> Subscriber::messages() const {
    std::lock_guard lock(m_mutex);
    return m_messages;
}

std::vector<QByteArray> Subscriber::payloads(const QByteArray& topic) const {
    std::lock_guard lock(m_mutex);
    std::vector<QByteArray> found;
    for (const Received& m : m_messages)
        if (m.topic == topic)
            found.push_back(m.payload);
    return found;
}

void Subscriber::take(const mosquitto_message& message) {
    std::lock_guard lock(m_mutex);
    // Deep copies, because the library frees the message after the callback; the explicit length
    // keeps zero bytes in a payload.
    m_messages.push_back({QByteArray(message.topic),
                          QByteArray(static_cast<const char*>(message.payload), message.payloadlen),
                          message.qos, message.retain});
    m_changed.notify_all();
}

} // namespace probe::test
