// CDlgKen: the search dialog's rows, its enable rule, its tab order, and what OK and Cancel keep.
#include "dialogs/search_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "tests/dialogs/dialog_test_support.h"

namespace skerrivel {
namespace {

using testing::TypeText;
using testing::WarningCapture;

// Control numbers of the original form, key 1 to key 5.
constexpr int kValueIds[3][5] = {
    {1000, 1001, 1002, 1003, 1004},
    {1006, 1007, 1008, 1009, 1010},
    {1011, 1013, 1038, 1039, 1040},
};
// Each table is indexed by the key counted from 0, so index 2 is key 3: check1019, list1025 and
// label1031, with values in edit1002, edit1038 and edit1013's neighbours by slot in kValueIds.
constexpr int kGroupIds[5] = {1015, 1017, 1019, 1021, 1022};
constexpr int kComparisonIds[5] = {1037, 1023, 1025, 1035, 1036};
constexpr int kLabelIds[5] = {1027, 1029, 1031, 1033, 1034};

const std::array<std::string, 5> kAllNames = {"A", "B", "C", "D", "E"};
const CodePage kShiftJis(CodePageId::kShiftJis);

// Compares the four fields the dialog edits. A field added to SearchConditions must be added here
// too, or the tests that expect nothing to change would overlook it.
bool operator==(const SearchConditions& a, const SearchConditions& b) {
  return a.value == b.value && a.group == b.group && a.minGroup == b.minGroup &&
         a.notEqual == b.notEqual;
}

// Key and slot both count from 0, and the table is indexed slot first: key 2, slot 1 is edit1038.
// findChild gives null for an unknown name, so a renamed control crashes the test where the result
// is used.
QLineEdit* Value(const CDlgKen& dialog, int key, int slot) {
  return dialog.findChild<QLineEdit*>(QStringLiteral("edit%1").arg(kValueIds[slot][key]));
}
QCheckBox* Group(const CDlgKen& dialog, int key) {
  return dialog.findChild<QCheckBox*>(QStringLiteral("check%1").arg(kGroupIds[key]));
}
QComboBox* Comparison(const CDlgKen& dialog, int key) {
  return dialog.findChild<QComboBox*>(QStringLiteral("list%1").arg(kComparisonIds[key]));
}
QLineEdit* MinGroup(const CDlgKen& dialog) {
  return dialog.findChild<QLineEdit*>(QStringLiteral("edit1005"));
}
// click() runs the connected handlers before it returns, so a caller can check the conditions and
// the dialog's result on the next line.
void PressOk(const CDlgKen& dialog) {
  dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
}

// Conditions with something in every field, key 3 among them.
SearchConditions FilledConditions() {
  // Values carry key and slot counted from 1, "v11" to "v53", so that two swapped boxes cannot
  // compare equal.
  SearchConditions conditions;
  for (int k = 0; k < 5; ++k) {
    for (int slot = 0; slot < 3; ++slot) {
      conditions.Value(KeyIndex{k}, ConditionSlot{slot}) =
          "v" + std::to_string(k + 1) + std::to_string(slot + 1);
    }
  }
  // Replaces "v32". The shown text cannot be turned back into this byte, so a test that finds it
  // unchanged proves that an untouched box is not re-encoded.
  conditions.Value(KeyIndex{2}, ConditionSlot{1}) =
      "\x82";  // a lone lead byte: shown as U+FFFD, kept as it is
  conditions.group = {0, 0, 1, 0, 0};
  conditions.notEqual = {0, 1, 1, 0, 0};
  conditions.minGroup = "12";
  return conditions;
}

// Every dialog is handed the test's warnings, so that a fault shows as a failure, not a modal box.
class SearchDialogTest : public ::testing::Test {
 protected:
  // The fixture owns it, so it outlives every dialog, which is a local of the test body.
  WarningCapture warnings_;
};

TEST_F(SearchDialogTest, FirstOpeningShowsEmptyConditions) {
  SearchConditions conditions;
  CDlgKen dialog(conditions, kAllNames, kShiftJis, warnings_);
  // Without this, isVisible() would be false for every control, whatever its row's state.
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("検索"));
  // focusWidget() names the child that holds the dialog's focus even when the window is not
  // active, so the check does not depend on the window system.
  EXPECT_EQ(dialog.focusWidget(), dialog.findChild<QPushButton*>(QStringLiteral("okButton")));
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("label%1").arg(kLabelIds[k]))->text(),
              QString::fromStdString(kAllNames[k]));
    for (int slot = 0; slot < 3; ++slot) {
      EXPECT_EQ(Value(dialog, k, slot)->text(), QString()) << k << slot;
      EXPECT_TRUE(Value(dialog, k, slot)->isVisible()) << k << slot;
    }
    EXPECT_FALSE(Group(dialog, k)->isChecked()) << k;
    ASSERT_EQ(Comparison(dialog, k)->count(), 2);
    EXPECT_EQ(Comparison(dialog, k)->itemText(1), QStringLiteral("!="));
    EXPECT_EQ(Comparison(dialog, k)->currentText(), QStringLiteral("=")) << k;
  }
  EXPECT_EQ(MinGroup(dialog)->text(), QString());
  EXPECT_FALSE(MinGroup(dialog)->isEnabled());
}

