// Section RULE in settings text held in memory: written to the same bytes as kep.ini itself, and
// its rule texts moved into another code page whole or not at all.
#include "engine/profile/in_memory_rule_section.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/profile/rule_form_profile.h"
#include "settings/profile_file.h"
#include "tests/kit/scratch_folder.h"

namespace skerrivel {
namespace {

std::string InCodePage(CodePageId id, const std::string& utf8) {
  return *CodePage(id).FromUtf8(utf8);
}

TEST(InMemoryRuleSection, WritesTheBytesTheSettingsFileGets) {
  RuleForm form;
  form.beginTexts = {"id ", "", "", "", "k"};
  form.endTexts = {"", ";", "", "", ""};
  form.endKinds = {3, 0, 0, kNoSelection, 0};
  const std::string starts[] = {
      "",
      "[COL]\n0=80\n",
      "[RULE]\r\nKEY1=old\r\nKEY2_LIST=2\r\n[COL]\r\n0=80\r\n",
      "; hand-written\n[rule]\nkey5 = x\n\n[COL]\n1=90\n[RULE]\nCSV1=\n",
  };
  for (const std::string& start : starts) {
    testing::ScratchFolder dir;
    ProfileFile file(dir.Write("kep.ini", start));
    RuleSectionBatch batch;
    RuleSectionWriter intoFile = batch.Writer();
    ASSERT_TRUE(WriteRuleForm(form, intoFile));
    ASSERT_FALSE(batch.StoreInto(file));
    InMemoryRuleSection section(start);
    RuleSectionWriter intoText = section.Writer();
    ASSERT_TRUE(WriteRuleForm(form, intoText));
    EXPECT_EQ(section.Take(), testing::ReadBytes(file.path())) << start;
  }
}

TEST(InMemoryRuleSection, ConvertsEveryRuleTextOrNone) {
  const std::string name = InCodePage(CodePageId::kShiftJis, "名前：");
  struct Case {
    std::string text;
    CodePageId to;
    std::string refusedKey;  // empty: converted
    std::string converted;   // the text after a conversion
  };
  const Case cases[] = {
      // Texts the same in both code pages are left as they are; CODEPAGE is added.
      {"[RULE]\nSTART=~a\nKEY1=" + name + "\nKEY2_=x~y\n", CodePageId::kUtf8, "",
       "[RULE]\nSTART=~a\nKEY1=名前：\nKEY2_=x~y\nCODEPAGE=65001\n"},
      {"[RULE]\nKEY1=名前：\nCODEPAGE=65001\n", CodePageId::kEucJp, "",
       "[RULE]\nKEY1=" + InCodePage(CodePageId::kEucJp, "名前：") + "\nCODEPAGE=51932\n"},
      // A later text that cannot follow keeps the earlier ones as they were.
      {"[RULE]\nKEY1=a\nKEY2=名前：\nKEY3_=\xF0\x9F\x98\x80\nCODEPAGE=65001\n",
       CodePageId::kShiftJis, "KEY3_", ""},
      // Seven kana, 14 bytes here, are 21 in UTF-8.
      {"[RULE]\nKEY1=a\nKEY4_=" + InCodePage(CodePageId::kShiftJis, "あいうえおかき") + "\n",
       CodePageId::kUtf8, "KEY4_", ""},
      // Bytes that do not read back the same (a lead byte without its second) are not guessed at.
      {"[RULE]\nKEY2=a\x82\n", CodePageId::kUtf8, "KEY2", ""},
      // START is looked at first.
      {"[RULE]\nSTART=\xF0\x9F\x98\x80\nKEY1=\xF0\x9F\x98\x80\nCODEPAGE=65001\n",
       CodePageId::kShiftJis, "START", ""},
  };
  for (const Case& c : cases) {
    InMemoryRuleSection section(c.text);
    const std::optional<std::string> refused = section.ConvertTo(CodePage(c.to));
    EXPECT_EQ(refused.value_or(""), c.refusedKey) << c.text;
    EXPECT_EQ(section.Take(), c.refusedKey.empty() ? c.converted : c.text) << c.text;
  }
}

}  // namespace
}  // namespace skerrivel
