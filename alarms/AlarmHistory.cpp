/*
 * Keeps a bounded list of alarm episodes, oldest first, and turns it into JSON and back. m_open
 * holds the index of each address's open entry: add() closes that entry when the state changes,
 * then continues a recent episode or appends a new entry, while judged() widens the open entry's
 * peak between changes. Dropping entries from the front moves the rest, so m_open must be shifted
 * or reset with it. After restore() nothing is open, though a restored entry that had cleared can
 * still be continued.
 */
#include "alarms/AlarmHistory.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace probe {

namespace {

using SystemTime = std::chrono::system_clock::time_point;

// Written into each list; ParseAlarmList refuses any other number.
constexpr int kListVersion = 1;

QString TimeText(SystemTime t) {
    return QDateTime::fromMSecsSinceEpoch(
               std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count(),
               Qt::UTC)
        .toString(Qt::ISODateWithMs);
}

// A missing or non-text value reads as an empty string, which is no valid time, and so gives
// nothing.
std::optional<SystemTime> TimeFrom(const QJsonValue& value) {
    const QDateTime t = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!t.isValid())
        return std::nullopt;
    return SystemTime(std::chrono::milliseconds(t.toMSecsSinceEpoch()));
}

std::optional<AlarmState> StateFrom(const QString& word) {
    for (const AlarmState s :
         {AlarmState::Normal, AlarmState::Warning, AlarmState::Alarm, AlarmState::Low})
        if (AlarmStateWord(s) == word)
            return s;
    return std::nullopt;
}

} // namespace

// Null for an address out of range or with nothing open. The pointer holds only until m_entries
// grows or loses an entry.
AlarmEntry* AlarmHistory::open(int address) {
    if (address < 0 || address >= kAlarmAddresses || m_open[address] < 0)
        return nullptr;
    return &m_entries[static_cast<std::size_t>(m_open[address])];
}

// The newest entry of this address and state decides alone; older ones are not tried. One cleared
// at 10:00:00 is continued by a raise at 10:05:00, but not by one at 10:05:01.
AlarmEntry* AlarmHistory::episodeOf(const AlarmChange& c) {
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it)
        if (it->address == c.address && it->state == c.state && !it->fromEarlierRun)
            return !it->acknowledged && it->cleared && c.at - *it->cleared <= kEpisodeQuiet
                       ? &*it
                       : nullptr;
    return nullptr;
}

bool AlarmHistory::add(const AlarmChange& c) {
    AlarmEntry* entry = open(c.address);
    // An acknowledgement repeats an earlier change, its old `from` included. Without this early
    // return it would close the entry and count a second raise.
    if (c.acknowledged) {
        if (entry)
            entry->acknowledged = true;
        return false;
    }
    // Going stale, coming back fresh and new limits keep the state, so the entry goes on
    // untouched. A first judgement also has `from` equal to the state but must pass, or a probe
    // that starts in alarm would get no entry.
    if (c.stale || (!c.first && c.state == c.from) || c.address < 0 || c.address >= kAlarmAddresses)
        return false;
    if (entry) {
        // What gets here ends the open entry, even on the way to a worse state: from warning to
        // alarm, the warning's entry clears at the moment the alarm's begins.
        entry->cleared = c.at;
        // The judge's peak is that of this raise; the entry's, of its whole episode.
        if (!std::isnan(c.peak))
            entry->peak = entry->state == AlarmState::Low ? std::min(entry->peak, c.peak)
                                                          : std::max(entry->peak, c.peak);
        m_open[c.address] = -1;
    }
    if (c.state == AlarmState::Normal)
        return false;
    // In the same state again within its episode (a probe swinging about its limit goes from
    // alarm to warning and back): its entry goes on.
    if (AlarmEntry* again = episodeOf(c)) {
        again->cleared.reset();
        ++again->raises;
        again->peak = c.state == AlarmState::Low ? std::min(again->peak, c.value)
                                                 : std::max(again->peak, c.value);
        m_open[c.address] = static_cast<int>(again - m_entries.data());
        return false;
    }
    if (m_entries.size() >= kKept) {
        // Each remaining entry moves down one place and the indices follow: 7 becomes 6, and 0
        // becomes -1, which means closed. This comes before push_back, so that the new entry's
        // index is taken from the final positions.
        m_entries.erase(m_entries.begin());
        for (int& index : m_open)
            if (index >= 0)
                --index; // the oldest, if open, was the first: it is gone
    }
    // The value that raised the entry is also its first peak.
    m_entries.push_back({c.at, c.address, c.identity, c.state, c.value, c.value, {}, false});
    m_open[c.address] = static_cast<int>(m_entries.size()) - 1;
    // A warning gets its entry, but the caller is not told of a new episode.
    return IsRaised(c.state);
}

