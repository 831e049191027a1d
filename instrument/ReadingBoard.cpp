/*
 * Carries level reads from one polling thread to many client threads. write() and look() are the
 * two halves of a sequence lock kept per address, and each write also raises a count that never
 * goes back. next() notes the counts first and then waits for them to move, which is how it tells
 * a new read from an old one. A finished scan goes through the same write(), so it too moves the
 * counts, but leaves no read behind.
 */
#include "instrument/ReadingBoard.h"

#include <algorithm>
#include <thread>

namespace probe {

namespace {

// A waiter that looked just before a read came and slept just after its wake-up call looks again
// after this long at the latest: the wake-up goes without a lock, so that the loop never waits.
constexpr std::chrono::milliseconds kLookAgain{20};

} // namespace

// Needs a single writer: the sequence and count are loaded and stored separately, not incremented
// atomically. A null read changes the status to kNoRead and leaves the other fields, which look()
// then ignores.
void ReadingBoard::write(Slot& slot, const LevelRead* read) {
    const std::uint64_t sequence = slot.sequence.load(std::memory_order_relaxed);
    slot.sequence.store(sequence + 1, std::memory_order_relaxed);
    // Keeps the odd sequence ahead of the fields: a reader that picked up any new field also sees
    // the changed sequence when it checks again.
    std::atomic_thread_fence(std::memory_order_release);
    slot.status.store(read ? static_cast<int>(read->status) : kNoRead, std::memory_order_relaxed);
    if (read) {
        slot.ended.store(read->ended.time_since_epoch().count(), std::memory_order_relaxed);
        slot.value.store(read->value, std::memory_order_relaxed);
        slot.failCount.store(read->failCount, std::memory_order_relaxed);
    }
    slot.count.store(slot.count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    // Even again. The release pairs with the acquire load in look(), so a reader that starts from
    // this value sees every field stored above.
    slot.sequence.store(sequence + 2, std::memory_order_release);
}

// The address indexes the slots unchecked, so callers must keep it within 0 to kHighestAddress.
ReadingBoard::Seen ReadingBoard::look(int address) const {
    const Slot& slot = m_slots[static_cast<std::size_t>(address)];
    for (;;) {
        const std::uint64_t before = slot.sequence.load(std::memory_order_acquire);
        if (before & 1) {
            std::this_thread::yield(); // the loop is writing it
            continue;
        }
        Seen seen;
        seen.count = slot.count.load(std::memory_order_relaxed);
        const int status = slot.status.load(std::memory_order_relaxed);
        LevelRead read;
        read.address = address;
        read.ended = std::chrono::system_clock::time_point(
            std::chrono::system_clock::duration(slot.ended.load(std::memory_order_relaxed)));
        read.value = slot.value.load(std::memory_order_relaxed);
        read.failCount = slot.failCount.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        // A changed sequence means the fields may mix two reads, so they are dropped and read
        // again. The fence above keeps the field loads from moving past this check.
        if (slot.sequence.load(std::memory_order_relaxed) != before)
            continue;
        if (status != kNoRead) {
            read.status = static_cast<ReadStatus>(status);
            seen.read = read;
        }
        return seen;
    }
}

void ReadingBoard::levelRead(const LevelRead& read) {
    if (read.address < 0 || read.address > kHighestAddress)
        return;
    write(m_slots[static_cast<std::size_t>(read.address)], &read);
    if (m_waiting.load() > 0)
        m_changed.notify_all();
}

void ReadingBoard::scanEnded(const std::vector<ScannedProbe>& probes) {
    std::vector<ScannedProbe> sorted = probes;
    std::sort(sorted.begin(), sorted.end(),
              [](const ScannedProbe& a, const ScannedProbe& b) { return a.address < b.address; });
    {
        std::lock_guard lock(m_catalogueMutex);
        m_catalogue = std::move(sorted);
    }
    for (Slot& slot : m_slots)
        write(slot, nullptr);
    // Set after the catalogue is in place, so a client that sees scanned() true finds the scan's
    // probes there.
    m_scanned = true;
    m_changed.notify_all();
}

std::vector<ScannedProbe> ReadingBoard::catalogue() const {
    std::lock_guard lock(m_catalogueMutex);
    return m_catalogue;
}

bool ReadingBoard::scanned() const {
    return m_scanned.load();
}

// Each address is looked up on its own, so the reads are not a snapshot of one moment.
std::vector<std::optional<LevelRead>> ReadingBoard::latest(std::span<const int> addresses) const {
    std::vector<std::optional<LevelRead>> reads;
    reads.reserve(addresses.size());
    for (const int a : addresses)
        reads.push_back(look(a).read);
    return reads;
}

bool ReadingBoard::inScan(int address) const {
    std::lock_guard lock(m_catalogueMutex);
    return std::any_of(m_catalogue.begin(), m_catalogue.end(),
                       [address](const ScannedProbe& p) { return p.address == address; });
}

std::vector<std::optional<LevelRead>> ReadingBoard::next(std::span<const int> addresses) {
    const auto deadline = std::chrono::steady_clock::now() + m_readLimit;
    std::vector<std::uint64_t> before;
    std::vector<bool> scanned;
    before.reserve(addresses.size());
    for (const int a : addresses) {
        before.push_back(look(a).count);
        // Decided once, before the wait: a scan that ends meanwhile does not change which
        // addresses are waited for.
        scanned.push_back(inScan(a));
    }
    std::vector<std::optional<LevelRead>> reads(addresses.size());
    const auto done = [&] {
        bool all = true;
        // Runs through all addresses even after one is found missing, because it also fills reads.
        // If 2 has a new read and 3 has none at the deadline, the result is the read of 2 and
        // nothing for 3.
        for (std::size_t i = 0; i < addresses.size(); ++i) {
            const Seen seen = look(addresses[i]);
            const bool off = seen.read && seen.read->status == ReadStatus::Off;
            const bool fresh = seen.count != before[i];
            // A scan during the wait makes the address fresh with no read, which ends its wait
            // with none.
            reads[i] = fresh || off ? seen.read : std::nullopt;
            if (scanned[i] && !off && !fresh)
                all = false;
        }
        return all;
    };
    // Raised before the first look, since levelRead() skips the wake-up call while this is zero.
    ++m_waiting;
    {
        std::unique_lock lock(m_waitMutex);
        while (!m_stopped && !done()) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline)
                break;
            m_changed.wait_for(
                lock, std::min<std::chrono::steady_clock::duration>(kLookAgain, deadline - now));
        }
    }
    --m_waiting;
    // Reads already gathered are dropped too, so a stopped board gives none for every address.
    if (m_stopped)
        return std::vector<std::optional<LevelRead>>(addresses.size());
    return reads;
}

void ReadingBoard::stop() {
    // Set before the mutex is taken; next() tests it under that mutex, so a waiter either sees it
    // or is asleep for the call below.
    m_stopped = true;
    {
        // Taken once, so that a waiter between its look and its sleep is asleep by now.
        std::lock_guard lock(m_waitMutex);
    }
    m_changed.notify_all();
}

} // namespace probe
