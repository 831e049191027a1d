#pragma once

#include "instrument/ReadingBoard.h"
#include "instrument/ScpiErrorQueue.h"
#include "instrument/ScpiMessageReader.h"
#include "link/Clock.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>
#include <span>

namespace probe {

// The four fields of *IDN?: maker, model, serial number, version.
struct InstrumentIdentity {
    QString maker;
    QString model;
    QString serial;
    QString version;
};

// One client of the instrument: its error queue and status registers, and the commands it may
// send, run against the board of readings. Read-only: no command reaches the bus, the window or
// the settings. Runs on the client's own thread; only READ? and MEASure? wait (on the board).
class ScpiSession {
  public:
    ScpiSession(ReadingBoard& board, InstrumentIdentity identity, WallClock& wallClock)
        : m_board(board), m_identity(std::move(identity)), m_wallClock(wallClock) {}

    // Runs one message (its line end taken off). The reply line, LF included, holding the
    // replies of its queries joined by ";"; empty when it asked nothing (or when every query
    // failed). A command error (-1xx) abandons the rest of the message.
    QByteArray execute(QByteArrayView message);
    // A message was longer than the server takes: -363.
    void inputOverrun() { raise(MakeScpiError(ScpiCode::InputBufferOverrun)); }

    // For tests.
    int errorCount() const { return m_errors.size(); }

  private:
    struct Command;
    static const Command* find(const ScpiUnit& unit);
    void run(const ScpiUnit& unit, QList<QByteArray>& replies);
    void raise(const ScpiError& error);
    void raise(ScpiCode code, QByteArrayView detail = {}) { raise(MakeScpiError(code, detail)); }

    // Parameters: none, or one channel list (the catalogue when none), or one number.
    bool noParameters(const ScpiUnit& unit);
    std::optional<std::vector<int>> channels(const ScpiUnit& unit);
    std::optional<int> mask(const ScpiUnit& unit);

    // The commands. A query gives its reply; a command without "?" gives none.
    std::optional<QByteArray> identify(const ScpiUnit& unit);
    std::optional<QByteArray> clearStatus(const ScpiUnit& unit);
    std::optional<QByteArray> reset(const ScpiUnit& unit);
    std::optional<QByteArray> operationComplete(const ScpiUnit& unit);
    std::optional<QByteArray> eventStatus(const ScpiUnit& unit);
    std::optional<QByteArray> eventStatusEnable(const ScpiUnit& unit);
    std::optional<QByteArray> statusByte(const ScpiUnit& unit);
    std::optional<QByteArray> serviceRequestEnable(const ScpiUnit& unit);
    std::optional<QByteArray> wait(const ScpiUnit& unit);
    std::optional<QByteArray> selfTest(const ScpiUnit& unit);
    std::optional<QByteArray> nextError(const ScpiUnit& unit);
    std::optional<QByteArray> errorCountReply(const ScpiUnit& unit);
    std::optional<QByteArray> version(const ScpiUnit& unit);
    std::optional<QByteArray> fetch(const ScpiUnit& unit);
    std::optional<QByteArray> fetchRaw(const ScpiUnit& unit);
    std::optional<QByteArray> fetchCorrection(const ScpiUnit& unit);
    std::optional<QByteArray> read(const ScpiUnit& unit);
    std::optional<QByteArray> state(const ScpiUnit& unit);
    std::optional<QByteArray> age(const ScpiUnit& unit);
    std::optional<QByteArray> time(const ScpiUnit& unit);
    std::optional<QByteArray> catalogue(const ScpiUnit& unit);
    std::optional<QByteArray> protectedSetting(const ScpiUnit& unit);

    // The readings of a FETC?, READ? or FETC:RAW? (`value`: the corrected field, or the probe's
    // own), 9.91E37 and one -230 for those without a good one.
    QByteArray readings(
        std::span<const int> addresses, const std::vector<std::optional<LevelRead>>& reads,
        bool waited, float (*value)(const LevelRead&) = [](const LevelRead& r) { return r.value; });

    ReadingBoard& m_board;
    const InstrumentIdentity m_identity;
    WallClock& m_wallClock;
    ScpiErrorQueue m_errors;
    int m_eventStatus = 0;          // *ESR?
    int m_eventStatusEnable = 0;    // *ESE
    int m_serviceRequestEnable = 0; // *SRE
    bool m_abandon = false;         // a command error ends the message
};

} // namespace probe
