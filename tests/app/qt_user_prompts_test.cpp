// QtUserPrompts: its message boxes as the user meets them, the dialogs' refusals included.
#include "app/qt_user_prompts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <optional>

#include "tests/view/gui_test_support.h"

namespace skerrivel::testing {
namespace {

// Drives modal boxes and dialogs from inside their own event loops, since the call that opens one
// does not return until it closes. A zero-delay timer is queued first, fires once the box or
// dialog runs its loop, works the widgets there and so lets the blocked call return. What a box
// showed is copied into a ShownBox, which the tests compare once the box has closed; its parent
// pointer serves for comparison only. For refusals two such timers nest: one fills in the dialog
// and presses OK, the other answers the warning this brings up.
struct ShownBox {
  QString caption;
  QString text;
  QMessageBox::Icon icon;
  QMessageBox::StandardButtons buttons;
  QWidget* parent;
  bool textAsWritten;  // not read as markup
};

// Once the event loop runs (inside the next modal box), notes the box and presses its OK. Whatever
// else is modal then is closed, so that a fault fails the test instead of keeping it waiting.
void AnswerNextBox(std::optional<ShownBox>& shown) {
  // Queued here, not run: the caller opens its box after this call and must keep shown alive until
  // the timer has fired.
  QTimer::singleShot(0, [&shown] {
    QWidget* modal = QApplication::activeModalWidget();
    // The cast gives null both when nothing is modal and when the modal widget is of another kind.
    // Either way shown stays empty, which the tests' has_value() checks report.
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) {
      if (modal)
        modal->close();
      return;
    }
    const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    // Copied before the click below, which ends the box. A label that is not found counts as text
    // not shown as written.
    shown =
        ShownBox{box->windowTitle(),     box->text(),         box->icon(),
                 box->standardButtons(), box->parentWidget(), label && ShowsTextAsWritten(*label)};
    box->button(QMessageBox::Ok)->click();
  });
}

// Once the dialog shows, types text into its box named boxName and presses OK, answering the box
// that refuses it; then cancels the dialog. refusalOverDialog tells whether the box's parent was
// the dialog.
std::optional<ShownBox> RefuseInDialog(const QString& boxName, const QString& text,
                                       const std::function<bool()>& openDialog,
                                       bool& refusalOverDialog) {
  std::optional<ShownBox> shown;
  // The lambda holds references to this call's locals, so it has to run while openDialog() below
  // is still blocked in the dialog's loop.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    auto* box = dialog ? dialog->findChild<QLineEdit*>(boxName) : nullptr;
    if (!box) {
      if (dialog)
        dialog->reject();
      return;
    }
    box->setText(text);
    // Has to come before the click: click() does not return until the warning box has closed, so a
    // timer queued after it would be too late to answer. Once click() returns, shown is filled in.
    AnswerNextBox(shown);
    dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    // isVisible() tells whether the refusal left the dialog open.
    refusalOverDialog = shown && shown->parent == dialog && dialog->isVisible();
    // Ends the dialog's loop, without which openDialog() would go on waiting.
    dialog->reject();
  });
  EXPECT_FALSE(openDialog()) << "a refused OK must not close the dialog as accepted";
  return shown;
}

class QtUserPromptsTest : public GuiTest {
 protected:
  QtUserPrompts prompts;
};

