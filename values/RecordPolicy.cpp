/*
 * Turns the words and sizes an operator writes into the fields of a RecordPolicy, and the enum
 * values back into words. The settings that are words go through one template, which asks the Word
 * functions for each choice's spelling, so reading, writing and the error text share one
 * vocabulary. A size goes through ReadWholeNumber instead. A refused value leaves the policy as it
 * was and comes back as a reason, an accepted one as an empty string.
 */
#include "values/RecordPolicy.h"

#include "values/WholeNumber.h"

#include <QStringList>

#include <initializer_list>
#include <limits>
#include <optional>
#include <utility>

namespace probe {

namespace {

// The choice whose word the value is (in any case), or why it is none of them.
template <class Choice>
QString TakeWord(Choice& choice, const QString& what, const QString& value,
                 std::initializer_list<Choice> choices, QString (*word)(Choice)) {
    // Collected in the order the caller lists the choices, since the error text shows them in that
    // order.
    QStringList words;
    for (const Choice c : choices) {
        if (value.trimmed().compare(word(c), Qt::CaseInsensitive) == 0) {
            choice = c;
            return {};
        }
        words.append(word(c));
    }
    // One arg call fills all three places in a single pass, so a "%3" typed inside the value is
    // not itself replaced.
    return QStringLiteral("%1%2: not one of %3").arg(what, value, words.join(QLatin1String(", ")));
}

} // namespace

QString RecordSyncWord(RecordSync sync) {
    switch (sync) {
    case RecordSync::Row:
        return QStringLiteral("row");
    case RecordSync::Second:
        return QStringLiteral("second");
    case RecordSync::None:
        return QStringLiteral("none");
    }
    return {};
}

QString RecordRotationWord(RecordRotation rotation) {
    switch (rotation) {
    case RecordRotation::None:
        return QStringLiteral("none");
    case RecordRotation::Hourly:
        return QStringLiteral("hourly");
    case RecordRotation::Daily:
        return QStringLiteral("daily");
    }
    return {};
}

QString RecordProfileWord(RecordProfile profile) {
    switch (profile) {
    case RecordProfile::Rfc4180:
        return QStringLiteral("rfc4180");
    case RecordProfile::Excel:
        return QStringLiteral("excel");
    }
    return {};
}

QString TakeRecordSync(RecordPolicy& policy, const QString& what, const QString& value) {
    return TakeWord(policy.sync, what, value,
                    {RecordSync::Row, RecordSync::Second, RecordSync::None}, RecordSyncWord);
}

QString TakeRecordRotation(RecordPolicy& policy, const QString& what, const QString& value) {
    return TakeWord(policy.rotate, what, value,
                    {RecordRotation::Hourly, RecordRotation::Daily, RecordRotation::None},
                    RecordRotationWord);
}

QString TakeRecordRotateSize(RecordPolicy& policy, const QString& what, const QString& value) {
    QString digits = value.trimmed();
    long long unit = 1;
    const std::pair<QChar, long long> units[] = {{QLatin1Char('K'), 1LL << 10},
                                                 {QLatin1Char('M'), 1LL << 20},
                                                 {QLatin1Char('G'), 1LL << 30}};
    for (const auto& [letter, bytes] : units)
        if (digits.endsWith(letter, Qt::CaseInsensitive)) {
            digits.chop(1);
            unit = bytes;
        }
    // Dividing the largest value by the unit keeps the product below from overflowing: with G the
    // count may be at most 8589934591. For "64M" the count is 64 and the unit 1048576, which gives
    // 67108864 bytes.
    const std::optional<long long> count =
        ReadWholeNumber(digits, std::numeric_limits<long long>::max() / unit);
    // Zero is refused because a rotateSize of 0 stands for no limit.
    if (!count || *count < 1)
        return QStringLiteral("%1%2: not a size in bytes from 1 up (64M: 64 MiB; K, M, G)")
            .arg(what, value);
    policy.rotateSize = *count * unit;
    return {};
}

QString TakeRecordProfile(RecordPolicy& policy, const QString& what, const QString& value) {
    return TakeWord(policy.profile, what, value, {RecordProfile::Rfc4180, RecordProfile::Excel},
                    RecordProfileWord);
}

} // namespace probe
