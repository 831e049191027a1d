#include "Subscriber.h"

#include <mosquitto.h>

#include <iostream>

namespace probe::test {

Subscriber::Subscriber(int port, const QByteArray& filter, const QByteArray& user,
                       const QByteArray& password)
    : m_filter(filter) {
    mosquitto_lib_init();
    m_mosq = mosquitto_new(nullptr, true, this);
    if (!user.isEmpty())
        mosquitto_username_pw_set(m_mosq, user.constData(), password.constData());
    mosquitto_reconnect_delay_set(m_mosq, 1, 1, false);
    mosquitto_connect_callback_set(m_mosq, &Subscriber::onConnect);
    mosquitto_subscribe_callback_set(m_mosq, &Subscriber::onSubscribe);
    mosquitto_message_callback_set(m_mosq, &Subscriber::onMessage);
    // The first connection is made here, with the broker up; the library's thread then follows
    // the broker through restarts.
    if (mosquitto_connect(m_mosq, "127.0.0.1", port, 10) != MOSQ_ERR_SUCCESS) {
        std::cerr << "the test's subscriber cannot connect to port " << port << '\n';
        return;
    }
    m_started = mosquitto_loop_start(m_mosq) == MOSQ_ERR_SUCCESS;
}

Subscriber::~Subscriber() {
    mosquitto_disconnect(m_mosq);
    if (m_started)
        mosquitto_loop_stop(m_mosq, false);
    mosquitto_destroy(m_mosq);
}

bool Subscriber::subscribed(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [this] { return m_subscribed; });
}

bool Subscriber::waitFor(const std::function<bool(const std::vector<Received>&)>& done,
                         std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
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

void Subscriber::onConnect(mosquitto* mosq, void* self, int rc) {
    if (rc == 0)
        mosquitto_subscribe(mosq, nullptr, static_cast<Subscriber*>(self)->m_filter.constData(), 1);
}

void Subscriber::onSubscribe(mosquitto*, void* self, int, int, const int*) {
    auto& subscriber = *static_cast<Subscriber*>(self);
    std::lock_guard lock(subscriber.m_mutex);
    subscriber.m_subscribed = true;
    subscriber.m_changed.notify_all();
}

void Subscriber::onMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto& subscriber = *static_cast<Subscriber*>(self);
    std::lock_guard lock(subscriber.m_mutex);
    subscriber.m_messages.push_back(
        {QByteArray(message->topic),
         QByteArray(static_cast<const char*>(message->payload), message->payloadlen), message->qos,
         message->retain});
    subscriber.m_changed.notify_all();
}

} // namespace probe::test
