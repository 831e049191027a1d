#pragma once

// The console's handlers on a real offscreen window, a scripted port and a manual clock.
#include "Console.h"
#include "Devices.h"
#include "FakePort.h"
#include "Form1.h"
#include "ManualClock.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <vector>

namespace probe::test {

// Tells the operator nothing but records it; ends the program for real only when asked to (in
// death tests), otherwise records the end and returns.
class RecordingUi final : public UiHooks {
  public:
    explicit RecordingUi(Form1& form) : m_form(form) {}
    bool selectOption(int index) override { return m_form.selectOption(index); }
    void messageBox(const QString& text, MessageIcon icon) override {
        messages.push_back(text);
        icons.push_back(icon);
    }
    void endProgram() override {
        ++ends;
        if (endForReal)
            std::_Exit(0);
    }

    std::vector<QString> messages;
    std::vector<MessageIcon> icons;
    int ends = 0;
    bool endForReal = false;

  private:
    Form1& m_form;
};

inline QByteArray LevelReply(float value) {
    QByteArray bytes(4, '\0');
    std::memcpy(bytes.data(), &value, 4); // little-endian machine
    return "T" + bytes;
}

inline QByteArray Frame(int address, const char* command) {
    return '#' + QByteArray::number(address).rightJustified(2, '0') + command + '*';
}

struct HandlerRig {
    ManualClock clock;
    FakePort port{clock};
    ConsoleState state;
    Form1 form;
    RecordingUi ui{form};
    Console console{form, state, {port, clock}, ui};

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

    HandlerRig() {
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

    void scan(const QString& start, const QString& stop) {
        form.setMasked1Text(0, start);
        form.setMasked1Text(1, stop);
        console.CmdStartClick();
    }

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
