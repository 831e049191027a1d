#pragma once

// The console on the scripted port and a manual clock, with probes that answer with fixed
// readings: for the bad days of a line without the timing of a real one.
#include "FakePort.h"
#include "LineRig.h"
#include "ManualClock.h"

#include <QByteArray>

#include <chrono>
#include <cstring>
#include <map>

namespace probe::test {

// Probes at the given addresses answer "FT71W <address>*" and "T" with their reading. After
// stopAfterLevelReplies level replies the operator clears every box, which ends the polling loop.
struct FakeLine {
    explicit FakeLine(std::map<int, float> probes, QString scratchPath = {})
        : values(std::move(probes)), under(port, clock, {}, std::move(scratchPath)) {
        serve();
    }

    void serve() {
        port.setPortOpen(true);
        port.setResponder([this](const QByteArray& frame) {
            std::vector<FakePort::Piece> reply;
            const int address = frame.mid(1, 2).toInt();
            if (!values.count(address))
                return reply;
            if (frame.endsWith("?v*"))
                reply.push_back(
                    {std::chrono::milliseconds(20), "FT71W " + QByteArray::number(address) + '*'});
            if (frame.endsWith("?T*")) {
                QByteArray bytes(4, '\0');
                std::memcpy(bytes.data(), &values[address], 4);
                reply.push_back({std::chrono::milliseconds(10), 'T' + bytes});
                if (++levelReplies == stopAfterLevelReplies) // the operator clears every box
                    QTimer::singleShot(0, qApp, [this] {
                        for (int k = 0; k < int(values.size()); ++k)
                            console.ChkMeterClick(k, false);
                    });
            }
            return reply;
        });
    }

    void scan() { under.scan("01", "05"); }

    std::map<int, float> values;
    int levelReplies = 0;
    int stopAfterLevelReplies = -1;
    ManualClock clock;
    FakePort port{clock};
    ConsoleUnderTest under;
    RecordingUi& ui = under.ui;
    Form1& form = under.form;
    ConsoleState& state = under.state;
    Console& console = under.console;
};

} // namespace probe::test
