#pragma once

#include "AlarmConfig.h"
#include "Link.h"
#include "PollArguments.h"

#include <QByteArray>

#include <functional>

namespace probe {

// "probe-cli poll" on an open port: the recording to the file asked for, or to the standard
// output, and with --mqtt every read to the broker as well; SIGINT and SIGTERM as the stop; what
// the technician should know on standard error, the broker's trouble included (told once per
// outage, after the read that follows it; polling never waits for the broker).
//
// mqttPassword is the broker's password (from PROBE_CONSOLE_MQTT_PASSWORD), handed to the
// publisher alone. At the end the publisher has its orderly goodbye: up to two seconds for the
// queued readings to reach a broker that is there, "offline" on the status topic, then the
// disconnection. A second signal during that time ends the program at once.
//
// With a limit or bound in the settings' alarms, every read is judged as the console judges it:
// a line on standard error when an alarm is raised or cleared, the changes beside the recording
// file (AlarmFilePath; none when recording to standard output) and on the broker's alarm topics.
//
// The exit status: 0 when the rounds are done or a signal ended the poll, 1 when the file cannot
// be opened or every probe was switched off, 2 when the broker options cannot work at all (an
// unreadable CA file, a password for a URL without a user name).
int PollCommand(Link link, const PollArguments& arguments,
                std::function<float(const QByteArray&)> decodeLevel, QByteArray mqttPassword,
                const AlarmConfig& alarms = {});

} // namespace probe