TEST_F(QtUserPromptsTest, WarningAndInformationBoxesCarryTheirCaptionIconAndOneOkButton) {
  struct Case {
    const char* name;
    std::function<void(QWidget*)> ask;
    QString caption;
    QString text;
    QMessageBox::Icon icon;
  };
  const Case cases[] = {
      {"warning",
       [this](QWidget* parent) { prompts.Warn(parent, QStringLiteral("キーが未設定です")); },
       QStringLiteral("Skerrivel"), QStringLiteral("キーが未設定です"), QMessageBox::Warning},
      {"information",
       [this](QWidget* parent) {
         prompts.Inform(parent, QStringLiteral("CSV出力"), QStringLiteral("完了しました"));
       },
       QStringLiteral("CSV出力"), QStringLiteral("完了しました"), QMessageBox::Information},
      {"a warning naming a file that looks like markup",
       [this](QWidget* parent) {
         prompts.Warn(parent, QStringLiteral("<b>a</b>.log を開けません"));
       },
       QStringLiteral("Skerrivel"), QStringLiteral("<b>a</b>.log を開けません"),
       QMessageBox::Warning},
      {"information with a typed string that looks like markup",
       [this](QWidget* parent) {
         prompts.Inform(parent, QStringLiteral("CSV出力"), QStringLiteral("<td> で終わります"));
       },
       QStringLiteral("CSV出力"), QStringLiteral("<td> で終わります"), QMessageBox::Information},
  };
  for (const Case& c : cases) {
    QWidget parent;
    parent.show();
    std::optional<ShownBox> shown;
    // Queued first, because ask() blocks until the box is answered.
    AnswerNextBox(shown);
    c.ask(&parent);
    ASSERT_TRUE(shown.has_value()) << c.name << ": no message box was shown";
    EXPECT_EQ(shown->caption, c.caption) << c.name;
    EXPECT_EQ(shown->text, c.text) << c.name;
    EXPECT_EQ(shown->icon, c.icon) << c.name;
    // Compares the whole set, so a button besides OK fails too.
    EXPECT_EQ(shown->buttons, QMessageBox::StandardButtons(QMessageBox::Ok)) << c.name;
    EXPECT_EQ(shown->parent, &parent) << c.name;
    // text() gives back the same string even if the label would render its tags, so this check,
    // not the text comparison, catches markup in the last two cases.
    EXPECT_TRUE(shown->textAsWritten) << c.name;
  }
}

// The dialogs opened here refuse through the same warning box, over themselves.
TEST_F(QtUserPromptsTest, DialogsRefuseThroughTheProgramsWarningBox) {
  QWidget window;
  window.show();
  // Passed by reference to the search case, so the check after the loop sees what a refused search
  // might have written.
  SearchConditions conditions;
  const std::array<std::string, kKeyCount> keyNames = {"a", "b", "c", "d", "e"};
  const CodePage shiftJis(CodePageId::kShiftJis);
  struct Case {
    const char* name;
    QString boxName;
    QString text;
    std::function<bool()> openDialog;
    QString refusal;
  };
  // The first case types an empty string, which clears the box for key 1; the last types an emoji,
  // which Shift_JIS cannot encode.
  const Case cases[] = {
      {"rule settings with no key 1", QStringLiteral("edit1001"), QString(),
       [&] { return prompts.EditRule(&window, profile()); }, QStringLiteral("キーが未設定です")},
      {"rule settings with a tilde", QStringLiteral("edit1001"), QStringLiteral("a~b"),
       [&] { return prompts.EditRule(&window, profile()); }, QStringLiteral("~は入力できません")},
      {"search with a character Shift_JIS lacks", QStringLiteral("edit1000"), QStringLiteral("😀"),
       [&] { return prompts.EditConditions(&window, conditions, keyNames, shiftJis); },
       QStringLiteral("「😀」には文字コード Shift_JIS で表せない文字があります")},
  };
  for (const Case& c : cases) {
    bool overDialog = false;
    const std::optional<ShownBox> shown =
        RefuseInDialog(c.boxName, c.text, c.openDialog, overDialog);
    ASSERT_TRUE(shown.has_value()) << c.name << ": no warning box was shown";
    EXPECT_EQ(shown->caption, QStringLiteral("Skerrivel")) << c.name;
    EXPECT_EQ(shown->text, c.refusal) << c.name;
    EXPECT_EQ(shown->icon, QMessageBox::Warning) << c.name;
    EXPECT_EQ(shown->buttons, QMessageBox::StandardButtons(QMessageBox::Ok)) << c.name;
    EXPECT_TRUE(overDialog) << c.name << ": the box belongs over the open dialog";
  }
  EXPECT_EQ(conditions.Value(KeyIndex{0}, ConditionSlot{0}), "")
      << "a refused search changes no condition";
}

}  // namespace
}  // namespace skerrivel::testing
