#pragma once

#include "assembly/ProgramOptions.h"
#include "cli/PollArguments.h"
#include "link/Link.h"

#include <QByteArray>

#include <functional>

namespace probe {

// "probe-cli poll" on an open port, with the outputs BuildOutputs makes from the options: the
// recording to the file asked for, or to the standard output, and with --mqtt every read to the
// broker as well; SIGINT and SIGTERM as the stop; what the technician should know on standard
// error, the broker's trouble included (told once per outage, after the read that follows it;
// polling never waits for the broker).
//
// At the end the publisher has its orderly goodbye: up to two seconds for the queued readings to
// reach a broker that is there, "offline" on the status topic, then the disconnection. A second
// signal during that time ends the program at once. A standard output whose reader has gone
// (`| head`) ends the poll after the read it could not take.
//
// The exit status: 0 when the rounds are done or a signal ended the poll and every output did
// its part; 1 when the file cannot be opened, every probe was switched off, a read was not
// recorded (a full disk, a closed or full standard output) or the broker asked for was never
// reached; 2 when the broker options cannot work at all.
int PollCommand(Link link, const PollArguments& arguments,
                std::function<float(const QByteArray&)> decodeLevel, const ProgramOptions& options);

} // namespace probe
