#pragma once

// Acts on another thread once a client waits on the board: the polling loop's side of a wait.
#include "instrument/ReadingBoard.h"

#include <functional>
#include <thread>

namespace probe::test {

class WhileWaiting {
  public:
    WhileWaiting(ReadingBoard& board, std::function<void()> act)
        : m_thread([&board, act] {
              while (board.waiting() == 0)
                  std::this_thread::yield();
              act();
          }) {}
    ~WhileWaiting() { m_thread.join(); }
    WhileWaiting(const WhileWaiting&) = delete;
    WhileWaiting& operator=(const WhileWaiting&) = delete;

  private:
    std::thread m_thread;
};

} // namespace probe::test
