// The bookkeeping behind scanning parts at once: a part's rows may only be used when no scan can
// have stopped it, and a part nobody scans must never be waited for.
#include "engine/scan/part_board.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

namespace skerrivel {
namespace {

using Kind = PartBoard::Reached::Kind;

PartBoard FourParts() {
  return PartBoard({0, 100, 200, 300});
}

// Whether the part's scan is told to go on (counting nothing).
bool GoesOn(PartBoard& board, std::size_t part) {
  return board.ReportScanned(part, 0);
}

const KeepGoing kKeepGoing = [] { return true; };

TEST(PartBoard, PartsAreClaimedLowestFirstAndOnlyOnce) {
  PartBoard board = FourParts();
  EXPECT_EQ(board.ClaimNext(), 1u);
  EXPECT_EQ(board.ClaimNext(), 2u);
  EXPECT_EQ(board.ClaimNext(), 3u);
  EXPECT_EQ(board.ClaimNext(), std::nullopt);
  board.Release(2);
  EXPECT_EQ(board.ClaimNext(), 2u);
  EXPECT_EQ(board.ClaimNext(), std::nullopt);
  EXPECT_EQ(board.Begin(2), 200u);
  EXPECT_EQ(board.End(1), 200u);
  EXPECT_EQ(board.End(3), UINT64_MAX);
}

// A text decoded as it is read: parts are made every so many bytes as they are claimed or
// reached, and none past where the text turns out to end, however it ends against them.
TEST(PartBoard, GrowingPartsEndWhereTheTextEnds) {
  struct Case {
    std::uint64_t end;
    std::size_t parts;  // parts 0..parts-1 begin before the end
  };
  for (const Case c : {Case{0, 1}, Case{1, 1}, Case{100, 1}, Case{101, 2}, Case{250, 3}}) {
    SCOPED_TRACE(c.end);
    PartBoard board({0}, {100, 100, 1});
    EXPECT_TRUE(board.Grows());
    EXPECT_EQ(board.End(0), 100u);
    EXPECT_EQ(board.ClaimNext(), 1u);
    EXPECT_EQ(board.Begin(1), 100u);
    // Reached before anyone claimed it: taken over by the scan that got there.
    EXPECT_EQ(board.Reach(2, kKeepGoing).kind, Kind::kAbsorbed);
    EXPECT_EQ(board.ClaimNext(), 3u);
    EXPECT_EQ(board.End(3), 400u);
    board.TextEndsAt(c.end);
    EXPECT_EQ(board.size(), c.parts);
    EXPECT_EQ(board.ClaimNext(), std::nullopt);
    EXPECT_EQ(board.End(c.parts - 1), UINT64_MAX);
  }
  // Each part a share of the text before it, from the least size up to the most.
  const PartBoard shares({0}, {100, 400, 2});
  for (const auto& [part, begin] : std::vector<std::pair<std::size_t, std::uint64_t>>{
           {1, 100}, {2, 200}, {3, 300}, {4, 450}, {5, 675}, {6, 1012}, {7, 1412}, {8, 1812}})
    EXPECT_EQ(shares.Begin(part), begin) << part;
  // Fixed cuts first, then growing past the last of them.
  PartBoard mixed({0, 30}, {100, 100, 1});
  EXPECT_EQ(mixed.Begin(1), 30u);
  EXPECT_EQ(mixed.Begin(3), 230u);
  mixed.TextEndsAt(231);
  EXPECT_EQ(mixed.size(), 4u);
}

// A scan that reaches a part nobody scans goes on through it, also when an earlier scan already
// did, and nobody claims it afterwards; a part with a scan of its own is waited for instead.
TEST(PartBoard, OnlyPartsWithoutAScanOfTheirOwnAreAbsorbed) {
  PartBoard board = FourParts();
  ASSERT_EQ(board.ClaimNext(), 1u);
  board.AnnounceMeetingPoint(1, 140);
  const PartBoard::Reached claimed = board.Reach(1, kKeepGoing);
  EXPECT_EQ(claimed.kind, Kind::kMeetingPoint);
  EXPECT_EQ(claimed.meetingPoint, 140u);
  EXPECT_EQ(board.Reach(2, kKeepGoing).kind, Kind::kAbsorbed);
  EXPECT_EQ(board.Reach(2, kKeepGoing).kind, Kind::kAbsorbed);
  EXPECT_EQ(board.ClaimNext(), 3u);
  // An absorbed part is no claimed part: nobody waits for it to finish.
  board.Finish(0);
  board.Finish(1);
  board.Finish(3);
  EXPECT_TRUE(board.WaitUntilAllFinished([] { return false; }));
}

TEST(PartBoard, OnlyScansInTheChainStopTheirNextPart) {
  struct Case {
    const char* name;
    bool firstJoins;  // part 0 joins part 1 before part 1 gives up part 2
    bool stopped;     // part 2 is told to stop
  };
  for (const Case& c : {Case{"a scan in the chain gives up", true, true},
                        Case{"a scan that may be left out gives up", false, false}}) {
    PartBoard board = FourParts();
    board.ClaimNext();
    board.ClaimNext();
    if (c.firstJoins) {
      ASSERT_TRUE(board.Meet(0, 1, true)) << c.name;
    }
    EXPECT_FALSE(board.Meet(1, 2, false)) << c.name;
    EXPECT_EQ(GoesOn(board, 2), !c.stopped) << c.name;
    EXPECT_TRUE(GoesOn(board, 1)) << c.name;
  }
}

// Part 0 joined part 2 after part 1, which may be left out, gave part 2 up: part 2 runs on, and
// its rows are used.
TEST(PartBoard, AJoinedPartIsNeverStoppedByAScanLeftOut) {
  PartBoard board = FourParts();
  board.ClaimNext();
  board.ClaimNext();
  ASSERT_TRUE(board.Meet(0, 2, true));
  EXPECT_FALSE(board.Meet(1, 2, false));
  EXPECT_TRUE(GoesOn(board, 2));
  EXPECT_EQ(board.IfFinished(0), std::nullopt);
  board.Finish(0);
  ASSERT_TRUE(board.IfFinished(0));
  EXPECT_EQ(board.IfFinished(0)->joined, 2u);
}

TEST(PartBoard, AStoppedPartCannotBeJoined) {
  PartBoard board = FourParts();
  board.ClaimNext();
  board.ClaimNext();
  EXPECT_FALSE(board.Meet(0, 1, false));
  EXPECT_FALSE(GoesOn(board, 1));
  EXPECT_FALSE(board.Meet(0, 1, true));
  EXPECT_TRUE(board.Meet(0, 2, true));
  board.Finish(0);
  EXPECT_EQ(board.IfFinished(0)->joined, 2u);
}

// Parts that joined on before the chain reached them are in it once it does, so they too may
// stop the part after them.
TEST(PartBoard, TheChainTakesInPartsAlreadyJoinedOn) {
  PartBoard board = FourParts();
  board.ClaimNext();
  board.ClaimNext();
  board.ClaimNext();
  ASSERT_TRUE(board.Meet(1, 2, true));
  board.Meet(2, 3, false);
  EXPECT_TRUE(GoesOn(board, 3));
  ASSERT_TRUE(board.Meet(0, 1, true));
  board.Meet(2, 3, false);
  EXPECT_FALSE(GoesOn(board, 3));
}

TEST(PartBoard, WaitersLearnTheMeetingPointOrThatThereIsNone) {
  PartBoard board = FourParts();
  board.ClaimNext();
  board.ClaimNext();
  std::thread announcer([&] {
    board.AnnounceMeetingPoint(1, 140);
    board.Finish(2);  // ended without a meeting point: whatever ended it
  });
  const PartBoard::Reached one = board.Reach(1, kKeepGoing);
  EXPECT_EQ(one.kind, Kind::kMeetingPoint);
  EXPECT_EQ(one.meetingPoint, 140u);
  EXPECT_EQ(board.Reach(2, kKeepGoing).kind, Kind::kNoRows);
  announcer.join();
  // The first announcement counts, also for what the finished part leaves.
  board.AnnounceMeetingPoint(1, 170);
  EXPECT_EQ(board.Reach(1, kKeepGoing).meetingPoint, 140u);
  board.Finish(1);
  ASSERT_TRUE(board.IfFinished(1));
  EXPECT_EQ(board.IfFinished(1)->meetingPoint, 140u);
  EXPECT_EQ(board.IfFinished(1)->joined, std::nullopt);
  EXPECT_EQ(board.IfFinished(2)->meetingPoint, std::nullopt);
}

TEST(PartBoard, WaitingEndsWhenTheCallerGivesUp) {
  PartBoard board = FourParts();
  board.ClaimNext();
  int asked = 0;
  EXPECT_EQ(board.Reach(1, [&] { return ++asked < 2; }).kind, Kind::kCancelled);
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(board.WaitUntilAllFinished([] { return false; }));
  board.Finish(0);
  EXPECT_FALSE(board.WaitUntilAllFinished([] { return false; }));
  board.Finish(1);
  EXPECT_TRUE(board.WaitUntilAllFinished([] { return false; }));
}

// Quiet intervals do not end the wait while the caller says so, and the caller is asked with the
// board unlocked: here it finishes the last claimed part itself.
TEST(PartBoard, WaitingGoesOnAcrossQuietIntervalsWithTheBoardUnlocked) {
  PartBoard board = FourParts();
  board.ClaimNext();
  board.Finish(0);
  int asked = 0;
  const auto finishOnThirdAsk = [&] {
    if (++asked == 3)
      board.Finish(1);
    return true;
  };
  EXPECT_TRUE(board.WaitUntilAllFinished(finishOnThirdAsk));
  EXPECT_EQ(asked, 3);
}

TEST(PartBoard, ScannedBytesAddUpAndACancelStopsEveryPart) {
  PartBoard board = FourParts();
  board.ClaimNext();
  EXPECT_TRUE(board.ReportScanned(0, 300));
  EXPECT_TRUE(board.ReportScanned(1, 45));
  EXPECT_EQ(board.BytesRead(), 345u);
  EXPECT_FALSE(board.Cancelled());
  board.Cancel();
  EXPECT_TRUE(board.Cancelled());
  EXPECT_FALSE(board.ReportScanned(0, 5));
  EXPECT_FALSE(board.ReportScanned(1, 0));
  EXPECT_EQ(board.BytesRead(), 350u);
}

}  // namespace
}  // namespace skerrivel
