#pragma once

#include "readings/LevelRead.h"

#include <QString>

#include <chrono>

namespace probe::test {

// The n-th read of a run: its own time and value, so that rows tell apart.
inline LevelRead NumberedRead(int n, const QString& identity = QStringLiteral("FT71W 0303")) {
    LevelRead read;
    read.ended = std::chrono::sys_days{std::chrono::year{2026} / std::chrono::December / 15} +
                 std::chrono::hours(10) + std::chrono::milliseconds(n * 10);
    read.address = 3;
    read.identity = identity;
    read.status = ReadStatus::Good;
    read.value = static_cast<float>(n);
    return read;
}

} // namespace probe::test
