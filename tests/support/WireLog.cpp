/*
 * Turns the simulator's text log into structured lines and picks levels and the clock origin out
 * of them. ParseWireLine() walks a line from left to right with one index: time, tag, hex bytes,
 * printable copy, note. The other parsers work on the fields it fills. ReadWireLog() takes a file
 * in one go, while WireLogReader keeps its position and an unfinished tail between calls; both
 * drop lines that do not parse.
 */
#include "WireLog.h"

#include "LevelReplies.h"

#include <QList>

#include <cstdio>

namespace probe::test {

namespace {

// Only upper-case digits after exactly one space count, so the two spaces before "|" end the run
// of bytes.
bool IsHexPair(const QByteArray& text, qsizetype at) {
    const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    return at + 3 <= text.size() && text[at] == ' ' && hex(text[at + 1]) && hex(text[at + 2]);
}

WireLine::Kind KindOf(const QByteArray& tag) {
    if (tag == "RX")
        return WireLine::Kind::Received;
    if (tag == "TX")
        return WireLine::Kind::Sent;
    if (tag == "NZ")
        return WireLine::Kind::Noise;
    if (tag == "--")
        return WireLine::Kind::Line;
    return WireLine::Kind::Other;
}

} // namespace

std::optional<WireLine> ParseWireLine(const QByteArray& line) {
    WireLine w;
    qsizetype at = 0;
    while (at < line.size() && line[at] == ' ')
        ++at;
    const qsizetype timeEnd = line.indexOf(' ', at);
    if (timeEnd < 0)
        return std::nullopt;
    bool ok = false;
    w.ms = line.mid(at, timeEnd - at).toDouble(&ok);
    if (!ok || timeEnd + 3 > line.size())
        return std::nullopt;
    w.kind = KindOf(line.mid(timeEnd + 1, 2));
    at = timeEnd + 3; // just past the tag; each byte follows as " XX"
    // In "TX  54" this skips the first of the two spaces and leaves " 54" for IsHexPair(). A line
    // without bytes thus needs three spaces between tag and note.
    if (at < line.size() && line[at] == ' ')
        ++at;
    while (IsHexPair(line, at)) {
        w.bytes.append(static_cast<char>(line.mid(at + 1, 2).toInt(nullptr, 16)));
        at += 3;
    }
    if (line.mid(at, 4) == " ...") {
        w.cut = true;
        at += 4;
    }
    if (!w.bytes.isEmpty()) {
        // "  |" the printable bytes (which may hold "|" themselves) "|"
        if (line.mid(at, 3) != "  |")
            return std::nullopt;
        // Jumps by count, since a search could stop at a "|" among the bytes. Five bytes move 3 +
        // 5 = 8 places, onto the closing "|"; a cut line has three more characters before it.
        at += 3 + w.bytes.size() + (w.cut ? 3 : 0);
        if (at >= line.size() || line[at] != '|')
            return std::nullopt;
        ++at;
        if (line.mid(at, 2) == " (") {
            const qsizetype close = line.indexOf(')', at);
            if (close < 0)
                return std::nullopt;
            at = close + 1;
        }
    }
    if (line.mid(at, 2) == "  ")
        w.note = line.mid(at + 2);
    return w;
}

std::optional<LevelNote> ParseLevelNote(const QByteArray& note) {
    // "03 level 512.3", "03 level 512.3, late", "03 level, silent, no reply", "03 level, dropped,
    // no reply"
    if (note.size() < 8 || note.mid(2, 6) != " level")
        return std::nullopt;
    LevelNote n;
    bool ok = false;
    n.address = note.left(2).toInt(&ok);
    if (!ok)
        return std::nullopt;
    // The first part holds the address and the value, so the loop starts at 1. "03 level, dropped,
    // no reply" sets dropped and leaves fault empty.
    const QList<QByteArray> parts = note.split(',');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts[i].trimmed();
        if (part == "dropped")
            n.dropped = true;
        else if (part != "no reply")
            n.fault = part;
    }
    return n;
}

std::optional<double> ParseClockOrigin(const WireLine& line) {
    // "clock: 0 ms is 5234.567890 s on the steady clock, 2026-12-15T10:41:07.123456Z"
    double origin = 0;
    if (line.kind != WireLine::Kind::Line ||
        std::sscanf(line.note.constData(), "clock: 0 ms is %lf s", &origin) != 1)
        return std::nullopt;
    return origin;
}

std::optional<SentLevel> ParseSentLevel(const WireLine& line) {
    const auto note = ParseLevelNote(line.note);
    // Five bytes are the "T" and the four of the reading: 54 00 00 48 41 carries 12.5.
    if (line.kind != WireLine::Kind::Sent || !note || line.bytes.size() < 5 ||
        !line.bytes.startsWith('T'))
        return std::nullopt;
    return SentLevel{note->address, LevelValue(line.bytes.mid(1)), line.ms};
}

std::vector<WireLine> ReadWireLog(const QString& path) {
    std::vector<WireLine> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    // Text after the last newline is parsed too, whereas newLines() holds it back.
    for (const QByteArray& text : file.readAll().split('\n'))
        if (auto line = ParseWireLine(text))
            lines.push_back(std::move(*line));
    return lines;
}

std::vector<WireLine> WireLogReader::newLines() {
    std::vector<WireLine> lines;
    // Opening is tried again on each call until it succeeds, so the reader may be made before the
    // log exists.
    if (!m_file.isOpen() && !m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return lines;
    m_partial += m_file.readAll();
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = m_partial.indexOf('\n', start);
        if (end < 0)
            break;
        if (auto w = ParseWireLine(m_partial.mid(start, end - start)))
            lines.push_back(std::move(*w));
        start = end + 1;
    }
    m_partial.remove(0, start);
    return lines;
}

} // namespace probe::test
