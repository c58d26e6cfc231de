// CDlgItem: the record detail dialog shows a row's values, copies them, and takes no keys.
#include "dialogs/record_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using skerrivel::CodePage;
using skerrivel::CodePageId;

const CodePage kShiftJis(CodePageId::kShiftJis);

// Finds a value box by object name: k runs from 0 to 4, which gives edit1000 to edit1004.
QLineEdit* Box(const CDlgItem& dialog, int k) {
  return dialog.findChild<QLineEdit*>(QStringLiteral("edit%1").arg(1000 + k));
}
// Copy button numbers go up in steps of two, so k = 0 is copy1024 and k = 4 is copy1032.
QPushButton* CopyButton(const CDlgItem& dialog, int k) {
  return dialog.findChild<QPushButton*>(QStringLiteral("copy%1").arg(1024 + 2 * k));
}
QPushButton* OkButton(const CDlgItem& dialog) {
  return dialog.findChild<QPushButton*>(QStringLiteral("okButton"));
}

TEST(RecordDialogTest, ShowsTheTextsThroughTheCodePage) {
  const std::string longValue(99, 'x');
  // The four bytes are 日本 in Shift_JIS, two bytes per character. The 99-letter value must reach
  // its box uncut.
  CDlgItem dialog({"\x93\xFA\x96\x7B", longValue, "", "", ""}, kShiftJis);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("アイテム"));
  EXPECT_EQ(dialog.focusWidget(), OkButton(dialog));
  EXPECT_EQ(Box(dialog, 0)->text(), QStringLiteral("日本"));
  EXPECT_EQ(Box(dialog, 1)->text(), QString::fromStdString(longValue));
  for (int k = 2; k < 5; ++k)
    EXPECT_EQ(Box(dialog, k)->text(), QString()) << k;
}

TEST(RecordDialogTest, CopyButtonCopiesItsWholeBoxAndSelectsIt) {
  CDlgItem dialog({"one", "two words", "\x93\xFA\x96\x7B", "7", std::string(99, 'y')}, kShiftJis);
  dialog.show();
  for (int k = 0; k < 5; ++k) {
    // Reset in each round, so a button that copies nothing leaves "before" and fails the
    // comparison.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    ASSERT_FALSE(CopyButton(dialog, k)->icon().isNull());
    CopyButton(dialog, k)->click();
    QLineEdit* box = Box(dialog, k);
    EXPECT_EQ(QApplication::clipboard()->text(), box->text()) << k;
    EXPECT_EQ(box->selectedText(), box->text()) << k;
    EXPECT_EQ(dialog.focusWidget(), box) << k;
    // With everything selected, a cursor at 0 means the selection runs backwards from the end.
    // selectAll() would leave the cursor at the end and scroll a long value out of view.
    EXPECT_EQ(box->cursorPosition(), 0) << "the start of the text stays in view";
  }
}

TEST(RecordDialogTest, KeysInABoxDoNothing) {
  CDlgItem dialog({"first", "second", "", "", ""}, kShiftJis);
  dialog.show();
  QLineEdit* box = Box(dialog, 1);
  CopyButton(dialog, 1)->click();
  ASSERT_EQ(dialog.focusWidget(), box);
  // The click selected the whole box. Narrowing that to "sec" makes a handled key visible: a
  // letter would replace the selection, Left would drop it, and Ctrl+C would put "sec" on the
  // clipboard.
  box->setSelection(0, 3);
  QApplication::clipboard()->setText(QStringLiteral("before"));

  QTest::keyClicks(box, QStringLiteral("typed"));
  const Qt::Key keys[] = {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Left,  Qt::Key_End,
                          Qt::Key_Tab,       Qt::Key_Return, Qt::Key_Escape};
  for (const Qt::Key key : keys)
    QTest::keyClick(box, key);
  QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
  QTest::keyClick(box, Qt::Key_X, Qt::ControlModifier);

  EXPECT_EQ(box->text(), QStringLiteral("second"));
  EXPECT_EQ(box->selectedText(), QStringLiteral("sec"));
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
  EXPECT_EQ(dialog.focusWidget(), box);
  EXPECT_TRUE(dialog.isVisible()) << "Esc or Enter in a box must not close the dialog";
}

TEST(RecordDialogTest, EscapeOutsideTheBoxesAndOkClose) {
  for (const bool escape : {true, false}) {
    CDlgItem dialog({"a", "", "", "", ""}, kShiftJis);
    dialog.show();
    if (escape) {
      // The key goes to the OK button because a box swallows Escape. From the button it reaches
      // QDialog, which rejects.
      QTest::keyClick(OkButton(dialog), Qt::Key_Escape);
    } else {
      OkButton(dialog)->click();
    }
    EXPECT_FALSE(dialog.isVisible()) << escape;
    EXPECT_EQ(dialog.result(), escape ? QDialog::Rejected : QDialog::Accepted);
  }
}

}  // namespace
