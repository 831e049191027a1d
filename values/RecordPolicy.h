#pragma once

#include <QString>

namespace probe {

// How a recording reaches the disk ([record] sync=, --record-sync).
enum class RecordSync {
    Row,    // every row synced as soon as it is written
    Second, // what was written synced within a second (the default)
    None,   // left to the kernel, as before there was a choice
};

// When a recording starts its next file ([record] rotate=, --record-rotate), beside its size.
enum class RecordRotation { None, Hourly, Daily };

// How a recording's CSV is written ([record] profile=, --record-profile).
enum class RecordProfile {
    Rfc4180, // "," between fields, "." in numbers, UTC times: for scripts and every CSV reader
    Excel,   // a byte-order mark, ";", a decimal comma, local times: for a spreadsheet in a
             // locale whose decimal mark is the comma
};

// Everything but where the recording goes.
struct RecordPolicy {
    RecordSync sync = RecordSync::Second;
    RecordRotation rotate = RecordRotation::None;
    long long rotateSize = 0; // bytes; 0: no limit
    RecordProfile profile = RecordProfile::Rfc4180;

    // A new file now and then, each closed with its checksum beside it.
    bool rotates() const { return rotate != RecordRotation::None || rotateSize > 0; }
    bool operator==(const RecordPolicy&) const = default;
};

// The words as the settings file and the options take them: "row", "second", "none"; "hourly",
// "daily"; "rfc4180", "excel".
QString RecordSyncWord(RecordSync sync);
QString RecordRotationWord(RecordRotation rotation);
QString RecordProfileWord(RecordProfile profile);

// One value into `policy`, or why it cannot be used, in the operator's words ("sync=often: not
// one of row, second, none"); `what` names the value as the caller knows it ("sync=",
// "--record-sync"). A size is a whole number of bytes, or of KiB, MiB or GiB with K, M or G
// after it ("64M"), from 1 byte up. Empty when the value is taken.
QString TakeRecordSync(RecordPolicy& policy, const QString& what, const QString& value);
QString TakeRecordRotation(RecordPolicy& policy, const QString& what, const QString& value);
QString TakeRecordRotateSize(RecordPolicy& policy, const QString& what, const QString& value);
QString TakeRecordProfile(RecordPolicy& policy, const QString& what, const QString& value);

} // namespace probe
