/*
 * Carries alarm settings between three forms: the settings object, the text of the dialog's
 * fields, and the settings file's keys with their values. The keys are the common ground: showing
 * starts from AlarmSettingsKeys, reading builds pairs for ParseAlarmSettings, and saving compares
 * two key maps. Only the per-probe lines are taken apart here; making sense of the values is left
 * to the parser.
 */
#include "console/AlarmFields.h"

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace probe {

namespace {

// "limit.05" -> "05=3.5", joined: the probes' own values of one stem.
QString ProbeLine(const std::map<QString, QString>& keys, const QString& stem) {
    QStringList parts;
    // The dot keeps the plain key "limit" out, so only keys such as "limit.05" match; the map's
    // order sorts the parts by key.
    const QString prefix = stem + QLatin1Char('.');
    for (const auto& [key, value] : keys)
        if (key.startsWith(prefix))
            parts << key.mid(prefix.size()) + QLatin1Char('=') + value;
    return parts.join(QStringLiteral(", "));
}

// "05=3.5, 07=off" as the file's keys "limit.05" and "limit.07".
void ReadProbeLine(const QString& line, const QString& stem, const QString& fieldName,
                   std::vector<std::pair<QString, QString>>& keys, QStringList& problems) {
    for (const QString& entry : line.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString item = entry.trimmed();
        // A blank between two commas is passed over, as is one after a last comma.
        if (item.isEmpty())
            continue;
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        if (equals < 0) {
            problems << QStringLiteral("%1 \"%2\": write the probe's two digits, \"=\" and the "
                                       "level, as in 05=3.5")
                            .arg(fieldName, item);
            continue;
        }
        // With the stem "limit", "05 = 3.5" becomes the key "limit.05" and the value "3.5".
        // Neither side is checked here, and a probe named twice gives two pairs.
        keys.emplace_back(stem + QLatin1Char('.') + item.left(equals).trimmed(),
                          item.mid(equals + 1).trimmed());
    }
}

} // namespace

AlarmFields FieldsOf(const AlarmSettings& settings) {
    const std::map<QString, QString> keys = AlarmSettingsKeys(settings);
    const auto value = [&keys](const char* key) {
        const auto it = keys.find(QLatin1String(key));
        return it == keys.end() ? QString() : it->second;
    };
    AlarmFields f;
    f.limit = value("limit");
    f.warning = value("warning");
    f.average = settings.averageSeconds > 0 ? value("average") : QStringLiteral("0");
    f.lower = value("lower");
    // Written from the number itself, so the field is filled whether or not the keys hold a
    // hysteresis; 15 digits show 0.1 as "0.1".
    f.hysteresis = QString::number(settings.hysteresisPercent, 'g', 15);
    f.probeLimits = ProbeLine(keys, QStringLiteral("limit"));
    f.probeLowers = ProbeLine(keys, QStringLiteral("lower"));
    return f;
}

std::optional<AlarmSettings> ParseAlarmFields(const AlarmFields& fields, QStringList& problems) {
    std::vector<std::pair<QString, QString>> keys;
    const std::pair<const char*, const QString*> plain[] = {{"limit", &fields.limit},
                                                            {"warning", &fields.warning},
                                                            {"average", &fields.average},
                                                            {"lower", &fields.lower},
                                                            {"hysteresis", &fields.hysteresis}};
    for (const auto& [key, text] : plain)
        if (!text->trimmed().isEmpty())
            keys.emplace_back(QLatin1String(key), *text);
    // The caller's list may already hold lines, so only growth from here on counts as failure. The
    // parser runs even after a bad probe line, so that the reasons come out together.
    const qsizetype before = problems.size();
    ReadProbeLine(fields.probeLimits, QStringLiteral("limit"), QStringLiteral("Probes' limits"),
                  keys, problems);
    ReadProbeLine(fields.probeLowers, QStringLiteral("lower"),
                  QStringLiteral("Probes' lower bounds"), keys, problems);
    AlarmSettings settings = ParseAlarmSettings(keys, problems);
    if (problems.size() > before)
        return std::nullopt;
    return settings;
}

QList<SettingChange> AlarmSettingChanges(const AlarmSettings& from, const AlarmSettings& to) {
    const std::map<QString, QString> was = AlarmSettingsKeys(from);
    const std::map<QString, QString> now = AlarmSettingsKeys(to);
    std::set<QString> keys;
    for (const auto& [key, value] : was)
        keys.insert(key);
    for (const auto& [key, value] : now)
        keys.insert(key);
    QList<SettingChange> changes;
    for (const QString& key : keys) {
        const auto w = was.find(key);
        const auto n = now.find(key);
        const QString value = n == now.end() ? QString() : n->second;
        // A limit of "3" that is no longer set compares "3" with the empty text and is written as
        // empty; the same text on both sides is left out.
        if (w == was.end() || w->second != value)
            changes.append({QStringLiteral("alarms/") + key, value});
    }
    return changes;
}

} // namespace probe
