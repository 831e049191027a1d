#pragma once

#include "sim/Fault.h"
#include "sim/LineTiming.h"

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace probesim {

// One entry of the wire log.
struct WireEntry {
    enum class Kind {
        Frame, // a frame received from the console
        Noise, // received bytes outside any frame
        Reply, // a reply whose first byte has just left
        Line,  // the line was hung up or restored; where the log's clock stands
    };
    SimTime at;
    Kind kind;
    std::string bytes;
    std::string note; // what the simulator made of it: "03 level 12.5", "nobody at 04", ...
};

// A level value that really went out on the line.
struct LevelSent {
    int address;
    float value;
    std::array<std::uint8_t, 4> raw; // as sent after the "T", least significant byte first
    SimTime at;                      // when its first byte left
    FaultKind fault;
    bool intact() const { return fault == FaultKind::None; }
};

// Everything the simulator saw and sent, in memory for tests (the newest kCapacity entries of
// each list) and, when a file is open, one line per entry for people.
// Thread-safe: the simulator thread writes, anyone reads.
class FrameLog {
  public:
    static constexpr std::size_t kCapacity = 100'000;

    // "-" writes to stderr. False with a reason when the file cannot be opened.
    bool openFile(const std::string& path, std::string& error);

    void add(WireEntry entry);
    void addLevel(const LevelSent& level);

    std::vector<WireEntry> wire() const;
    std::vector<WireEntry> frames() const; // received frames only
    std::vector<LevelSent> ledger() const;
    // Waits until `count` frames have been received since the start (or the last clear).
    bool waitForFrames(std::size_t count, std::chrono::nanoseconds timeout) const;
    void clear();

    // "   1234.567 RX  23 30 33 3F 54 2A  |#03?T*|  03 level 12.5"
    static std::string formatLine(const WireEntry& entry);

  private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_frameAdded;
    std::deque<WireEntry> m_wire;
    std::deque<LevelSent> m_ledger;
    std::size_t m_frameCount = 0;
    std::ofstream m_file;
    bool m_toStderr = false;
};

} // namespace probesim
