/*
 * Makes one numbered read out of one level query. ask() times the query on both clocks and hands
 * ReadLevel a Stamp, which fills in the departure time and context while the query is still under
 * way. conclude() then combines that record with the caller's failure count and decoded level.
 */
#include "readings/ReadCycle.h"

#include "link/ProbeQueries.h"
#include "link/QueryLeaving.h"

namespace probe {

namespace {

// Stamps the query and takes the context in the query itself, once its frame has gone.
class Stamp final : public QueryLeaving {
  public:
    Stamp(LevelQuery& query, WallClock& wallClock, ReadContextSource* contexts, int address)
        : m_query(query), m_wallClock(wallClock), m_contexts(contexts), m_address(address) {}
    void left(Clock::Duration at) override {
        m_query.left = {at, m_wallClock.now()};
        // Without a source the query keeps its default context, in which nothing is set.
        if (m_contexts)
            m_query.context = m_contexts->current(m_address);
    }

  private:
    LevelQuery& m_query;
    WallClock& m_wallClock;
    ReadContextSource* m_contexts;
    int m_address;
};

} // namespace

LevelQuery ReadCycle::ask(int address, const QByteArray& addrPrefix, QByteArray& reply) {
    LevelQuery query;
    query.asked = m_link.clock.now();
    Stamp stamp(query, m_wallClock, m_contexts, address);
    query.answered = ReadLevel(m_link, addrPrefix, reply, &stamp);
    query.ended = m_wallClock.now();
    return query;
}

LevelRead ReadCycle::conclude(const LevelQuery& query, int address, const QString& identity,
                              int failCount, std::optional<float> reading) {
    LevelRead read;
    // Failed reads take a number too, and the first read is 1.
    read.sequence = ++m_reads;
    read.left = query.left;
    read.ended = query.ended;
    read.address = address;
    read.identity = identity;
    read.context = query.context;
    if (reading) {
        read.status = ReadStatus::Good;
        // Set before the correction, so without tables the probe's own reading stands.
        read.value = *reading;
        read.failCount = 0;
        if (m_corrections)
            read.correction =
                m_corrections->correct(identity, *reading, query.context, query.ended, read.value);
    } else {
        read.failCount = failCount + 1;
        // With three failures tolerated, failCount 2 becomes 3 and gives Failed, while 3 becomes 4
        // and gives Off.
        read.status = read.failCount > kFailuresTolerated ? ReadStatus::Off : ReadStatus::Failed;
    }
    return read;
}

} // namespace probe
