// CDlgPropose: the proposal's keys with their ticks and the rows they give, a key made from the
// sample's own text, and OK that stores the rule as the rule dialog does while Cancel stores
// nothing.
#include "dialogs/propose_dialog.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextBlock>

#include "engine/profile/rule_form_profile.h"
#include "engine/profile/rule_profile.h"
#include "tests/dialogs/dialog_test_support.h"

namespace skerrivel {
namespace {

using testing::TempProfile;
using testing::WarningCapture;

// A log whose lines carry seven labels, so that the proposal lists more keys than a rule takes.
std::string SevenLabels() {
  std::string text;
  const char* const levels[] = {"INFO", "WARN", "INFO", "ERROR"};
  for (int n = 0; n < 80; ++n) {
    text += "time=10:00:" + std::to_string(10 + n % 50) + " level=" + levels[n % 4] + " user=u" +
            std::to_string(n % 5) + " action=a" + std::to_string(n % 3) + " host=h" +
            std::to_string(n % 2) + " status=" + std::to_string(200 + n % 3) + " note=n" +
            std::to_string(n) + "\n";
  }
  return text;
}

class ProposeDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_.WriteBytes("[RULE]\nCSV1=0\n");
    sample_ = SampleOf(SevenLabels(), true, CodePageId::kShiftJis);
    proposal_ = *ProposeRule(sample_).proposal;
    dialog_ = std::make_unique<CDlgPropose>(temp_.profile(), warnings_, proposal_, sample_,
                                            QStringLiteral("app.log"));
  }
  QTableWidget* Keys() const { return dialog_->findChild<QTableWidget*>("keyTable"); }
  QTableWidget* Preview() const { return dialog_->findChild<QTableWidget*>("previewTable"); }
  QStringList PreviewTitles() const {
    QStringList titles;
    for (int c = 0; c < Preview()->columnCount(); ++c)
      titles << Preview()->horizontalHeaderItem(c)->text();
    return titles;
  }
  void Select(int line, const QString& text) {
    QPlainTextEdit* sample = dialog_->findChild<QPlainTextEdit*>("sampleView");
    const QTextBlock block = sample->document()->findBlockByNumber(line);
    const int at = static_cast<int>(block.text().indexOf(text));
    ASSERT_GE(at, 0);
    QTextCursor cursor(block);
    cursor.setPosition(block.position() + at);
    cursor.setPosition(block.position() + at + static_cast<int>(text.size()),
                       QTextCursor::KeepAnchor);
    sample->setTextCursor(cursor);
  }

  TempProfile temp_;
  WarningCapture warnings_;
  RuleSample sample_;
  RuleProposal proposal_;
  std::unique_ptr<CDlgPropose> dialog_;
};

TEST_F(ProposeDialogTest, ShowsTheKeysTickedAsProposedAndTheirRows) {
  EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("ルールの提案"));
  ASSERT_EQ(proposal_.proposed, 4u);
  ASSERT_GT(proposal_.keys.size(), 4u);
  QTableWidget* keys = Keys();
  ASSERT_EQ(keys->rowCount(), static_cast<int>(1 + proposal_.keys.size()));
  EXPECT_EQ(keys->item(0, 1)->text(), QStringLiteral("time="));
  EXPECT_EQ(keys->item(0, 2)->text(), QStringLiteral("空白"));
  EXPECT_FALSE(keys->item(0, 0)->flags() & Qt::ItemIsEnabled);  // key 1 is always taken
  for (int row = 0; row < keys->rowCount(); ++row)
    EXPECT_EQ(keys->item(row, 0)->checkState() == Qt::Checked, row <= 4) << row;
  EXPECT_EQ(PreviewTitles().size(), 5);
  EXPECT_EQ(PreviewTitles().front(), QStringLiteral("time="));
  EXPECT_EQ(Preview()->rowCount(), 20);
  EXPECT_EQ(Preview()->item(0, 0)->text(), QStringLiteral("10:00:10"));
}

