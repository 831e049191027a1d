#pragma once

#include "instrument/InstrumentControl.h"

#include <condition_variable>
#include <functional>
#include <mutex>

namespace probe {

// A piece of work that a client's thread hands to the program's thread and waits for, up to a
// limit. Whichever comes first wins: the program's thread starting the work, or the client giving
// up; work given up never runs, so that a command the client was told had failed cannot take
// effect later. Shared (std::shared_ptr) between the two threads.
class HandedCall {
  public:
    explicit HandedCall(std::function<void()> work) : m_work(std::move(work)) {}

    // The program's thread: runs the work, unless the client gave up.
    void run();
    // The client's thread: true once the work has run; false when the limit came first (the
    // work will never run).
    bool await(const CallLimit& limit);

  private:
    enum class Stage { Waiting, Running, Done, GivenUp };
    std::function<void()> m_work;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    Stage m_stage = Stage::Waiting;
};

} // namespace probe
