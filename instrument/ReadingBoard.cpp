#include "ReadingBoard.h"

#include <algorithm>

namespace probe {

void ReadingBoard::levelRead(const LevelRead& read) {
    if (read.address < 0 || read.address > kHighestAddress)
        return;
    {
        std::lock_guard lock(m_mutex);
        Kept& kept = m_kept[static_cast<std::size_t>(read.address)];
        kept.read = read;
        ++kept.count;
    }
    m_changed.notify_all();
}

void ReadingBoard::scanEnded(const std::vector<ScannedProbe>& probes) {
    {
        std::lock_guard lock(m_mutex);
        m_catalogue = probes;
        std::sort(
            m_catalogue.begin(), m_catalogue.end(),
            [](const ScannedProbe& a, const ScannedProbe& b) { return a.address < b.address; });
        for (Kept& kept : m_kept) {
            kept.read.reset();
            ++kept.count;
        }
        m_scanned = true;
    }
    m_changed.notify_all();
}

std::vector<ScannedProbe> ReadingBoard::catalogue() const {
    std::lock_guard lock(m_mutex);
    return m_catalogue;
}

bool ReadingBoard::scanned() const {
    std::lock_guard lock(m_mutex);
    return m_scanned;
}

std::vector<std::optional<LevelRead>> ReadingBoard::latest(std::span<const int> addresses) const {
    std::vector<std::optional<LevelRead>> reads;
    reads.reserve(addresses.size());
    std::lock_guard lock(m_mutex);
    for (const int a : addresses)
        reads.push_back(m_kept[static_cast<std::size_t>(a)].read);
    return reads;
}

bool ReadingBoard::inScan(int address) const {
    return std::any_of(m_catalogue.begin(), m_catalogue.end(),
                       [address](const ScannedProbe& p) { return p.address == address; });
}

std::vector<std::optional<LevelRead>> ReadingBoard::next(std::span<const int> addresses) {
    const auto deadline = std::chrono::steady_clock::now() + m_readLimit;
    std::unique_lock lock(m_mutex);
    std::vector<std::uint64_t> before;
    before.reserve(addresses.size());
    for (const int a : addresses)
        before.push_back(m_kept[static_cast<std::size_t>(a)].count);
    const auto fresh = [&](std::size_t i) {
        return m_kept[static_cast<std::size_t>(addresses[i])].count != before[i];
    };
    const auto awaited = [&](std::size_t i) {
        const Kept& kept = m_kept[static_cast<std::size_t>(addresses[i])];
        const bool off = kept.read && kept.read->status == ReadStatus::Off;
        return inScan(addresses[i]) && !off && !fresh(i);
    };
    ++m_waiting;
    m_changed.wait_until(lock, deadline, [&] {
        if (m_stopped)
            return true;
        for (std::size_t i = 0; i < addresses.size(); ++i)
            if (awaited(i))
                return false;
        return true;
    });
    --m_waiting;

    std::vector<std::optional<LevelRead>> reads(addresses.size());
    if (m_stopped)
        return reads;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        const std::optional<LevelRead>& read = m_kept[static_cast<std::size_t>(addresses[i])].read;
        if ((fresh(i) || (read && read->status == ReadStatus::Off)))
            reads[i] = read;
    }
    return reads;
}

void ReadingBoard::stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_changed.notify_all();
}

int ReadingBoard::waiting() const {
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

} // namespace probe
