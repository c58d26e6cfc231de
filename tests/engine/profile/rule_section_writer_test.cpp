// The one writer of section RULE: the rule dialog's order and partial writes, and the printed
// section reading back as what the dialog stored.
#include "engine/profile/rule_section_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/profile/kep_keys.h"
#include "engine/profile/rule_form_profile.h"
#include "engine/profile/rule_profile.h"
#include "settings/profile_file.h"
#include "tests/kit/scratch_folder.h"

namespace skerrivel {
namespace {

// Every text key in the order the dialog writes them: begin strings, then end strings.
std::vector<std::string> TextKeysInStoreOrder() {
  std::vector<std::string> keys;
  for (const KeyIndex k : kKeyIndexes)
    keys.push_back(kep::BeginKey(KeyNumberOf(k)));
  for (const KeyIndex k : kKeyIndexes)
    keys.push_back(kep::EndKey(KeyNumberOf(k)));
  return keys;
}

RuleForm SampleForm() {
  RuleForm form;
  form.beginTexts = {" a", "b c", "", "", "e "};
  form.endTexts = {";", "", "x", "zz", ""};
  form.endKinds = {0, 3, kNoSelection, 1, 2};
  form.csvStripLineBreaks = false;
  form.csvLineNumbers = true;
  form.codePage = CodePage(CodePageId::kUtf8);
  return form;
}

// A new file shows the order of the writes: each new key is added after the last.
TEST(RuleSectionWriter, StoredFormWritesEveryValueOnceInTheDialogsOrder) {
  testing::ScratchFolder dir;
  ProfileFile profile(dir.path() / "kep.ini");
  ASSERT_EQ(StoreRuleForm(profile, SampleForm()).result, RuleStoreResult::kStored);
  EXPECT_EQ(testing::ReadBytes(profile.path()),
            "[RULE]\nCODEPAGE=65001\n"
            "KEY1=~a\nKEY2=b~c\nKEY3=\nKEY4=\nKEY5=e~\n"
            "KEY1_=;\nKEY2_=\nKEY3_=x\nKEY4_=zz\nKEY5_=\n"
            "CSV1=0\nCSV2=1\n"
            "KEY1_LIST=0\nKEY2_LIST=3\nKEY3_LIST=-1\nKEY4_LIST=1\nKEY5_LIST=2\n");
}

TEST(RuleSectionWriter, RefusedTextEndsTheWritesJustBeforeIt) {
  const std::vector<std::string> textKeys = TextKeysInStoreOrder();
  for (std::size_t faulty = 0; faulty < textKeys.size(); ++faulty) {
    RuleForm form = SampleForm();
    std::string& text = faulty < 5 ? form.beginTexts[faulty] : form.endTexts[faulty - 5];
    text += "~";
    std::vector<std::string> written;
    RuleSectionWriter writer(
        [&](const std::string& key, std::string_view) { written.push_back(key); });
    EXPECT_FALSE(WriteRuleForm(form, writer)) << textKeys[faulty];
    std::vector<std::string> expected = {kep::kCodePage};
    expected.insert(expected.end(), textKeys.begin(),
                    textKeys.begin() + static_cast<std::ptrdiff_t>(faulty));
    EXPECT_EQ(written, expected) << "fault in " << textKeys[faulty];
  }
}

// What the batch command prints of a stored rule reads back as the dialog's form, but for what
// the rule itself does not keep: a line-break end's text, and a list without a selection.
TEST(RuleSectionWriter, PrintedSectionReadsBackAsTheStoredForm) {
  testing::ScratchFolder dir;
  ProfileFile stored(dir.Write("kep.ini", "[RULE]\nSTART=go~on\n"));
  const RuleForm form = SampleForm();
  ASSERT_EQ(StoreRuleForm(stored, form).result, RuleStoreResult::kStored);
  const std::string printed = RuleSectionText(stored);
  EXPECT_EQ(printed.substr(0, printed.find('\n', printed.find('\n') + 1) + 1),
            "[RULE]\nSTART=go~on\n");
  const RuleForm back = LoadRuleForm(ProfileFile(dir.Write("printed.ini", printed)));
  EXPECT_EQ(back.beginTexts, form.beginTexts);
  EXPECT_EQ(back.endTexts, (std::array<std::string, kKeyCount>{";", "", "x", "", ""}));
  EXPECT_EQ(back.endKinds, (std::array<int, kKeyCount>{0, 3, 0, 1, 2}));
  EXPECT_EQ(back.csvStripLineBreaks, form.csvStripLineBreaks);
  EXPECT_EQ(back.csvLineNumbers, form.csvLineNumbers);
  EXPECT_EQ(back.codePage.id(), form.codePage.id());
}

// A begin at the line start is a key of its own: "1" when on; off, it is written only over a
// stored value, so that a file that never used it is written as before; the rule read back keeps
// no begin string for such a key, and the printed section names only the keys that are on.
TEST(RuleSectionWriter, LineStartsAreWrittenWhereOnOrAlreadyStored) {
  struct Case {
    const char* stored;  // section RULE before the store
    std::array<bool, kKeyCount> lineStarts;
    const char* expectedTail;  // what follows KEY5_LIST=2 in the file
  };
  const Case cases[] = {
      {"", {}, ""},
      {"", {true, false, false, true, false}, "KEY1_BOL=1\nKEY4_BOL=1\n"},
      {"KEY2_BOL=1\n", {}, ""},
      {"KEY2_BOL=1\n", {false, false, true, false, false}, "KEY3_BOL=1\n"},
  };
  for (const Case& c : cases) {
    testing::ScratchFolder dir;
    ProfileFile profile(dir.Write("kep.ini", std::string("[RULE]\n") + c.stored));
    RuleForm form = SampleForm();
    form.lineStarts = c.lineStarts;
    ASSERT_EQ(StoreRuleForm(profile, form).result, RuleStoreResult::kStored);
    const std::string bytes = testing::ReadBytes(profile.path());
    const std::string kinds = "KEY5_LIST=2\n";
    ASSERT_NE(bytes.find(kinds), std::string::npos) << bytes;
    EXPECT_EQ(bytes.substr(bytes.find(kinds) + kinds.size()), c.expectedTail) << c.stored;
    if (std::string(c.stored).empty()) {
      EXPECT_EQ(bytes.find("KEY2_BOL"), std::string::npos);
    } else {
      EXPECT_NE(bytes.find(form.lineStarts[1] ? "KEY2_BOL=1" : "KEY2_BOL=0"), std::string::npos);
    }

    const Rule rule = LoadRule(profile);
    const std::string printed = RuleSectionText(profile);
    for (const KeyIndex k : kKeyIndexes) {
      const bool on = c.lineStarts[k.value()];
      EXPECT_EQ(rule.keys[k].beginsAtLineStart, on) << k.value();
      EXPECT_EQ(rule.keys[k].beginText, on ? "" : form.beginTexts[k.value()]) << k.value();
      EXPECT_EQ(printed.find(kep::LineStartKey(KeyNumberOf(k)) + "=1") != std::string::npos, on);
    }
    EXPECT_EQ(printed.find("_BOL=0"), std::string::npos);
    EXPECT_EQ(LoadRule(ProfileFile(dir.Write("printed.ini", printed))).keys[KeyIndex{0}].Used(),
              true);
  }
}

// Key 1 that begins at the line start makes a rule without any begin string; without either,
// nothing is written.
TEST(RuleSectionWriter, KeyOneAtTheLineStartIsARule) {
  testing::ScratchFolder dir;
  ProfileFile profile(dir.path() / "kep.ini");
  RuleForm form = SampleForm();
  form.beginTexts[0].clear();
  ASSERT_EQ(StoreRuleForm(profile, form).result, RuleStoreResult::kKeyNotSet);
  EXPECT_FALSE(RuleIsSet(profile));
  form.lineStarts[0] = true;
  ASSERT_EQ(StoreRuleForm(profile, form).result, RuleStoreResult::kStored);
  EXPECT_TRUE(RuleIsSet(profile));
}

}  // namespace
}  // namespace skerrivel
