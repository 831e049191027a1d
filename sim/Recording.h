#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace probesim {

// A recording the console or probe-cli wrote: a header line naming the columns, then a row per
// level read. Columns are found by name in any order (time, address, identity, reading and
// status must be there; others are left alone), so later columns and other orders read the same.
// Read both as the default profile writes it (RFC 4180: "," between fields, "." in numbers,
// CRLF, UTC times "2026-12-15T10:41:07.123Z") and as the spreadsheet profile does (a UTF-8
// byte-order mark, ";" between fields, a decimal comma, times in the local zone without "T":
// "2026-12-15 11:41:07,123"); a first line "sep=;" names the separator too. Quoted fields may
// hold separators, quotes (doubled) and line ends.

// A file that cannot be replayed; what() names the file and the line.
class RecordingError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct RecordedRead {
    std::int64_t timeUs; // since 1970 in the recording's zone; only differences matter
    int address;
    std::string identity;         // as the probe sent it: a spreadsheet's apostrophe taken off
    std::optional<float> reading; // nothing: a failed read, or the one that switched it off
    std::size_t line;             // where it starts in the file, from 1

    bool operator==(const RecordedRead&) const = default;
};

struct Recording {
    std::vector<RecordedRead> reads; // in the file's order
    std::size_t cutShort = 0;        // rows with too few fields (a program killed while writing)
};

// `name` is what errors call the text. Throws RecordingError.
Recording parseRecording(std::string_view text, const std::string& name);
Recording readRecording(const std::string& path);

// "2026-12-15T10:41:07.123Z", "2026-12-15 11:41:07,123", "...+01:00": microseconds since 1970,
// in the zone the text gives (none: as written). Nothing when it is not a time.
std::optional<std::int64_t> parseRecordedTime(std::string_view text);

} // namespace probesim
