#pragma once

#include "link/Clock.h"
#include "readings/ReadContext.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <vector>

namespace probe {

// How one level read ended: a reading, a failed read, or the failed read that switched the probe
// off (its fourth in a row).
enum class ReadStatus { Good, Failed, Off };

// What the probe's correction table made of a good read: its reading is the probe's own reading
// corrected by the table's factor at the frequency under test, or, where the table gives none,
// the probe's own reading flagged as uncalibrated.
enum class Calibration : std::uint8_t {
    None,    // the probe has no table: the reading is its own, as always
    Applied, // the reading is the corrected field
    Uncal,   // the probe has a table that gave no factor: the reading is its own, flagged
};
// Why a table gave no factor.
enum class UncalReason : std::uint8_t {
    NoFrequency, // no frequency is set
    BelowTable,  // the frequency lies below the table's first row
    AboveTable,  // above its last
    Refused,     // the table cannot be used
    NotFinite,   // the factor made a reading that is no finite number of the probe's own
};
struct Correction {
    Calibration calibration = Calibration::None;
    UncalReason reason = UncalReason::NoFrequency; // Uncal only
    float raw = 0;                                 // the probe's own reading (Applied and Uncal)
    float factorDb = 0;                            // the factor applied (Applied only)
    bool operator==(const Correction&) const = default;
};

// A moment of a read on both clocks: the monotonic one (the link's clock, the steady clock in the
// programs), to set it beside other moments of the same run, and the wall clock, for the records.
struct ReadTime {
    Clock::Duration monotonic{};
    std::chrono::system_clock::time_point wall;
};

// One level read of the polling loop (or of probe-cli's poll), as every output of readings sees
// it: the recording, the trend history, the lamps' words, the broker and the instrument. The
// read cycle (ReadCycle) makes it.
struct LevelRead {
    // The program's reads so far, of every probe, this one included: the first read of a run is
    // 1, and no two reads of a run share a number.
    std::uint64_t sequence = 0;
    ReadTime left; // when its level query left the console: the frame was written
    std::chrono::system_clock::time_point ended; // when the read ended, wall-clock time
    int address = 0;
    QString identity; // the probe's identity, trimmed of surrounding spaces
    ReadStatus status = ReadStatus::Failed;
    float value = 0;       // the reading (corrected where a factor applies); only a good read
                           // has one
    int failCount = 0;     // failed reads in a row, this one included; 0 after a good read
    ReadContext context;   // in force when the query left
    Correction correction; // what the probe's table made of a good read
};

// A probe that a scan found: the console's bus scan gives it a panel; probe-cli's poll asks it.
struct ScannedProbe {
    int address = 0;
    QString identity; // trimmed of surrounding spaces; empty when the probe gave none
};

// An output of readings. The polling loop calls it once per read, after the panel shows the
// read, on the user-interface thread. It must not wait: a row is one write, a chart update is
// throttled, a network message is queued for another thread.
class ReadingOutput {
  public:
    virtual ~ReadingOutput() = default;
    virtual void levelRead(const LevelRead& read) = 0;
    // A scan has begun: no probe is polled until it ends. Called on the same thread as
    // levelRead. Scans nest (Start pressed while one runs): every start has its end.
    virtual void scanStarted() {}
    // A scan has ended and these probes, in the order they are polled, are the ones polled from
    // now on; reads of the scan before are over. Called on the same thread as levelRead.
    virtual void scanEnded(const std::vector<ScannedProbe>& /*probes*/) {}
    // The polling of the probe at `address` was switched on or off by its meter switch (the
    // operator's box, or a client's ROUTe); its fourth failed read in a row switches it off too,
    // which its read (ReadStatus::Off) says. Called on the same thread as levelRead.
    virtual void pollingSwitched(int /*address*/, bool /*on*/) {}
    // The program is about to stop at once, without unwinding (the console's Exit): hand on
    // what is still held, within a short bound. No read follows.
    virtual void programEnds() {}
    // What it could not do so far, in words ("12 rows were lost"), or nothing: probe-cli's poll
    // ends non-zero when an output fell short.
    virtual QString shortfall() const { return {}; }
    // True once where it writes is gone for good (the reader of a pipe went away): probe-cli's
    // poll ends then.
    virtual bool destinationGone() const { return false; }
};

} // namespace probe
