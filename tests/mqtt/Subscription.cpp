/*
 * Runs a mosquitto client whose callbacks reach their object through the user pointer given at
 * creation. The constructor connects and starts the network thread; the connect callback then
 * subscribes, and the broker's acknowledgement wakes whoever waits in subscribed(). The destructor
 * ends that thread before freeing the client.
 */
#include "Subscription.h"

#include <mosquitto.h>

#include <iostream>

namespace probe::test {

Subscription::Subscription(int port, const QByteArray& filter, Take take, const Login& login,
                           const QByteArray& clientId)
    : m_filter(filter), m_take(std::move(take)) {
    mosquitto_lib_init();
    m_mosq = mosquitto_new(clientId.isEmpty() ? nullptr : clientId.constData(), true, this);
    if (!login.user.isEmpty())
        mosquitto_username_pw_set(m_mosq, login.user.constData(), login.password.constData());
    mosquitto_reconnect_delay_set(m_mosq, 1, 1, false);
    mosquitto_connect_callback_set(m_mosq, &Subscription::onConnect);
    mosquitto_subscribe_callback_set(m_mosq, &Subscription::onSubscribe);
    mosquitto_message_callback_set(m_mosq, &Subscription::onMessage);
    // The first connection is made here, with the broker up; the library's thread then follows
    // the broker through restarts.
    if (mosquitto_connect(m_mosq, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS) {
        std::cerr << "the subscriber cannot connect to port " << port << '\n';
        return;
    }
    // The thread starts after the callbacks are set, so it misses none of them. When the connect
    // above fails, no thread runs and subscribed() waits out its limit.
    m_started = mosquitto_loop_start(m_mosq) == MOSQ_ERR_SUCCESS;
}

Subscription::~Subscription() {
    // Disconnecting comes first: without force, mosquitto_loop_stop() joins the thread, which ends
    // only after a disconnect.
    mosquitto_disconnect(m_mosq);
    if (m_started)
        mosquitto_loop_stop(m_mosq, false);
    mosquitto_destroy(m_mosq);
}

bool Subscription::subscribed(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [this] { return m_subscribed; });
}

void Subscription::onConnect(mosquitto* mosq, void* self, int rc) {
    // The session is clean, so the broker forgets the filter when the connection ends, and each
    // successful connect has to subscribe again.
    if (rc == 0)
        mosquitto_subscribe(mosq, nullptr, static_cast<Subscription*>(self)->m_filter.constData(),
                            1);
}

void Subscription::onSubscribe(mosquitto*, void* self, int, int, const int*) {
    auto& subscription = *static_cast<Subscription*>(self);
    std::lock_guard lock(subscription.m_mutex);
    subscription.m_subscribed = true;
    subscription.m_changed.notify_all();
}

void Subscription::onMessage(mosquitto*, void* self, const mosquitto_message* message) {
    static_cast<Subscription*>(self)->m_take(*message);
}

} // namespace probe::test
