/*
 * Keeps the latest state of each bus address for client threads while one loop thread writes it.
 * Reads, scans and switches go through write, which publishes a slot under a version number; look
 * copies the slot and tries again if a write came between. Counters beside the slots follow scans,
 * missing good reads and alarms, and status reads just those. The catalogue has its own mutex. A
 * client that wants new data takes a mark, then calls awaitFresh, which sleeps until the addresses
 * settle, the deadline passes or stop is called.
 */
#include "instrument/ReadingBoard.h"

#include <algorithm>
#include <bit>
#include <thread>

namespace probe {

namespace {

// A waiter that looked just before a read came and slept just after its wake-up call looks again
// after this long at the latest: the wake-up goes without a lock, so that the loop never waits.
constexpr std::chrono::milliseconds kLookAgain{20};

bool OnTheBoard(int address) {
    return address >= 0 && address <= kHighestAddress;
}

// One more of a count that only the loop's thread changes.
void CountUp(std::atomic<int>& count, std::atomic<std::uint64_t>& rises) {
    // Only the step from 0 to 1 is a rise: a second probe joining the first leaves `rises` as it
    // was.
    if (count.fetch_add(1) == 0)
        rises.fetch_add(1);
}

} // namespace

// The order of the tests decides: a running scan hides everything else, and a probe that is
// switched off shows Off even if its last read was good. None stands both for an unlisted address
// and for a polled probe not read yet.
ProbeState StateOf(const ProbeEntry& entry) {
    if (entry.scanning)
        return ProbeState::Scan;
    if (!entry.listed)
        return ProbeState::None;
    if (!entry.polled)
        return ProbeState::Off;
    if (!entry.read)
        return ProbeState::None;
    return entry.read->status == ReadStatus::Good ? ProbeState::Good : ProbeState::Failed;
}

ReadingBoard::ReadingBoard() {
    // Publishes the starting values, so that a look before the first write finds a proper Kept in
    // the words.
    for (Slot& slot : m_slots)
        store(slot, slot.mine);
}

// The words are stored one by one without order of their own; the version steps in write let look
// throw away a mixed copy.
void ReadingBoard::store(Slot& slot, const Kept& kept) {
    const auto words = std::bit_cast<std::array<std::uint64_t, kKeptWords>>(kept);
    for (std::size_t i = 0; i < kKeptWords; ++i)
        slot.kept[i].store(words[i], std::memory_order_relaxed);
}

// Applies only what the change carries and leaves the other fields alone. For the loop's thread
// only: `mine` is its private copy, and two writers would upset the version count. The address
// must already be checked.
void ReadingBoard::write(int address, const Change& change) {
    Slot& slot = m_slots[static_cast<std::size_t>(address)];
    Kept& kept = slot.mine;
    if (change.read) {
        const LevelRead& read = *change.read;
        kept.status = static_cast<int>(read.status);
        kept.value = read.value;
        kept.failCount = read.failCount;
        kept.sequence = read.sequence;
        kept.left = read.left;
        kept.ended = read.ended;
        kept.context = read.context;
        kept.correction = read.correction;
    } else if (change.dropRead) {
        kept.status = kNoRead;
    }
    if (change.listed)
        kept.listed = *change.listed;
    if (change.polled)
        kept.polled = *change.polled;
    // An odd version means a write is under way: 4 becomes 5, the words are stored, then it
    // becomes 6. The release fence keeps the words from being seen ahead of the 5, and the last
    // store makes them visible with the 6.
    const std::uint64_t version = slot.version.load(std::memory_order_relaxed);
    slot.version.store(version + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    store(slot, kept);
    slot.version.store(version + 2, std::memory_order_release);

    // The status behind QUEStionable: a probe of the scan without a good read.
    const bool without =
        kept.listed && !(kept.polled && kept.status == static_cast<int>(ReadStatus::Good));
    // Counted only when the slot's condition flips, so repeated failed reads of one probe count
    // once and the total stays balanced.
    if (without != slot.withoutGood) {
        slot.withoutGood = without;
        if (without)
            CountUp(m_withoutGood, m_withoutGoodRises);
        else
            m_withoutGood.fetch_sub(1);
    }
}

ProbeEntry ReadingBoard::look(int address) const {
    const Slot& slot = m_slots[static_cast<std::size_t>(address)];
    for (;;) {
        const std::uint64_t before = slot.version.load(std::memory_order_acquire);
        if (before & 1) {
            std::this_thread::yield(); // the loop is writing it
            continue;
        }
        std::array<std::uint64_t, kKeptWords> words;
        for (std::size_t i = 0; i < kKeptWords; ++i)
            words[i] = slot.kept[i].load(std::memory_order_relaxed);
        // Keeps the second look at the version after the word loads; the same even number both
        // times means no write touched the copy.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (slot.version.load(std::memory_order_relaxed) != before)
            continue;
        const Kept kept = std::bit_cast<Kept>(words);
        ProbeEntry entry;
        entry.listed = kept.listed;
        entry.polled = kept.polled;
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
            read.correction = kept.correction;
            entry.read = read;
        }
        // Taken from the board's count, not from the slot, so one scan marks all addresses.
        entry.scanning = m_scansRunning.load() > 0;
        return entry;
    }
}

void ReadingBoard::wake() {
    if (m_waiting.load() > 0)
        m_changed.notify_all();
}

void ReadingBoard::levelRead(const LevelRead& read) {
    if (!OnTheBoard(read.address))
        return;
    Change change;
    change.read = &read;
    // The fourth failed read in a row switches the probe off.
    if (read.status == ReadStatus::Off)
        change.polled = false;
    write(read.address, change);
    wake();
}

// Scans may overlap: a second one starting during the first raises m_scansRunning to 2 but does
// not add to m_scans.
void ReadingBoard::scanStarted() {
    if (m_scansRunning.fetch_add(1) == 0)
        m_scans.fetch_add(1);
    {
        std::lock_guard lock(m_catalogueMutex);
        m_catalogue.clear();
    }
    // Unlisting everything also takes each probe out of the count of those without a good read.
    for (int a = 0; a <= kHighestAddress; ++a)
        write(a, {nullptr, true, false, false});
    wake();
}

void ReadingBoard::scanEnded(const std::vector<ScannedProbe>& probes) {
    std::vector<ScannedProbe> sorted;
    for (const ScannedProbe& p : probes)
        if (OnTheBoard(p.address))
            sorted.push_back(p);
    // Puts the catalogue in address order. An address reported twice stays in it twice but fills
    // one slot.
    std::sort(sorted.begin(), sorted.end(),
              [](const ScannedProbe& a, const ScannedProbe& b) { return a.address < b.address; });
    std::array<bool, kHighestAddress + 1> listed{};
    for (const ScannedProbe& p : sorted)
        listed[static_cast<std::size_t>(p.address)] = true;
    {
        std::lock_guard lock(m_catalogueMutex);
        m_catalogue = std::move(sorted);
    }
    for (int a = 0; a <= kHighestAddress; ++a) {
        const bool in = listed[static_cast<std::size_t>(a)];
        // A probe found starts out polled and with no read, so it counts as without a good one
        // until its first good read.
        write(a, {nullptr, true, in, in});
    }
    // A scan ended that this board did not see begin: one started before the server.
    if (m_scansRunning.load() > 0)
        m_scansRunning.fetch_sub(1);
    m_scanned = true;
    wake();
}

void ReadingBoard::pollingSwitched(int address, bool on) {
    if (!OnTheBoard(address))
        return;
    // The last read stays in the slot. Switching on an address that is not listed still shows
    // None, as StateOf tests the listing first.
    Change change;
    change.polled = on;
    write(address, change);
    wake();
}

void ReadingBoard::alarmChanged(int address, bool raised) {
    if (!OnTheBoard(address))
        return;
    Slot& slot = m_slots[static_cast<std::size_t>(address)];
    // A repeated report of the same state stops here; counted twice, one alarm would need two
    // clearings. No waiter is woken, since awaitFresh does not look at alarms.
    if (slot.raised.exchange(raised) == raised)
        return;
    if (raised)
        CountUp(m_raised, m_alarmRises);
    else
        m_raised.fetch_sub(1);
}

std::vector<ScannedProbe> ReadingBoard::catalogue() const {
    std::lock_guard lock(m_catalogueMutex);
    return m_catalogue;
}

// Keeps the order and any repeats of the list. Each entry is consistent in itself, but the loop
// may write between two of them. Addresses must lie on the board: look indexes without a check.
std::vector<ProbeEntry> ReadingBoard::entries(std::span<const int> addresses) const {
    std::vector<ProbeEntry> all;
    all.reserve(addresses.size());
    for (const int a : addresses)
        all.push_back(look(a));
    return all;
}

// The values are loaded one after another, not as one snapshot. The rise counts show a condition
// that came and went between two calls.
BoardStatus ReadingBoard::status() const {
    BoardStatus status;
    status.scans = m_scans.load();
    status.scanning = m_scansRunning.load() > 0;
    status.withoutGoodRises = m_withoutGoodRises.load();
    status.withoutGood = m_withoutGood.load() > 0;
    status.alarmRises = m_alarmRises.load();
    status.alarmRaised = m_raised.load() > 0;
    return status;
}

ReadMark ReadingBoard::mark() {
    return {std::chrono::steady_clock::now().time_since_epoch()};
}

bool ReadingBoard::IsFresh(const ProbeEntry& entry, const ReadMark& mark) {
    // Strictly later, by the `left` stamp: a read that ended after the mark but left before it is
    // not fresh.
    return entry.read && entry.read->left.monotonic > mark.at;
}

bool ReadingBoard::IsSettled(const ProbeEntry& entry, const ReadMark& mark) {
    if (entry.scanning)
        return false;
    // An unlisted or switched-off probe will bring no read, so waiting for it would only use up
    // the deadline. A fresh failed read settles a probe too.
    return !entry.listed || !entry.polled || IsFresh(entry, mark);
}

std::vector<ProbeEntry> ReadingBoard::awaitFresh(const ReadMark& mark,
                                                 std::span<const int> addresses,
                                                 std::chrono::steady_clock::time_point deadline,
                                                 bool& complete) {
    std::vector<ProbeEntry> seen;
    const auto look = [&] {
        seen = entries(addresses);
        for (std::size_t i = 0; i < addresses.size(); ++i)
            if (!IsSettled(seen[i], mark))
                return false;
        return true;
    };
    complete = false;
    // Raised before the first look, since wake skips the notification while nobody is counted as
    // waiting.
    ++m_waiting;
    {
        std::unique_lock lock(m_waitMutex);
        while (!m_stopped) {
            // Looks before testing the deadline, so a deadline already past still gets one look,
            // and an empty list is complete at once.
            if (look()) {
                complete = true;
                break;
            }
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline)
                break;
            // With 5 ms left it sleeps 5 ms at most, otherwise up to kLookAgain.
            m_changed.wait_for(
                lock, std::min<std::chrono::steady_clock::duration>(kLookAgain, deadline - now));
        }
    }
    --m_waiting;
    // Stopped before the first look: the caller still gets one entry for each address, with
    // `complete` false.
    if (seen.size() != addresses.size())
        seen = entries(addresses);
    return seen;
}

void ReadingBoard::stop() {
    // Set before the mutex is taken, so a waiter that gets the lock afterwards sees it and leaves.
    m_stopped = true;
    {
        // Taken once, so that a waiter between its look and its sleep is asleep by now.
        std::lock_guard lock(m_waitMutex);
    }
    m_changed.notify_all();
}

} // namespace probe
