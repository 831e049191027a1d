#pragma once

#include "Waits.h"
#include "mqtt/MqttPublisher.h"
#include "readings/LevelRead.h"
#include "values/MqttOptions.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>

namespace probe::test {

// Waits until `done` holds, looking every few milliseconds; false after the limit.
template <class Done>
bool Eventually(Done done, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    return WaitUntil(done, limit, std::chrono::milliseconds(5));
}

// A publisher's options for a broker on this machine.
inline MqttOptions LoopbackOptions(int port, const QString& prefix) {
    MqttOptions options;
    options.host = QStringLiteral("127.0.0.1");
    options.port = port;
    options.topicPrefix = prefix;
    return options;
}

// Starts a publisher whose notices the test takes itself; empty if it could not start.
inline std::unique_ptr<MqttPublisher> StartPublisher(const MqttOptions& options,
                                                     const QByteArray& password = {}) {
    QString error;
    auto publisher = MqttPublisher::Start(options, password, {}, error);
    if (!publisher)
        ADD_FAILURE() << "the publisher did not start: " << error.toStdString();
    return publisher;
}

inline LevelRead MakeRead(int address, ReadStatus status, float value,
                          QString identity = QString()) {
    LevelRead read;
    read.ended = std::chrono::system_clock::now();
    read.address = address;
    read.identity = identity.isEmpty()
                        ? QStringLiteral("FT71W %1%1").arg(address, 2, 10, QLatin1Char('0'))
                        : identity;
    read.status = status;
    read.value = value;
    read.failCount = status == ReadStatus::Good ? 0 : 1;
    return read;
}

// Notices gathered from a publisher that has no notice context.
struct NoticeLog {
    QStringList all;
    void take(MqttPublisher& publisher) { all += publisher.takeNotices(); }
    int count(const char* part) const {
        int n = 0;
        for (const QString& notice : all)
            n += notice.contains(QString::fromUtf8(part)) ? 1 : 0;
        return n;
    }
};

} // namespace probe::test
