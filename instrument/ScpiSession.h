#pragma once

#include "instrument/InstrumentControl.h"
#include "instrument/ReadingBoard.h"
#include "instrument/ScpiErrorQueue.h"
#include "instrument/ScpiMessageReader.h"
#include "instrument/ScpiStatusRegister.h"
#include "link/Clock.h"
#include "readings/TestContext.h"
#include "values/TestContextValues.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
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

// Who a client is to the instrument: whether it may change something (the control right), the
// program that takes a change of the polling, and the test context it sets (null: none, every
// such change is refused).
struct ScpiClientRights {
    bool control = false;
    InstrumentControl* program = nullptr;
    TestContext* context = nullptr;
};

// How long a client's READ?, FETCh? after INITiate, *OPC? and *WAI wait for fresh reads, and a
// change for the program's thread, unless it sets another (TRIGger:TIMeout): short of PyVISA's
// default timeout of 2 s, so that a reply always comes before the script gives up on it.
inline constexpr std::chrono::milliseconds kDefaultReadTimeout{1500};
inline constexpr std::chrono::milliseconds kShortestReadTimeout{100};
inline constexpr std::chrono::milliseconds kLongestReadTimeout{60000};
// The longest reply line a message may have: longer, and the query that would pass it is -223
// and the rest of the message is dropped.
inline constexpr qsizetype kLongestReply = 32768;

// The status bits the instrument sets. OPERation: bit 4 (measuring) while this client's
// INITiate waits for its fresh reads, bit 8 while a scan runs. QUEStionable: bit 9 while a probe
// of the last scan has no good latest read (failed, switched off, not read yet), bit 10 while an
// alarm is raised.
inline constexpr int kOperationMeasuring = 16;
inline constexpr int kOperationScanning = 256;
inline constexpr int kQuestionableWithoutGood = 512;
inline constexpr int kQuestionableAlarm = 1024;

// One client of the instrument: its error queue, status registers, trigger and settings, and the
// commands it may send, run against the board of readings. What would change the console (the
// polling, through its meter switches) needs the control right and goes through the program's
// own thread; nothing reaches the bus. Runs on the client's own thread; READ?, FETCh? after
// INITiate, *OPC?, *WAI and a change wait (on the board, or for the program's thread).
class ScpiSession {
  public:
    ScpiSession(ReadingBoard& board, InstrumentIdentity identity, WallClock& wallClock,
                ScpiClientRights rights = {});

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
    void run(const ScpiUnit& unit, QList<QByteArray>& replies, qsizetype& replySize);
    void raise(const ScpiError& error);
    void raise(ScpiCode code, QByteArrayView detail = {}) { raise(MakeScpiError(code, detail)); }

    // Parameters: none, or one channel list (the catalogue when none and `required` is false),
    // a number, a mnemonic among a few.
    bool noParameters(const ScpiUnit& unit);
    std::optional<std::vector<int>> channels(const ScpiUnit& unit, bool required = false);
    std::optional<int> mask(const ScpiUnit& unit, int largest);
    std::optional<QByteArray> oneParameter(const ScpiUnit& unit);

