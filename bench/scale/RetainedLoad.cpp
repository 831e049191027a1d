/*
 * Loads a loopback broker with retained readings through a single client. All messages are handed
 * to the library in one go, without waiting between them; its network thread sends them and counts
 * the acknowledgements, for which the function then waits.
 */
#include "RetainedLoad.h"

#include "PublishAcks.h"
#include "mqtt/MqttMessage.h"
#include "readings/LevelRead.h"

#include <QString>

#include <mosquitto.h>

#include <condition_variable>
#include <mutex>

namespace probe::scale {

int PublishRetained(int port, int count, int probesPerBench, std::chrono::seconds limit) {
    PublishAcks acks;
    mosquitto_lib_init();
    mosquitto* mosq = mosquitto_new("probe-scale-retained", true, &acks);
    mosquitto_publish_callback_set(mosq, &OnPublishAck);
    // At most 100 messages are unacknowledged on the line; the others wait in the library's queue.
    mosquitto_max_inflight_messages_set(mosq, 100);
    if (mosquitto_connect(mosq, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS ||
        mosquitto_loop_start(mosq) != MOSQ_ERR_SUCCESS) {
        mosquitto_destroy(mosq);
        return 0;
    }
    LevelRead read;
    read.ended = std::chrono::system_clock::now();
    read.status = ReadStatus::Good;
    for (int k = 0; k < count; ++k) {
        // With 42 probes a bench, k = 41 is bench 1 address 42 and k = 42 is bench 2 address 1, so
        // each k has its own topic. probesPerBench must not be zero.
        const int bench = 1 + k / probesPerBench;
        read.address = 1 + k % probesPerBench;
        read.identity = QStringLiteral("FT71W %1").arg(k % 10000, 4, 10, QLatin1Char('0'));
        read.value = 12.345f + float(k % 997) * 0.25f;
        const QByteArray topic = MqttReadingTopic(
            QStringLiteral("probe-console/bench-%1").arg(bench, 4, 10, QLatin1Char('0')),
            read.address);
        const QByteArray payload = MqttReadingMessage(read);
        mosquitto_publish(mosq, nullptr, topic.constData(), int(payload.size()),
                          payload.constData(), 1, true);
    }
    int acknowledged = 0;
    {
        std::unique_lock lock(acks.mutex);
        // The limit runs from here, after the queueing. When it expires, the count reached so far
        // is returned.
        acks.changed.wait_for(lock, limit, [&] { return acks.count >= count; });
        acknowledged = static_cast<int>(acks.count);
    }
    mosquitto_disconnect(mosq);
    mosquitto_loop_stop(mosq, false);
    mosquitto_destroy(mosq);
    return acknowledged;
}

} // namespace probe::scale