TEST_F(SearchDialogTest, RowOfAKeyWithoutNameIsHiddenButKeepsItsValues) {
  SearchConditions conditions = FilledConditions();
  // Copied before OK is pressed, because the dialog writes into conditions itself.
  const SearchConditions before = conditions;
  std::array<std::string, 5> names = kAllNames;
  names[2] = "";
  CDlgKen dialog(conditions, names, kShiftJis, warnings_);
  dialog.show();
  EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("label1031"))->text(), QString());
  for (int slot = 0; slot < 3; ++slot)
    EXPECT_FALSE(Value(dialog, 2, slot)->isVisible());
  EXPECT_FALSE(Group(dialog, 2)->isVisible());
  EXPECT_FALSE(Comparison(dialog, 2)->isVisible());
  // The next row stays visible, so the empty name hides its own row and not those after it.
  EXPECT_TRUE(Value(dialog, 3, 0)->isVisible());
  EXPECT_TRUE(MinGroup(dialog)->isEnabled()) << "the hidden key 3 is grouped";

  PressOk(dialog);
  // The lone lead byte in the hidden row must pass OK without a refusal.
  EXPECT_TRUE(warnings_.messages().empty());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(conditions == before);
}

TEST_F(SearchDialogTest, MinimumBoxFollowsTheGroupBoxesAndKeepsItsDigits) {
  SearchConditions conditions;
  CDlgKen dialog(conditions, kAllNames, kShiftJis, warnings_);
  Group(dialog, 4)->setChecked(true);
  EXPECT_TRUE(MinGroup(dialog)->isEnabled());
  // Of these, 1 is taken, a and the full-width ２ are dropped, 3 to 6 fill the five places, and 7
  // to 9 no longer fit.
  TypeText(MinGroup(dialog), QStringLiteral("1a２3456789"));
  EXPECT_EQ(MinGroup(dialog)->text(), QStringLiteral("13456")) << "ASCII digits only, five at most";
  Group(dialog, 4)->setChecked(false);
  EXPECT_FALSE(MinGroup(dialog)->isEnabled());
  EXPECT_EQ(MinGroup(dialog)->text(), QStringLiteral("13456"));
  PressOk(dialog);
  EXPECT_EQ(conditions.minGroup, "13456");
  // No key is grouped any more, yet the minimum is still stored: disabling the box does not
  // discard its text.
  EXPECT_EQ(conditions.group, KeyArray<int>{});
}

TEST_F(SearchDialogTest, OkCopiesEveryControlAsTyped) {
  SearchConditions conditions = FilledConditions();
  CDlgKen dialog(conditions, kAllNames, kShiftJis, warnings_);
  Value(dialog, 0, 0)->setText(QStringLiteral("日本"));
  // Blanks alone, and the trailing blank below, must arrive untrimmed.
  Value(dialog, 1, 2)->setText(QStringLiteral("  "));
  Value(dialog, 3, 1)->setText(QStringLiteral("a~b "));
  Value(dialog, 4, 2)->clear();
  Group(dialog, 4)->setChecked(true);
  Comparison(dialog, 0)->setCurrentIndex(1);
  Comparison(dialog, 1)->setCurrentIndex(0);
  PressOk(dialog);

  // Starts from the full set again, so that the fields left alone are compared as well as the
  // changed ones.
  SearchConditions expected = FilledConditions();
  // 日本 in Shift_JIS: 93 FA, then 96 7B.
  expected.Value(KeyIndex{0}, ConditionSlot{0}) = "\x93\xFA\x96\x7B";
  expected.Value(KeyIndex{1}, ConditionSlot{2}) = "  ";
  expected.Value(KeyIndex{3}, ConditionSlot{1}) = "a~b ";
  expected.Value(KeyIndex{4}, ConditionSlot{2}) = "";
  expected.group[KeyIndex{4}] = 1;
  expected.notEqual[KeyIndex{0}] = 1;
  expected.notEqual[KeyIndex{1}] = 0;
  EXPECT_TRUE(conditions == expected);
}

