// A rule from the file itself in the window: offered when a file is opened without a rule, asked
// for from the Edit menu, and the file picked up with what the proposal dialog stored.
#include <gtest/gtest.h>

#include "engine/profile/rule_form_profile.h"
#include "engine/profile/rule_profile.h"
#include "tests/view/view_test_fixture.h"

namespace skerrivel::testing {
namespace {

class ProposeRuleTest : public ViewTest {
 protected:
  void SetUp() override {
    std::string log;
    for (int n = 0; n < 30; ++n)
      log += "2026-12-01T10:00:" + std::to_string(10 + n) + " [" + (n % 3 ? "INFO" : "WARN") +
             "] step " + std::to_string(n) + "\n";
    path_ = WriteFile("unknown.log", log);
    // The dialog's OK, as it stores: the proposed rule through the rule dialog's writer.
    prompts.proposalDialog = [](ProfileFile& profile, const RuleProposal& proposal) {
      return StoreRuleForm(profile, FormOfRule(proposal.ProposedRule(), proposal.codePage,
                                               LoadCsvOptions(profile)))
                 .result == RuleStoreResult::kStored;
    };
    MakeView();
  }
  std::string path_;
};

TEST_F(ProposeRuleTest, OpeningWithoutARuleOffersTheProposalAndPicksTheFileUp) {
  prompts.answer = true;
  view->OpenAndRun(path_);
  EXPECT_EQ(prompts.warnings, std::vector<QString>{"ルールが設定されていません"});
  EXPECT_EQ(prompts.questions, std::vector<QString>{"ファイルからルールを提案しますか?"});
  EXPECT_EQ(prompts.proposalsShown, std::vector<QString>{QString::fromStdString(path_)});
  EXPECT_EQ(prompts.ruleDialogCalls, 0);
  EXPECT_TRUE(LoadRule(profile()).keys[KeyIndex{0}].beginsAtLineStart);
  ASSERT_EQ(view->table().RowCount(), 30u);
  const std::vector<QStringList> rows = Rows();
  EXPECT_EQ(Headers().mid(0, 3), (QStringList{"No", "行頭", "["}));
  EXPECT_EQ(rows[0].mid(1, 2), (QStringList{"2026-12-01T10:00:10", "WARN"}));
}

// Cancelled, nothing is written and nothing opened; answered no, the rule dialog comes as ever.
TEST_F(ProposeRuleTest, CancelOrNoLeavesTheRuleDialogsWay) {
  prompts.answer = true;
  prompts.proposalDialog = [](ProfileFile&, const RuleProposal&) { return false; };
  view->OpenAndRun(path_);
  EXPECT_EQ(prompts.proposalsShown.size(), 1u);
  EXPECT_EQ(prompts.ruleDialogCalls, 0);
  EXPECT_TRUE(view->filePath().empty());
  EXPECT_FALSE(std::filesystem::exists(profile().path()));

  prompts.answer = false;
  view->OpenAndRun(path_);
  EXPECT_EQ(prompts.proposalsShown.size(), 1u);
  EXPECT_EQ(prompts.ruleDialogCalls, 1);
  EXPECT_TRUE(view->filePath().empty());
}

// A file nothing can be proposed for says why and goes on to the rule dialog, writing nothing.
TEST_F(ProposeRuleTest, NothingProposableSaysWhyAndWritesNothing) {
  prompts.answer = true;
  const std::string binary = WriteFile("data.bin", std::string("\x01\x02\x03\x00\x05\x06", 6));
  const std::string empty = WriteFile("empty.log", "");
  view->OpenAndRun(binary);
  view->OpenAndRun(empty);
  EXPECT_EQ(prompts.warnings,
            (std::vector<QString>{"ルールが設定されていません",
                                  QString::fromStdString(binary) +
                                      " からはルールを提案できません。テキストではありません。",
                                  "ルールが設定されていません",
                                  QString::fromStdString(empty) +
                                      " からはルールを提案できません。テキストがありません。"}));
  EXPECT_TRUE(prompts.proposalsShown.empty());
  EXPECT_EQ(prompts.ruleDialogCalls, 2);
  EXPECT_FALSE(std::filesystem::exists(profile().path()));
}

// The Edit menu's command proposes for the file open, and picks it up again with the new rule.
TEST_F(ProposeRuleTest, CommandProposesForTheFileOpen) {
  WriteSampleRule();
  view->OpenAndRun(path_);
  EXPECT_EQ(view->filePath(), path_);
  view->OnProposeRule();
  EXPECT_EQ(prompts.proposalsShown, std::vector<QString>{QString::fromStdString(path_)});
  EXPECT_EQ(view->table().RowCount(), 30u);
  EXPECT_EQ(Headers().at(1), QStringLiteral("行頭"));
  // Without a file open it asks for one first; cancelled, nothing happens.
  MakeView();
  view->OnProposeRule();
  EXPECT_EQ(prompts.openChooserCalls, 1);
  EXPECT_EQ(prompts.proposalsShown.size(), 1u);
}

}  // namespace
}  // namespace skerrivel::testing
