#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace probesim::test {

// A program as a child (probe-sim unless told otherwise), its stdout and stderr on pipes. Killed
// at the end if it has not ended by itself.
class ChildProgram {
  public:
    explicit ChildProgram(std::vector<std::string> args, std::string program = PROBE_SIM_EXE);
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    // One line of stdout, without its newline; empty after the timeout.
    std::string readLine(std::chrono::milliseconds timeout);

    // Waits for the end (up to `limit`); the exit status, or -1 when it did not end by itself.
    int wait(std::chrono::milliseconds limit = std::chrono::seconds(5));

    std::string allOut(); // what stdout holds now, after the lines read
    std::string allErr();
    void signal(int sig);

  private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    std::string m_outText;
};

} // namespace probesim::test
