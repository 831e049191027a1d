#pragma once

#include "ChannelList.h"
#include "LevelRead.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace probe {

// The latest read of every address and the probes of the last scan, as the polling loop hands
// them over, for the clients' threads to read. The loop's side (levelRead, scanEnded) holds the
// lock only to copy one read in; it never waits for a client.
class ReadingBoard {
  public:
    // readLimit: how long next() waits at the most.
    explicit ReadingBoard(std::chrono::milliseconds readLimit) : m_readLimit(readLimit) {}

    // The polling loop's side. Reads of addresses above kHighestAddress are not kept.
    void levelRead(const LevelRead& read);
    // A new scan: its probes become the catalogue and every read kept from before is dropped.
    void scanEnded(const std::vector<ScannedProbe>& probes);

    // The clients' side.
    std::vector<ScannedProbe> catalogue() const;
    // Whether a scan has ended yet.
    bool scanned() const;
    // The latest read of each address, in the order asked; none where there is none.
    std::vector<std::optional<LevelRead>> latest(std::span<const int> addresses) const;
    // Waits until each address has a read that ended after the call, and gives the latest of
    // each, up to readLimit. Addresses that no read will come for are not waited for: those
    // outside the last scan, and those whose latest read switched them off (their Off read is
    // given). None for an address that had no new read within the limit, or once stop() is
    // called.
    std::vector<std::optional<LevelRead>> next(std::span<const int> addresses);
    std::chrono::milliseconds readLimit() const { return m_readLimit; }
    // Ends every wait at once, and every wait to come: the server is stopping.
    void stop();
    // How many next() calls wait now (for tests that must act while a client waits).
    int waiting() const;

  private:
    struct Kept {
        std::optional<LevelRead> read;
        std::uint64_t count = 0; // reads so far, ever growing
    };
    bool inScan(int address) const;

    const std::chrono::milliseconds m_readLimit;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::array<Kept, kHighestAddress + 1> m_kept{};
    std::vector<ScannedProbe> m_catalogue;
    bool m_scanned = false;
    bool m_stopped = false;
    int m_waiting = 0;
};

} // namespace probe
