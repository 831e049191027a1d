#pragma once

#include "cli/PollArguments.h"
#include "cli/PollControl.h"
#include "link/Clock.h"
#include "link/Link.h"
#include "readings/Corrections.h"
#include "readings/LevelRead.h"
#include "readings/ReadContext.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

namespace probe {

// A stop asked for from outside the poll (SIGINT, SIGTERM).
class StopRequest {
  public:
    virtual ~StopRequest() = default;
    virtual bool requested() = 0;
    // Sleeps for d, or less when a stop comes meanwhile.
    virtual void sleepFor(Clock::Duration d) = 0;
};

// What the poll works with; the entry point fills it in.
struct PollSetup {
    Link link;            // the open port, and the monotonic clock that paces the rounds
    WallClock& wallClock; // stamps each read
    // The level reply's bytes as a number: BytesToSingle through the scratch file.
    std::function<float(const QByteArray&)> decodeLevel;
    std::vector<ReadingOutput*> outputs; // each read goes to every one, in order
    StopRequest& stop;
    std::function<void(const QString&)> tell; // a line for the technician (standard error)
    // Where every level query takes the context in force from as it leaves; none: no context.
    ReadContextSource* readContext = nullptr;
    // The instrument server's calls (a client's ROUTe), taken before every query and in the
    // pauses; null: none come.
    PollControl* control = nullptr;
    // The probes' correction tables; none: every reading is the probe's own.
    Corrections* corrections = nullptr;
};

enum class PollEnd {
    Rounds,  // the rounds asked for are done
    Stopped, // a stop was asked for
    AllOff,  // every probe was switched off
};

// probe-cli's poll. First asks each address once for its identity ("?v", like the console's
// scan); a probe that does not answer is polled all the same, with an empty identity. Then
// polls the addresses in turn, round after round, with the console's ReadLevel, and hands each
// read to the outputs. A round starts no sooner than the interval after the start of the one
// before. The stop is looked at before every query and ends the pause between rounds at once;
// a query under way ends as it would.
//
// The console's read cycle (ReadCycle) makes every read, and its rule holds: the fourth failed
// read in a row switches a probe off (its read says so) and it is not asked again in this run,
// unless a client of the instrument server switches it on again (ROUTe:CLOSe) or the recovery
// says otherwise (PollArguments::recovery, as the console has it): a silent address is asked for
// its identity up to its tries; a probe switched off is switched on again after the retry time;
// a lost port is opened again when its device is back (tried once a second), and the probes
// polled when it went are polled again. A probe a client switched off (ROUTe:OPEN) waits for a
// client to switch it on. While one of those is to come, every probe being off does not end the
// poll: it waits.
PollEnd Poll(const PollSetup& setup, const PollArguments& arguments);

} // namespace probe
