#pragma once

#include "instrument/ChannelList.h"
#include "readings/LevelRead.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace probe {

// The latest read of every address and the probes of the last scan, as the polling loop hands
// them over, for the clients' threads to read. The loop's side never waits for a client: each
// address's latest read is published without a lock (a version count that readers check, so a
// reader that met a write in progress reads again), and a client waiting in next() is woken
// without one. Only the end of a scan takes a lock, the one that guards the catalogue. A read
// kept is the read as the loop handed it, all but its identity: its number, when its query left
// and when it ended, its context.
class ReadingBoard {
  public:
    // readLimit: how long next() waits at the most.
    explicit ReadingBoard(std::chrono::milliseconds readLimit);

    // The polling loop's side (one thread). Reads of addresses above kHighestAddress are not
    // kept.
    void levelRead(const LevelRead& read);
    // A new scan: its probes become the catalogue and every read kept from before is dropped.
    void scanEnded(const std::vector<ScannedProbe>& probes);

    // The clients' side.
    std::vector<ScannedProbe> catalogue() const;
    // Whether a scan has ended yet.
    bool scanned() const;
    // The latest read of each address, in the order asked; none where there is none. The reads
    // carry no identity (the catalogue has it).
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
    int waiting() const { return m_waiting.load(); }

  private:
    static constexpr int kNoRead = -1;
    // What the board keeps of a read: a plain copy of every field but the identity.
    struct Kept {
        int status = kNoRead;
        float value = 0;
        int failCount = 0;
        std::uint64_t sequence = 0;
        ReadTime left;
        std::chrono::system_clock::time_point ended;
        ReadContext context;
    };
    // It holds a 64-bit field, so its size is a whole number of words.
    static constexpr std::size_t kKeptWords = sizeof(Kept) / sizeof(std::uint64_t);
    // One address's latest read, in words the loop stores and the clients load one by one. The
    // version is odd while the loop writes them.
    struct Slot {
        std::atomic<std::uint64_t> version{0};
        std::atomic<std::uint64_t> count{0}; // reads (and scans) so far, ever growing
        std::array<std::atomic<std::uint64_t>, kKeptWords> kept{};
    };
    struct Seen {
        std::uint64_t count = 0;
        std::optional<LevelRead> read;
    };
    static void store(Slot& slot, const Kept& kept); // the words alone
    void write(Slot& slot, const LevelRead* read);
    Seen look(int address) const;
    bool inScan(int address) const;

    const std::chrono::milliseconds m_readLimit;
    std::array<Slot, kHighestAddress + 1> m_slots{};
    mutable std::mutex m_catalogueMutex;
    std::vector<ScannedProbe> m_catalogue;
    std::atomic<bool> m_scanned{false};
    std::atomic<bool> m_stopped{false};
    std::atomic<int> m_waiting{0};
    std::mutex m_waitMutex;
    std::condition_variable m_changed;
};

} // namespace probe
