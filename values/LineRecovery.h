#pragma once

#include <QString>

#include <chrono>

namespace probe {

// What the programs do, when asked, to get over a line that fails for a while: all off by
// default, as the console has always been.
//
// - reconnect ([line] reconnect=true, probe-cli --reconnect): a port that was lost is opened
//   again when its device comes back, and the probes polled when it went are polled again.
// - retryOff ([polling] retry_off=SECONDS, --retry-off): a probe switched off by its failed reads
//   is switched on again that long after, as ticking its box would; 0: never.
// - identityTries ([scan] identity_tries=N, --identity-tries): a scan asks a silent address for
//   its identity up to N times; 1: once.
struct LineRecovery {
    bool reconnect = false;
    std::chrono::seconds retryOff{0};
    int identityTries = 1;

    bool operator==(const LineRecovery&) const = default;
};

// The longest wait before a switched-off probe is tried again, and the most identity tries.
inline constexpr std::chrono::seconds kLongestRetryOff{24 * 60 * 60};
inline constexpr int kMostIdentityTries = 10;

// One value into `recovery`, or why it cannot be used, in the operator's words ("retry_off=soon:
// not a number of seconds from 0 to 86400"); `what` names it as the caller knows it. Empty when
// it is taken.
QString TakeReconnect(LineRecovery& recovery, const QString& what, const QString& value);
QString TakeRetryOff(LineRecovery& recovery, const QString& what, const QString& value);
QString TakeIdentityTries(LineRecovery& recovery, const QString& what, const QString& value);

// As the menu and the settings file name them: "60 s", "never"; the settings file's words
// "true", "false", "60", "3".
QString RetryOffText(std::chrono::seconds after);

} // namespace probe
