// The settings file's outputs under the console's command line: what the line names wins, kind
// by kind; what it leaves, the file fills in.
#include "ConsoleSettings.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace probe::test {
namespace {

TEST(ConsoleSettings, TheCommandLineWinsKindByKind) {
    Settings file;
    file.record = {QStringLiteral("/srv/runs"), true};
    file.mqtt = {QStringLiteral("mqtts://ann@broker.lab"), QStringLiteral("site/bench"),
                 QStringLiteral("/etc/lab-ca.pem")};
    const QDateTime start(QDate(2026, 12, 15), QTime(10, 41, 7));
    const QString host = QStringLiteral("bench7");

    struct Case {
        QStringList line;
        const char* recordFile;
        const char* broker; // MqttBrokerText, empty for none
        const char* topic;
        const char* caFile;
    };
    const Case cases[] = {
        {{},
         "/srv/runs/probe-console-20261215-104107.csv",
         "mqtts://ann@broker.lab:8883",
         "site/bench",
         "/etc/lab-ca.pem"},
        {{"--record", "here.csv"},
         "here.csv",
         "mqtts://ann@broker.lab:8883",
         "site/bench",
         "/etc/lab-ca.pem"},
        // A broker on the line takes nothing of the file's: its CA would not be this one's.
        {{"--mqtt", "mqtt://other"},
         "/srv/runs/probe-console-20261215-104107.csv",
         "mqtt://other:1883",
         "probe-console/bench7",
         ""},
    };
    for (const Case& c : cases) {
        ConsoleCommandLine line = ReadConsoleCommandLine(c.line, host);
        ASSERT_TRUE(line.error.isEmpty());
        UseSettings(line, file, start, host);
        EXPECT_EQ(line.recordFile, QString::fromUtf8(c.recordFile));
        ASSERT_TRUE(line.mqtt.has_value());
        EXPECT_EQ(MqttBrokerText(*line.mqtt), QString::fromUtf8(c.broker));
        EXPECT_EQ(line.mqtt->topicPrefix, QString::fromUtf8(c.topic));
        EXPECT_EQ(line.mqtt->caFile, QString::fromUtf8(c.caFile));
    }

    // Without automatic=true the folder only waits for the Record dialog; without a URL nothing
    // is published.
    ConsoleCommandLine line = ReadConsoleCommandLine({}, host);
    Settings quiet;
    quiet.record.folder = QStringLiteral("/srv/runs");
    UseSettings(line, quiet, start, host);
    EXPECT_TRUE(line.recordFile.isEmpty());
    EXPECT_FALSE(line.mqtt.has_value());
}

} // namespace
} // namespace probe::test
