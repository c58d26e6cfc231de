// Named rules in the window: saved under a name and still there after a restart, switched to
// (kep.ini gets the rule, the open files are read again), switched to by a file's name, renamed,
// deleted, and every refusal said.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/profile/rule_library.h"
#include "engine/profile/rule_profile.h"
#include "tests/view/view_test_fixture.h"

namespace skerrivel::testing {
namespace {

namespace fs = std::filesystem;

const std::vector<std::vector<std::string>> kFruit = {{"001", "apple", "10"},
                                                      {"002", "pear", "20"}};

class NamedRulesTest : public ViewTest {
 protected:
  void SetUp() override {
    WriteSampleRule();
    MakeView();
    QObject::connect(view.get(), &CKepView::runSummaryChanged,
                     [this](const QString& text) { summaries.push_back(text); });
    fruit_ = WriteFile("today.fruit", SampleText(kFruit));
  }
  // kep.ini's rule becomes another one: key 1 up to the line's end.
  void WriteOtherRule() {
    WriteRule({{"KEY1", "name:"}, {"KEY1_", ""}, {"KEY1_LIST", "3"}, {"KEY2", ""}, {"KEY3", ""}});
  }
  RuleLibrary Library() { return RuleLibrary::Beside(profile().path()); }

  QStringList summaries;
  std::string fruit_;
};

// Saved, the rule is the active one; a fresh view over the same settings (a restart) finds it
// again, active as before.
TEST_F(NamedRulesTest, SavedRuleIsActiveAndStillThereAfterARestart) {
  EXPECT_FALSE(view->activeRule());
  prompts.ruleName = NamedRuleEntry{"果物", "*.fruit"};
  view->OnSaveRuleAs();
  EXPECT_TRUE(prompts.warnings.empty());
  ASSERT_EQ(view->namedRules().size(), 1u);
  EXPECT_EQ(view->activeRule(), "果物");
  EXPECT_EQ(view->namedRules()[0].filePatterns, std::vector<std::string>{"*.fruit"});
  EXPECT_TRUE(fs::exists(folder() / "skerrivel" / "rules" / "果物.ini"));

  view.reset();
  MakeView();
  view->RefreshRules();
  ASSERT_EQ(view->namedRules().size(), 1u);
  EXPECT_EQ(view->activeRule(), "果物");
  // The save-as dialog offers the active rule's name and patterns.
  view->OnSaveRuleAs();
  EXPECT_EQ(prompts.ruleNamesAsked.back(),
            (std::pair<QString, QString>{"名前を付けて保存", "果物"}));
}

// Switching copies the named rule into kep.ini as the rule dialog stores it and reads the open
// file again with it.
TEST_F(NamedRulesTest, SwitchingStoresTheRuleAndReadsTheFilesAgain) {
  prompts.ruleName = NamedRuleEntry{"sample", ""};
  view->OnSaveRuleAs();
  WriteOtherRule();
  view->RefreshRules();
  EXPECT_FALSE(view->activeRule());
  view->OpenAndRun(fruit_);
  ASSERT_EQ(Rows().size(), 2u);
  EXPECT_EQ(Rows()[0].mid(1), QStringList{"apple"});

  ASSERT_TRUE(view->SwitchRule("sample"));
  EXPECT_EQ(view->activeRule(), "sample");
  EXPECT_EQ(LoadRule(profile()).keys[KeyIndex{0}].beginText, "id:");
  ASSERT_EQ(Rows().size(), 2u);
  EXPECT_EQ(Rows()[1].mid(1), (QStringList{"002", "pear", "20"}));
}

// Opening a file whose name a named rule's patterns match switches to that rule first, and the
// status bar says so.
TEST_F(NamedRulesTest, FileNameSwitchesToItsRule) {
  prompts.ruleName = NamedRuleEntry{"fruit", "*.fruit;*.veg"};
  view->OnSaveRuleAs();
  WriteOtherRule();
  view->RefreshRules();
  view->OpenAndRun(fruit_);
  EXPECT_EQ(view->activeRule(), "fruit");
  EXPECT_EQ(Rows().size(), 2u);
  EXPECT_EQ(Rows()[0].mid(1), (QStringList{"001", "apple", "10"}));
  ASSERT_FALSE(summaries.isEmpty());
  EXPECT_TRUE(summaries.back().endsWith("ルール「fruit」に切り替えました"))
      << summaries.back().toStdString();
  // A file no pattern matches keeps the rule; the note is not said again.
  view->OpenAndRun(WriteFile("other.txt", SampleText(kFruit)));
  EXPECT_FALSE(summaries.back().contains("切り替え"));
}

// A name the library refuses is said as it says it; an existing one is replaced only when the
// user says so.
TEST_F(NamedRulesTest, RefusedNamesAndExistingRules) {
  struct Case {
    QString name;
    QString warning;
  };
  const Case cases[] = {
      {"", "ルールの名前がありません"},
      {"a/b", "ルールの名前に「/」「\\」は使えません: a/b"},
      {"..", "ルールの名前に「..」は使えず、「.」で始めることもできません: .."},
      {"tab\there", "ルールの名前に制御文字は使えません"},
      {QString(65, 'x'), "ルールの名前が長すぎます (64 バイトまで)"},
  };
  for (const Case& c : cases) {
    prompts.warnings.clear();
    prompts.ruleName = NamedRuleEntry{c.name, ""};
    view->OnSaveRuleAs();
    EXPECT_EQ(prompts.warnings, std::vector<QString>{c.warning}) << c.name.toStdString();
  }
  EXPECT_TRUE(view->namedRules().empty());

  prompts.warnings.clear();
  prompts.ruleName = NamedRuleEntry{"mine", "*.fruit"};
  view->OnSaveRuleAs();
  WriteOtherRule();
  prompts.ruleName = NamedRuleEntry{"mine", ""};
  prompts.answer = false;
  view->OnSaveRuleAs();
  EXPECT_EQ(prompts.questions,
            std::vector<QString>{"ルール「mine」はもうあります。置き換えますか?"});
  EXPECT_EQ(LoadRule(ProfileFile(Library().PathOf("mine"))).keys[KeyIndex{0}].beginText, "id:");
  prompts.answer = true;
  view->OnSaveRuleAs();
  EXPECT_EQ(LoadRule(ProfileFile(Library().PathOf("mine"))).keys[KeyIndex{0}].beginText, "name:");
  EXPECT_EQ(view->activeRule(), "mine");
  EXPECT_TRUE(prompts.warnings.empty());

  // Without a rule there is nothing to save.
  WriteRule({{"KEY1", ""}});
  view->OnSaveRuleAs();
  EXPECT_EQ(prompts.warnings, std::vector<QString>{"ルールが設定されていません"});
}

// Rename and Delete act on the active rule; kep.ini keeps the rule when its name goes.
TEST_F(NamedRulesTest, RenameAndDeleteTheActiveRule) {
  prompts.ruleName = NamedRuleEntry{"old", "*.fruit"};
  view->OnSaveRuleAs();
  prompts.ruleName = NamedRuleEntry{"other", ""};
  WriteOtherRule();
  view->OnSaveRuleAs();
  ASSERT_TRUE(view->SwitchRule("old"));

  prompts.ruleName = NamedRuleEntry{"other", "*.fruit"};
  view->OnRenameRule();
  EXPECT_EQ(prompts.warnings, std::vector<QString>{"ルール「other」はもうあります"});
  prompts.warnings.clear();
  prompts.ruleName = NamedRuleEntry{"new", "*.veg"};
  view->OnRenameRule();
  EXPECT_TRUE(prompts.warnings.empty());
  EXPECT_EQ(view->activeRule(), "new");
  ASSERT_EQ(view->namedRules().size(), 2u);
  EXPECT_EQ(view->namedRules()[0].name, "new");
  EXPECT_EQ(view->namedRules()[0].filePatterns, std::vector<std::string>{"*.veg"});

  prompts.answer = false;
  view->OnDeleteRule();
  EXPECT_EQ(view->namedRules().size(), 2u);
  prompts.answer = true;
  view->OnDeleteRule();
  EXPECT_EQ(prompts.questions.back(), "ルール「new」を削除しますか?");
  ASSERT_EQ(view->namedRules().size(), 1u);
  EXPECT_FALSE(view->activeRule());
  EXPECT_EQ(LoadRule(profile()).keys[KeyIndex{0}].beginText, "id:");
}

// A broken file of the library is named once; the others are listed all along.
TEST_F(NamedRulesTest, BrokenRuleFileIsNamedOnce) {
  prompts.ruleName = NamedRuleEntry{"good", ""};
  view->OnSaveRuleAs();
  const std::string broken = WriteFile("skerrivel/rules/broken.ini", "nothing here\n");
  view->RefreshRules();
  view->RefreshRules();
  EXPECT_EQ(prompts.warnings,
            std::vector<QString>{QString::fromStdString(broken) + " にルールがありません"});
  ASSERT_EQ(view->namedRules().size(), 1u);
  EXPECT_EQ(view->namedRules()[0].name, "good");
}

}  // namespace
}  // namespace skerrivel::testing
