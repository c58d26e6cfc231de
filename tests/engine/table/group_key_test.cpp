// Group keys match a stored row exactly when MbcsCompare finds every grouped value equal (taken
// without a line end's CR where the key keeps one), whatever the hash says: checked on keys that
// differ where blocks and words meet.
#include "engine/table/group_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/kit/scan.h"

namespace skerrivel {
namespace {

using skerrivel::testing::MakeValues;

// A row as the result table stores it: per value up to its first zero byte, a length byte and the
// bytes, followed by the bytes a row may be read past its end.
std::string StoredRow(const ValueSet& values, std::size_t cells) {
  std::string row;
  for (std::size_t k = 0; k < cells; ++k) {
    const std::string_view value = values.Value(KeyIndex{static_cast<int>(k)});
    row += static_cast<char>(value.size());
    row += value;
  }
  return row + std::string(16, '\x7f');
}

std::vector<KeyIndex> FirstKeys(std::size_t count) {
  return {kKeyIndexes.begin(), kKeyIndexes.begin() + static_cast<std::ptrdiff_t>(count)};
}

// A value as conditions and sorting compare it: up to its first zero byte (as a row stores it),
// without a line end's CR where its cell keeps one.
std::string_view Compared(const std::string& value, bool withoutLineEndCr,
                          const CodePage& codePage) {
  const std::string_view stored(value.c_str());
  return withoutLineEndCr ? WithoutLineEndCr(stored, codePage) : stored;
}

// Compares the record `stored` (put in a row) with `probe` (made a key) both ways round, the
// cells in lineEndCrCells without a line end's CR.
void ExpectMatchAsMbcsCompare(const std::vector<std::string>& stored,
                              const std::vector<std::string>& probe, const CodePage& codePage,
                              const std::string& context, LineEndCrBits lineEndCrCells = 0) {
  ASSERT_EQ(stored.size(), probe.size());
  bool equal = true;
  for (std::size_t c = 0; c < stored.size(); ++c) {
    const bool withoutCr = HasBit(lineEndCrCells, c);
    equal = equal && MbcsCompare(Compared(stored[c], withoutCr, codePage),
                                 Compared(probe[c], withoutCr, codePage), codePage) == 0;
  }
  const ValueSet storedValues = MakeValues(stored);
  const ValueSet probeValues = MakeValues(probe);
  const std::vector<KeyIndex> keys = FirstKeys(stored.size());
  GroupKey storedKey;
  GroupKey probeKey;
  MakeGroupKey(storedValues, keys, lineEndCrCells, codePage, storedKey);
  MakeGroupKey(probeValues, keys, lineEndCrCells, codePage, probeKey);
  const std::string storedRow = StoredRow(storedValues, stored.size());
  const std::string probeRow = StoredRow(probeValues, probe.size());
  EXPECT_EQ(RowHoldsKey(storedRow.data(), probeKey, keys.size(), codePage), equal) << context;
  EXPECT_EQ(RowHoldsKey(probeRow.data(), storedKey, keys.size(), codePage), equal) << context;
  // A merge makes the keys of stored rows, a follower counting into the merged table those of its
  // values: the two must be the same key.
  for (const auto& [values, row] :
       {std::pair(&storedValues, &storedRow), std::pair(&probeValues, &probeRow)}) {
    GroupKey fromValues;
    GroupKey fromRow;
    MakeGroupKey(*values, keys, lineEndCrCells, codePage, fromValues);
    MakeGroupKeyOfRow(row->data(), keys.size(), lineEndCrCells, codePage, fromRow);
    EXPECT_EQ(fromRow.hash, fromValues.hash) << context;
    EXPECT_EQ(fromRow.shape, fromValues.shape) << context;
    ASSERT_EQ(fromRow.wordCount, fromValues.wordCount) << context;
    EXPECT_TRUE(std::equal(fromRow.words.begin(), fromRow.words.begin() + fromRow.wordCount,
                           fromValues.words.begin()))
        << context;
  }
  if (equal) {
    EXPECT_EQ(storedKey.hash, probeKey.hash) << context;
  }
}

TEST(GroupKey, MatchesExactlyWhenMbcsCompareFindsEqual) {
  const std::string sixteen = "0123456789abcdef";
  const std::string long99(99, 'x');
  struct Case {
    std::vector<std::string> stored;
    std::vector<std::string> probe;
  };
  const std::vector<Case> cases = {
      {{"ab"}, {"ab"}},
      {{"ab"}, {"ac"}},
      {{"ab"}, {"abc"}},
      {{""}, {""}},
      {{""}, {"a"}},
      {{"ab\x81"}, {"ab"}},                   // a lead byte alone at the end is not compared
      {{"ab\x81"}, {"ab\x81\x40"}},           // but with its trail byte it is
      {{"ab"}, {std::string("ab\0zz", 5)}},   // the value ends at a zero byte
      {{std::string("a\x81\0b", 4)}, {"a"}},  // a lead byte before a zero byte
      {{"\x82\xa0"}, {"\x82\xa1"}},           // double-byte characters differ by trail
      {{sixteen}, {sixteen}},                 // one full block
      {{sixteen}, {sixteen + "g"}},           // one byte into a second block
      {{sixteen}, {"0123456789abcdeF"}},      // the last byte of a block
      {{"01234567"}, {"01234568"}},           // the last byte of a word
      {{sixteen + sixteen + "x"}, {sixteen + sixteen + "y"}},
      {{sixteen + sixteen + "x"}, {sixteen + sixteen + "x"}},
      {{sixteen + "\x81"}, {sixteen}},  // the lone lead byte starts a second block
      {{long99}, {long99}},
      {{long99}, {long99.substr(0, 98) + "y"}},
      {{long99}, {long99.substr(0, 98)}},
      {{"", "ab"}, {"ab", ""}},  // the same bytes split another way
      {{"a", "bc"}, {"ab", "c"}},
      {{"ab", sixteen + "1"}, {"ab", sixteen + "1"}},
      {{"ab", sixteen + "1"}, {"ab", sixteen + "2"}},
      {{"ab\x81", "x", "y"}, {"ab", "x", "y"}},
      {{"ab", "x", "y"}, {"ab", "x", "z"}},
      {{"a", "", "", "", "\x81"}, {"a", "", "", "", ""}},
      // EUC-JP's three-byte characters: one cut after its first or second byte.
      {{sixteen.substr(0, 14) + "\x8F\xB0"}, {sixteen.substr(0, 14)}},
      {{sixteen + "\x8F\xB0\xA1"}, {sixteen + "\x8F\xB0"}},
      {{"\x8E\xB1\x8F"}, {"\x8E\xB1"}},
      // A line end's CR, left out only where the cell keeps one (the second, in the second round).
      {{"x", "ab\r"}, {"x", "ab"}},
      {{"x", "ab\r"}, {"x", "ab\r\r"}},
      {{"x", "ab\r\x81"}, {"x", "ab"}},
      {{"x", "a\x81\r"}, {"x", "a"}},
      {{"x", sixteen.substr(0, 15) + "\r"}, {"x", sixteen.substr(0, 15)}},
      {{"x", sixteen + "\r"}, {"x", sixteen}},  // the CR alone in a second block
      {{"x", sixteen + "a\r"}, {"x", sixteen + "a"}},
      {{"x", long99.substr(0, 98) + "\r"}, {"x", long99.substr(0, 98)}},
      {{"x\r", "ab"}, {"x", "ab"}},  // the first cell keeps its CR
      {{"x", std::string("ab\0\r", 4)}, {"x", "ab"}},
      {{"x", std::string("ab\r\0z", 5)}, {"x", "ab"}},
  };
  for (const LineEndCrBits lineEndCrCells : {0u, 0b10u}) {
    for (const CodePageId id : {CodePageId::kShiftJis, CodePageId::kUtf8, CodePageId::kEucJp}) {
      const CodePage codePage(id);
      for (std::size_t i = 0; i < cases.size(); ++i) {
        ExpectMatchAsMbcsCompare(cases[i].stored, cases[i].probe, codePage,
                                 "case " + std::to_string(i) + ", code page " +
                                     std::to_string(static_cast<int>(id)) + ", CR cells " +
                                     std::to_string(lineEndCrCells),
                                 lineEndCrCells);
      }
    }
  }
}

// Values from a few bytes (lead bytes and zero included) at lengths around the block sizes, paired
// with near copies of themselves so that equal and barely different keys both turn up.
TEST(GroupKey, GeneratedValuesMatchAsMbcsCompare) {
  std::mt19937 random(5);
  const auto pick = [&](std::size_t low, std::size_t high) {
    return std::uniform_int_distribution<std::size_t>(low, high)(random);
  };
  const std::string alphabet = std::string("ab\x81\xe0\x40\x8F\x8E\xA1\r", 9) + '\0';
  const auto makeValue = [&] {
    static const std::size_t lengths[] = {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 98, 99};
    std::string value(lengths[pick(0, std::size(lengths) - 1)], 'a');
    for (char& byte : value)
      byte = alphabet[pick(0, pick(0, 3) == 0 ? alphabet.size() - 1 : 1)];
    return value;
  };
  const auto nearCopy = [&](std::string value) {
    switch (pick(0, 5)) {
      case 0:
        if (!value.empty())
          value[pick(0, value.size() - 1)] = alphabet[pick(0, alphabet.size() - 1)];
        break;
      case 1:
        if (value.size() < kValueMax)
          value += alphabet[pick(0, alphabet.size() - 1)];
        break;
      case 2:
        if (!value.empty())
          value.pop_back();
        break;
      case 3:
        // A line end's CR, or none where there was one.
        if (!value.empty() && value.back() == '\r')
          value.pop_back();
        else if (value.size() < kValueMax)
          value += '\r';
        break;
      default:
        break;  // unchanged
    }
    return value;
  };
  for (int round = 0; round < 4000; ++round) {
    constexpr CodePageId kIds[] = {CodePageId::kShiftJis, CodePageId::kUtf8, CodePageId::kEucJp};
    const CodePage codePage(kIds[round % 3]);
    std::vector<std::string> stored(pick(1, kKeyCount));
    std::vector<std::string> probe;
    for (std::string& value : stored) {
      value = makeValue();
      probe.push_back(nearCopy(value));
    }
    const auto lineEndCrCells = static_cast<LineEndCrBits>(pick(0, (1u << stored.size()) - 1));
    ExpectMatchAsMbcsCompare(stored, probe, codePage, "round " + std::to_string(round),
                             lineEndCrCells);
    if (HasFailure())
      return;
  }
}

}  // namespace
}  // namespace skerrivel
