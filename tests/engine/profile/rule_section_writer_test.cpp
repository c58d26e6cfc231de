// The one writer of section RULE: the rule dialog's order and partial writes, and the printed
// section reading back as what the dialog stored.
#include "engine/profile/rule_section_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/profile/kep_keys.h"
#include "engine/profile/rule_form_profile.h"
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

}  // namespace
}  // namespace skerrivel
