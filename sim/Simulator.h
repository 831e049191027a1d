#pragma once

#include "sim/BusModel.h"
#include "sim/FrameLog.h"
#include "sim/FrameParser.h"
#include "sim/LevelSource.h"
#include "sim/LineTiming.h"
#include "sim/ProbeModel.h"
#include "sim/Pty.h"
#include "sim/Transmitter.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace probesim {

struct SimConfig {
    std::vector<ProbeConfig> probes;
    std::string versionText = "HK42 V1.0*"; // the switch box's answer to "#00?v*"
    bool pace = false;                      // model the 9600 8N1 line in both directions
    std::chrono::nanoseconds usbLatency{0}; // hold replies like a USB adapter's latency timer
    double chaosShare = 0.0;                // share of replies given a random fault; 0 = off
    std::uint64_t seed = 1;                 // drops and chaos
    std::string linkPath;                   // a symbolic link that follows the pty; optional
    std::string logFile;                    // one line per frame; "-" for stderr; optional
    // Where the probes whose value is a field or a recording read from: a Chamber, a Replay.
    std::shared_ptr<LevelSource> levels;
};

// The HK42 switch box with its FT71W probes, on a pseudo-terminal, served by a thread of its own.
// Every public member is thread-safe.
class Simulator {
  public:
    // Opens the pty, the link and the log file. Throws std::runtime_error (or std::system_error)
    // with a readable reason.
    explicit Simulator(SimConfig config);
    ~Simulator(); // stops, closes the pty and removes the link if it still points at it
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Starts serving the line on a thread of its own. Should that thread meet an error it cannot
    // serve the line through, it ends, failure() tells why, and failed is called on it: the
    // program stops then, and the link goes with the simulator instead of being left behind.
    void start(std::function<void()> failed = {});
    void stop();
    bool running() const;
    std::string failure() const; // empty while none

    std::string devicePath() const; // the pty slave; empty while the line is hung up
    const std::string& linkPath() const { return m_config.linkPath; }

    // What came in and went out. Frame times are simulator times (since construction).
    std::vector<WireEntry> frames() const { return m_log.frames(); }
    std::vector<WireEntry> wire() const { return m_log.wire(); }
    std::vector<LevelSent> ledger() const { return m_log.ledger(); }
    bool waitForFrames(std::size_t count, std::chrono::nanoseconds timeout) const {
        return m_log.waitForFrames(count, timeout);
    }
    void clearLogs() { m_log.clear(); }
    SimTime now() const;

    void setProbe(const ProbeConfig& probe); // adds or replaces by address, effective at once
    bool removeProbe(int address);
    std::vector<ProbeConfig> probes() const;

    // Loss and return of the line. hangUp closes the pty, so a console with the port open sees a
    // hang-up; replies still on their way are lost; the link is removed. restore opens a fresh pty
    // (a new device path), makes the link again and returns the new path; on an open line it does
    // nothing.
    void hangUp();
    std::string restore();
    bool lineUp() const;

  private:
    void run();
    void wake();
    void readInput(int fd, SimTime now);
    void handleDueEvents(SimTime now);
    void handleFrame(const LineEvent& frame);
    void transmit(int fd, SimTime now);
    void resetLine();

    struct PendingReply {
        Reply reply;
        std::string bytes; // all pieces, for the log
        std::string note;
    };

    const SimConfig m_config;
    const std::chrono::steady_clock::time_point m_t0;
    FrameLog m_log;
    int m_wakeFd = -1;

    mutable std::mutex m_mutex; // everything below
    Pty m_pty;
    std::string m_linkTarget;       // where the link points now
    std::uint64_t m_generation = 0; // counts ptys, so a poll result of a closed one is ignored
    BusModel m_bus;
    FrameParser m_parser;
    ArrivalModel m_arrival;
    std::deque<LineEvent> m_inbound; // parsed, waiting for their modelled arrival
    Transmitter m_tx;
    bool m_txBlocked = false; // the pty's buffer is full: wait for POLLOUT
    std::map<std::uint64_t, PendingReply> m_replies;
    std::uint64_t m_nextTag = 1;
    std::thread m_thread;
    bool m_stopping = false;
    std::function<void()> m_failed;
    std::string m_failure;
};

} // namespace probesim
