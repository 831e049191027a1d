// The probe-sim executable as a technician runs it: device path on stdout, signals, exit codes.
#include "PtyClient.h"
#include "TempDir.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace probesim::test;
using probe::test::TempDir;
using probe::test::WaitUntil;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// POSIX leaves this declaration to the program; it hands the child the test's own environment.
extern char** environ;

namespace {

// probe-sim running as a child, its stdout and stderr on pipes.
class Program {
  public:
    // Takes the arguments by value because argv points into these strings, which must stay put
    // until posix_spawn returns. The program name is inserted first, since a later insertion could
    // move the strings.
    explicit Program(std::vector<std::string> args) {
        args.insert(args.begin(), PROBE_SIM_EXE);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        // posix_spawn finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        int out[2], err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child runs these actions in order before the program starts: the write ends become
        // its stdout and stderr, then the read ends are closed. The parent closes its own copies
        // of the write ends after the spawn; otherwise its reads would never see the end of the
        // output.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        if (posix_spawn(&m_pid, PROBE_SIM_EXE, &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start " PROBE_SIM_EXE);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        m_out = out[0];
        m_err = err[0];
    }

    ~Program() {
        // m_pid is still set when wait() was not called or ran out of time. SIGKILL cannot be
        // caught, so the waitpid after it comes back and no zombie is left.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_out);
        ::close(m_err);
    }

    // One line of stdout, without its newline; empty after the timeout.
    std::string readLine(std::chrono::milliseconds timeout) {
        // Fixed once, so output that trickles in without a newline cannot stretch the timeout.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // Looks at the buffer before polling, because one read may have brought several lines;
            // the rest stays in m_outText for the next call.
            if (const auto nl = m_outText.find('\n'); nl != std::string::npos) {
                std::string line = m_outText.substr(0, nl);
                m_outText.erase(0, nl + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{m_out, POLLIN, 0};
            // The remaining time is checked first, since poll would take a negative timeout as a
            // wait without end.
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return {};
            char buf[256];
            const ssize_t n = ::read(m_out, buf, sizeof buf);
            if (n <= 0)
                return {};
            m_outText.append(buf, static_cast<std::size_t>(n));
        }
    }

    // Waits for the end (up to 5 s); the exit status, or -1 when it did not end by itself.
    int wait() {
        int status = 0;
        // WNOHANG makes waitpid return 0 while the child still runs, so the condition is retried
        // until the child is reaped or 5 s have passed.
        if (!WaitUntil([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; }, 5s))
            return -1;
        // The child is reaped and its number may be given to another process, so the destructor
        // must no longer signal it.
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Starts with what readLine has fetched but not handed out. Call it after wait(), when the
    // child has written all it will write.
    std::string allOut() { return m_outText + drain(m_out); }
    std::string allErr() { return drain(m_err); }
    // Call this before wait() has succeeded, while m_pid still names the child.
    void signal(int sig) { ::kill(m_pid, sig); }

  private:
    static std::string drain(int fd) {
        std::string text;
        char buf[4096];
        pollfd p{fd, POLLIN, 0};
        // With a timeout of 0 this takes what is there and does not wait. After the child has
        // ended, poll keeps reporting the hang-up, and the read that returns 0 ends the loop.
        while (::poll(&p, 1, 0) > 0) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0)
                break;
            text.append(buf, static_cast<std::size_t>(n));
        }
        return text;
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    std::string m_outText;
};

TEST(ProbeSimProgram, PrintsTheDeviceAnswersFollowsSignalsAndCleansUp) {
    TempDir dir;
    const fs::path link = dir.path() / "bus";
    Program sim({"--link", link.string(), "--probe", "04,ident=FT71W 0412,value=1"});
    const std::string device = sim.readLine(3s);
    // Searching backwards from position 0 can match at the very start and nowhere else, which
    // makes this a test for the prefix.
    ASSERT_EQ(device.rfind("/dev/pts/", 0), 0u) << device;
    EXPECT_EQ(fs::read_symlink(link).string(), device);
    {
        PtyClient client(link.string());
        client.send("#04?T*");
        EXPECT_EQ(hex(client.readUntil(5, 1s)), "54 00 00 80 3F");
        client.send("#04?v*");
        EXPECT_EQ(client.readUntil(11, 1s), "FT71W 0412*");

        // SIGUSR1 hangs up the line. SIGUSR2 brings up a device again, prints its path and points
        // the link at it; reading that line first makes sure that the link is checked after the
        // change.
        sim.signal(SIGUSR1);
        EXPECT_TRUE(client.waitForHangUp(2s));
        sim.signal(SIGUSR2);
        const std::string again = sim.readLine(3s);
        EXPECT_EQ(again.rfind("/dev/pts/", 0), 0u) << again;
        EXPECT_EQ(fs::read_symlink(link).string(), again);
    }
    // The first client's descriptor belongs to the device that hung up, so a new client has to
    // open the link again.
    PtyClient client(link.string());
    client.send("#00?v*");
    EXPECT_EQ(client.readUntil(10, 1s), "HK42 V1.0*");

    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait(), 0);
    // symlink_status looks at the link itself. Following it would report a leftover link as gone
    // as soon as its device had disappeared.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_NE(sim.allErr().find("probe 04"), std::string::npos);
}

// Whatever stops it removes its link: a closed terminal and Ctrl+\\ as well as Ctrl+C.
TEST(ProbeSimProgram, EveryStoppingSignalRemovesTheLink) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        TempDir dir;
        const fs::path link = dir.path() / "bus";
        Program sim({"--link", link.string()});
        // Waits for the device line so that the signal meets a running simulator whose link is in
        // place.
        ASSERT_EQ(sim.readLine(3s).rfind("/dev/pts/", 0), 0u) << sig;
        ASSERT_TRUE(fs::is_symlink(link)) << sig;
        sim.signal(sig);
        // wait() gives -1 for a process killed by a signal, so 0 shows that the simulator handled
        // it and left in good order.
        EXPECT_EQ(sim.wait(), 0) << sig;
        EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << sig;
    }
}

