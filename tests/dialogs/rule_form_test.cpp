// LoadRuleForm and StoreRuleForm: what the rule dialog reads from and writes to kep.ini.
#include "engine/profile/rule_form_profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/profile/kep_keys.h"
#include "tests/dialogs/dialog_test_support.h"

namespace skerrivel {
namespace {

using testing::kAbsent;
using testing::TempProfile;

// Every key the dialog writes, with a value that no test stores, so a write shows.
constexpr const char* kOldRule =
    "[RULE]\n"
    "KEY1=old1\nKEY2=old2\nKEY3=old3\nKEY4=old4\nKEY5=old5\n"
    "KEY1_=oldend1\nKEY2_=oldend2\nKEY3_=oldend3\nKEY4_=oldend4\nKEY5_=oldend5\n"
    "CSV1=1\nCSV2=1\n"
    "KEY1_LIST=3\nKEY2_LIST=3\nKEY3_LIST=3\nKEY4_LIST=3\nKEY5_LIST=3\n";

// A form in which each text differs from kOldRule's, so that one look at a key tells whether the
// store reached it: KEY2 reads "old2" before and "new2" after.
RuleForm NewForm() {
  RuleForm form;
  for (int k = 0; k < kKeyCount; ++k) {
    form.beginTexts[k] = "new" + std::to_string(k + 1);
    form.endTexts[k] = "newend" + std::to_string(k + 1);
  }
  // The four entries from 0 to kNoSelection cover text, two line-end kinds and a list with nothing
  // chosen; key 4's kNoSelection is stored as "-1".
  form.endKinds = {0, 1, 2, kNoSelection, 0};
  form.csvStripLineBreaks = false;
  form.csvLineNumbers = true;
  return form;
}

TEST(LoadRuleFormTest, MissingRuleGivesEmptyTextsTextEndKindsAndCsvOn) {
  TempProfile temp;
  temp.WriteBytes("[COL]\n0=100\n");
  const RuleForm form = LoadRuleForm(temp.profile());
  for (int k = 0; k < kKeyCount; ++k) {
    EXPECT_EQ(form.beginTexts[k], "") << k;
    EXPECT_EQ(form.endTexts[k], "") << k;
    EXPECT_EQ(form.endKinds[k], 0) << k;
  }
  EXPECT_TRUE(form.csvStripLineBreaks);
  EXPECT_TRUE(form.csvLineNumbers);
  EXPECT_EQ(form.codePage.id(), CodePageId::kShiftJis);
}

TEST(LoadRuleFormTest, OnlyTheFirstCharacterOfEndKindsAndCsvOptionsCounts) {
  struct Case {
    const char* line;  // nullptr: no line at all
    int endKind;
    bool csvOn;
  };
  // A missing line and an empty one differ: without a line the end kind is 0 and the CSV option
  // on, while an empty value gives no selection and off. Only a leading 0 to 3 is an end kind, and
  // only a leading 1 turns the option on, so "3abc" is kind 3 and off.
  const Case cases[] = {
      {nullptr, 0, true},
      {"0", 0, false},
      {"1", 1, true},
      {"2", 2, false},
      {"3abc", 3, false},
      {"1x", 1, true},
      {"9", kNoSelection, false},
      {"", kNoSelection, false},
      {"-1", kNoSelection, false},
      {"x", kNoSelection, false},
  };
  for (const Case& c : cases) {
    TempProfile temp;
    std::string file = "[RULE]\nKEY1=a\n";
    // One value serves both lines, so each case checks the end kind of key 2 (index 1) and the
    // second CSV option together.
    if (c.line)
      file += std::string("KEY2_LIST=") + c.line + "\nCSV2=" + c.line + "\n";
    temp.WriteBytes(file);
    const RuleForm form = LoadRuleForm(temp.profile());
    const std::string label = c.line ? c.line : "(absent)";
    EXPECT_EQ(form.endKinds[1], c.endKind) << label;
    EXPECT_EQ(form.csvLineNumbers, c.csvOn) << label;
    // CSV1 is never in the file, so it must stay at its default whatever CSV2 says.
    EXPECT_TRUE(form.csvStripLineBreaks) << label;
  }
}

TEST(LoadRuleFormTest, TextsAreCutToNineteenBytesAndTildesShownAsSpaces) {
  TempProfile temp;
  // KEY3: 18 letters, then a double-byte character (0x82 0xA0) that the cut splits.
  temp.WriteBytes(
      "[RULE]\nKEY1=abcdefghijklmnopqrstuvwxyz\nKEY2_=~a~b~\n"
      "KEY3=abcdefghijklmnopqr\x82\xA0\nCODEPAGE=65001\n");
  // The cut counts bytes, not characters: 18 letters and 0x82 make 19, and 0xA0 is dropped. The
  // half character is kept as it is, also under code page 65001, where it is no valid text.
  const RuleForm form = LoadRuleForm(temp.profile());
  EXPECT_EQ(form.beginTexts[0], "abcdefghijklmnopqrs");
  EXPECT_EQ(form.endTexts[1], " a b ");
  EXPECT_EQ(form.beginTexts[2], "abcdefghijklmnopqr\x82");
  EXPECT_EQ(form.codePage.id(), CodePageId::kUtf8);
}

TEST(StoreRuleFormTest, WritesEveryKeyInItsStoredForm) {
  TempProfile temp;
  RuleForm form = NewForm();
  // Blanks count as a text, so key 1 passes as set and is stored as one "~" for each space.
  form.beginTexts[0] = "   ";
  form.endTexts[2] = " a b";
  form.beginTexts[4] = "";
  ASSERT_EQ(StoreRuleForm(temp.profile(), form).result, RuleStoreResult::kStored);
  EXPECT_EQ(temp.Rule("KEY1"), "~~~");
  EXPECT_EQ(temp.Rule("KEY2"), "new2");
  EXPECT_EQ(temp.Rule("KEY5"), "") << "an empty text is written, not left out";
  EXPECT_EQ(temp.Rule("KEY3_"), "~a~b");
  EXPECT_EQ(temp.Rule("CSV1"), "0");
  EXPECT_EQ(temp.Rule("CSV2"), "1");
  const char* const lists[] = {"0", "1", "2", "-1", "0"};
  for (const KeyIndex k : kKeyIndexes)
    EXPECT_EQ(temp.Rule(kep::EndKindKey(KeyNumberOf(k))), lists[k.value()]);
  EXPECT_EQ(temp.Rule("CODEPAGE"), "932");
  // START is not among the keys a store writes, so a file that lacked it still does.
  EXPECT_EQ(temp.Rule("START"), kAbsent);
}

TEST(StoreRuleFormTest, EmptyKeyOneWritesNothing) {
  TempProfile temp;
  temp.WriteBytes(kOldRule);
  RuleForm form = NewForm();
  form.beginTexts[0] = "";
  // Key 1 is checked before the first write, which is why the file stays the same to the byte
  // although the other texts are new.
  EXPECT_EQ(StoreRuleForm(temp.profile(), form).result, RuleStoreResult::kKeyNotSet);
  EXPECT_EQ(temp.ReadBytes(), kOldRule);
}

// With the code page unchanged, each text is checked just before its own write. A refusal
// therefore leaves a file with new values up to the faulty text and old ones from there on.
TEST(StoreRuleFormTest, TildeStopsTheWritesWithEarlierTextsAlreadyWritten) {
  // Texts in store order: begin strings of keys 1..5, then end strings of keys 1..5.
  const std::vector<std::string> keys = {"KEY1",  "KEY2",  "KEY3",  "KEY4",  "KEY5",
                                         "KEY1_", "KEY2_", "KEY3_", "KEY4_", "KEY5_"};
  const std::vector<std::string> oldValues = {"old1",    "old2",    "old3",    "old4",
                                              "old5",    "oldend1", "oldend2", "oldend3",
                                              "oldend4", "oldend5"};
  const std::vector<std::string> newValues = {"new1",    "new2",    "new3",    "new4",
                                              "new5",    "newend1", "newend2", "newend3",
                                              "newend4", "newend5"};
  // Fault 9 is KEY5_, the last text, so nine new values stand before it; fault 2 is KEY3, so only
  // KEY1 and KEY2 are new.
  for (const std::size_t faulty : {std::size_t{9}, std::size_t{2}}) {
    TempProfile temp;
    temp.WriteBytes(kOldRule);
    RuleForm form = NewForm();
    // Indexes 0 to 4 are begin strings and 5 to 9 end strings, so 9 becomes endTexts[4].
    std::string& faultyText = faulty < 5 ? form.beginTexts[faulty] : form.endTexts[faulty - 5];
    faultyText = "a\x81~";  // a double-byte character whose second byte is "~"
    EXPECT_EQ(StoreRuleForm(temp.profile(), form).result, RuleStoreResult::kTildeRefused);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(temp.Rule(keys[i]), i < faulty ? newValues[i] : oldValues[i])
          << keys[i] << " with the fault in " << keys[faulty];
    }
    // The form asks for "0" and "-1" here; the old values show that the CSV options and end kinds
    // are written after the texts, so a refused text stops them too.
    EXPECT_EQ(temp.Rule("CSV1"), "1");
    EXPECT_EQ(temp.Rule("KEY4_LIST"), "3");
  }
}

TEST(StoreRuleFormTest, ChangingTheCodePageChecksEveryTextBeforeWriting) {
  TempProfile temp;
  temp.WriteBytes(kOldRule);
  RuleForm form = NewForm();
  // kOldRule has no CODEPAGE and so counts as Shift_JIS, which makes UTF-8 a change.
  form.codePage = CodePage(CodePageId::kUtf8);
  // The fault sits in the last text, where the unchanged code page would let nine texts through
  // first. A rule half in one code page and half in another must not arise, so here nothing is
  // written.
  form.endTexts[4] = "x~";
  EXPECT_EQ(StoreRuleForm(temp.profile(), form).result, RuleStoreResult::kTildeRefused);
  EXPECT_EQ(temp.ReadBytes(), kOldRule);

  form.endTexts[4] = "x y";
  EXPECT_EQ(StoreRuleForm(temp.profile(), form).result, RuleStoreResult::kStored);
  EXPECT_EQ(temp.Rule("CODEPAGE"), "65001");
  EXPECT_EQ(temp.Rule("KEY5_"), "x~y");
}

}  // namespace
}  // namespace skerrivel
