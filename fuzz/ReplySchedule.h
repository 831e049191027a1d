#pragma once

// How a fuzz input becomes a reply on the scripted port, so that seeds stay readable:
//   byte 0: bits 0-2 the number of pieces less one (1 to 8); bit 7: the first piece is stale
//           input that came before the query
//   byte 1: the gap between pieces in units of 2 ms (0 to 510 ms)
//   the rest: the reply's bytes, cut into pieces of nearly equal length
// The first piece comes 10 ms after the frame; a gap past the time limit makes a late piece.
#include "Expect.h"
#include "FakePort.h"
#include "ManualClock.h"

#include <QByteArray>

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace probe::fuzz {

struct ScriptedLine {
    test::ManualClock clock;
    test::FakePort port{clock};

    ScriptedLine(const std::uint8_t* data, std::size_t size) {
        port.setPortOpen(true);
        if (size < 2)
            return;
        const int pieces = 1 + (data[0] & 0x07);
        const bool stale = (data[0] & 0x80) != 0;
        const auto gap = std::chrono::milliseconds(2 * data[1]);
        const QByteArray text(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
        std::vector<test::FakePort::Piece> schedule;
        qsizetype at = 0;
        for (int i = 0; i < pieces && at < text.size(); ++i) {
            const qsizetype length = (text.size() - at + (pieces - i) - 1) / (pieces - i);
            const QByteArray piece = text.mid(at, length);
            at += length;
            if (i == 0 && stale)
                port.arrive(std::chrono::milliseconds(0), piece);
            else
                schedule.push_back({std::chrono::milliseconds(10) + gap * i, piece});
        }
        port.setResponder([schedule](const QByteArray&) { return schedule; });
    }

    // What the routine gathered after it sent its frame: every read after the first, which
    // empties the buffer before the frame goes out.
    std::vector<QByteArray> reads() const {
        std::vector<QByteArray> out;
        bool sent = false;
        for (const auto& e : port.events()) {
            if (e.kind == test::FakePort::Event::Output)
                sent = true;
            else if (sent && e.kind == test::FakePort::Event::Input)
                out.push_back(e.bytes);
        }
        return out;
    }
};

} // namespace probe::fuzz