struct ExitCase {
    std::vector<std::string> args;
    int status;
    const char* out; // part of stdout
    const char* err; // part of stderr
};

// Shows an empty argument as '' so that it stays visible in the case's printed name.
void PrintTo(const ExitCase& c, std::ostream* os) {
    for (const auto& a : c.args)
        *os << (a.empty() ? "''" : a) << ' ';
}

class ProbeSimExit : public testing::TestWithParam<ExitCase> {};

TEST_P(ProbeSimExit, WithTheRightStatusAndWords) {
    Program sim(GetParam().args);
    // Waiting for the end comes first; the output is collected without waiting and could otherwise
    // be incomplete.
    EXPECT_EQ(sim.wait(), GetParam().status);
    EXPECT_NE(sim.allOut().find(GetParam().out), std::string::npos);
    EXPECT_NE(sim.allErr().find(GetParam().err), std::string::npos);
}

// Status 2 stands for arguments that are refused, status 1 for a log file that cannot be opened,
// and status 0 for the help.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeSimExit,
    testing::Values(
        ExitCase{{"--help"}, 0, "Usage: probe-sim", ""},
        ExitCase{{"--bogus"}, 2, "", "probe-sim: unknown option '--bogus'\nTry 'probe-sim --help'"},
        ExitCase{{"--probe", "3,fault=wobble"}, 2, "", "probe 03: unknown fault 'wobble'"},
        ExitCase{{"--chaos", "2"}, 2, "", "between 0 and 1"},
        // Taken once and then aborted at the first query, leaving the link behind.
        ExitCase{{"--probe", "3,fault=flood:bytes=99999999999999"}, 2, "", "at most 1000000 bytes"},
        ExitCase{{"--log", "/nonexistent/dir/x.log"}, 1, "", "cannot write the log file"}));

} // namespace
