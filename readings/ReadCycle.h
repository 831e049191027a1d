#pragma once

#include "link/Clock.h"
#include "link/Link.h"
#include "readings/Corrections.h"
#include "readings/LevelRead.h"
#include "readings/ReadContext.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace probe {

// Failed reads in a row that a probe is allowed: the next one switches it off. A dead probe would
// otherwise cost a whole reply limit in every pass and slow every other probe on the line.
inline constexpr int kFailuresTolerated = 3;

// A level query as it went: whether the probe answered, and what its read takes from the moment
// the query left.
struct LevelQuery {
    bool answered = false;   // ReadLevel's answer: the reply holds the level's bytes
    Clock::Duration asked{}; // the link's clock before the query (SettleAfterFailedRead counts
                             // from here)
    ReadTime left;           // its frame was written
    std::chrono::system_clock::time_point ended; // its reply was in, or its limit passed
    ReadContext context;                         // in force when it left
};

// The one read cycle of the console's polling loop and of probe-cli's poll: a level query, and
// its outcome turned into the read that every output is handed. Each program runs one for as
// long as it runs, on the polling thread; it numbers the reads.
class ReadCycle {
  public:
    ReadCycle(Link link, WallClock& wallClock) : m_link(link), m_wallClock(wallClock) {}

    // Where each query takes the context in force from; none (the start): no context.
    void setContextSource(ReadContextSource* source) { m_contexts = source; }
    // The probes' correction tables; none (the start): every reading is the probe's own.
    void setCorrections(Corrections* corrections) { m_corrections = corrections; }

    // Asks the probe at `address`, behind addrPrefix, for its level (ReadLevel; reply as it
    // leaves it). The moment the frame has gone, the query is stamped on both clocks and takes
    // the context of that probe.
    LevelQuery ask(int address, const QByteArray& addrPrefix, QByteArray& reply);

    // The read that the query makes of the probe at `address`, which had `failCount` failed reads
    // in a row before it. `reading`: the reply's level when the query was answered, none when not.
    // A reading clears the count; a failure adds one, and the failure past kFailuresTolerated is
    // the read that switches the probe off (status Off): the program stops asking it. A reading
    // is corrected by the probe's table at the frequency of the query's context.
    LevelRead conclude(const LevelQuery& query, int address, const QString& identity, int failCount,
                       std::optional<float> reading);

  private:
    Link m_link;
    WallClock& m_wallClock;
    ReadContextSource* m_contexts = nullptr;
    Corrections* m_corrections = nullptr;
    std::uint64_t m_reads = 0;
};

} // namespace probe
