// A client's message to the instrument, from any bytes, from a client with the control right:
// the reply is one line of printable ASCII or nothing, no longer than a reply may be, the error
// queue stays bounded, and a channel list names only addresses that exist.
#include "Expect.h"
#include "instrument/ChannelList.h"
#include "instrument/InstrumentControl.h"
#include "instrument/ReadingBoard.h"
#include "instrument/ScpiSession.h"

#include <chrono>
#include <cstdint>
#include <span>

using namespace probe;
using probe::fuzz::Expect;

namespace {

class FixedWallClock final : public WallClock {
  public:
    TimePoint now() override { return TimePoint(std::chrono::hours(500000)); }
};

// The program behind the instrument. Nothing it has is polled, so that nothing a message asks
// waits for a read (READ?, INIT;*OPC?): a switch off is made on the board, a switch on is
// refused as during a scan.
class SwitchesOff final : public InstrumentControl {
  public:
    explicit SwitchesOff(ReadingBoard& board) : m_board(board) {}
    RouteOutcome route(std::span<const int> addresses, bool on, CallLimit) override {
        if (on)
            return RouteOutcome::ScanRunning;
        for (const int a : addresses)
            m_board.pollingSwitched(a, false);
        return RouteOutcome::Switched;
    }
    ProgramCheck check(CallLimit) override { return {true, true}; }

  private:
    ReadingBoard& m_board;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView message(reinterpret_cast<const char*>(data), qsizetype(size));

    static FixedWallClock wall;
    static ReadingBoard board;
    static SwitchesOff program(board);
    static const bool scanned = [] {
        board.scanEnded({{2, "FT71W \"0202\"\n"}, {3, "FT71W 0303"}, {7, {}}});
        LevelRead read;
        read.ended = wall.now() - std::chrono::seconds(3);
        read.address = 2;
        read.status = ReadStatus::Good;
        read.value = 12.5f;
        board.levelRead(read);
        board.pollingSwitched(2, false); // its reading stays, nothing waits for the next
        read.address = 3;
        read.status = ReadStatus::Off;
        board.levelRead(read);
        board.pollingSwitched(7, false);
        board.alarmChanged(2, true);
        return true;
    }();
    (void)scanned;

    ScpiSession session(board, {"maker", "model", "serial", "1.0"}, wall, {true, &program});
    // Twice: the second message runs on what the first left behind.
    for (int pass = 0; pass < 2; ++pass) {
        const QByteArray reply = session.execute(message);
        if (!reply.isEmpty()) {
            Expect(reply.endsWith('\n'), "a reply ends in LF");
            Expect(reply.size() <= kLongestReply, "a reply is bounded");
            for (qsizetype i = 0; i + 1 < reply.size(); ++i) {
                const auto c = static_cast<unsigned char>(reply[i]);
                Expect(c >= 0x20 && c < 0x7F, "a reply is printable ASCII on one line");
            }
        }
        Expect(session.errorCount() <= ScpiErrorQueue::kCapacity, "the error queue is bounded");
    }

    const auto parsed = ParseChannelList(message);
    if (const auto* addresses = std::get_if<std::vector<int>>(&parsed)) {
        Expect(!addresses->empty() && addresses->size() <= std::size_t(kMostChannels),
               "a list names 1 to kMostChannels addresses");
        for (const int a : *addresses)
            Expect(a >= 0 && a <= kHighestAddress, "a listed address exists");
    }
    return 0;
}
