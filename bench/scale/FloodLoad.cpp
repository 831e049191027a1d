/*
 * Floods a broker on the loopback address from several clients at once and adds up what it
 * acknowledged. Each publisher thread has its own client and its own PublishAcks, while all of
 * them share one Throttle. Before a message goes out it waits for room in the client's window and
 * then for the subscriber to catch up with the flood as a whole. One deadline, fixed before the
 * threads start, bounds these waits.
 */
#include "FloodLoad.h"

#include "PublishAcks.h"
#include "mqtt/MqttMessage.h"
#include "readings/LevelRead.h"

#include <QString>

#include <mosquitto.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace probe::scale {

namespace {

// The console's publisher hands the library at most this many unacknowledged readings.
constexpr int kWindow = 32;

// What every publisher of the flood shares.
struct Throttle {
    // Atomic because every publisher thread counts its messages here.
    std::atomic<long long> published{0};
    long long backlog;
    // Held by reference and called from all publisher threads, so the function must outlive them
    // and bear concurrent calls.
    const std::function<long long()>& delivered;
};

long long Publish(int port, int bench, int messages, Throttle& throttle,
                  std::chrono::steady_clock::time_point end) {
    PublishAcks acks;
    // With no id given the library makes up a random one, so the clients do not push each other
    // off the broker. The address of acks reaches OnPublishAck as user data.
    mosquitto* mosq = mosquitto_new(nullptr, true, &acks);
    mosquitto_publish_callback_set(mosq, &OnPublishAck);
    mosquitto_max_inflight_messages_set(mosq, kWindow);
    if (mosquitto_connect(mosq, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS ||
        mosquitto_loop_start(mosq) != MOSQ_ERR_SUCCESS) {
        mosquitto_destroy(mosq);
        return 0;
    }
    const QString prefix = QStringLiteral("flood/bench%1").arg(bench, 2, 10, QLatin1Char('0'));
    LevelRead read;
    read.status = ReadStatus::Good;
    bool late = false;
    for (int k = 0; k < messages && !late; ++k) {
        {
            std::unique_lock lock(acks.mutex);
            // k messages are out when message k is due. With k = 40 and 8 acknowledged, 32 are
            // open and the thread waits for a ninth. A false result means the deadline came with
            // the window still full. The lock is released before publishing, as the callback needs
            // it.
            late = !acks.changed.wait_until(lock, end, [&] { return k - acks.count < kWindow; });
        }
        // The subscriber's count comes without a signal to wait on, so it is polled every
        // millisecond.
        while (!late && throttle.published - throttle.delivered() >= throttle.backlog) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            late = std::chrono::steady_clock::now() > end;
        }
        read.ended = std::chrono::system_clock::now();
        read.address = 1 + k % 42;
        read.identity = QStringLiteral("FT71W %1%2")
                            .arg(bench, 2, 10, QLatin1Char('0'))
                            .arg(read.address, 2, 10, QLatin1Char('0'));
        // Runs from 10 to 134.875 in steps of 0.125, which a float holds exactly.
        read.value = 10.0f + float(k % 1000) * 0.125f;
        const QByteArray topic = MqttReadingTopic(prefix, read.address);
        const QByteArray payload = MqttReadingMessage(read);
        mosquitto_publish(mosq, nullptr, topic.constData(), int(payload.size()),
                          payload.constData(), 1, true);
        ++throttle.published;
    }
    long long acknowledged = 0;
    {
        std::unique_lock lock(acks.mutex);
        acks.changed.wait_until(lock, end, [&] { return acks.count >= messages; });
        acknowledged = acks.count;
    }
    // The order matters: an unforced loop stop waits for the network thread, which ends only after
    // the disconnect. Once it has ended, nothing touches acks any more.
    mosquitto_disconnect(mosq);
    mosquitto_loop_stop(mosq, false);
    mosquitto_destroy(mosq);
    return acknowledged;
}

} // namespace

FloodResult Flood(int port, int publishers, int messagesEach, long long backlog,
                  const std::function<long long()>& delivered, std::chrono::seconds limit) {
    mosquitto_lib_init();
    Throttle throttle{{}, backlog, delivered};
    const auto start = std::chrono::steady_clock::now();
    // One slot per publisher, sized beforehand, so the threads write without a lock; the slots are
    // read after the joins.
    std::vector<long long> acknowledged(std::size_t(publishers), 0);
    std::vector<std::thread> threads;
    for (int p = 0; p < publishers; ++p)
        threads.emplace_back([&, p] {
            acknowledged[std::size_t(p)] =
                Publish(port, p + 1, messagesEach, throttle, start + limit);
        });
    for (std::thread& t : threads)
        t.join();
    FloodResult result;
    for (long long a : acknowledged)
        result.acknowledged += a;
    // Connecting and closing the clients fall within this time too.
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

} // namespace probe::scale
