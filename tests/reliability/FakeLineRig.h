#pragma once

// The console on the scripted port and a manual clock, with probes that answer with fixed
// readings: for the bad days of a line without the timing of a real one.
#include "HandlerRig.h"

#include <QByteArray>

#include <map>

namespace probe::test {

// Probes at the given addresses answer "FT71W <address>*" and "T" with their reading (`values`,
// which a test may change). After stopAfterLevelReplies level replies the operator clears every
// box, which ends the polling loop.
struct FakeLine : HandlerRig {
    explicit FakeLine(std::map<int, float> probes, QString scratchPath = {})
        : HandlerRig({}, std::move(scratchPath)), values(std::move(probes)) {
        for (const auto& probe : values) {
            const int address = probe.first;
            idents[address] = "FT71W " + QByteArray::number(address) + '*';
            levels[address] = [this, address] { return levelReply(address); };
        }
    }

    using HandlerRig::scan;
    void scan() { scan("01", "05"); }

    std::map<int, float> values;
    int levelReplies = 0;
    int stopAfterLevelReplies = -1;

  private:
    QByteArray levelReply(int address) {
        if (++levelReplies == stopAfterLevelReplies) // the operator clears every box
            AtNextEventPoint([this] {
                for (int k = 0; k < int(values.size()); ++k)
                    console.ChkMeterClick(k, false);
            });
        return LevelReply(values[address]);
    }
};

} // namespace probe::test
