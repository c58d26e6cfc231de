// The group index finds every group it was given, and no other, through growth, the switch to
// compact slots, probes that wrap round the end of the slots, and keys equal only as MbcsCompare
// sees them.
#include "engine/table/group_index.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/kit/scan.h"

namespace skerrivel {
namespace {

using skerrivel::testing::MakeValues;

// Rows stored as the result table stores them, each entered into the index as a new group.
class IndexedRows {
 public:
  IndexedRows(std::size_t cells, const CodePage& codePage) : codePage_(codePage) {
    for (std::size_t k = 0; k < cells; ++k)
      keys_.push_back(KeyIndex{static_cast<int>(k)});
  }

  GroupKey KeyOf(const std::vector<std::string>& raw) const {
    GroupKey key;
    MakeGroupKey(MakeValues(raw), keys_, 0, codePage_, key);
    return key;
  }
  // Stores the row of raw and enters key (normally KeyOf(raw)) as its group; returns its item.
  std::uint64_t Add(const std::vector<std::string>& raw, const GroupKey& key) {
    const ValueSet values = MakeValues(raw);
    std::string row;
    for (const KeyIndex k : keys_) {
      const std::string_view value = values.Value(k);
      row += static_cast<char>(value.size());
      row += value;
    }
    index.Reserve();
    std::uint64_t offset = 0;
    std::memcpy(arena_.Allocate(row.size(), offset), row.data(), row.size());
    rowStart_.push_back(offset);
    const std::uint64_t item = rowStart_.size() - 1;
    index.Insert(key, item, offset);
    return item;
  }
  std::uint64_t Add(const std::vector<std::string>& raw) { return Add(raw, KeyOf(raw)); }
  std::uint64_t Find(const GroupKey& key) const {
    return index.Find(key, {arena_, rowStart_, keys_.size(), codePage_});
  }
  std::uint64_t Find(const std::vector<std::string>& raw) const { return Find(KeyOf(raw)); }

  GroupIndex index;

