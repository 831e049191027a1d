#pragma once

#include <QString>

#include <vector>

namespace probe::scale {

// A level reply probe-sim sent, as its log tells it.
struct LevelReply {
    int address = 0;
    float value = 0; // from the four bytes on the line
    double ms = 0;   // when its first byte left, in the log's milliseconds
};

// What a bench's probe-sim log holds for the figures: where its clock stands and every level
// reply in order.
struct SimLog {
    double originSteadySeconds = 0; // the log's 0 ms on the steady clock
    std::vector<LevelReply> replies;
};

// False, with the reason, when the file cannot be read or lacks its clock line.
bool ReadSimLog(const QString& path, SimLog& log, QString& error);

} // namespace probe::scale
