#pragma once

// A recording read back, row by row (RecordingText.h), and checked against what probe-sim sent.
#include "RecordingText.h"
#include "sim/Simulator.h"

#include <QString>

#include <gtest/gtest.h>

#include <vector>

namespace probe::test {

// The values probe-sim sent to one address, in order.
inline std::vector<float> SentTo(const probesim::Simulator& sim, int address) {
    std::vector<float> values;
    for (const probesim::LevelSent& sent : sim.ledger())
        if (sent.address == address && sent.intact())
            values.push_back(sent.value);
    return values;
}

// The good rows of an address carry exactly the values sent to it, in order: all of them, or all
// but the last when the console was killed between a reply and its row.
inline void ExpectGoodRowsMatch(const std::vector<RecordedRow>& rows,
                                const std::vector<float>& sent, const QString& identity,
                                bool killed) {
    std::vector<float> recorded;
    for (const RecordedRow& row : rows) {
        if (row.status != QLatin1String("good"))
            continue;
        EXPECT_EQ(row.identity, identity);
        EXPECT_EQ(row.unit, "V/m");
        bool ok = false;
        recorded.push_back(row.reading.toFloat(&ok));
        EXPECT_TRUE(ok) << row.reading.toStdString();
    }
    ASSERT_LE(recorded.size(), sent.size());
    EXPECT_GE(recorded.size() + (killed ? 1 : 0), sent.size());
    EXPECT_EQ(recorded, std::vector<float>(sent.begin(), sent.begin() + recorded.size()));
}

} // namespace probe::test
