#include "instrument/ReadingBoard.h"

#include <algorithm>
#include <bit>
#include <thread>

namespace probe {

namespace {

// A waiter that looked just before a read came and slept just after its wake-up call looks again
// after this long at the latest: the wake-up goes without a lock, so that the loop never waits.
constexpr std::chrono::milliseconds kLookAgain{20};

} // namespace

ReadingBoard::ReadingBoard(std::chrono::milliseconds readLimit) : m_readLimit(readLimit) {
    for (Slot& slot : m_slots)
        store(slot, Kept{});
}

void ReadingBoard::store(Slot& slot, const Kept& kept) {
    const auto words = std::bit_cast<std::array<std::uint64_t, kKeptWords>>(kept);
    for (std::size_t i = 0; i < kKeptWords; ++i)
        slot.kept[i].store(words[i], std::memory_order_relaxed);
}

void ReadingBoard::write(Slot& slot, const LevelRead* read) {
    Kept kept;
    if (read) {
        kept.status = static_cast<int>(read->status);
        kept.value = read->value;
        kept.failCount = read->failCount;
        kept.sequence = read->sequence;
        kept.left = read->left;
        kept.ended = read->ended;
        kept.context = read->context;
    }
    const std::uint64_t version = slot.version.load(std::memory_order_relaxed);
    slot.version.store(version + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    store(slot, kept);
    slot.count.store(slot.count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    slot.version.store(version + 2, std::memory_order_release);
}

ReadingBoard::Seen ReadingBoard::look(int address) const {
    const Slot& slot = m_slots[static_cast<std::size_t>(address)];
    for (;;) {
        const std::uint64_t before = slot.version.load(std::memory_order_acquire);
        if (before & 1) {
            std::this_thread::yield(); // the loop is writing it
            continue;
        }
        Seen seen;
        seen.count = slot.count.load(std::memory_order_relaxed);
        std::array<std::uint64_t, kKeptWords> words;
        for (std::size_t i = 0; i < kKeptWords; ++i)
            words[i] = slot.kept[i].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (slot.version.load(std::memory_order_relaxed) != before)
            continue;
        const Kept kept = std::bit_cast<Kept>(words);
        if (kept.status != kNoRead) {
            LevelRead read;
            read.sequence = kept.sequence;
            read.left = kept.left;
            read.ended = kept.ended;
            read.address = address;
            read.status = static_cast<ReadStatus>(kept.status);
            read.value = kept.value;
            read.failCount = kept.failCount;
            read.context = kept.context;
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
        scanned.push_back(inScan(a));
    }
    std::vector<std::optional<LevelRead>> reads(addresses.size());
    const auto done = [&] {
        bool all = true;
        for (std::size_t i = 0; i < addresses.size(); ++i) {
            const Seen seen = look(addresses[i]);
            const bool off = seen.read && seen.read->status == ReadStatus::Off;
            const bool fresh = seen.count != before[i];
            reads[i] = fresh || off ? seen.read : std::nullopt;
            if (scanned[i] && !off && !fresh)
                all = false;
        }
        return all;
    };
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
    if (m_stopped)
        return std::vector<std::optional<LevelRead>>(addresses.size());
    return reads;
}

void ReadingBoard::stop() {
    m_stopped = true;
    {
        // Taken once, so that a waiter between its look and its sleep is asleep by now.
        std::lock_guard lock(m_waitMutex);
    }
    m_changed.notify_all();
}

} // namespace probe
