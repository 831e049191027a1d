#pragma once

// probe-sim's log file, read as it grows: what the simulator received and what it sent, one line
// per frame or reply ("   1234.567 TX  54 00 00 48 41  |T..HA|  03 level 12.5, split").
#include <QByteArray>
#include <QFile>

#include <optional>
#include <vector>

namespace probe::test {

struct WireLine {
    enum class Kind { Received, Sent, Noise, Line, Other };
    double ms = 0; // simulator time
    Kind kind = Kind::Other;
    QByteArray bytes; // as logged: at most the first 32
    bool cut = false; // the reply was longer than the bytes logged
    QByteArray note;  // "03 level 512.3, late", "nobody at 04", ...
};

// One line of the log; nothing for a line that is not in the log's format.
std::optional<WireLine> ParseWireLine(const QByteArray& line);

// What a line about a level query or a level reply says.
struct LevelNote {
    int address = -1;
    QByteArray fault; // "" for none, else "silent", "late", "split", "garbled", "extra", "flood"
    bool dropped = false;
};
std::optional<LevelNote> ParseLevelNote(const QByteArray& note);

// The log's first line ties its clock to the machine's: where its 0 ms stands on the steady clock
// (CLOCK_MONOTONIC), in seconds. Nothing for any other line.
std::optional<double> ParseClockOrigin(const WireLine& line);

// A level reply that the log says went out: the probe, the reading its four bytes carry, and when
// its first byte left. Nothing for any other line, a flood or a garbled reply.
struct SentLevel {
    int address = 0;
    float value = 0;
    double ms = 0;
};
std::optional<SentLevel> ParseSentLevel(const WireLine& line);

// A whole log file as it stands, line by line; nothing when it cannot be read.
std::vector<WireLine> ReadWireLog(const QString& path);

// Follows a log file that another process is writing: each call gives the lines completed since
// the last one.
class WireLogReader {
  public:
    explicit WireLogReader(const QString& path) : m_file(path) {}
    std::vector<WireLine> newLines();

  private:
    QFile m_file;
    QByteArray m_partial;
};

} // namespace probe::test
