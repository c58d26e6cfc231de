// Loading the rule from kep.ini: stored spaces, cuts, and end kinds folded into the end text.
#include "engine/rule/rule.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "engine/profile/kep_keys.h"
#include "engine/profile/rule_profile.h"
#include "settings/profile_file.h"
#include "tests/kit/scratch_folder.h"

namespace skerrivel {
namespace {

Rule LoadFrom(const std::string& ini) {
  testing::ScratchFolder dir;
  return LoadRule(ProfileFile(dir.Write("kep.ini", ini)));
}

// A key index where a key number is wanted does not compile: settings keys are named by number.
static_assert(!std::is_convertible_v<int, KeyNumber>);
static_assert(!std::is_convertible_v<int, KeyIndex>);
static_assert(!std::is_invocable_v<decltype(&kep::BeginKey), int>);
static_assert(!std::is_invocable_v<decltype(&kep::BeginKey), KeyIndex>);
static_assert(!std::is_invocable_v<decltype(&kep::ColumnWidthKey), KeyNumber>);
// The two meet only through the named conversions, each taking the other kind.
static_assert(!std::is_invocable_v<decltype(&KeyNumberOf), int>);
static_assert(!std::is_invocable_v<decltype(&KeyNumberOf), KeyNumber>);
static_assert(!std::is_invocable_v<decltype(&KeyIndexOf), int>);
static_assert(!std::is_invocable_v<decltype(&KeyIndexOf), KeyIndex>);

TEST(KeyNumber, IndexAndNumberAndSettingsKeysAgree) {
  struct Case {
    KeyIndex index;
    int number;
    std::string begin, end, endKind;
  };
  const std::vector<Case> cases = {{KeyIndex{0}, 1, "KEY1", "KEY1_", "KEY1_LIST"},
                                   {KeyIndex{kKeyCount - 1}, 5, "KEY5", "KEY5_", "KEY5_LIST"}};
  for (const Case& c : cases) {
    const KeyNumber number = KeyNumberOf(c.index);
    EXPECT_EQ(number.value(), c.number);
    EXPECT_EQ(KeyIndexOf(number), c.index);
    EXPECT_EQ(kep::BeginKey(number), c.begin);
    EXPECT_EQ(kep::EndKey(number), c.end);
    EXPECT_EQ(kep::EndKindKey(number), c.endKind);
  }
}

TEST(LoadRule, EndKindsFoldIntoEndText) {
  struct Case {
    std::string lines;
    KeyIndex key;
    std::string endText;
  };
  const std::vector<Case> cases = {
      {"KEY2=b\nKEY2_=END\nKEY2_LIST=1\n", KeyIndex{1}, "\r\n"},
      {"KEY2=b\nKEY2_=END\nKEY2_LIST=2\n", KeyIndex{1}, "\r"},
      {"KEY4=b\nKEY4_LIST=3\nKEY5=c\nKEY5_LIST=3\n", KeyIndex{3}, "\n"},
      {"KEY4=b\nKEY4_LIST=3\nKEY5=c\nKEY5_LIST=3\n", KeyIndex{4}, "\n"},
      {"KEY3=b\nKEY3_=e\nKEY3_LIST=3141\n", KeyIndex{2}, "\n"},
      {"KEY3=b\nKEY3_=e\nKEY3_LIST=0\n", KeyIndex{2}, "e"},
      {"KEY3=b\nKEY3_=e\nKEY3_LIST=-1\n", KeyIndex{2}, "e"},
      {"KEY3=b\nKEY3_=e\nKEY3_LIST=9\n", KeyIndex{2}, "e"},
      {"KEY1=a\nKEY1_=\n", KeyIndex{0}, ""},
      {"KEY1=a\nKEY1_=~x~\n", KeyIndex{0}, " x "},
  };
  for (const Case& c : cases) {
    const Rule rule = LoadFrom("[RULE]\n" + c.lines);
    EXPECT_EQ(rule.keys[c.key].endText, c.endText) << c.lines;
  }
}

TEST(LoadRule, TextsAreDecodedAndCutTo19Bytes) {
  // 18 ASCII bytes and a double-byte character: the cut falls between its two bytes.
  const Rule rule =
      LoadFrom("[RULE]\nSTART=~\nKEY1=a~b\nKEY3=123456789012345678\x82\xA0tail\nKEY5=~~\n");
  EXPECT_EQ(rule.startMarker, " ");
  EXPECT_EQ(rule.keys[KeyIndex{0}].beginText, "a b");
  EXPECT_EQ(rule.keys[KeyIndex{1}].beginText, "");
  EXPECT_EQ(rule.keys[KeyIndex{2}].beginText, "123456789012345678\x82");
  EXPECT_EQ(rule.keys[KeyIndex{4}].beginText, "  ");
}

TEST(LoadRule, MissingFileGivesAnEmptyRule) {
  const Rule rule = LoadRule(ProfileFile("/no/such/folder/kep.ini"));
  for (const RuleKey& key : rule.keys) {
    EXPECT_EQ(key.beginText, "");
    EXPECT_EQ(key.endText, "");
  }
}

// KEYn_BOL: only a first character "1" is on; an older file without it reads as before.
TEST(LoadRule, LineStartsKeepNoBeginString) {
  const Rule rule = LoadFrom(
      "[RULE]\nKEY1=t\nKEY1_BOL=1\nKEY2=u\nKEY2_BOL=0\nKEY3=v\nKEY3_BOL=1x\n"
      "KEY4=w\nKEY4_BOL=\nKEY5=x\n");
  const bool expected[] = {true, false, true, false, false};
  for (const KeyIndex k : kKeyIndexes) {
    const RuleKey& key = rule.keys[k];
    EXPECT_EQ(key.beginsAtLineStart, expected[k.value()]) << k.value();
    EXPECT_EQ(key.beginText.empty(), expected[k.value()]) << k.value();
    EXPECT_TRUE(key.Used()) << k.value();
  }
}

// A column is titled by its begin string, or 行頭 in the rule's code page.
TEST(KeyTitle, BeginStringOrLineStart) {
  EXPECT_EQ(KeyTitle(RuleKey{"id=", ""}, CodePage()), "id=");
  const RuleKey atLineStart{"", " ", true};
  EXPECT_EQ(KeyTitle(atLineStart, CodePage(CodePageId::kShiftJis)), "\x8D\x73\x93\xAA");
  EXPECT_EQ(KeyTitle(atLineStart, CodePage(CodePageId::kUtf8)), "行頭");
  EXPECT_EQ(KeyTitle(atLineStart, CodePage(CodePageId::kEucJp)), "\xB9\xD4\xC6\xAC");
}

TEST(RuleText, EncodeRefusesTildeBytesAndDecodeRestoresSpaces) {
  EXPECT_EQ(EncodeRuleText(" ab "), std::optional<std::string>("~ab~"));
  EXPECT_EQ(EncodeRuleText(""), std::optional<std::string>(""));
  EXPECT_EQ(EncodeRuleText("a~b"), std::nullopt);
  EXPECT_EQ(EncodeRuleText("\x81\x7E"), std::nullopt);  // the multiplication sign in Shift_JIS
  EXPECT_EQ(DecodeRuleText("~ab~"), " ab ");
  EXPECT_EQ(DecodeRuleText("\x81\x7E"), "\x81 ");
}

}  // namespace
}  // namespace skerrivel
