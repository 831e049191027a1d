/*
 * Checks the text of each line recovery option and stores it, and words the retry delay for
 * display. A Take function writes its field after the value has passed, so a refused one leaves
 * the recovery as it was. The messages put `what` straight before the value, so it brings its own
 * separator: "retry_off=" and "soon".
 */
#include "values/LineRecovery.h"

#include "values/WholeNumber.h"

#include <optional>

namespace probe {

QString TakeReconnect(LineRecovery& recovery, const QString& what, const QString& value) {
    const QString word = value.trimmed().toLower();
    if (word != QLatin1String("true") && word != QLatin1String("false"))
        return QStringLiteral("%1%2 is neither true nor false").arg(what, value);
    recovery.reconnect = word == QLatin1String("true");
    return {};
}

QString TakeRetryOff(LineRecovery& recovery, const QString& what, const QString& value) {
    const std::optional<long long> seconds =
        ReadWholeNumber(value.trimmed(), kLongestRetryOff.count());
    if (!seconds)
        return QStringLiteral("%1%2: not a number of seconds from 0 (never) to %3")
            .arg(what, value)
            .arg(kLongestRetryOff.count());
    recovery.retryOff = std::chrono::seconds(*seconds);
    return {};
}

QString TakeIdentityTries(LineRecovery& recovery, const QString& what, const QString& value) {
    const std::optional<long long> tries = ReadWholeNumber(value.trimmed(), kMostIdentityTries);
    // ReadWholeNumber is given the upper end alone, so 0 has to be refused here.
    if (!tries || *tries < 1)
        return QStringLiteral("%1%2: not a number of tries from 1 to %3")
            .arg(what, value)
            .arg(kMostIdentityTries);
    recovery.identityTries = static_cast<int>(*tries);
    return {};
}

QString RetryOffText(std::chrono::seconds after) {
    if (after.count() <= 0)
        return QStringLiteral("never");
    // The largest unit that divides evenly is used, so nothing is rounded: 7200 is "2 h", 5400 is
    // "90 min" and 90 is "90 s".
    if (after.count() % 3600 == 0)
        return QStringLiteral("%1 h").arg(after.count() / 3600);
    if (after.count() % 60 == 0)
        return QStringLiteral("%1 min").arg(after.count() / 60);
    return QStringLiteral("%1 s").arg(after.count());
}

} // namespace probe
