/*
 * Gathers the readings published under one topic prefix and counts whatever else the filter lets
 * through. The subscription calls take() for each message, which parses it first and takes m_mutex
 * just to append a Delivery or raise m_others. The getters take the same mutex, so they can be
 * called while messages are still coming in.
 */
#include "ScaleSubscriber.h"

#include <mosquitto.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace probe::scale {

namespace {

// "scale/bench" subscribes to "scale/#".
QByteArray FilterFor(const QByteArray& prefix) {
    // With no slash, lastIndexOf() gives -1, left(0) is empty and the filter becomes "#", which is
    // all ordinary topics.
    return prefix.left(prefix.lastIndexOf('/') + 1) + '#';
}

} // namespace

ScaleSubscriber::ScaleSubscriber(int port, const QByteArray& prefix)
    : m_prefix(prefix),
      // A client id of its own: a second client with the same id would take over the session.
      m_subscription(
          port, FilterFor(prefix), [this](const mosquitto_message& message) { take(message); }, {},
          "probe-scale-" + prefix.left(prefix.lastIndexOf('/'))) {}

bool ScaleSubscriber::subscribed(std::chrono::milliseconds limit) {
    return m_subscription.subscribed(limit);
}

// Copies the whole list under the lock; count() gives the size without that cost.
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

// "scale/bench07/03" and {..., "reading": 12.5, ...}: little enough work to keep up with the
// broker.
void ScaleSubscriber::take(const mosquitto_message& message) {
    // Both clocks are read before any parsing, so neither that work nor a wait for the mutex
    // counts as latency.
    const auto at = std::chrono::steady_clock::now();
    const auto wallAt = std::chrono::system_clock::now();
    const char* topic = message.topic;
    Delivery d;
    d.at = at;
    bool reading = std::strncmp(topic, m_prefix.constData(), m_prefix.size()) == 0;
    if (reading) {
        char* end = nullptr;
        // Base 10 keeps "08" from being read as octal. For "scale/bench07/03" this gives 7 and
        // leaves end at "/03".
        d.bench = int(std::strtol(topic + m_prefix.size(), &end, 10));
        // strtol() gives 0 for text without digits, so the digit is checked here; otherwise a
        // topic with a word after the slash would pass as address 0.
        reading = *end == '/' && end[1] >= '0' && end[1] <= '9';
        if (reading)
            d.address = int(std::strtol(end + 1, nullptr, 10));
    }
    if (reading) {
        // The payload comes with a length and no promise of a closing zero; the copy adds the one
        // sscanf() needs.
        const QByteArray payload(static_cast<const char*>(message.payload), message.payloadlen);
        const qsizetype value = payload.indexOf("\"reading\": ");
        reading = value >= 0;
        if (reading) {
            // The key with its quotes, colon and space is 11 characters long. strtod() stops at
            // the comma after the number.
            const QByteArray text = payload.mid(value + 11, 24);
            d.reading =
                text.startsWith("null") ? std::nan("") : std::strtod(text.constData(), nullptr);
        }
        // {"time": "2026-12-15T10:41:07.123Z", ...
        std::tm ended{};
        int ms = 0;
        // A payload whose time does not parse is still kept as a reading, with publishingMs left
        // at 0.
        if (reading && std::sscanf(payload.constData(), "{\"time\": \"%d-%d-%dT%d:%d:%d.%dZ\"",
                                   &ended.tm_year, &ended.tm_mon, &ended.tm_mday, &ended.tm_hour,
                                   &ended.tm_min, &ended.tm_sec, &ms) == 7) {
            // tm counts years from 1900 and months from 0, so 2026-12 becomes 126 and 11.
            ended.tm_year -= 1900;
            ended.tm_mon -= 1;
            // timegm() takes the fields as UTC, as the "Z" says; mktime() would shift them by the
            // local time zone.
            const double endedMs = double(::timegm(&ended)) * 1000.0 + ms;
            d.publishingMs =
                std::chrono::duration<double, std::milli>(wallAt.time_since_epoch()).count() -
                endedMs;
        }
    }
    std::lock_guard lock(m_mutex);
    if (reading)
        m_deliveries.push_back(d);
    else
        ++m_others;
}

} // namespace probe::scale
