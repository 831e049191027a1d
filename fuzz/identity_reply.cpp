// The identity query's reply collection and parsing, fed any bytes in any pieces at any pace.
#include "ReplySchedule.h"
#include "link/ProbeQueries.h"
#include "link/ReplyCollection.h"

using namespace probe;
using namespace probe::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ScriptedLine line(data, size);
    const auto start = line.clock.peek();
    QByteArray reply = "left over";
    const bool answered = QueryProbe({line.port, line.clock}, "#05", "?v", reply);

    // The frame went out once, as "#05?v*".
    Expect(line.port.frames() == std::vector<QByteArray>{"#05?v*"}, "one frame");
    // The wait ends at the first turn that brings a "*", or once the line has gone quiet past the
    // limit, and within the overrun bound of a line that never goes quiet.
    const std::vector<QByteArray> reads = line.reads();
    QByteArray gathered;
    for (std::size_t i = 0; i < reads.size(); ++i) {
        Expect(!gathered.contains('*'), "no turn after the one that brought the star");
        gathered += reads[i];
    }
    Expect(line.clock.peek() - start <= kOverrunFactor * kQueryLimit + std::chrono::seconds(2),
           "the wait ends");
    // The identity is what follows the first "#" (unless that is the last character) up to the
    // first "*" after it; without text before that "*" there is none.
    const qsizetype afterHash = gathered.indexOf('#') + 1;
    const QByteArray rest = afterHash < gathered.size() ? gathered.mid(afterHash) : gathered;
    const qsizetype star = rest.indexOf('*');
    if (answered)
        Expect(star > 0 && reply == rest.left(star), "the text before the star");
    else
        Expect(star <= 0 || line.clock.peek() - start > kOverrunFactor * kQueryLimit,
               "a star after some text is an answer");
    return 0;
}
