#pragma once

#include "cli/Poll.h"

namespace probe {

// SIGINT and SIGTERM as a stop request. The handler only sets a flag and writes a byte to a pipe
// that the sleep between rounds watches: a stop ends that sleep at once, and a query under way
// ends as it would, so every row already begun is finished. One at a time; the handlers that
// were there before come back when it goes.
class SignalStop final : public StopRequest {
  public:
    SignalStop();
    ~SignalStop() override;
    SignalStop(const SignalStop&) = delete;
    SignalStop& operator=(const SignalStop&) = delete;

    bool requested() override;
    void sleepFor(Clock::Duration d) override;
};

} // namespace probe
