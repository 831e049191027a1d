// The board between the polling loop and the clients: what a scan drops, what the meter switches
// say, what a wait for a fresh read waits for, and the conditions behind the status registers.
#include "instrument/ReadingBoard.h"

#include "QStringPrinting.h"
#include "WhileWaiting.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace probe;
using probe::test::WhileWaiting;
using namespace std::chrono_literals;

namespace {

LevelRead BoardRead(int address, ReadStatus status, float value = 0) {
    LevelRead read;
    read.address = address;
    read.status = status;
    read.value = value;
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

// Only reads that come after the mark count; probes of the scan that are polled are waited
// for, the others (switched off, not scanned) not at all.
TEST(ReadingBoard, AWaitIsOnlyForProbesThatWillBeRead) {
    ReadingBoard board;
    board.scanEnded({{2, {}}, {3, {}}, {5, {}}, {6, {}}});
    board.levelRead(BoardRead(2, ReadStatus::Good, 1));
    board.levelRead(BoardRead(5, ReadStatus::Off));
    board.pollingSwitched(6, false);
    const ReadMark mark = board.mark();
    bool complete = false;
    std::vector<ProbeEntry> seen;
    {
        WhileWaiting loop(board, [&] {
            board.levelRead(BoardRead(3, ReadStatus::Failed));
            board.levelRead(BoardRead(2, ReadStatus::Good, 2));
        });
        const int asked[] = {2, 3, 5, 6, 7};
        seen = board.awaitFresh(mark, asked, Never(), complete);
    }
    EXPECT_TRUE(complete);
    ASSERT_TRUE(seen[0].read);
    EXPECT_EQ(seen[0].read->value, 2); // not the read from before the mark
    EXPECT_TRUE(ReadingBoard::IsFresh(seen[0], 2, mark));
    EXPECT_TRUE(ReadingBoard::IsFresh(seen[1], 3, mark));
    EXPECT_FALSE(ReadingBoard::IsFresh(seen[2], 5, mark));
    EXPECT_EQ(StateOf(seen[3]), ProbeState::Off);
    EXPECT_EQ(StateOf(seen[4]), ProbeState::None); // not scanned
    EXPECT_EQ(board.waiting(), 0);
}

TEST(ReadingBoard, AWaitEndsIncompleteAtItsDeadline) {
    ReadingBoard board;
    board.scanEnded({{2, {}}});
    board.levelRead(BoardRead(2, ReadStatus::Good, 1));
    const ReadMark mark = board.mark();
    bool complete = true;
    const int asked[] = {2};
    const auto seen = board.awaitFresh(mark, asked, std::chrono::steady_clock::now(), complete);
    EXPECT_FALSE(complete);
    EXPECT_FALSE(ReadingBoard::IsFresh(seen[0], 2, mark));
}

TEST(ReadingBoard, StopEndsAWaitAndEveryWaitToCome) {
    ReadingBoard board;
    board.scanEnded({{2, {}}});
    const int asked[] = {2};
    bool complete = true;
    {
        WhileWaiting stopper(board, [&] { board.stop(); });
        board.awaitFresh(board.mark(), asked, Never(), complete);
        EXPECT_FALSE(complete);
    }
    complete = true;
    board.awaitFresh(board.mark(), asked, Never(), complete);
    EXPECT_FALSE(complete);
    EXPECT_TRUE(board.stopping());
}

// A wait across a rescan goes on for the first read after it; one for an address the new scan
// leaves out ends with the scan.
TEST(ReadingBoard, AWaitAcrossARescanIsForTheFirstReadAfterIt) {
    ReadingBoard board;
    board.scanEnded({{2, {}}, {3, {}}});
    const ReadMark mark = board.mark();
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