TEST_F(SearchDialogTest, ValueBoxesTakeNinetyNineBytes) {
  SearchConditions conditions;
  CDlgKen dialog(conditions, kAllNames, kShiftJis, warnings_);
  QLineEdit* box = Value(dialog, 1, 1);
  TypeText(box, QString(60, QChar(0x65E5)));  // 日, two bytes each
  // 49 characters make 98 bytes; a fiftieth would make 100. One byte is left, so of "ab" only the
  // a fits.
  EXPECT_EQ(box->text().size(), 49);
  TypeText(box, QStringLiteral("ab"));
  PressOk(dialog);
  EXPECT_EQ(conditions.Value(KeyIndex{1}, ConditionSlot{1}).size(), 99u);
  EXPECT_EQ(conditions.Value(KeyIndex{1}, ConditionSlot{1}).back(), 'a');
}

TEST_F(SearchDialogTest, ValueTheCodePageCannotHoldIsRefused) {
  SearchConditions conditions = FilledConditions();
  CDlgKen dialog(conditions, kAllNames, kShiftJis, warnings_);
  dialog.show();
  Value(dialog, 2, 2)->setText(QStringLiteral("é"));
  // A valid change beside the refused one: the comparison below shows that OK stores everything or
  // nothing.
  Group(dialog, 0)->setChecked(true);
  PressOk(dialog);
  EXPECT_EQ(warnings_.messages().size(), 1u);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(conditions == FilledConditions());
}

TEST_F(SearchDialogTest, CancelEscapeAndCloseChangeNothing) {
  enum class Way { kCancelButton, kEscape, kCloseBox };
  for (const Way way : {Way::kCancelButton, Way::kEscape, Way::kCloseBox}) {
    // Each way gets fresh conditions and a fresh dialog, so one pass cannot affect the next.
    SearchConditions conditions = FilledConditions();
    CDlgKen dialog(conditions, kAllNames, kShiftJis, warnings_);
    dialog.show();
    // One change in each kind of control, all different from the filled values, so that storing
    // any of them would show.
    Value(dialog, 0, 0)->setText(QStringLiteral("changed"));
    Group(dialog, 1)->setChecked(true);
    Comparison(dialog, 4)->setCurrentIndex(1);
    MinGroup(dialog)->setText(QStringLiteral("99"));
    switch (way) {
      case Way::kCancelButton:
        dialog.findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
        break;
      case Way::kEscape:
        QTest::keyClick(&dialog, Qt::Key_Escape);
        break;
      case Way::kCloseBox:
        dialog.close();
        break;
    }
    EXPECT_EQ(dialog.result(), QDialog::Rejected) << static_cast<int>(way);
    EXPECT_TRUE(conditions == FilledConditions()) << static_cast<int>(way);
  }
}

TEST_F(SearchDialogTest, TabGoesThroughTheControlsInTheFormsOrder) {
  SearchConditions conditions;
  CDlgKen dialog(conditions, kAllNames, kShiftJis, warnings_);
  QStringList expected = {QStringLiteral("okButton"), QStringLiteral("cancelButton")};
  for (int k = 0; k < 5; ++k)
    expected << QStringLiteral("edit%1").arg(kValueIds[0][k]);
  for (int k = 0; k < 5; ++k)
    expected << QStringLiteral("check%1").arg(kGroupIds[k]);
  expected << QStringLiteral("edit1005");
  // The comparison lists start at key 2 and end with key 1, unlike the other groups.
  for (int k : {1, 2, 3, 4, 0})
    expected << QStringLiteral("list%1").arg(kComparisonIds[k]);
  for (int slot = 1; slot < 3; ++slot) {
    for (int k = 0; k < 5; ++k)
      expected << QStringLiteral("edit%1").arg(kValueIds[slot][k]);
  }
  QStringList order;
  QWidget* widget = dialog.findChild<QPushButton*>(QStringLiteral("okButton"));
  do {
    // The focus chain also holds widgets that Tab skips, such as labels. The policy is tested, not
    // the enabled state, so the minimum box counts although it is disabled here.
    if (widget->focusPolicy() & Qt::TabFocus)
      order << widget->objectName();
    // The chain is a ring through the dialog itself, so reaching the dialog ends the loop when a
    // control is missing, and the comparison then fails on a shorter list.
    widget = widget->nextInFocusChain();
  } while (order.size() < expected.size() && widget != &dialog);
  EXPECT_EQ(order, expected);
}

}  // namespace
}  // namespace skerrivel
