#pragma once

#include "link/Clock.h"

namespace probe {

// Hears the moment a query leaves the console: its frame has been written (or the port, closed,
// took nothing) and its reply limit counts from `at`, on the link's clock. It runs inside the
// query, before any reply is looked for, so it must not wait.
class QueryLeaving {
  public:
    virtual void left(Clock::Duration at) = 0;

  protected:
    ~QueryLeaving() = default;
};

} // namespace probe
