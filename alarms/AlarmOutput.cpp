/*
 * Sends each read through the judge and passes a resulting change to the listeners, keeping the
 * latest change of each address. That memory carries an acknowledgement over to later changes in
 * the same state, lets acknowledge() send a change again, and brings a new instrument listener up
 * to date. Two helpers name the alarm file and word a change as a line of text.
 */
#include "alarms/AlarmOutput.h"

#include "readings/ReadingFields.h"

namespace probe {

namespace {

QString Level(double v) {
    return ShortestReading(static_cast<float>(v)) + QStringLiteral(" V/m");
}

} // namespace

void AlarmOutput::levelRead(const LevelRead& read) {
    std::optional<AlarmChange> change = m_judge.judge(read);
    if (!change)
        return;
    // A real change of state starts unacknowledged, so a new alarm must be acknowledged anew.
    if (!change->first && change->from == change->state && change->address >= 0 &&
        change->address < int(m_latest.size())) {
        const std::optional<AlarmChange>& latest = m_latest[change->address];
        change->acknowledged = latest && latest->state == change->state && latest->acknowledged;
    }
    tell(*change);
}

bool AlarmOutput::acknowledge(int address) {
    // A second acknowledgement of the same state is refused, so the listeners hear of it once.
    if (address < 0 || address >= int(m_latest.size()) || !m_latest[address] ||
        m_latest[address]->state == AlarmState::Normal || m_latest[address]->acknowledged)
        return false;
    AlarmChange again = *m_latest[address];
    again.acknowledged = true;
    tell(again);
    return true;
}

void AlarmOutput::setInstrumentListener(Listener listener) {
    m_instrumentListener = std::move(listener);
    if (m_instrumentListener)
        for (const std::optional<AlarmChange>& latest : m_latest)
            if (latest)
                m_instrumentListener(*latest);
}

// The change is stored before the listeners run, so one that calls acknowledge() finds this
// change. The file's listener comes first.
void AlarmOutput::tell(const AlarmChange& change) {
    if (change.address >= 0 && change.address < int(m_latest.size()))
        m_latest[change.address] = change;
    if (m_fileListener)
        m_fileListener(change);
    for (const Listener& listener : m_listeners)
        listener(change);
    if (m_brokerListener)
        m_brokerListener(change);
    if (m_instrumentListener)
        m_instrumentListener(change);
}

QString AlarmFilePath(const QString& recordingPath) {
    QString stem = recordingPath;
    // The ending is matched in any case: "run.CSV" gives "run-alarms.csv".
    if (stem.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        stem.chop(4);
    return stem + QStringLiteral("-alarms.csv");
}

QString AlarmLine(const AlarmChange& c) {
    const QString address = QStringLiteral("%1").arg(c.address, 2, 10, QLatin1Char('0'));
    if (c.acknowledged || c.stale)
        return {};
    if (IsRaised(c.state) && (c.first || c.from != c.state)) {
        // The judge gives alarm only with a limit set and low only with a lower bound, so the
        // value read here exists. A change built elsewhere must keep to that.
        const QString bound = c.state == AlarmState::Alarm
                                  ? QStringLiteral("limit %1").arg(Level(*c.limit))
                                  : QStringLiteral("lower bound %1").arg(Level(*c.lower));
        return QStringLiteral("%1 %2 raised: %3 (%4)")
            .arg(address, AlarmStateWord(c.state), Level(c.value), bound);
    }
    // Going from low straight to alarm was answered above as a raise, so the new state here is
    // normal or warning.
    if (!c.first && IsRaised(c.from) && c.from != c.state)
        return QStringLiteral("%1 %2 cleared, now %3: %4 (peak %5)")
            .arg(address, AlarmStateWord(c.from), AlarmStateWord(c.state), Level(c.value),
                 Level(c.peak));
    return {};
}

} // namespace probe