    // The common commands.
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
    // SYSTem.
    std::optional<QByteArray> nextError(const ScpiUnit& unit);
    std::optional<QByteArray> allErrors(const ScpiUnit& unit);
    std::optional<QByteArray> errorCountReply(const ScpiUnit& unit);
    std::optional<QByteArray> version(const ScpiUnit& unit);
    std::optional<QByteArray> systemDate(const ScpiUnit& unit);
    std::optional<QByteArray> systemTime(const ScpiUnit& unit);
    // STATus: each register's event, condition and enable.
    std::optional<QByteArray> registerEvent(const ScpiUnit& unit, ScpiStatusRegister& status);
    std::optional<QByteArray> registerCondition(const ScpiUnit& unit, ScpiStatusRegister& status);
    std::optional<QByteArray> registerEnable(const ScpiUnit& unit, ScpiStatusRegister& status);
    std::optional<QByteArray> operationEvent(const ScpiUnit& u) {
        return registerEvent(u, m_operation);
    }
    std::optional<QByteArray> operationCondition(const ScpiUnit& u) {
        return registerCondition(u, m_operation);
    }
    std::optional<QByteArray> operationEnable(const ScpiUnit& u) {
        return registerEnable(u, m_operation);
    }
    std::optional<QByteArray> questionableEvent(const ScpiUnit& u) {
        return registerEvent(u, m_questionable);
    }
    std::optional<QByteArray> questionableCondition(const ScpiUnit& u) {
        return registerCondition(u, m_questionable);
    }
    std::optional<QByteArray> questionableEnable(const ScpiUnit& u) {
        return registerEnable(u, m_questionable);
    }
    std::optional<QByteArray> statusPreset(const ScpiUnit& unit);
    // The trigger model and the measurement's settings.
    std::optional<QByteArray> initiate(const ScpiUnit& unit);
    std::optional<QByteArray> continuous(const ScpiUnit& unit);
    std::optional<QByteArray> abort(const ScpiUnit& unit);
    std::optional<QByteArray> triggerSource(const ScpiUnit& unit);
    std::optional<QByteArray> triggerTimeout(const ScpiUnit& unit);
    std::optional<QByteArray> configure(const ScpiUnit& unit);
    std::optional<QByteArray> unit(const ScpiUnit& unit);
    std::optional<QByteArray> format(const ScpiUnit& unit);
    // The readings.
    std::optional<QByteArray> fetch(const ScpiUnit& unit);
    std::optional<QByteArray> read(const ScpiUnit& unit);
    std::optional<QByteArray> state(const ScpiUnit& unit);
    std::optional<QByteArray> age(const ScpiUnit& unit);
    std::optional<QByteArray> time(const ScpiUnit& unit);
    std::optional<QByteArray> sequence(const ScpiUnit& unit);
    std::optional<QByteArray> all(const ScpiUnit& unit);
    std::optional<QByteArray> fetchRaw(const ScpiUnit& unit);
    std::optional<QByteArray> fetchCorrection(const ScpiUnit& unit);
    // The test context: SENSe and TEST.
    std::optional<QByteArray> frequency(const ScpiUnit& unit);
    std::optional<QByteArray> polarisation(const ScpiUnit& unit);
    std::optional<QByteArray> point(const ScpiUnit& unit);
    std::optional<QByteArray> forwardPower(const ScpiUnit& unit);
    std::optional<QByteArray> clearContext(const ScpiUnit& unit);
    // The context in force; nothing set where no context is handed in.
    TestContext::State contextState() const;
    static ScpiCode troubleCode(ValueTrouble trouble);
    // ROUTe.
    std::optional<QByteArray> catalogue(const ScpiUnit& unit);
    std::optional<QByteArray> close(const ScpiUnit& unit) { return route(unit, true); }
    std::optional<QByteArray> open(const ScpiUnit& unit) { return route(unit, false); }
    std::optional<QByteArray> route(const ScpiUnit& unit, bool on);
    std::optional<QByteArray> protectedSetting(const ScpiUnit& unit);

    // An INITiate (or READ?): the reads it waits for came after `mark`, until `deadline`.
    struct Arm {
        ReadMark mark;
        std::chrono::steady_clock::time_point deadline;
        std::vector<int> addresses; // the probes of the scan when it came
    };
    void arm(std::vector<int> addresses);
    // Whether the armed reads are in (or can no longer come, or the limit has passed).
    bool armComplete() const;
    // Waits for the armed reads, up to the arm's deadline.
    void awaitArm();
    // Whether an INITiate (or READ?) of this client armed a wait for a fresh read of the address.
    bool armed(int address) const;
    // Which reading a reply gives: the field (corrected where the probe's table gave a factor)
    // or the probe's own.
    enum class Reading { Field, Raw };
    // The readings of these entries, one -230 for the probes that turned from good since this
    // client last asked, and one for those an arm waited for in vain.
    QByteArray readings(std::span<const int> addresses, const std::vector<ProbeEntry>& entries,
                        bool complete, Reading reading = Reading::Field);
    // The entries for FETCh? and READ?: those armed once their fresh reads are in (or the arm's
    // deadline has passed: `complete` false), the others as they stand.
    std::vector<ProbeEntry> armedEntries(std::span<const int> addresses, bool& complete);

    // The status registers brought up to date with the board and this client's arm.
    void observeStatus();
    CallLimit callLimit() const;

    ReadingBoard& m_board;
    const InstrumentIdentity m_identity;
    WallClock& m_wallClock;
    const ScpiClientRights m_rights;
    ScpiErrorQueue m_errors;
    int m_eventStatus = 0;          // *ESR?
    int m_eventStatusEnable = 0;    // *ESE
    int m_serviceRequestEnable = 0; // *SRE
    ScpiStatusRegister m_operation;
    ScpiStatusRegister m_questionable;
    BoardStatus m_lastStatus; // the board's counts at the last look
    std::optional<Arm> m_arm;
    bool m_operationCompletePending = false; // *OPC came while an arm waited
    std::chrono::milliseconds m_readTimeout = kDefaultReadTimeout;
    // Whether each address gave a good reading when this client last fetched it; none: never.
    std::array<std::optional<bool>, kHighestAddress + 1> m_lastGood{};
    bool m_abandon = false; // a command error ends the message
};

} // namespace probe
