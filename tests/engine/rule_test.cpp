// Loading the rule from kep.ini: stored spaces, cuts, and end kinds folded into the end text.
#include "engine/rule.h"

#include <gtest/gtest.h>

#include "settings/profile_file.h"
#include "tests/kit/scratch_folder.h"

namespace skerrivel {
namespace {

Rule LoadFrom(const std::string& ini) {
  // The folder stays in scope until LoadRule has returned, so kep.ini exists while it is read.
  testing::ScratchFolder dir;
  return LoadRule(ProfileFile(dir.Write("kep.ini", ini)));
}

TEST(LoadRule, EndKindsFoldIntoEndText) {
  struct Case {
    std::string lines;
    // Zero-based index into rule.keys, one less than the number in the setting's name: KEY2 is 1.
    int key;
    std::string endText;
  };
  // A KEYn_LIST of 1, 2 or 3 overrides the KEYn_ text, so END gives way to a line break. 3141 acts
  // as 3, while 0, -1 and 9 leave "e" in force.
  const std::vector<Case> cases = {
      {"KEY2=b\nKEY2_=END\nKEY2_LIST=1\n", 1, "\r\n"},
      {"KEY2=b\nKEY2_=END\nKEY2_LIST=2\n", 1, "\r"},
      {"KEY4=b\nKEY4_LIST=3\nKEY5=c\nKEY5_LIST=3\n", 3, "\n"},
      {"KEY4=b\nKEY4_LIST=3\nKEY5=c\nKEY5_LIST=3\n", 4, "\n"},
      {"KEY3=b\nKEY3_=e\nKEY3_LIST=3141\n", 2, "\n"},
      {"KEY3=b\nKEY3_=e\nKEY3_LIST=0\n", 2, "e"},
      {"KEY3=b\nKEY3_=e\nKEY3_LIST=-1\n", 2, "e"},
      {"KEY3=b\nKEY3_=e\nKEY3_LIST=9\n", 2, "e"},
      {"KEY1=a\nKEY1_=\n", 0, ""},
      {"KEY1=a\nKEY1_=~x~\n", 0, " x "},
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
  EXPECT_EQ(rule.keys[0].beginText, "a b");
  // KEY2 is absent from the section, which reads as empty text.
  EXPECT_EQ(rule.keys[1].beginText, "");
  EXPECT_EQ(rule.keys[2].beginText, "123456789012345678\x82");
  EXPECT_EQ(rule.keys[4].beginText, "  ");
}

TEST(LoadRule, MissingFileGivesAnEmptyRule) {
  // A file that cannot be opened must still yield a usable rule, with empty texts for every key.
  const Rule rule = LoadRule(ProfileFile("/no/such/folder/kep.ini"));
  for (const RuleKey& key : rule.keys) {
    EXPECT_EQ(key.beginText, "");
    EXPECT_EQ(key.endText, "");
  }
}

TEST(RuleText, EncodeRefusesTildeBytesAndDecodeRestoresSpaces) {
  EXPECT_EQ(EncodeRuleText(" ab "), std::optional<std::string>("~ab~"));
  EXPECT_EQ(EncodeRuleText(""), std::optional<std::string>(""));
  // A stored tilde stands for a space, so "a~b" would come back as "a b"; encoding yields no value
  // instead.
  EXPECT_EQ(EncodeRuleText("a~b"), std::nullopt);
  EXPECT_EQ(EncodeRuleText("\x81\x7E"), std::nullopt);  // the multiplication sign in Shift_JIS
  EXPECT_EQ(DecodeRuleText("~ab~"), " ab ");
  // Decoding goes byte by byte, so even a trail byte 0x7E turns into a space.
  EXPECT_EQ(DecodeRuleText("\x81\x7E"), "\x81 ");
}

}  // namespace
}  // namespace skerrivel
