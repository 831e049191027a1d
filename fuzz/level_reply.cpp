// The level query's reply collection and parsing, fed any bytes in any pieces at any pace.
#include "ReplySchedule.h"
#include "link/ProbeQueries.h"
#include "link/ReplyCollection.h"

using namespace probe;
using namespace probe::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ScriptedLine line(data, size);
    const auto start = line.clock.peek();
    QByteArray reply = "left over";
    const bool read = ReadLevel({line.port, line.clock}, "#05", reply);

    Expect(line.port.frames() == std::vector<QByteArray>{"#05?T*"}, "one frame");
    // The wait ends at the first turn after which exactly five characters have come.
    const std::vector<QByteArray> reads = line.reads();
    QByteArray gathered;
    for (const QByteArray& r : reads) {
        Expect(gathered.size() != 5, "no turn after the reply was five long");
        gathered += r;
    }
    Expect(line.clock.peek() - start <= kOverrunFactor * kQueryLimit + std::chrono::seconds(2),
           "the wait ends");
    const qsizetype t = gathered.indexOf('T');
    if (read) {
        // A "T" with at least the four bytes of a value after it; the reply is what follows it.
        Expect(t >= 0 && reply == gathered.mid(t + 1) && reply.size() >= 4, "T and four bytes");
    } else {
        Expect(t < 0 || gathered.size() - t - 1 < 4 ||
                   line.clock.peek() - start > kOverrunFactor * kQueryLimit,
               "a T and four bytes in time is a reading");
    }
    return 0;
}
