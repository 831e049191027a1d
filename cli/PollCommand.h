#pragma once

#include "Link.h"
#include "PollArguments.h"

#include <QByteArray>

#include <functional>

namespace probe {

// "probe-cli poll" on an open port: the recording to the file asked for, or to the standard
// output; SIGINT and SIGTERM as the stop; what the technician should know on standard error.
// The exit status: 0 when the rounds are done or a signal ended the poll, 1 when the file cannot
// be opened or every probe was switched off.
int PollCommand(Link link, const PollArguments& arguments,
                std::function<float(const QByteArray&)> decodeLevel);

} // namespace probe
