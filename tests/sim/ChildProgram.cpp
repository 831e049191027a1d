/*
 * Starts a program with its stdout and stderr on pipes, so that a test can read what it prints,
 * signal it and collect its exit status. Bytes of stdout pass through m_outText, which both
 * reading a line and waiting for the end fill, so lines that came early are still there later.
 * m_pid is positive while the child is still to be reaped; the destructor goes by that.
 */
#include "ChildProgram.h"

#include "Waits.h"

#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace probesim::test {

namespace {

// Takes what the pipe holds now and never waits: the zero timeout ends the loop when it is empty,
// and a read of 0 when the writer is gone.
std::string drain(int fd) {
    std::string text;
    char buf[4096];
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, 0) > 0) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    return text;
}

} // namespace

ChildProgram::ChildProgram(std::vector<std::string> args, std::string program) {
    args.insert(args.begin(), program);
    // These point into the strings of `args`, so they are taken after the insert, which moves the
    // strings.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    const int spawned =
        posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    // The parent then closes its write ends; while it held them, reading would never come to an
    // end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    m_out = out[0];
    m_err = err[0];
    if (spawned != 0) {
        m_pid = -1;
        throw std::runtime_error("cannot start " + program);
    }
}

ChildProgram::~ChildProgram() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    ::close(m_out);
    ::close(m_err);
}

std::string ChildProgram::readLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // One read may bring several lines, so kept text is served first.
        if (const auto nl = m_outText.find('\n'); nl != std::string::npos) {
            std::string line = m_outText.substr(0, nl);
            m_outText.erase(0, nl + 1);
            return line;
        }
        // Worked out anew each pass, so output that trickles in cannot stretch the timeout.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{m_out, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return {};
        char buf[256];
        const ssize_t n = ::read(m_out, buf, sizeof buf);
        if (n <= 0)
            return {};
        m_outText.append(buf, static_cast<std::size_t>(n));
    }
}

int ChildProgram::wait(std::chrono::milliseconds limit) {
    int status = 0;
    // Its output is read meanwhile, so that a long one cannot hold it on a full pipe.
    if (!probe::test::WaitUntil(
            [&] {
                m_outText += drain(m_out);
                return ::waitpid(m_pid, &status, WNOHANG) == m_pid;
            },
            limit))
        return -1;
    // The child is reaped, and its number may be given to another process.
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ChildProgram::allOut() {
    return m_outText + drain(m_out);
}

std::string ChildProgram::allErr() {
    return drain(m_err);
}

void ChildProgram::signal(int sig) {
    ::kill(m_pid, sig);
}

} // namespace probesim::test