// Without an open entry the value is ignored, so readings of a probe in normal change nothing.
void AlarmHistory::judged(int address, double value) {
    if (AlarmEntry* entry = open(address))
        entry->peak = entry->state == AlarmState::Low ? std::min(entry->peak, value)
                                                      : std::max(entry->peak, value);
}

// Marks cleared entries, warnings and those of an earlier run as well, whereas an acknowledged
// change in add() marks just the open one.
bool AlarmHistory::acknowledge(int address) {
    bool any = false;
    for (AlarmEntry& e : m_entries)
        if (e.address == address && !e.acknowledged) {
            e.acknowledged = true;
            any = true;
        }
    return any;
}

int AlarmHistory::unacknowledged() const {
    return static_cast<int>(
        std::count_if(m_entries.begin(), m_entries.end(),
                      [](const AlarmEntry& e) { return IsRaised(e.state) && !e.acknowledged; }));
}

// An entry still open in this run is passed over.
const AlarmEntry* AlarmHistory::unacknowledgedAfter(int address) const {
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it)
        if (it->address == address && IsRaised(it->state) && !it->acknowledged &&
            (it->cleared || it->fromEarlierRun))
            return &*it;
    return nullptr;
}

void AlarmHistory::restore(std::vector<AlarmEntry> entries) {
    // The newest are at the end, so the front is cut: of 1200 entries the first 200 go.
    if (entries.size() > kKept)
        entries.erase(entries.begin(), entries.end() - static_cast<std::ptrdiff_t>(kKept));
    // The flag makes episodeOf() look past such an entry, so a raise in this run does not continue
    // it.
    for (AlarmEntry& e : entries)
        if (!e.cleared)
            e.fromEarlierRun = true;
    m_entries = std::move(entries);
    m_open.fill(-1);
}

QByteArray AlarmListJson(const std::vector<AlarmEntry>& entries) {
    QJsonArray list;
    for (const AlarmEntry& e : entries) {
        QJsonObject o{{QStringLiteral("raised"), TimeText(e.raised)},
                      {QStringLiteral("address"), e.address},
                      {QStringLiteral("identity"), e.identity},
                      {QStringLiteral("state"), AlarmStateWord(e.state)},
                      {QStringLiteral("value"), e.value},
                      {QStringLiteral("peak"), e.peak},
                      {QStringLiteral("acknowledged"), e.acknowledged},
                      {QStringLiteral("raises"), e.raises}};
        // A missing "cleared" is what tells restore() that the alarm still stood; fromEarlierRun
        // itself is not written.
        if (e.cleared)
            o.insert(QStringLiteral("cleared"), TimeText(*e.cleared));
        list.append(o);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("version"), kListVersion},
                                     {QStringLiteral("alarms"), list}})
        .toJson(QJsonDocument::Indented);
}

// All or nothing: one entry without a readable time, state or address refuses the whole list, and
// `why` names it by its place, counted from 1.
std::optional<std::vector<AlarmEntry>> ParseAlarmList(const QByteArray& json, QString& why) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (!doc.isObject()) {
        // Well-formed JSON that is not an object, such as a bare array, leaves no parse error to
        // quote.
        why = error.error != QJsonParseError::NoError ? error.errorString()
                                                      : QStringLiteral("not a list of alarms");
        return std::nullopt;
    }
    // A missing version reads as 0 and is refused too.
    if (doc.object().value(QStringLiteral("version")).toInt() != kListVersion) {
        why = QStringLiteral("not a list of alarms of this version");
        return std::nullopt;
    }
    std::vector<AlarmEntry> entries;
    int index = 0;
    for (const QJsonValue& item : doc.object().value(QStringLiteral("alarms")).toArray()) {
        ++index;
        const QJsonObject o = item.toObject();
        AlarmEntry e;
        const std::optional<SystemTime> raised = TimeFrom(o.value(QStringLiteral("raised")));
        const std::optional<AlarmState> state =
            StateFrom(o.value(QStringLiteral("state")).toString());
        // The default of -1 makes a missing address fail the range check below; 0 would pass as a
        // real probe.
        e.address = o.value(QStringLiteral("address")).toInt(-1);
        if (!raised || !state || e.address < 0 || e.address >= kAlarmAddresses) {
            why = QStringLiteral("alarm %1 of the list cannot be read").arg(index);
            return std::nullopt;
        }
        e.raised = *raised;
        e.state = *state;
        e.identity = o.value(QStringLiteral("identity")).toString();
        e.value = o.value(QStringLiteral("value")).toDouble();
        e.peak = o.value(QStringLiteral("peak")).toDouble();
        e.acknowledged = o.value(QStringLiteral("acknowledged")).toBool();
        // A list without the count reads as one raise, and zero or less is lifted to 1.
        e.raises = std::max(1, o.value(QStringLiteral("raises")).toInt(1));
        if (o.contains(QStringLiteral("cleared")))
            e.cleared = TimeFrom(o.value(QStringLiteral("cleared")));
        entries.push_back(e);
    }
    return entries;
}

} // namespace probe
