// A program that publishes one reading and then runs until it is killed: the tests' stand-in for
// a console that vanishes without a goodbye. Its options are the console's: --mqtt URL,
// --mqtt-topic PREFIX; the password comes from PROBE_CONSOLE_MQTT_PASSWORD.
#include "mqtt/MqttPublisher.h"
#include "values/MqttOptions.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>

using namespace probe;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const MqttCommandLine line =
        ReadMqttOptions(app.arguments().mid(1), QStringLiteral("publisher-child"));
    if (!line.options) {
        std::fprintf(
            stderr, "mqtt_publisher_child: %s\n",
            qPrintable(line.error.isEmpty() ? QStringLiteral("give --mqtt URL") : line.error));
        return 2;
    }
    QString error;
    auto publisher = MqttPublisher::Start(
        *line.options, qgetenv("PROBE_CONSOLE_MQTT_PASSWORD"),
        {&app, [](const QString& notice) { std::fprintf(stderr, "%s\n", qPrintable(notice)); }},
        error);
    if (!publisher) {
        std::fprintf(stderr, "mqtt_publisher_child: %s\n", qPrintable(error));
        return 2;
    }
    LevelRead read;
    read.ended = std::chrono::system_clock::now();
    read.address = 1;
    read.identity = QStringLiteral("FT71W 0101");
    read.status = ReadStatus::Good;
    read.value = 1.5f;
    publisher->levelRead(read);
    return app.exec();
}
