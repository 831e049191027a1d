#pragma once

#include "instrument/ScpiError.h"

#include <deque>

namespace probe {

// One client's error queue: first in, first out, at most kCapacity entries. An error that comes
// while the queue is full is lost and the newest entry becomes -350 "Queue overflow", so the
// client learns that errors were lost and still reads the oldest, which tell what went wrong
// first.
class ScpiErrorQueue {
  public:
    static constexpr int kCapacity = 16;

    void push(const ScpiError& error);
    // The oldest error, taken out; 0,"No error" when there is none.
    ScpiError take();
    int size() const { return static_cast<int>(m_errors.size()); }
    void clear() { m_errors.clear(); }

  private:
    std::deque<ScpiError> m_errors;
};

} // namespace probe
