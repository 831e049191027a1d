// The board between the polling loop and the clients: what a scan drops, and what READ? waits for.
#include "instrument/ReadingBoard.h"

#include "QStringPrinting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace probe;
using namespace std::chrono_literals;

namespace {

LevelRead BoardRead(int address, ReadStatus status, float value = 0) {
    LevelRead read;
    read.address = address;
    read.status = status;
    read.value = value;
    return read;
}

// Calls `act` on another thread once a client waits on the board.
class WhileWaiting {
  public:
    WhileWaiting(ReadingBoard& board, std::function<void()> act)
        : m_thread([&board, act] {
              while (board.waiting() == 0)
                  std::this_thread::yield();
              act();
          }) {}
    ~WhileWaiting() { m_thread.join(); }

  private:
    std::thread m_thread;
};

TEST(ReadingBoard, AScanReplacesTheCatalogueAndDropsEveryRead) {
    ReadingBoard board(0ms);
    EXPECT_FALSE(board.scanned());
    board.levelRead(BoardRead(4, ReadStatus::Good, 1));
    board.levelRead(BoardRead(100, ReadStatus::Good, 1)); // no such channel: not kept
    board.levelRead(BoardRead(-1, ReadStatus::Good, 1));
    const int asked[] = {4, 99};
    auto reads = board.latest(asked);
    ASSERT_TRUE(reads[0]);
    EXPECT_EQ(reads[0]->value, 1);
    EXPECT_FALSE(reads[1]);

    board.scanEnded({{9, "FT71W 0909"}, {4, "FT71W 0404"}});
    EXPECT_TRUE(board.scanned());
    const std::vector<ScannedProbe> catalogue = board.catalogue();
    ASSERT_EQ(catalogue.size(), 2u);
    EXPECT_EQ(catalogue[0].address, 4);
    EXPECT_EQ(catalogue[0].identity, "FT71W 0404");
    EXPECT_EQ(catalogue[1].address, 9);
    EXPECT_FALSE(board.latest(asked)[0]);
}

// Only reads that end after the wait began count; addresses of the scan whose probe was not
// switched off are waited for, the others not at all.
TEST(ReadingBoard, NextWaitsOnlyForProbesThatWillBeRead) {
    ReadingBoard board(60s); // the test would run into its ctest limit if it waited that long
    board.scanEnded({{2, {}}, {3, {}}, {5, {}}});
    board.levelRead(BoardRead(2, ReadStatus::Good, 1));
    board.levelRead(BoardRead(5, ReadStatus::Off));
    std::vector<std::optional<LevelRead>> reads;
    {
        WhileWaiting loop(board, [&] {
            board.levelRead(BoardRead(3, ReadStatus::Failed));
            board.levelRead(BoardRead(2, ReadStatus::Good, 2));
        });
        const int asked[] = {2, 3, 5, 7};
        reads = board.next(asked);
    }
    ASSERT_TRUE(reads[0]);
    EXPECT_EQ(reads[0]->value, 2); // not the read from before the wait
    ASSERT_TRUE(reads[1]);
    EXPECT_EQ(reads[1]->status, ReadStatus::Failed);
    ASSERT_TRUE(reads[2]);
    EXPECT_EQ(reads[2]->status, ReadStatus::Off);
    EXPECT_FALSE(reads[3]); // not scanned
    EXPECT_EQ(board.waiting(), 0);
}

// Whatever the read carries comes back as the loop handed it, its identity aside (the catalogue
// has it): a client can tell two reads apart and say when each one's query left.
TEST(ReadingBoard, KeepsTheWholeReadButItsIdentity) {
    ReadingBoard board(60s);
    board.scanEnded({{6, "FT71W 0606"}});
    LevelRead read = BoardRead(6, ReadStatus::Failed);
    read.identity = QStringLiteral("FT71W 0606");
    read.failCount = 3;
    read.sequence = 41;
    read.left = {std::chrono::hours(7) + 3ms, std::chrono::system_clock::time_point(1'000'000s)};
    read.ended = read.left.wall + 12ms;
    board.levelRead(read);
    const int asked[] = {6};
    for (const std::optional<LevelRead>& kept :
         {board.latest(asked)[0], [&] {
              WhileWaiting loop(board, [&] { board.levelRead(read); });
              return board.next(asked)[0];
          }()}) {
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->sequence, 41u);
        EXPECT_EQ(kept->left.monotonic, read.left.monotonic);
        EXPECT_EQ(kept->left.wall, read.left.wall);
        EXPECT_EQ(kept->ended, read.ended);
        EXPECT_EQ(kept->address, 6);
        EXPECT_EQ(kept->status, ReadStatus::Failed);
        EXPECT_EQ(kept->failCount, 3);
        EXPECT_EQ(kept->context, read.context);
        EXPECT_EQ(kept->identity, "");
    }
}

// The loop writes while clients read: a client sees one read or the next, never half of each.
TEST(ReadingBoard, AClientNeverSeesHalfOfTwoReads) {
    ReadingBoard board(0ms);
    std::atomic<bool> done{false};
    std::thread loop([&] {
        for (std::uint64_t n = 1; n <= 200'000; ++n) {
            LevelRead read = BoardRead(8, ReadStatus::Good, static_cast<float>(n));
            read.sequence = n;
            read.left.monotonic = std::chrono::nanoseconds(n);
            read.ended = std::chrono::system_clock::time_point(std::chrono::microseconds(n));
            board.levelRead(read);
        }
        done = true;
    });
    const int asked[] = {8};
    std::uint64_t looks = 0;
    std::uint64_t torn = 0;
    std::uint64_t last = 0;
    while (!done) {
        const std::optional<LevelRead> read = board.latest(asked)[0];
        ++looks;
        if (!read)
            continue;
        const std::uint64_t n = read->sequence;
        const bool whole = read->value == static_cast<float>(n) &&
                           read->left.monotonic == std::chrono::nanoseconds(n) &&
                           read->ended.time_since_epoch() == std::chrono::microseconds(n);
        torn += !whole || n < last;
        last = n;
    }
    loop.join();
    EXPECT_EQ(torn, 0u) << "of " << looks << " looks";
}

TEST(ReadingBoard, NextGivesNothingPastItsLimit) {
    ReadingBoard board(20ms);
    board.scanEnded({{2, {}}});
    board.levelRead(BoardRead(2, ReadStatus::Good, 1));
    const int asked[] = {2};
    EXPECT_FALSE(board.next(asked)[0]);
}

TEST(ReadingBoard, StopEndsAWaitAndEveryWaitToCome) {
    ReadingBoard board(60s);
    board.scanEnded({{2, {}}});
    const int asked[] = {2};
    {
        WhileWaiting stopper(board, [&] { board.stop(); });
        EXPECT_FALSE(board.next(asked)[0]);
    }
    EXPECT_FALSE(board.next(asked)[0]);
}

TEST(ReadingBoard, ANewScanEndsAWaitForTheOldOne) {
    ReadingBoard board(60s);
    board.scanEnded({{2, {}}});
    const int asked[] = {2};
    WhileWaiting scan(board, [&] { board.scanEnded({{2, {}}}); });
    EXPECT_FALSE(board.next(asked)[0]);
}

} // namespace
