#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace probe {

// Where the readings go and how, as the command line says it. The password is not among them:
// the program hands it to the publisher from PROBE_CONSOLE_MQTT_PASSWORD.
struct MqttOptions {
    bool tls = false; // mqtts://
    QString host;     // a name or an address; an IPv6 address without its brackets
    int port = 1883;
    QString user;        // empty: the broker is asked without a user name
    QString caFile;      // mqtts:// only; empty: the system's store
    QString topicPrefix; // without a trailing '/'

    friend bool operator==(const MqttOptions&, const MqttOptions&) = default;
};

// What the command line says about the broker, and what it leaves for the program.
struct MqttCommandLine {
    std::optional<MqttOptions> options; // set when --mqtt was given and everything about it holds
    QStringList rest;                   // the arguments that are not about the broker, in order
    QString error;                      // why the broker options cannot be used; empty if they can
};

// Takes "--mqtt URL" (or "--mqtt=URL"), "--mqtt-cafile FILE" and "--mqtt-topic PREFIX" (each also
// with '=') from anywhere among the arguments. The URL is mqtt://[user@]host[:port] (port 1883)
// or mqtts://[user@]host[:port] (TLS, port 8883). The topic prefix defaults to
// "probe-console/<hostName>". An error text never repeats a password written into the URL.
MqttCommandLine ReadMqttOptions(const QStringList& arguments, const QString& hostName);

// The broker as notices name it: "mqtts://alice@broker.example:8883".
QString MqttBrokerText(const MqttOptions& options);

} // namespace probe
