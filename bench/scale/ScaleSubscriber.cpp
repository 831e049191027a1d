#include "ScaleSubscriber.h"

#include <mosquitto.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace probe::scale {

ScaleSubscriber::ScaleSubscriber(int port, const QByteArray& prefix)
    : m_prefix(prefix), m_filter(prefix.left(prefix.lastIndexOf('/') + 1) + '#') {
    mosquitto_lib_init();
    // A client id of its own: a second client with the same id would take over the session.
    m_mosq = mosquitto_new(("probe-scale-" + m_filter.left(m_filter.size() - 2)).constData(), true,
                           this);
    mosquitto_connect_callback_set(m_mosq, &ScaleSubscriber::onConnect);
    mosquitto_subscribe_callback_set(m_mosq, &ScaleSubscriber::onSubscribe);
    mosquitto_message_callback_set(m_mosq, &ScaleSubscriber::onMessage);
    if (mosquitto_connect(m_mosq, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS) {
        std::fprintf(stderr, "probe-scale: the subscriber cannot connect to port %d\n", port);
        return;
    }
    m_started = mosquitto_loop_start(m_mosq) == MOSQ_ERR_SUCCESS;
}

ScaleSubscriber::~ScaleSubscriber() {
    mosquitto_disconnect(m_mosq);
    if (m_started)
        mosquitto_loop_stop(m_mosq, false);
    mosquitto_destroy(m_mosq);
}

bool ScaleSubscriber::subscribed(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [this] { return m_subscribed; });
}

std::vector<Delivery> ScaleSubscriber::deliveries() const {
    std::lock_guard lock(m_mutex);
    return m_deliveries;
}

std::size_t ScaleSubscriber::count() const {
    std::lock_guard lock(m_mutex);
    return m_deliveries.size();
}

std::size_t ScaleSubscriber::others() const {
    std::lock_guard lock(m_mutex);
    return m_others;
}

void ScaleSubscriber::onConnect(mosquitto* mosq, void* self, int rc) {
    if (rc == 0)
        mosquitto_subscribe(mosq, nullptr,
                            static_cast<ScaleSubscriber*>(self)->m_filter.constData(), 1);
}

void ScaleSubscriber::onSubscribe(mosquitto*, void* self, int, int, const int*) {
    auto& s = *static_cast<ScaleSubscriber*>(self);
    std::lock_guard lock(s.m_mutex);
    s.m_subscribed = true;
    s.m_changed.notify_all();
}

// "scale/bench07/03" and {..., "reading": 12.5, ...}: little enough work to keep up with the
// broker.
void ScaleSubscriber::onMessage(mosquitto*, void* self, const mosquitto_message* message) {
    const auto at = std::chrono::steady_clock::now();
    const auto wallAt = std::chrono::system_clock::now();
    auto& s = *static_cast<ScaleSubscriber*>(self);
    const char* topic = message->topic;
    Delivery d;
    d.at = at;
    bool reading = std::strncmp(topic, s.m_prefix.constData(), s.m_prefix.size()) == 0;
    if (reading) {
        char* end = nullptr;
        d.bench = int(std::strtol(topic + s.m_prefix.size(), &end, 10));
        reading = *end == '/' && end[1] >= '0' && end[1] <= '9';
        if (reading)
            d.address = int(std::strtol(end + 1, nullptr, 10));
    }
    if (reading) {
        const QByteArray payload(static_cast<const char*>(message->payload), message->payloadlen);
        const qsizetype value = payload.indexOf("\"reading\": ");
        reading = value >= 0;
        if (reading) {
            const QByteArray text = payload.mid(value + 11, 24);
            d.reading =
                text.startsWith("null") ? std::nan("") : std::strtod(text.constData(), nullptr);
        }
        // {"time": "2026-12-15T10:41:07.123Z", ...
        std::tm ended{};
        int ms = 0;
        if (reading && std::sscanf(payload.constData(), "{\"time\": \"%d-%d-%dT%d:%d:%d.%dZ\"",
                                   &ended.tm_year, &ended.tm_mon, &ended.tm_mday, &ended.tm_hour,
                                   &ended.tm_min, &ended.tm_sec, &ms) == 7) {
            ended.tm_year -= 1900;
            ended.tm_mon -= 1;
            const double endedMs = double(::timegm(&ended)) * 1000.0 + ms;
            d.publishingMs =
                std::chrono::duration<double, std::milli>(wallAt.time_since_epoch()).count() -
                endedMs;
        }
    }
    std::lock_guard lock(s.m_mutex);
    if (reading)
        s.m_deliveries.push_back(d);
    else
        ++s.m_others;
}

} // namespace probe::scale