// Ticks change the rule and its rows at once; a sixth key and key 1 itself are refused.
TEST_F(ProposeDialogTest, TicksChangeThePreviewAndFiveKeysAtMost) {
  QTableWidget* keys = Keys();
  keys->item(5, 0)->setCheckState(Qt::Checked);
  EXPECT_EQ(warnings_.messages(), std::vector<QString>{"キーは 5 つまでです"});
  EXPECT_EQ(keys->item(5, 0)->checkState(), Qt::Unchecked);
  keys->item(2, 0)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(PreviewTitles().size(), 4);
  EXPECT_FALSE(PreviewTitles().contains(keys->item(2, 1)->text()));
  keys->item(5, 0)->setCheckState(Qt::Checked);
  EXPECT_EQ(PreviewTitles().back(), keys->item(5, 1)->text());
  EXPECT_FALSE(dialog_->SetTicked(0, false));
  EXPECT_EQ(dialog_->TickedRule().keys[KeyIndex{0}].beginText, "time=");
}

// A stretch selected in the sample becomes a key: the label before it, what follows it; it is
// ticked only while there is room.
TEST_F(ProposeDialogTest, SelectedValueBecomesAKey) {
  dialog_->findChild<QPushButton*>("makeKeyButton")->click();
  EXPECT_EQ(warnings_.messages(), std::vector<QString>{"見本から値を選んでください"});
  Keys()->item(1, 0)->setCheckState(Qt::Unchecked);
  Select(3, QStringLiteral("n3"));
  ASSERT_TRUE(dialog_->MakeKeyFromSelection());
  QTableWidget* keys = Keys();
  const int made = keys->rowCount() - 1;
  EXPECT_EQ(keys->item(made, 1)->text(), QStringLiteral("note="));
  EXPECT_EQ(keys->item(made, 2)->text(), QStringLiteral("LF"));
  EXPECT_EQ(keys->item(made, 0)->checkState(), Qt::Checked);
  EXPECT_EQ(PreviewTitles().back(), QStringLiteral("note="));
  EXPECT_EQ(Preview()->item(3, Preview()->columnCount() - 1)->text(), QStringLiteral("n3"));
  // No room left: made, but not ticked.
  Select(4, QStringLiteral("10:00:14"));
  ASSERT_TRUE(dialog_->MakeKeyFromSelection());
  EXPECT_EQ(keys->item(keys->rowCount() - 1, 0)->checkState(), Qt::Unchecked);
}

// OK writes what the rule dialog writes for the same rule, the sample's code page and kep.ini's
// own CSV options; Cancel writes nothing.
TEST_F(ProposeDialogTest, OkStoresLikeTheRuleDialogAndCancelStoresNothing) {
  const std::string before = temp_.ReadBytes();
  dialog_->reject();
  EXPECT_EQ(temp_.ReadBytes(), before);

  const Rule ticked = dialog_->TickedRule();
  dialog_->findChild<QPushButton*>("okButton")->click();
  EXPECT_EQ(dialog_->result(), QDialog::Accepted);
  EXPECT_TRUE(warnings_.messages().empty());
  TempProfile same;
  same.WriteBytes("[RULE]\nCSV1=0\n");
  ASSERT_EQ(StoreRuleForm(same.profile(), FormOfRule(ticked, CodePage(CodePageId::kShiftJis),
                                                     CsvOptions{false, true}))
                .result,
            RuleStoreResult::kStored);
  EXPECT_EQ(temp_.ReadBytes(), same.ReadBytes());
  const Rule stored = LoadRule(temp_.profile());
  for (const KeyIndex k : kKeyIndexes) {
    EXPECT_EQ(stored.keys[k].beginText, ticked.keys[k].beginText);
    EXPECT_EQ(stored.keys[k].endText, ticked.keys[k].endText);
  }
  EXPECT_FALSE(LoadCsvOptions(temp_.profile()).stripLineBreaks);
}

}  // namespace
}  // namespace skerrivel
