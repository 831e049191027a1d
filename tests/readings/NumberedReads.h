#pragma once

#include "readings/LevelRead.h"

#include <QString>

#include <chrono>

namespace probe::test {

// The n-th read of a run: its own time and value, so that rows tell apart.
inline LevelRead NumberedRead(int n, const QString& identity = QStringLiteral("FT71W 0303")) {
    using namespace std::chrono;
    LevelRead read;
    read.ended = sys_days{year{2026} / December / 15} + 10h + milliseconds(n * 10);
    read.address = 3;
    read.identity = identity;
    read.status = ReadStatus::Good;
    read.value = static_cast<float>(n);
    return read;
}

} // namespace probe::test
