// What the conditions let through, and the multibyte-aware comparison behind them.
#include "engine/rule/conditions.h"

#include <gtest/gtest.h>

#include "engine/text/mbcs_compare.h"

namespace skerrivel {
namespace {

template <typename Key, typename Slot>
concept ConditionValueTakes = requires(SearchConditions& c, Key key, Slot slot) {
  c.Value(key, slot);
};
// A condition value is named by key index and slot, in that order and of those kinds only.
static_assert(ConditionValueTakes<KeyIndex, ConditionSlot>);
static_assert(!ConditionValueTakes<int, int>);
static_assert(!ConditionValueTakes<ConditionSlot, KeyIndex>);
static_assert(!ConditionValueTakes<KeyNumber, ConditionSlot>);

TEST(MatchKeyCondition, EqualAndNotEqual) {
  struct Case {
    std::vector<std::string> wanted;
    bool notEqual;
    std::string value;
    bool passes;
    bool withoutLineEndCr = false;
  };
  const std::vector<Case> cases = {
      {{}, false, "anything", true},
      {{}, true, "anything", true},
      {{"A", "B"}, false, "A", true},
      {{"A", "B"}, false, "B", true},
      {{"A", "B"}, false, "C", false},
      {{"A", "B"}, false, "", false},
      {{"A"}, true, "A", false},
      {{"A"}, true, "C", true},
      {{"A"}, true, "", true},
      {{"abc"}, false, "ABC", false},
      {{"abc"}, false, "abcd", false},
      {{"abc"}, false, " abc", false},
      {{"", "", "x"}, false, "x", true},
      // A value ended at LF on CR LF text keeps the CR, which nothing shows: it matches as it
      // looks, and so does a condition value that carries it.
      {{"A"}, false, "A\r", true, true},
      {{"A\r"}, false, "A", true, true},
      {{"A"}, true, "A\r", false, true},
      {{"B", "A"}, false, "A\r", true, true},
      {{"\x82\xA0"}, false, "\x82\xA0\r", true, true},
      // Only one CR at the end is the line end's.
      {{"A"}, false, "A\r\r", false, true},
      {{"A"}, false, "\rA", false, true},
      // A value of a lone CR looks empty, and an empty value equals no condition value.
      {{"\r"}, false, "\r", false, true},
      {{"\r"}, false, "", false, true},
      {{"\r"}, true, "\r", true, true},
      // Ended otherwise, a value's CR is the text's own.
      {{"A"}, false, "A\r", false},
      {{"A\r"}, false, "A\r", true},
  };
  for (const Case& c : cases) {
    SearchConditions conditions;
    for (std::size_t i = 0; i < c.wanted.size(); ++i)
      conditions.Value(KeyIndex{0}, ConditionSlot{static_cast<int>(i)}) = c.wanted[i];
    conditions.notEqual[KeyIndex{0}] = c.notEqual ? 1 : 0;
    EXPECT_EQ(MatchKeyCondition(c.value, KeyConditionOf(conditions, KeyIndex{0}),
                                c.withoutLineEndCr, CodePage()),
              c.passes)
        << (c.notEqual ? "!= " : "= ") << c.value << (c.withoutLineEndCr ? " (line-end CR)" : "");
  }
}

TEST(PassesConditions, KeysCombineWithAnd) {
  SearchConditions conditions;
  conditions.Value(KeyIndex{0}, ConditionSlot{0}) = "a";
  conditions.Value(KeyIndex{2}, ConditionSlot{0}) = "c";
  ValueSet values;
  const auto set = [&](int k, std::string_view v) {
    std::copy(v.begin(), v.end(), values.bytes[k].begin());
    values.length[k] = v.size();
  };
  set(0, "a");
  set(2, "c");
  EXPECT_TRUE(PassesConditions(values, conditions, 0, CodePage()));
  set(2, "x");
  EXPECT_FALSE(PassesConditions(values, conditions, 0, CodePage()));

  // A value wanted on a key that never has a value: nothing passes.
  SearchConditions onUnusedKey;
  onUnusedKey.Value(KeyIndex{4}, ConditionSlot{0}) = "z";
  EXPECT_FALSE(PassesConditions(values, onUnusedKey, 0, CodePage()));
}

TEST(PassesConditions, OnlyKeysEndedAtLfLeaveTheLineEndsCrOut) {
  Rule rule;
  rule.keys[KeyIndex{0}].endText = LineBreakBytes(EndKind::kLf);
  rule.keys[KeyIndex{1}].endText = LineBreakBytes(EndKind::kCrLf);
  rule.keys[KeyIndex{2}].endText = LineBreakBytes(EndKind::kCr);
  rule.keys[KeyIndex{3}].endText = "\n;";
  rule.keys[KeyIndex{4}].endText = LineBreakBytes(EndKind::kLf);
  const LineEndCrBits keys = LineEndCrKeys(rule);
  EXPECT_EQ(keys, 0b10001u);
  for (int k = 0; k < kKeyCount; ++k) {
    SearchConditions conditions;
    conditions.Value(KeyIndex{k}, ConditionSlot{0}) = "a";
    ValueSet values;
    values.bytes[static_cast<std::size_t>(k)][0] = 'a';
    values.bytes[static_cast<std::size_t>(k)][1] = '\r';
    values.length[static_cast<std::size_t>(k)] = 2;
    EXPECT_EQ(PassesConditions(values, conditions, keys, CodePage()), k == 0 || k == 4) << k;
  }
}

TEST(MbcsCompare, Orders) {
  struct Case {
    std::string a, b;
    int shiftJis, utf8, eucJp;
  };
  const std::vector<Case> cases = {
      {"", "a", -1, -1, -1},
      {"ab", "abc", -1, -1, -1},
      {"abc", "abc", 0, 0, 0},
      {"b", "a", 1, 1, 1},
      {"\xB1", "\x81\x40", -1, 1, -1},  // half-width katakana before any double-byte character
      {"\x81\x40", "\x80", 1, 1, 1},
      {"a\x81", "a", 0, 1, 1},                 // a lone lead byte at the end counts as the end
      {std::string("a\0b", 3), "a", 0, 0, 0},  // a zero byte ends the text
      {"\x82\xA0", "\x82\xA1", -1, -1, 1},
      // EUC-JP: half-width kana (0x8E) after single bytes, JIS X 0208 after kana, JIS X 0212
      // (0x8F, three bytes) after JIS X 0208; a character cut off at the end counts as the end.
      {"\x8E\xB1", "\xFF", 1, -1, 1},
      {"\xA1\xA1", "\x8E\xDF", -1, 1, 1},
      {"\x8F\xA1\xA1", "\xFE\xFE", 1, -1, 1},
      {"a\x8F\xB0", "a", 1, 1, 0},
      {"a\xA4", "a", 1, 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MbcsCompare(c.a, c.b, CodePage(CodePageId::kShiftJis)), c.shiftJis) << c.a;
    EXPECT_EQ(MbcsCompare(c.b, c.a, CodePage(CodePageId::kShiftJis)), -c.shiftJis) << c.a;
    EXPECT_EQ(MbcsCompare(c.a, c.b, CodePage(CodePageId::kUtf8)), c.utf8) << c.a;
    EXPECT_EQ(MbcsCompare(c.a, c.b, CodePage(CodePageId::kEucJp)), c.eucJp) << c.a;
    EXPECT_EQ(MbcsCompare(c.b, c.a, CodePage(CodePageId::kEucJp)), -c.eucJp) << c.a;
  }
}

TEST(WithoutLineEndCr, LeavesOutOneCrThatEndsTheComparedPart) {
  const CodePage sjis(CodePageId::kShiftJis);
  const CodePage utf8(CodePageId::kUtf8);
  const CodePage euc(CodePageId::kEucJp);
  struct Case {
    std::string value;
    const CodePage& codePage;
    std::string compared;
  };
  const std::vector<Case> cases = {
      {"", sjis, ""},
      {"\r", sjis, ""},
      {"ab\r", sjis, "ab"},
      {"ab", sjis, "ab"},
      {"ab\r\r", sjis, "ab\r"},
      {"a\rb", sjis, "a\rb"},
      // A character cut off at the end is not compared, so the CR before it ends the compared part.
      {"ab\r\x81", sjis, "ab"},
      {"ab\r\x8F\xB0", euc, "ab"},
      // A lead byte before the CR: without the CR its character is cut off.
      {"a\x81\r", sjis, "a"},
      {"a\x81\r", utf8, "a\x81"},
      {"\x82\xA0\r", sjis, "\x82\xA0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WithoutLineEndCr(c.value, c.codePage), c.compared) << c.value;
}

TEST(ComparedLength, EqualPrefixesExactlyWhenCompareEqual) {
  const CodePage sjis;
  EXPECT_EQ(ComparedLength("a\x81", sjis), 1u);
  EXPECT_EQ(ComparedLength("a\x81\x40", sjis), 3u);
  EXPECT_EQ(ComparedLength(std::string("ab\0c", 4), sjis), 2u);
  EXPECT_EQ(ComparedLength("a\x81", CodePage(CodePageId::kUtf8)), 2u);
  const CodePage euc(CodePageId::kEucJp);
  EXPECT_EQ(ComparedLength("a\x8F\xB0", euc), 1u);
  EXPECT_EQ(ComparedLength("a\x8F\xB0\xA1", euc), 4u);
  EXPECT_EQ(ComparedLength(std::string("a\x8F\0\xA1", 4), euc), 1u);
}

}  // namespace
}  // namespace skerrivel
