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

// What the board knows of one address at one moment, all of it read together.
struct ProbeEntry {
    // The latest read since the last scan, as the loop handed it but its identity (the catalogue
    // has it): its number, when its query left and when it ended, its value, its context and its
    // correction.
    std::optional<LevelRead> read;
    bool listed = false;   // a probe of the last scan
    bool polled = false;   // its meter switch is on
    bool scanning = false; // a scan runs: nothing is polled, the list is being made
};

// How a probe stands, as FETCh:STATe? says it.
enum class ProbeState {
    Good,   // polled, and its latest read gave a reading
    Failed, // polled, and its latest read failed
    Off,    // not polled: its meter box is clear (the operator, a client, its fourth failure)
    None,   // not read since the scan, or no probe of the scan
    Scan,   // a scan runs
};
ProbeState StateOf(const ProbeEntry& entry);

// The moment a command came, on the programs' monotonic clock (the steady clock, which stamps
// each read's query as it leaves), for telling the reads whose query left after it.
struct ReadMark {
    Clock::Duration at{};
};

// The instrument-wide conditions behind the status registers, with how often each has set in
// (so that a client that looks now and then still learns that one came and went).
struct BoardStatus {
    bool scanning = false;
    std::uint64_t scans = 0;
    bool withoutGood = false; // a probe of the last scan has no good latest read, or is off
    std::uint64_t withoutGoodRises = 0;
    bool alarmRaised = false; // a probe stands in alarm (or below its lower bound)
    std::uint64_t alarmRises = 0;
};

// The latest read of every address, the probes of the last scan and what polls them, as the
// polling loop hands them over, for the clients' threads to read. The loop's side never waits
// for a client: each address's entry is published without a lock (a sequence count that readers
// check, so a reader that met a write in progress reads again), and a client waiting in
// awaitFresh() is woken without one. Only a scan takes a lock, the one that guards the
// catalogue.
class ReadingBoard {
  public:
    ReadingBoard();

    // The polling loop's side (one thread). Addresses above kHighestAddress are not kept.
    void levelRead(const LevelRead& read);
    // A scan begins: the catalogue and every read kept from before are dropped; nothing is
    // polled until it ends. Scans nest; the board counts them.
    void scanStarted();
    // A scan ended: its probes become the catalogue, each polled, with no read yet.
    void scanEnded(const std::vector<ScannedProbe>& probes);
    void pollingSwitched(int address, bool on);
    void alarmChanged(int address, bool raised);

    // The clients' side.
    std::vector<ScannedProbe> catalogue() const;
    // Whether a scan has ended yet.
    bool scanned() const { return m_scanned.load(); }
    std::vector<ProbeEntry> entries(std::span<const int> addresses) const;
    BoardStatus status() const;
    // Now.
    static ReadMark mark();
    // Whether the entry's latest read is fresh: its level query left the console after the mark
    // (a read already on its way when the mark was taken is not).
    static bool IsFresh(const ProbeEntry& entry, const ReadMark& mark);
    // Whether a wait for a fresh read is over: it came, or none will (not listed or not polled
    // while no scan runs).
    static bool IsSettled(const ProbeEntry& entry, const ReadMark& mark);
    // Waits until each address has a fresh read, or will have none: not
    // listed or not polled while no scan runs (a scan may list it again, so a wait across a
    // rescan goes on for the first read after it). The entries, and in `complete` whether each
    // was settled so before the deadline (or before stop()).
    std::vector<ProbeEntry> awaitFresh(const ReadMark& mark, std::span<const int> addresses,
                                       std::chrono::steady_clock::time_point deadline,
                                       bool& complete);
    // Ends every wait at once, and every wait to come: the server is stopping.
    void stop();
    const std::atomic<bool>& stopping() const { return m_stopped; }
    // How many awaitFresh() calls wait now (for tests that must act while a client waits).
    int waiting() const { return m_waiting.load(); }

  private:
    static constexpr int kNoRead = -1;
    // What the board keeps of an address: a plain copy of its latest read but the identity, and
    // how it is polled.
    struct Kept {
        int status = kNoRead;
        float value = 0;
        int failCount = 0;
        bool listed = false;
        bool polled = false;
        std::uint64_t sequence = 0;
        ReadTime left;
        std::chrono::system_clock::time_point ended;
        ReadContext context;
        Correction correction;
    };
    // It holds a 64-bit field, so its size is a whole number of words.
    static constexpr std::size_t kKeptWords = sizeof(Kept) / sizeof(std::uint64_t);
    // One address, in words the loop stores and the clients load one by one. The version is odd
    // while the loop writes them.
    struct Slot {
        std::atomic<std::uint64_t> version{0};
        std::array<std::atomic<std::uint64_t>, kKeptWords> kept{};
        std::atomic<bool> raised{false};
        // The loop's own: the words as it last stored them, and whether this address counts as
        // without a good read.
        Kept mine;
        bool withoutGood = false;
    };
    // What a write changes of a slot.
    struct Change {
        const LevelRead* read = nullptr;
        bool dropRead = false;
        std::optional<bool> listed;
        std::optional<bool> polled;
    };
    void write(int address, const Change& change);
    static void store(Slot& slot, const Kept& kept); // the words alone
    ProbeEntry look(int address) const;
    void wake();

    std::array<Slot, kHighestAddress + 1> m_slots{};
    mutable std::mutex m_catalogueMutex;
    std::vector<ScannedProbe> m_catalogue;
    std::atomic<bool> m_scanned{false};
    std::atomic<int> m_scansRunning{0};
    std::atomic<std::uint64_t> m_scans{0};
    std::atomic<int> m_withoutGood{0}; // slots without a good read (the loop counts)
    std::atomic<std::uint64_t> m_withoutGoodRises{0};
    std::atomic<int> m_raised{0}; // slots with a raised alarm (the loop counts)
    std::atomic<std::uint64_t> m_alarmRises{0};
    std::atomic<bool> m_stopped{false};
    std::atomic<int> m_waiting{0};
    std::mutex m_waitMutex;
    std::condition_variable m_changed;
};

} // namespace probe
