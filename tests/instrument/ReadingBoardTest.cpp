// The board between the polling loop and the clients: what a scan drops, what the meter switches
// say, what a wait for a fresh read waits for, and the conditions behind the status registers.
#include "instrument/ReadingBoard.h"

#include "QStringPrinting.h"
#include "WhileWaiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace probe;
using probe::test::WhileWaiting;
using namespace std::chrono_literals;

namespace {

// A read whose level query left now, on the steady clock the board's marks are taken on.
LevelRead BoardRead(int address, ReadStatus status, float value = 0) {
    LevelRead read;
    read.address = address;
    read.status = status;
    read.value = value;
    read.left.monotonic = std::chrono::steady_clock::now().time_since_epoch();
    return read;
}

// The test would run into its ctest limit if a wait lasted that long.
std::chrono::steady_clock::time_point Never() {
    return std::chrono::steady_clock::now() + 60s;
}

std::vector<ProbeState> States(const ReadingBoard& board, std::vector<int> addresses) {
    std::vector<ProbeState> states;
    for (const ProbeEntry& e : board.entries(addresses))
        states.push_back(StateOf(e));
    return states;
}

TEST(ReadingBoard, AScanReplacesTheCatalogueAndDropsEveryRead) {
    ReadingBoard board;
    EXPECT_FALSE(board.scanned());
    board.levelRead(BoardRead(4, ReadStatus::Good, 1));
    board.levelRead(BoardRead(100, ReadStatus::Good, 1)); // no such channel: not kept
    board.levelRead(BoardRead(-1, ReadStatus::Good, 1));
    const int asked[] = {4, 99};
    auto entries = board.entries(asked);
    ASSERT_TRUE(entries[0].read);
    EXPECT_EQ(entries[0].read->value, 1);
    EXPECT_FALSE(entries[1].read);

    board.scanStarted();
    EXPECT_FALSE(board.entries(asked)[0].read);
    EXPECT_EQ(States(board, {4, 9}), (std::vector{ProbeState::Scan, ProbeState::Scan}));
    EXPECT_TRUE(board.catalogue().empty()); // the panels are gone while it runs
    board.scanEnded({{9, "FT71W 0909"}, {4, "FT71W 0404"}});
    EXPECT_TRUE(board.scanned());
    const std::vector<ScannedProbe> catalogue = board.catalogue();
    ASSERT_EQ(catalogue.size(), 2u);
    EXPECT_EQ(catalogue[0].address, 4);
    EXPECT_EQ(catalogue[0].identity, "FT71W 0404");
    EXPECT_EQ(catalogue[1].address, 9);
    EXPECT_FALSE(board.entries(asked)[0].read);
    EXPECT_EQ(States(board, {4, 9, 5}),
              (std::vector{ProbeState::None, ProbeState::None, ProbeState::None}));
}

// A probe off is OFF whatever its latest read was: its box cleared, or its fourth failure.
TEST(ReadingBoard, TheMeterSwitchesSayWhatIsPolled) {
    ReadingBoard board;
    board.scanEnded({{2, {}}, {3, {}}, {4, {}}});
    board.levelRead(BoardRead(2, ReadStatus::Good, 1));
    board.levelRead(BoardRead(3, ReadStatus::Failed));
    board.levelRead(BoardRead(4, ReadStatus::Good, 1));
    EXPECT_EQ(States(board, {2, 3, 4}),
              (std::vector{ProbeState::Good, ProbeState::Failed, ProbeState::Good}));
    board.pollingSwitched(2, false);
    board.levelRead(BoardRead(3, ReadStatus::Off));
    EXPECT_EQ(States(board, {2, 3, 4}),
              (std::vector{ProbeState::Off, ProbeState::Off, ProbeState::Good}));
    board.pollingSwitched(2, true); // on again: its last read stands until the next
    EXPECT_EQ(StateOf(board.entries(std::vector{2})[0]), ProbeState::Good);
}

// Only reads whose query left after the mark count (one already on its way does not); probes of
// the scan that are polled are waited for, the others (switched off, not scanned) not at all.
TEST(ReadingBoard, AWaitIsOnlyForProbesThatWillBeRead) {
    ReadingBoard board;
    board.scanEnded({{2, {}}, {3, {}}, {5, {}}, {6, {}}});
    board.levelRead(BoardRead(2, ReadStatus::Good, 1));
    board.levelRead(BoardRead(5, ReadStatus::Off));
    board.pollingSwitched(6, false);
    const LevelRead onItsWay = BoardRead(2, ReadStatus::Good, 9); // asked before the mark
    const ReadMark mark = ReadingBoard::mark();
    bool complete = false;
    std::vector<ProbeEntry> seen;
    {
        WhileWaiting loop(board, [&] {
            board.levelRead(onItsWay); // ends after the mark, but its query left before
            board.levelRead(BoardRead(3, ReadStatus::Failed));
            board.levelRead(BoardRead(2, ReadStatus::Good, 2));
        });
        const int asked[] = {2, 3, 5, 6, 7};
        seen = board.awaitFresh(mark, asked, Never(), complete);
    }
    EXPECT_TRUE(complete);
    ASSERT_TRUE(seen[0].read);
    EXPECT_EQ(seen[0].read->value, 2); // neither the read from before nor the one on its way
    EXPECT_TRUE(ReadingBoard::IsFresh(seen[0], mark));
    EXPECT_TRUE(ReadingBoard::IsFresh(seen[1], mark));
    EXPECT_FALSE(ReadingBoard::IsFresh(seen[2], mark));
    EXPECT_EQ(StateOf(seen[3]), ProbeState::Off);
    EXPECT_EQ(StateOf(seen[4]), ProbeState::None); // not scanned
    EXPECT_EQ(board.waiting(), 0);
}

TEST(ReadingBoard, AWaitEndsIncompleteAtItsDeadline) {
    ReadingBoard board;
    board.scanEnded({{2, {}}});
    board.levelRead(BoardRead(2, ReadStatus::Good, 1));
    const ReadMark mark = ReadingBoard::mark();
    bool complete = true;
    const int asked[] = {2};
    const auto seen = board.awaitFresh(mark, asked, std::chrono::steady_clock::now(), complete);
    EXPECT_FALSE(complete);
    EXPECT_FALSE(ReadingBoard::IsFresh(seen[0], mark));
}

TEST(ReadingBoard, StopEndsAWaitAndEveryWaitToCome) {
    ReadingBoard board;
    board.scanEnded({{2, {}}});
    const int asked[] = {2};
    bool complete = true;
    {
        WhileWaiting stopper(board, [&] { board.stop(); });
        board.awaitFresh(ReadingBoard::mark(), asked, Never(), complete);
        EXPECT_FALSE(complete);
    }
    complete = true;
    board.awaitFresh(ReadingBoard::mark(), asked, Never(), complete);
    EXPECT_FALSE(complete);
    EXPECT_TRUE(board.stopping());
}

// A wait across a rescan goes on for the first read after it; one for an address the new scan
// leaves out ends with the scan.
TEST(ReadingBoard, AWaitAcrossARescanIsForTheFirstReadAfterIt) {
    ReadingBoard board;
    board.scanEnded({{2, {}}, {3, {}}});
    const ReadMark mark = ReadingBoard::mark();
    bool complete = false;
    std::vector<ProbeEntry> seen;
    {
        WhileWaiting loop(board, [&] {
            board.scanStarted();
            board.levelRead(BoardRead(2, ReadStatus::Good, 7)); // a scan nested in the loop's pass
            board.scanEnded({{2, {}}});
            board.levelRead(BoardRead(2, ReadStatus::Good, 8));
        });
        const int asked[] = {2, 3};
        seen = board.awaitFresh(mark, asked, Never(), complete);
    }
    EXPECT_TRUE(complete);
    ASSERT_TRUE(seen[0].read);
    EXPECT_EQ(seen[0].read->value, 8);
    EXPECT_FALSE(seen[1].listed);
}

// Whatever the read carries comes back as the loop handed it, its identity aside (the catalogue
// has it): a client can tell two reads apart and say when each one's query left.
TEST(ReadingBoard, KeepsTheWholeReadButItsIdentity) {
    ReadingBoard board;
    board.scanEnded({{6, "FT71W 0606"}});
    LevelRead read = BoardRead(6, ReadStatus::Failed);
    read.identity = QStringLiteral("FT71W 0606");
    read.failCount = 3;
    read.sequence = 41;
    read.left = {std::chrono::hours(7) + 3ms, std::chrono::system_clock::time_point(1'000'000s)};
    read.ended = read.left.wall + 12ms;
    read.context.frequencyHz = 87494822;
    read.context.polarisation = Polarisation::Vertical;
    read.context.point[0] = 'D';
    read.context.point[1] = '4';
    read.context.forward = {ForwardPower::Kind::Measured, -3.5};
    read.correction = {Calibration::Uncal, UncalReason::AboveTable, 2.5f, 0};
    board.levelRead(read);
    const ProbeEntry kept = board.entries(std::vector{6})[0];
    ASSERT_TRUE(kept.read);
    EXPECT_EQ(kept.read->sequence, 41u);
    EXPECT_EQ(kept.read->left.monotonic, read.left.monotonic);
    EXPECT_EQ(kept.read->left.wall, read.left.wall);
    EXPECT_EQ(kept.read->ended, read.ended);
    EXPECT_EQ(kept.read->address, 6);
    EXPECT_EQ(kept.read->status, ReadStatus::Failed);
    EXPECT_EQ(kept.read->failCount, 3);
    EXPECT_EQ(kept.read->context, read.context);
    EXPECT_EQ(kept.read->correction, read.correction);
    EXPECT_EQ(kept.read->identity, "");
    EXPECT_TRUE(kept.listed);
    EXPECT_TRUE(kept.polled);
}

// The loop writes while clients read: a client sees one read or the next, never half of each,
// nor a read with the switches of another moment.
TEST(ReadingBoard, AClientNeverSeesHalfOfTwoReads) {
    ReadingBoard board;
    board.scanEnded({{8, {}}});
    std::atomic<bool> done{false};
    std::thread loop([&] {
        for (std::uint64_t n = 1; n <= 200'000; ++n) {
            LevelRead read = BoardRead(8, ReadStatus::Good, static_cast<float>(n));
            read.sequence = n;
            read.left.monotonic = std::chrono::nanoseconds(n);
            read.ended = std::chrono::system_clock::time_point(std::chrono::microseconds(n));
            read.context.frequencyHz = static_cast<double>(n);
            read.correction.raw = static_cast<float>(n);
            board.levelRead(read);
            board.pollingSwitched(8, n % 2 == 0);
        }
        done = true;
    });
    const int asked[] = {8};
    std::uint64_t looks = 0;
    std::uint64_t torn = 0;
    std::uint64_t last = 0;
    while (!done) {
        const ProbeEntry entry = board.entries(asked)[0];
        ++looks;
        if (!entry.read)
            continue;
        const std::uint64_t n = entry.read->sequence;
        const bool whole = entry.read->value == static_cast<float>(n) &&
                           entry.read->left.monotonic == std::chrono::nanoseconds(n) &&
                           entry.read->ended.time_since_epoch() == std::chrono::microseconds(n) &&
                           entry.read->context.frequencyHz == static_cast<double>(n) &&
                           entry.read->correction.raw == static_cast<float>(n);
        torn += !whole || n < last;
        last = n;
    }
    loop.join();
    EXPECT_EQ(torn, 0u) << "of " << looks << " looks";
}

// The conditions of the status registers, with their counts of rises: a scan that came and went
// between two looks still counts.
TEST(ReadingBoard, StatusCountsWhatSetIn) {
    ReadingBoard board;
    EXPECT_FALSE(board.status().scanning);
    board.scanStarted();
    board.scanStarted(); // Start pressed at the scan's event point
    board.scanEnded({{2, {}}});
    BoardStatus status = board.status();
    EXPECT_TRUE(status.scanning);
    EXPECT_EQ(status.scans, 1u);
    EXPECT_TRUE(status.withoutGood); // 02 has no read yet
    board.scanEnded({{2, {}}, {3, {}}});
    board.levelRead(BoardRead(2, ReadStatus::Good, 1));
    board.levelRead(BoardRead(3, ReadStatus::Good, 1));
    status = board.status();
    EXPECT_FALSE(status.scanning);
    EXPECT_FALSE(status.withoutGood);
    const std::uint64_t rises = status.withoutGoodRises;
    board.pollingSwitched(3, false);
    EXPECT_TRUE(board.status().withoutGood);
    board.pollingSwitched(3, true);
    board.levelRead(BoardRead(3, ReadStatus::Good, 1));
    EXPECT_FALSE(board.status().withoutGood);
    EXPECT_EQ(board.status().withoutGoodRises, rises + 1);

    board.alarmChanged(2, true);
    board.alarmChanged(3, true);
    board.alarmChanged(2, false);
    EXPECT_TRUE(board.status().alarmRaised);
    board.alarmChanged(3, false);
    EXPECT_FALSE(board.status().alarmRaised);
    EXPECT_EQ(board.status().alarmRises, 1u);
}

} // namespace
