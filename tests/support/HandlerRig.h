#pragma once

// The console's handlers on a real offscreen window, a scripted port and a manual clock.
#include "ConsoleUnderTest.h"
#include "FakePort.h"
#include "Frames.h"
#include "LevelReplies.h"
#include "ManualClock.h"

#include <QCoreApplication>
#include <QString>
#include <QTimer>

#include <functional>
#include <map>
#include <vector>

namespace probe::test {

// The blanks the status line's texts end in.
inline QString Spaces(int n) {
    return QString(n, QLatin1Char(' '));
}

// Probes answer from `idents` and `levels`, 20 ms and 10 ms after their frame; every frame is
// recorded with what the window said as it left.
struct HandlerRig {
    // An empty scratchPath puts "flt2str" in the console's own folder.
    explicit HandlerRig(PortMap portMap = {}, QString scratchPath = {})
        : under(port, clock, std::move(portMap), std::move(scratchPath)) {
        respond();
    }

    ManualClock clock;
    FakePort port{clock};
    ConsoleUnderTest under;
    RecordingUi& ui = under.ui;
    Form1& form = under.form;
    ConsoleState& state = under.state;
    Console& console = under.console;

    // What the status line and AddrPrefix said each time a frame went out.
    struct Seen {
        QByteArray frame;
        QString status;
        QByteArray prefix;
    };
    std::vector<Seen> seen;

    std::map<int, QByteArray> idents;                  // address -> identity reply
    std::map<int, std::function<QByteArray()>> levels; // address -> next level reply ("" silent)
    std::function<void(const QByteArray&)> onFrame;    // runs inside the query, before replying

    void respond() {
        port.setPortOpen(true);
        port.clearRecord();
        port.setResponder([this](const QByteArray& frame) {
            seen.push_back({frame, form.statusText(), state.AddrPrefix});
            if (onFrame)
                onFrame(frame);
            const int address = frame.mid(1, 2).toInt();
            std::vector<FakePort::Piece> reply;
            if (frame.endsWith("?v*") && idents.count(address))
                reply.push_back({std::chrono::milliseconds(20), idents[address]});
            if (frame.endsWith("?T*") && levels.count(address)) {
                const QByteArray bytes = levels[address]();
                if (!bytes.isEmpty())
                    reply.push_back({std::chrono::milliseconds(10), bytes});
            }
            return reply;
        });
    }

    void scan(const QString& start, const QString& stop) { under.scan(start, stop); }

    std::vector<QByteArray> frames() const {
        std::vector<QByteArray> out;
        for (const Seen& s : seen)
            out.push_back(s.frame);
        return out;
    }

    // Something the operator does at the next event point of the running handler.
    static void AtNextEventPoint(std::function<void()> action) {
        QTimer::singleShot(0, qApp, std::move(action));
    }
};

} // namespace probe::test
