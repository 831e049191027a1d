// The polling loop behind TimerLev and the meter switches.
#include "console/Console.h"

#include "console/Form1.h"
#include "link/LevelDecoding.h"
#include "link/NumberText.h"
#include "link/ProbeQueries.h"
#include "readings/ReadCycle.h"
#include "readings/ReadingText.h"

#include <optional>

namespace probe {

namespace {

constexpr std::uint32_t kLampAsking = 0x00FF00; // green
constexpr std::uint32_t kLampGood = 0xC0C0C0;   // grey
constexpr std::uint32_t kLampFailed = 0x0000FF; // red

} // namespace

void Console::TimerLevTimer() {
    // Ticks keep falling due while the loop runs pending events; the loop already running is
    // the one that polls.
    if (m_pollingLoopRunning)
        return;
    m_pollingLoopRunning = true;

    bool found = false;
    do {
        found = false;
        // The pass walks the bounds it starts with, whatever happens to the globals meanwhile.
        const std::int16_t first = m_state.StartAddr;
        const std::int16_t last = m_state.StopAddr;
        for (int a = first; a <= last; ++a) {
            std::optional<Clock::Duration> failedQuery;
            if (a >= 0 && a < kDeviceEntries)
                failedQuery = PollAddress(a, found);
            m_form.repaintNow();
            // The red lamp is on screen; a reply still on its way must not reach the next probe's
            // query, nor a scan started at the event point.
            if (failedQuery)
                SettleAfterFailedRead(m_link, *failedQuery);
            m_form.runPendingEvents();
            RetrySwitchedOff();
        }
    } while (found && m_form.timerLevEnabled());

    m_form.setTimerLevEnabled(false);
    m_pollingLoopRunning = false;
}

std::optional<Clock::Duration> Console::PollAddress(int a, bool& found) {
    DeviceRec& e = m_state.Devices[a];
    if (e.Polling == 0)
        return std::nullopt;
    // The slot is read afresh at each use: nothing runs in between that could change it, but a
    // scan nested at the last event point may have.
    if (IsPanel(e.Slot)) {
        m_form.setPnlFlagBackColor(e.Slot, kLampAsking);
        m_lampWords.asking(e.Slot);
        m_form.repaintNow();
    }
    found = true;
    m_state.AddrPrefix = '#' + TwoDigitAddress(a).toLatin1();
    m_form.setStatusText(status::AddressLine(QStringLiteral("Getting From "), a));

    QByteArray reply;
    const LevelQuery query = m_readCycle.ask(a, m_state.AddrPrefix, reply);
    NoticeLostPort();
    std::optional<float> reading;
    if (query.answered)
        reading = BytesToSingle(reply, m_surroundings.scratchFile);
    const LevelRead read = m_readCycle.conclude(query, a, TrimSpaces(QString::fromLatin1(e.Ident)),
                                                e.FailCount, reading);
    e.FailCount = static_cast<std::int16_t>(read.failCount);
    if (reading) {
        if (IsPanel(e.Slot)) {
            const QString unit = QString::fromLatin1(e.Unit);
            m_form.setPnlFieldCaption(e.Slot, m_panelText ? m_panelText(a, read.value, unit)
                                                          : ReadingText(read.value, unit));
            m_form.setPnlFlagBackColor(e.Slot, kLampGood);
            m_form.repaintNow();
        }
        TellOutputs(read);
        return std::nullopt;
    }
    if (IsPanel(e.Slot))
        m_form.setPnlFlagBackColor(e.Slot, kLampFailed);
    if (read.status == ReadStatus::Off) {
        e.Polling = kFalse;
        if (IsPanel(e.Slot))
            m_form.setChkMeterValue(e.Slot, false);
        NoteSwitchedOff(a);
    }
    TellOutputs(read);
    return query.asked;
}

void Console::TellOutputs(const LevelRead& read) {
    for (ReadingOutput* output : m_outputs)
        output->levelRead(read);
}

void Console::ChkMeterClick(int index, bool value) {
    // While a scan runs (busy pointer) a click changes no record.
    if (m_form.mousePointer() != kPointerBusy) {
        int a = m_state.StartAddr;
        for (; a <= m_state.StopAddr; ++a)
            if (a >= 0 && a < kDeviceEntries && m_state.Devices[a].Slot == index)
                break;
        if (a > m_state.StopAddr) {
            if (value)
                m_form.setTimerLevEnabled(true);
        } else {
            DeviceRec& e = m_state.Devices[a];
            // Switched by hand: its retry, if one waited, is the operator's now.
            m_switchedOff.forget(a);
            m_form.setChkMeterComingBack(index, false);
            e.Polling = value ? kTrue : kFalse;
            if (value) {
                m_form.setTimerLevEnabled(true);
                e.FailCount = 0;
            }
            for (ReadingOutput* output : m_outputs)
                output->pollingSwitched(a, value);
        }
    }
    m_form.setStatusText(status::Spaces(20));
}

} // namespace probe
