#pragma once

#include "mqtt/MqttSession.h"
#include "readings/LevelRead.h"
#include "values/MqttOptions.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace probe {

// Where the publisher's notices go. With a context, `show` runs on the context's thread, through
// its event loop, once per notice (the console shows it without stopping the polling). Without
// one, the owner takes them with MqttPublisher::takeNotices() (probe-cli, between reads and once
// more after programEnds()).
struct MqttNotices {
    QObject* context = nullptr; // must outlive the publisher
    std::function<void(const QString&)> show;
};

// What the publisher has done so far.
struct MqttCounts {
    quint64 reads = 0;     // reads handed to levelRead()
    quint64 delivered = 0; // reads the broker has acknowledged
    quint64 dropped = 0;   // reads dropped from the full queue, the oldest first
    quint64 attempts = 0;  // attempts to connect to the broker
    bool connected = false;
};

// Sends every read to an MQTT broker through libmosquitto: QoS 1, retained, one JSON object on
// "<prefix>/<address>", with "<prefix>/status" "online" while connected and "offline" as the
// connection's last will (and on an orderly end).
//
// levelRead() never waits for the network: it queues the message and hands at most a few dozen
// unacknowledged ones to the library, whose loop runs on the publisher's own network thread.
// The queue keeps the newest 10,000 while the broker is away and sends them when it is back.
// Lost connections are made again with waits from 1 s to 30 s, and the owner hears of each
// outage once (MqttNotices).
class MqttPublisher final : public ReadingOutput {
  public:
    static constexpr std::size_t kQueueLimit = MqttSession::kQueueLimit;

    // Connects in the background. Returns nothing, and says why in `error`, only when the options
    // cannot work at all (an unreadable CA file, a password without a user name); a broker that
    // is down or refuses is broker trouble, told through the notices. `password` is used only as
    // the broker's login and is kept nowhere else. `after`, when given, is the end of the
    // publisher this one takes the place of (ending on a thread of its own): the network thread
    // waits for it before the first attempt, so that its "offline" never lands after this one's
    // "online" on the same status topic; reads queue meanwhile.
    static std::unique_ptr<MqttPublisher> Start(const MqttOptions& options, QByteArray password,
                                                MqttNotices notices, QString& error,
                                                std::shared_future<void> after = {});

    // Waits up to two seconds for the queue to reach the broker (through a connection still being
    // made, too), says "offline", disconnects.
    ~MqttPublisher() override;
    MqttPublisher(const MqttPublisher&) = delete;
    MqttPublisher& operator=(const MqttPublisher&) = delete;

    void levelRead(const LevelRead& read) override;
    // As at the publisher's end: the queue goes out (up to two seconds), then "offline". Nothing
    // is published after it.
    void programEnds() override;

    // Another retained QoS 1 message on the reads' queue (an alarm's), after what is queued:
    // counted as a read, and dropped like one from a full queue.
    void publish(const QByteArray& topic, const QByteArray& payload);
    const QString& topicPrefix() const { return m_topicPrefix; }

    MqttCounts counts() const;

    // The notices given since the last call, oldest first (when there is no notice context).
    QStringList takeNotices();

  private:
    class Core;
    MqttPublisher(std::shared_ptr<Core> core, QString topicPrefix);

    std::shared_ptr<Core> m_core;
    const QString m_topicPrefix;
    std::thread m_network;
};

} // namespace probe
