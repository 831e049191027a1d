/*
 * Turns the judgements of the running alarms into signs in the window and keeps the list of
 * alarms. Two paths lead in: levelRead updates a panel's lamp words and colours after a read, and
 * changed, the listener that follow installs, records an alarm change and rings and notifies when
 * an episode is new. Both draw on m_output, whose judge holds the present state of each address,
 * and on m_history, which knows what nobody has acknowledged. m_painted notes what each panel
 * shows, so that colours are set only on a difference and can be taken off again.
 */
#include "console/ConsoleAlarms.h"

#include "console/AlarmColours.h"
#include "console/AlarmListStore.h"
#include "console/AlarmsDialog.h"
#include "console/BgrColor.h"
#include "console/Console.h"
#include "console/Form1.h"
#include "console/ThreeDPanel.h"
#include "console/TrendWindow.h"
#include "console/TrendWindows.h"
#include "link/PlainText.h"
#include "readings/ReadingFields.h"
#include "readings/ReadingText.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <QVariantMap>

namespace probe {

namespace {

// The desktop's notification service, without waiting for its answer: no session bus, no
// notification, and the polling never notices.
void DesktopNotify(const QString& summary, const QString& body) {
    // D-Bus matches a call by its argument types, hence 0u and not 0 for the id. That zero
    // replaces no earlier notification, and -1 leaves the display time to the server.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Servers may render a little markup in the body: the text is escaped to stay plain.
    call << QStringLiteral("probe-console") << 0u << QStringLiteral("dialog-warning") << summary
         << body.toHtmlEscaped() << QStringList() << QVariantMap() << -1;
    QDBusConnection::sessionBus().send(call);
}

// Pads to two digits but never cuts: 7 gives "07", 41 gives "41".
QString TwoDigits(int address) {
    return QStringLiteral("%1").arg(address, 2, 10, QLatin1Char('0'));
}

} // namespace

ConsoleAlarms::ConsoleAlarms(Form1& form, Console& console, TrendWindows& trendWindows,
                             const ConsoleState& state, const AlarmSettings& settings,
                             DisplayUnit unit)
    : m_form(form), m_console(console), m_trendWindows(trendWindows), m_state(state),
      m_settings(settings), m_unit(unit), m_notify(DesktopNotify) {
    // m_unit already has its value; the call is for its side effect, hooking the console and the
    // trend windows to the unit.
    setUnit(m_unit);
}

void ConsoleAlarms::follow(AlarmOutput* alarms, const AlarmSettings& settings) {
    m_settings = settings;
    // The settings are taken before this test, so a new limit counts even while the same alarms
    // run on. Returning here also keeps a second listener off the same output, which would run
    // changed() twice for one change.
    if (alarms == m_output)
        return;
    m_output = alarms;
    if (!m_output) {
        clearPanels();
        // The guides look into m_output, which is null from here on, so they have to go with it.
        m_trendWindows.setGuides({});
        return;
    }
    m_output->addListener([this](const AlarmChange& c) { changed(c); });
    // The limits are looked up at each call, so settings replaced by a later follow() show without
    // new guides. The average is given only while averaging is on and the probe has been judged.
    m_trendWindows.setGuides([this](int address) {
        TrendGuides g;
        g.limit = m_settings.limitFor(address);
        g.warning = m_settings.warningFor(address);
        g.lower = m_settings.lowerFor(address);
        if (m_settings.averageSeconds > 0)
            if (const auto status = m_output->judge().status(address))
                g.average = status->value;
        return g;
    });
}

void ConsoleAlarms::clearPanels() {
    for (int slot = 0; slot < kPanels; ++slot) {
        // levelRead paints a panel the first time it adds words to its lamp, so an unpainted panel
        // has no words of ours to remove either.
        if (!m_painted[slot])
            continue;
        ThreeDPanel& field = m_form.pnlField(slot);
        field.clearBackColor();
        field.clearForeColor();
        field.setOutlineColor(std::nullopt);
        ThreeDPanel& lamp = m_form.pnlFlag(slot);
        const QString words = lamp.toolTip();
        // Cuts at the separator levelRead puts before the state: "good read at 10:41:07; alarm,
        // 12.5 V/m" goes back to "good read at 10:41:07".
        if (const qsizetype cut = words.indexOf(QStringLiteral("; ")); cut >= 0)
            lamp.setToolTip(words.left(cut));
        m_painted[slot].reset();
    }
}

ConsoleAlarms::~ConsoleAlarms() {
    // The dialog holds a reference to this object, so it goes first. If closing has already
    // deleted it, the QPointer is null and the delete does nothing. The empty functions below then
    // drop the hooks that captured this.
    delete m_dialog;
    m_console.setPanelText({});
    m_trendWindows.setGuides({});
    m_trendWindows.setUnit({});
}

// The probe's limit travels with the unit, so one display unit can give different values and texts
// for two probes whose limits differ.
ProbeUnit ConsoleAlarms::probeUnit(int address) const {
    return {m_unit, m_settings.limitFor(address)};
}

void ConsoleAlarms::setUnit(DisplayUnit unit) {
    m_unit = unit;
    // V/m is the unit the readings come in: with no hooks set, the console and the trend windows
    // go back to their own text.
    if (unit == DisplayUnit::VoltsPerMetre) {
        m_console.setPanelText({});
        m_trendWindows.setUnit({});
        return;
    }
    m_console.setPanelText([this](int address, float reading, const QString& probeUnit) {
        const ProbeUnit shown = this->probeUnit(address);
        if (shown.unit == DisplayUnit::VoltsPerMetre)
            return ReadingText(reading, probeUnit);
        return ReadingText(static_cast<float>(shown.value(reading)), shown.text());
    });
    m_trendWindows.setUnit([this](int address) { return probeUnit(address); });
}

QString ConsoleAlarms::valueText(double v, int address) const {
    const ProbeUnit shown = probeUnit(address);
    if (shown.unit == DisplayUnit::VoltsPerMetre)
        return ReadingText(static_cast<float>(v), kReadingUnit);
    return ReadingText(static_cast<float>(shown.value(v)), shown.text());
}

// Expects the alarms to have judged this read already, because it shows what the judge holds now.
// It also expects the lamp's tooltip to have been written afresh for the read, since the state is
// appended to it.
void ConsoleAlarms::levelRead(const LevelRead& read) {
    if (!m_output || read.address < 0 || read.address >= kDeviceEntries)
        return;
    const std::optional<AlarmJudge::Status> status = m_output->judge().status(read.address);
    if (!status)
        return;
    // The history gets the judged value, which is the RMS when averaging, and only from a good
    // read, so a failed one cannot count an old value again. This comes before the slot test: a
    // probe without a panel still has its history.
    if (read.status == ReadStatus::Good)
        m_history.judged(read.address, status->value);
    const int slot = m_state.Devices[read.address].Slot;
    if (slot < 0 || slot >= kPanels)
        return;
    ThreeDPanel& lamp = m_form.pnlFlag(slot);
    lamp.setToolTip(lamp.toolTip() + QStringLiteral("; ") + stateWords(read.address));
    const AlarmEntry* over = m_history.unacknowledgedAfter(read.address);
    // The words change with each read, the colours rarely: 12.5 V/m and then 12.7 V/m, both in
    // alarm, add new words but paint once. An empty m_painted differs from any state, so the first
    // judged read always paints. The fields compared here must be those colourPanel stores.
    if (m_painted[slot] != Painted{read.address, status->state, status->stale,
                                   over ? std::optional(over->state) : std::nullopt})
        colourPanel(read.address);
}

// Needs m_output to be set. The parts are joined with ", " because "; " marks where these words
// begin in the lamp's tooltip.
QString ConsoleAlarms::stateWords(int address) const {
    const std::optional<AlarmJudge::Status> status = m_output->judge().status(address);
    if (!status)
        return {};
    QString words = AlarmStateWord(status->state);
    if (status->stale)
        words += QStringLiteral(" (stale)");
    words += QStringLiteral(", ") + valueText(status->value, address).simplified();
    if (m_settings.averageSeconds > 0)
        words += QStringLiteral(" RMS over %1 s").arg(m_settings.averageSeconds);
    if (const std::optional<double> limit = m_settings.limitFor(address))
        words += QStringLiteral(", limit ") + valueText(*limit, address).simplified();
    return words;
}

// Callers make sure that m_output is set and the address is within Devices; the slot and the
// judgement are checked here.
void ConsoleAlarms::colourPanel(int address) {
    const int slot = m_state.Devices[address].Slot;
    const std::optional<AlarmJudge::Status> status = m_output->judge().status(address);
    if (slot < 0 || slot >= kPanels || !status)
        return;
    ThreeDPanel& field = m_form.pnlField(slot);
    const std::optional<std::uint32_t> colour = AlarmColour(status->state);
    const AlarmEntry* over = m_history.unacknowledgedAfter(address);
    // An alarm over that nobody acknowledged: an outline of its colour round the reading.
    if (over && !IsRaised(status->state))
        field.setOutlineColor(AlarmColour(over->state));
    else
        field.setOutlineColor(std::nullopt);
    if (status->stale) {
        // A reading no longer renewed: the state's colour (or the face) halfway to white, and
        // its text greyed.
        field.setBackColor(Paler(colour ? *colour : field.faceColor()));
        field.setForeColor(
            bgrFromColor(field.palette().color(QPalette::Disabled, QPalette::WindowText)));
    } else {
        field.clearForeColor();
        // A state without a colour gives the field its own face back, rather than a colour painted
        // to look like it.
        if (colour)
            field.setBackColor(*colour);
        else
            field.clearBackColor();
    }
    m_painted[slot] = Painted{address, status->state, status->stale,
                              over ? std::optional(over->state) : std::nullopt};
}

void ConsoleAlarms::changed(const AlarmChange& c) {
    // add() tells whether the change opens a new episode. The list and the panel's listener hear
    // of every change, but the bell and the notification only of a new one.
    const bool anew = m_history.add(c);
    listChanged(c.address);
    if (!anew)
        return;
    QApplication::beep();
    if (m_notify) {
        // Address 7 reads "#07" without an identity, and with one the identity comes first,
        // followed by "(#07)".
        const QString probe =
            c.identity.isEmpty()
                ? QStringLiteral("#") + TwoDigits(c.address)
                : QStringLiteral("%1 (#%2)").arg(PlainText(c.identity), TwoDigits(c.address));
        m_notify(QStringLiteral("probe-console: %1").arg(AlarmStateWord(c.state)),
                 probe + QStringLiteral(": ") + stateWords(c.address));
    }
}

bool ConsoleAlarms::acknowledge(int address) {
    // Two separate statements, so that the history is acknowledged even when the output already
    // was. Without running alarms the list can still be acknowledged, such as entries from an
    // earlier run.
    const bool raised = m_output && m_output->acknowledge(address);
    const bool listed = m_history.acknowledge(address);
    if (!raised && !listed)
        return false;
    listChanged(address);
    const int slot = address >= 0 && address < kDeviceEntries ? m_state.Devices[address].Slot : -1;
    // Takes the outline off at once instead of at the next read. A panel not painted yet is left
    // to levelRead.
    if (m_output && slot >= 0 && slot < kPanels && m_painted[slot])
        colourPanel(address);
    return true;
}

// Counts probes, not list entries: a probe with three open entries adds one. Each probe
// acknowledged also saves the list and tells the panel's listener.
int ConsoleAlarms::acknowledgeAll() {
    int count = 0;
    for (int address = 0; address < kAlarmAddresses; ++address)
        if (acknowledge(address))
            ++count;
    return count;
}

void ConsoleAlarms::listChanged(int address) {
    // The whole list is handed over each time, and before the listener is told.
    if (m_store)
        m_store->save(m_history.entries());
    if (m_panelChanged)
        m_panelChanged(address);
}

QString ConsoleAlarms::keepListIn(AlarmListStore* store) {
    // The store stays set even when loading reports trouble, so later changes are still saved to
    // it.
    m_store = store;
    if (!m_store)
        return {};
    QString why;
    m_history.restore(m_store->load(why));
    return why;
}

void ConsoleAlarms::programEnds() {
    // The peaks move with every read; the list is written with them as the program ends (the
    // store, an output after this one, waits for it).
    if (m_store)
        m_store->save(m_history.entries());
}

QString ConsoleAlarms::levelWords(double v, int address) const {
    QString text = valueText(v, address).simplified();
    // Three decimals, without the zeros that end them: "10 V/m", "0.265 W/m²".
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    // For example "10.000 V/m": the number "10.000" loses its zeros, then the point, and gives "10
    // V/m". The test for a point keeps a whole number such as "100" from shrinking to "1".
    QString number = text.left(space);
    if (number.contains(QLatin1Char('.'))) {
        while (number.endsWith(QLatin1Char('0')))
            number.chop(1);
        if (number.endsWith(QLatin1Char('.')))
            number.chop(1);
    }
    return number + text.mid(space);
}

// Builds up to two phrases, the present state and an alarm that is over but not acknowledged, and
// joins them with "; ". Limits come from the settings in force now, so an older alarm is worded
// with today's limit.
ConsoleAlarms::PanelAlarm ConsoleAlarms::panelAlarm(int address) const {
    PanelAlarm panel;
    QStringList words;
    const std::optional<double> limit = m_settings.limitFor(address);
    const std::optional<double> lower = m_settings.lowerFor(address);
    const auto stateWords = [&](AlarmState state) -> QString {
        switch (state) {
        case AlarmState::Alarm:
            return limit ? QStringLiteral("ALARM > ") + levelWords(*limit, address)
                         : QStringLiteral("ALARM");
        case AlarmState::Low:
            return lower ? QStringLiteral("LOW < ") + levelWords(*lower, address)
                         : QStringLiteral("LOW");
        case AlarmState::Warning:
            return limit ? QStringLiteral("WARNING, limit ") + levelWords(*limit, address)
                         : QStringLiteral("WARNING");
        case AlarmState::Normal:
            break;
        }
        return {};
    };
    if (m_output)
        if (const std::optional<AlarmJudge::Status> status = m_output->judge().status(address)) {
            panel.state = status->state;
            panel.stale = status->stale;
            if (status->state != AlarmState::Normal) {
                QString now = stateWords(status->state);
                if (status->stale)
                    now += QStringLiteral(", stale");
                const AlarmEntry* open = nullptr;
                // Cleared entries and those of an earlier run do not describe the present state.
                // With several matches the last in the list counts.
                for (const AlarmEntry& e : m_history.entries())
                    if (e.address == address && !e.cleared && !e.fromEarlierRun)
                        open = &e;
                if (open && open->acknowledged)
                    now += QStringLiteral(", acknowledged");
                words << now;
            }
        }
    // While the state is raised, the first phrase already speaks for the alarm. Without running
    // alarms the state is empty, and the history alone can still give this phrase.
    if (!panel.state || !IsRaised(*panel.state))
        if (const AlarmEntry* over = m_history.unacknowledgedAfter(address)) {
            panel.unacknowledged = over->state;
            const QString at = QDateTime::fromMSecsSinceEpoch(
                                   std::chrono::duration_cast<std::chrono::milliseconds>(
                                       over->raised.time_since_epoch())
                                       .count())
                                   .toString(QStringLiteral("HH:mm:ss"));
            words << stateWords(over->state) +
                         (over->raises > 1
                              ? QStringLiteral(", %1 times since %2").arg(over->raises).arg(at)
                              : QStringLiteral(" at %1").arg(at)) +
                         QStringLiteral(", not acknowledged");
        }
    panel.words = words.join(QStringLiteral("; "));
    return panel;
}

AlarmsDialog& ConsoleAlarms::dialog(QWidget* parent) {
    if (!m_dialog) {
        m_dialog = new AlarmsDialog(*this, parent);
        // Closing deletes the dialog and so empties m_dialog, and the next call makes a new one.
        // While one exists, the parent passed in is ignored.
        m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    }
    return *m_dialog;
}

} // namespace probe