 private:
  CodePage codePage_;
  std::vector<KeyIndex> keys_;
  RowArena arena_;
  RegionArray<std::uint64_t> rowStart_;
};

std::string Filler(std::size_t i) {
  return "fill" + std::to_string(i);
}

// Fills the index with distinct one-value groups until it has switched to compact slots.
void FillPastTheSwitch(IndexedRows& rows) {
  for (std::size_t i = 0; i <= GroupIndex::kMostWideGroups; ++i)
    rows.Add({Filler(i)});
  ASSERT_TRUE(rows.index.compact());
}

TEST(GroupIndex, EveryGroupFoundThroughGrowthAndTheSwitchToCompactSlots) {
  IndexedRows rows(2, CodePage());
  const std::size_t total = GroupIndex::kMostWideGroups + 3000;
  // Checked after each growth of the wide slots, on both sides of the switch, and at the end.
  const std::vector<std::size_t> checkpoints = {
      1, 32, 33, 65, GroupIndex::kMostWideGroups, GroupIndex::kMostWideGroups + 1, total};
  std::size_t added = 0;
  for (const std::size_t checkpoint : checkpoints) {
    for (; added < checkpoint; ++added) {
      // Two cells, the second sometimes long enough not to fit a wide slot whole.
      ASSERT_EQ(rows.Add({Filler(added), added % 3 == 0 ? std::string(40, 'x') : ""}), added);
    }
    SCOPED_TRACE("after " + std::to_string(added) + " groups");
    EXPECT_EQ(rows.index.size(), added);
    EXPECT_EQ(rows.index.compact(), added > GroupIndex::kMostWideGroups);
    for (std::size_t i = 0; i < added; ++i) {
      const std::uint64_t found = rows.Find({Filler(i), i % 3 == 0 ? std::string(40, 'x') : ""});
      if (found != i) {
        ADD_FAILURE() << "group " << i << " found as " << found;
        return;
      }
    }
    EXPECT_EQ(rows.Find({Filler(added), ""}), GroupIndex::kNone);
    EXPECT_EQ(rows.Find({Filler(0), "x"}), GroupIndex::kNone);
  }
}

// A cancelled run's index gives up growing, and grows only when it would otherwise fill up, so
// that the scan goes on to its next look at the cancel without the pages of a new index; every
// group entered is still found. Until then, a growth asks before each slice of its pages.
TEST(GroupIndex, AGrowthGivenUpLeavesTheIndexAsItWasUntilItIsNearlyFull) {
  IndexedRows rows(1, CodePage());
  int asked = 0;
  bool answer = true;
  const KeepGoing keepGoing = [&] {
    ++asked;
    return answer;
  };
  rows.index.SetKeepGoing(&keepGoing);
  FillPastTheSwitch(rows);
  const std::size_t slots = rows.index.SlotCount();
  std::size_t added = GroupIndex::kMostWideGroups + 1;
  for (; added < slots * 3 / 4; ++added)
    rows.Add({Filler(added)});
  ASSERT_EQ(rows.index.SlotCount(), slots) << "grew before it was three quarters full";
  rows.Add({Filler(added++)});
  ASSERT_EQ(rows.index.SlotCount(), 2 * slots) << "a growth that was never refused";
  EXPECT_GT(asked, 0);

  answer = false;
  const std::size_t grownSlots = rows.index.SlotCount();
  for (; added <= grownSlots * 3 / 4; ++added)
    rows.Add({Filler(added)});
  EXPECT_EQ(rows.index.SlotCount(), grownSlots) << "grew although told to stop";
  const int askedWhenRefused = asked;
  for (; added < grownSlots * 7 / 8; ++added)
    rows.Add({Filler(added)});
  EXPECT_EQ(rows.index.SlotCount(), grownSlots);
  EXPECT_EQ(asked, askedWhenRefused) << "asked again after a no";
  rows.Add({Filler(added++)});
  EXPECT_EQ(rows.index.SlotCount(), 2 * grownSlots) << "let fill up instead of growing";
  for (std::size_t i = 0; i < added; ++i) {
    if (rows.Find({Filler(i)}) != i) {
      ADD_FAILURE() << "group " << i << " lost";
      return;
    }
  }
}

// A key whose compact-slot home is the last slot: the index places a compact slot by the top half
// of hash times this odd constant, so hash = (tag << 32) times its inverse has exactly that tag.
std::uint64_t HashWithTag(std::uint32_t tag) {
  constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15ull;
  std::uint64_t inverse = kMix;  // Newton's steps double the correct low bits each time
  for (int i = 0; i < 6; ++i)
    inverse *= 2 - kMix * inverse;
  return (std::uint64_t{tag} << 32) * inverse;
}

// Several keys start their probe at the last slot: all but the first are placed past the end,
// back at slot 0 onwards, and must be found there, while keys of the same home that were never
// entered are not, even with the very hash of one that was.
TEST(GroupIndex, ProbesWrapRoundTheEndOfTheSlots) {
  for (const bool compact : {false, true}) {
    SCOPED_TRACE(compact ? "compact slots" : "wide slots");
    IndexedRows rows(1, CodePage());
    if (compact)
      FillPastTheSwitch(rows);
    const auto lastSlotKey = [&](std::uint32_t n) {
      GroupKey key = rows.KeyOf({"wrap" + std::to_string(n)});
      // Wide slots start at the low bits of the hash, compact ones at the tag's top bits.
      key.hash = compact ? HashWithTag(0xFFFFFFFFu - n) : (std::uint64_t{n} << 32) | 0xFFFFFFFFu;
      return key;
    };
    std::vector<std::uint64_t> items;
    for (std::uint32_t n = 0; n < 4; ++n)
      items.push_back(rows.Add({"wrap" + std::to_string(n)}, lastSlotKey(n)));
    for (std::uint32_t n = 0; n < 5; ++n)
      ASSERT_EQ(rows.index.HomeSlot(lastSlotKey(n).hash), rows.index.SlotCount() - 1) << n;
    for (std::uint32_t n = 0; n < 4; ++n)
      EXPECT_EQ(rows.Find(lastSlotKey(n)), items[n]) << n;
    EXPECT_EQ(rows.Find(lastSlotKey(4)), GroupIndex::kNone);
    // Keys of another value whose hash is that of an entered group: the slot's hash matches, the
    // group must not.
    for (const std::string& other : {std::string("impostor"), std::string(40, 'i')}) {
      GroupKey impostor = rows.KeyOf({other});
      impostor.hash = lastSlotKey(2).hash;
      EXPECT_EQ(rows.Find(impostor), GroupIndex::kNone) << other;
    }
  }
}

// Compact slots double in place: each entry is placed again by its new home, while entries not
// yet moved still sit in the slots it probes. Every group must be found after each growth, those
// whose probes wrapped round the end too, and after a growth cut short by a cancel halfway
// through its moves, once the next growth (the one the index cannot do without) has moved all.
TEST(GroupIndex, GrowingInPlaceKeepsEveryGroupFindable) {
  for (const bool cutShort : {false, true}) {
    SCOPED_TRACE(cutShort ? "a growth cut short" : "growths done whole");
    IndexedRows rows(1, CodePage());
    int asked = 0;
    int answerNoFrom = 0;  // 0: never
    const KeepGoing keepGoing = [&] {
      ++asked;
      return answerNoFrom == 0 || asked < answerNoFrom;
    };
    rows.index.SetKeepGoing(&keepGoing);
    FillPastTheSwitch(rows);
    // Keys whose probes start at the last slot of the slots they were entered in, and so wrap.
    std::vector<GroupKey> wrapped;
    std::vector<std::uint64_t> wrappedItems;
    for (std::uint32_t n = 0; n < 6; ++n) {
      GroupKey key = rows.KeyOf({"wrap" + std::to_string(n)});
      key.hash = HashWithTag(0xFFFFFFFFu - n);
      wrapped.push_back(key);
      wrappedItems.push_back(rows.Add({"wrap" + std::to_string(n)}, key));
    }
    // Fillers from here on have items of their own, past the wrapped keys'.
    std::size_t added = GroupIndex::kMostWideGroups + 1;
    const std::uint64_t firstItemAfter = rows.index.size();
    const auto fillUntilSlots = [&](std::size_t slots) {
      while (rows.index.SlotCount() < slots)
        rows.Add({Filler(added++)});
    };
    const auto itemOfFiller = [&](std::size_t i) {
      return i <= GroupIndex::kMostWideGroups
                 ? i
                 : firstItemAfter + (i - GroupIndex::kMostWideGroups - 1);
    };
    const std::size_t slots = rows.index.SlotCount();
    if (cutShort) {
      // Yes before the growth and at the first two looks during its moves, no at the third
      // (of 65536 slots each): the lowest quarter is left unmoved.
      answerNoFrom = asked + 4;
    }
    fillUntilSlots(2 * slots);
    if (cutShort) {
      ASSERT_GE(asked, answerNoFrom) << "the moves never asked";
    }
    fillUntilSlots(4 * slots);
    for (std::size_t i = 0; i < added; ++i) {
      if (rows.Find({Filler(i)}) != itemOfFiller(i)) {
        ADD_FAILURE() << "group " << i << " lost, of " << added;
        return;
      }
    }
    for (std::size_t n = 0; n < wrapped.size(); ++n)
      EXPECT_EQ(rows.Find(wrapped[n]), wrappedItems[n]) << n;
    EXPECT_EQ(rows.Find({Filler(added)}), GroupIndex::kNone);
  }
}

// Keys that differ in bytes MbcsCompare does not compare share a group; in both slot forms, for
// short keys (compared in a wide slot) and long ones (compared against the stored row).
TEST(GroupIndex, KeysEqualAsMbcsCompareSeesThemShareAGroup) {
  const std::string long40(40, 'x');
  struct Case {
    CodePageId codePage;
    std::vector<std::string> stored;
    std::vector<std::string> probe;
    bool same;
  };
  const std::vector<Case> cases = {
      {CodePageId::kShiftJis, {"ab\x81", ""}, {"ab", ""}, true},  // a lone lead byte at the end
      {CodePageId::kUtf8, {"ab\x81", ""}, {"ab", ""}, false},     // no lead bytes in UTF-8
      {CodePageId::kShiftJis, {"ab\x81\x40", ""}, {"ab", ""}, false},
      {CodePageId::kShiftJis, {std::string("ab\0zz", 5), ""}, {"ab", ""}, true},  // zero ends it
      {CodePageId::kShiftJis, {long40 + "\x81", long40}, {long40, long40}, true},
      {CodePageId::kUtf8, {long40 + "\x81", long40}, {long40, long40}, false},
      {CodePageId::kShiftJis, {long40, long40 + "y"}, {long40, long40 + "z"}, false},
      {CodePageId::kShiftJis, {"a", "bc"}, {"ab", "c"}, false},  // same bytes, other split
      {CodePageId::kShiftJis, {"", ""}, {"", ""}, true},
      {CodePageId::kEucJp, {"ab\x8F\xB0", ""}, {"ab", ""}, true},  // a cut three-byte character
      {CodePageId::kEucJp, {"ab\x8F\xB0\xA1", ""}, {"ab\x8F\xB0", ""}, false},
      {CodePageId::kEucJp, {long40 + "\xA4", long40}, {long40, long40}, true},
  };
  for (const bool compact : {false, true}) {
    for (const CodePageId id : {CodePageId::kShiftJis, CodePageId::kUtf8, CodePageId::kEucJp}) {
      // One index per form and code page; a third value, the case's own, keeps the cases apart.
      IndexedRows rows(3, CodePage(id));
      if (compact)
        FillPastTheSwitch(rows);
      for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        if (c.codePage != id)
          continue;
        SCOPED_TRACE(std::string(compact ? "compact" : "wide") + " slots, case " +
                     std::to_string(i));
        const std::string own = "case" + std::to_string(i);
        const std::uint64_t item = rows.Add({c.stored[0], c.stored[1], own});
        EXPECT_EQ(rows.Find({c.stored[0], c.stored[1], own}), item);
        EXPECT_EQ(rows.Find({c.probe[0], c.probe[1], own}), c.same ? item : GroupIndex::kNone);
      }
    }
  }
}

}  // namespace
}  // namespace skerrivel
