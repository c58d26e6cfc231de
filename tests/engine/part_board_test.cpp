// The bookkeeping behind scanning parts at once: a part's rows may only be used when no scan can
// have stopped it, and a part nobody scans must never be waited for.
#include "engine/part_board.h"

#include <gtest/gtest.h>

#include <thread>

namespace skerrivel {
namespace {

PartBoard FourParts() {
  return PartBoard({0, 100, 200, 300});
}

TEST(PartBoard, PartsAreClaimedLowestFirstAndOnlyOnce) {
  PartBoard board = FourParts();
  ASSERT_TRUE(board.Claim(2));
  EXPECT_FALSE(board.Claim(2));
  EXPECT_EQ(board.ClaimNext(), 1u);
  EXPECT_EQ(board.ClaimNext(), 3u);
  EXPECT_EQ(board.ClaimNext(), std::nullopt);
  board.Release(3);
  EXPECT_EQ(board.ClaimNext(), 3u);
  EXPECT_EQ(board.End(1), 200u);
  EXPECT_EQ(board.End(3), UINT64_MAX);
}

// A scan that reaches a part nobody scans goes on through it, also when an earlier scan already
// did; a part with a scan of its own is waited for instead.
TEST(PartBoard, OnlyPartsWithoutAScanOfTheirOwnAreAbsorbed) {
  PartBoard board = FourParts();
  ASSERT_TRUE(board.Claim(1));
  EXPECT_FALSE(board.Absorb(1));
  EXPECT_TRUE(board.Absorb(2));
  EXPECT_TRUE(board.Absorb(2));
  EXPECT_FALSE(board.Claim(2));
  EXPECT_EQ(board.ClaimNext(), 3u);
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
    board.Claim(1);
    board.Claim(2);
    if (c.firstJoins) {
      ASSERT_TRUE(board.Join(0, 1)) << c.name;
    }
    board.GiveUp(1, 2);
    EXPECT_EQ(board.ShouldStop(2), c.stopped) << c.name;
    EXPECT_FALSE(board.ShouldStop(1)) << c.name;
  }
}

// Part 0 joined part 2 after part 1, which may be left out, gave part 2 up: part 2 runs on, and
// its rows are used.
TEST(PartBoard, AJoinedPartIsNeverStoppedByAScanLeftOut) {
  PartBoard board = FourParts();
  board.Claim(1);
  board.Claim(2);
  ASSERT_TRUE(board.Join(0, 2));
  board.GiveUp(1, 2);
  EXPECT_FALSE(board.ShouldStop(2));
  EXPECT_EQ(board.JoinedPart(0), 2u);
}

TEST(PartBoard, AStoppedPartCannotBeJoined) {
  PartBoard board = FourParts();
  board.Claim(1);
  board.Claim(2);
  board.GiveUp(0, 1);
  EXPECT_TRUE(board.ShouldStop(1));
  EXPECT_FALSE(board.Join(0, 1));
  EXPECT_EQ(board.JoinedPart(0), std::nullopt);
  EXPECT_TRUE(board.Join(0, 2));
}

// Parts that joined on before the chain reached them are in it once it does, so they too may
// stop the part after them.
TEST(PartBoard, TheChainTakesInPartsAlreadyJoinedOn) {
  PartBoard board = FourParts();
  board.Claim(1);
  board.Claim(2);
  board.Claim(3);
  ASSERT_TRUE(board.Join(1, 2));
  board.GiveUp(2, 3);
  EXPECT_FALSE(board.ShouldStop(3));
  ASSERT_TRUE(board.Join(0, 1));
  board.GiveUp(2, 3);
  EXPECT_TRUE(board.ShouldStop(3));
}

TEST(PartBoard, WaitersLearnTheMeetingPointOrThatThereIsNone) {
  PartBoard board = FourParts();
  board.Claim(1);
  board.Claim(2);
  const auto keepWaiting = [] { return true; };
  std::thread announcer([&] {
    board.AnnounceMeetingPoint(1, 140);
    board.Finish(2);  // ended without a meeting point: whatever ended it
  });
  bool cancelled = true;
  EXPECT_EQ(board.MeetingPoint(1, keepWaiting, cancelled), 140u);
  EXPECT_FALSE(cancelled);
  EXPECT_EQ(board.MeetingPoint(2, keepWaiting, cancelled), std::nullopt);
  EXPECT_FALSE(cancelled);
  announcer.join();
  // The first announcement counts.
  board.AnnounceMeetingPoint(1, 170);
  EXPECT_EQ(board.MeetingPoint(1, keepWaiting, cancelled), 140u);
}

TEST(PartBoard, WaitingEndsWhenTheCallerGivesUp) {
  PartBoard board = FourParts();
  board.Claim(1);
  int asked = 0;
  bool cancelled = false;
  EXPECT_EQ(board.MeetingPoint(
                1, [&] { return ++asked < 2; }, cancelled),
            std::nullopt);
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(board.WaitUntilAllFinished([] { return false; }));
  board.Finish(0);
  board.Finish(1);
  EXPECT_TRUE(board.WaitUntilAllFinished([] { return false; }));
}

}  // namespace
}  // namespace skerrivel
