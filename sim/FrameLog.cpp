/*
 * Keeps two bounded lists in memory, wire entries and sent level values, and writes wire entries
 * as text lines to a file, to stderr or to both. openFile() chooses where lines go, and add()
 * stores an entry and wakes waitForFrames() when it is a received frame. The readers return copies
 * made under the mutex, so callers can go through them without holding it. Level values come in
 * through addLevel() and produce no text line.
 */
#include "sim/FrameLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace probesim {

namespace {

constexpr std::size_t kMaxHexBytes = 32; // a flood would make unreadable lines

const char* kindTag(WireEntry::Kind kind) {
    switch (kind) {
    case WireEntry::Kind::Frame:
        return "RX";
    case WireEntry::Kind::Noise:
        return "NZ";
    case WireEntry::Kind::Reply:
        return "TX";
    case WireEntry::Kind::Line:
        return "--";
    }
    return "??";
}

// Drops the oldest item before it adds the new one, so a list never grows past kCapacity: entry
// 100,001 pushes out the first.
template <typename T> void pushBounded(std::deque<T>& list, T item) {
    if (list.size() >= FrameLog::kCapacity)
        list.pop_front();
    list.push_back(std::move(item));
}

} // namespace

bool FrameLog::openFile(const std::string& path, std::string& error) {
    std::lock_guard lock(m_mutex);
    if (path == "-") {
        m_toStderr = true;
        return true;
    }
    m_file.open(path, std::ios::out | std::ios::app);
    if (!m_file) {
        error = "cannot write the log file " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void FrameLog::add(WireEntry entry) {
    const std::string line = (m_file.is_open() || m_toStderr) ? formatLine(entry) : std::string{};
    std::lock_guard lock(m_mutex);
    if (m_file.is_open())
        m_file << line << '\n' << std::flush;
    if (m_toStderr)
        std::cerr << line << '\n' << std::flush;
    const bool isFrame = entry.kind == WireEntry::Kind::Frame;
    pushBounded(m_wire, std::move(entry));
    if (isFrame) {
        // Counted apart from m_wire, since old entries fall out of that list while waitForFrames()
        // needs the full number since the last clear().
        ++m_frameCount;
        m_frameAdded.notify_all();
    }
}

void FrameLog::addLevel(const LevelSent& level) {
    std::lock_guard lock(m_mutex);
    pushBounded(m_ledger, level);
}

std::vector<WireEntry> FrameLog::wire() const {
    std::lock_guard lock(m_mutex);
    return {m_wire.begin(), m_wire.end()};
}

std::vector<WireEntry> FrameLog::frames() const {
    std::lock_guard lock(m_mutex);
    std::vector<WireEntry> list;
    for (const WireEntry& e : m_wire)
        if (e.kind == WireEntry::Kind::Frame)
            list.push_back(e);
    return list;
}

std::vector<LevelSent> FrameLog::ledger() const {
    std::lock_guard lock(m_mutex);
    return {m_ledger.begin(), m_ledger.end()};
}

bool FrameLog::waitForFrames(std::size_t count, std::chrono::nanoseconds timeout) const {
    std::unique_lock lock(m_mutex);
    // The predicate is tested before any waiting, so frames already counted satisfy the call at
    // once. After a timeout the result is the predicate's last value.
    return m_frameAdded.wait_for(lock, timeout, [&] { return m_frameCount >= count; });
}

void FrameLog::clear() {
    std::lock_guard lock(m_mutex);
    m_wire.clear();
    m_ledger.clear();
    m_frameCount = 0;
}

std::string FrameLog::formatLine(const WireEntry& entry) {
    char head[32];
    std::snprintf(head, sizeof head, "%11.3f %s ",
                  std::chrono::duration<double, std::milli>(entry.at).count(), kindTag(entry.kind));
    std::string line = head;
    if (!entry.bytes.empty()) {
        std::string printable;
        const std::size_t shown = std::min(entry.bytes.size(), kMaxHexBytes);
        for (std::size_t i = 0; i < shown; ++i) {
            // Without the cast a byte such as 0x80 could be a negative char and print as FFFFFF80.
            const auto b = static_cast<unsigned char>(entry.bytes[i]);
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02X", b);
            line += hex;
            printable += (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : '.';
        }
        if (shown < entry.bytes.size()) {
            line += " ...";
            printable += "...";
        }
        line += "  |" + printable + "|";
        if (shown < entry.bytes.size())
            line += " (" + std::to_string(entry.bytes.size()) + " bytes)";
    }
    if (!entry.note.empty())
        line += "  " + entry.note;
    return line;
}

} // namespace probesim
