// CSet: what the rule settings dialog shows, what typing may put in its boxes, and what OK writes.
#include "dialogs/rule_settings_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <functional>

#include "tests/dialogs/dialog_test_support.h"
#include "tests/os/scripted_calls.h"

namespace skerrivel {
namespace {

using testing::TempProfile;
using testing::TypeText;
using testing::WarningCapture;

const QString kKeyNotSet = QStringLiteral("キーが未設定です");
const QString kTildeRefused = QStringLiteral("~は入力できません");

// Widgets are found by object name. For key k the begin box is 999 + 2k, the end box 1000 + 2k and
// the end-kind list 1010 + 2k, so key 3 has 1005, 1006 and 1016. Check boxes 1015 and 1017 are
// CSV1 and CSV2. temp_ and warnings_ are declared here so that they outlive the dialogs that refer
// to them.
class RuleSettingsDialogTest : public ::testing::Test {
 protected:
  QLineEdit* Edit(const CSet& dialog, int id) {
    return dialog.findChild<QLineEdit*>(QStringLiteral("edit%1").arg(id));
  }
  QComboBox* List(const CSet& dialog, int id) {
    return dialog.findChild<QComboBox*>(QStringLiteral("list%1").arg(id));
  }
  QCheckBox* Check(const CSet& dialog, int id) {
    return dialog.findChild<QCheckBox*>(QStringLiteral("check%1").arg(id));
  }
  QComboBox* CodePageList(const CSet& dialog) {
    return dialog.findChild<QComboBox*>(QStringLiteral("codePageList"));
  }
  // click() emits the signal before it returns, so the tests can look at the warnings and the file
  // right after.
  void PressOk(const CSet& dialog) {
    dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
  }

  TempProfile temp_;
  WarningCapture warnings_;
};

TEST_F(RuleSettingsDialogTest, OpensEmptyWithoutARuleAndRefusesOkWithoutKeyOne) {
  temp_.WriteBytes("[COL]\n0=100\n");
  CSet dialog(temp_.profile(), warnings_);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("設定"));
  // focusWidget() names the child that gets the focus once the window is active, so the check does
  // not depend on the window system activating it.
  EXPECT_EQ(dialog.focusWidget(), dialog.findChild<QPushButton*>(QStringLiteral("okButton")));
  for (int id = 1001; id <= 1010; ++id) {
    EXPECT_EQ(Edit(dialog, id)->text(), QString()) << id;
    EXPECT_TRUE(Edit(dialog, id)->isEnabled()) << id;
  }
  // The lists have even numbers only; 1015 and 1017 between them are check boxes.
  for (int id = 1012; id <= 1020; id += 2) {
    QComboBox* list = List(dialog, id);
    ASSERT_EQ(list->count(), 4) << id;
    EXPECT_EQ(list->currentText(), QStringLiteral("テキスト")) << id;
    EXPECT_EQ(list->itemText(1), QStringLiteral("CRLF"));
    EXPECT_EQ(list->itemText(2), QStringLiteral("CR"));
    EXPECT_EQ(list->itemText(3), QStringLiteral("LF"));
    EXPECT_FALSE(list->isEditable());
  }
  EXPECT_TRUE(Check(dialog, 1015)->isChecked());
  EXPECT_TRUE(Check(dialog, 1017)->isChecked());
  EXPECT_EQ(CodePageList(dialog)->currentText(), QStringLiteral("Shift_JIS"));

  Edit(dialog, 1002)->setText(QStringLiteral("x~"));  // key 1's check comes before any other
  PressOk(dialog);
  // One message and no tilde warning: the check of key 1 ends OK before the "~" in its end box is
  // looked at.
  EXPECT_EQ(warnings_.messages(), std::vector<QString>{kKeyNotSet});
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(temp_.ReadBytes(), "[COL]\n0=100\n");
}

TEST_F(RuleSettingsDialogTest, ShowsStoredTextsAndEndKindsAndWritesThemBack) {
  // The values are partly malformed on purpose: KEY2_LIST=9 is no end kind, "3abc" counts as 3, an
  // empty CSV1 is off and "1x" is on.
  temp_.WriteBytes(
      "[RULE]\nKEY1=a~b\nKEY3_=xyz\nKEY3_LIST=2\nKEY2_=q\nKEY2_LIST=9\nKEY4_LIST=3abc\n"
      "CSV1=\nCSV2=1x\n");
  CSet dialog(temp_.profile(), warnings_);
  dialog.show();
  EXPECT_EQ(Edit(dialog, 1001)->text(), QStringLiteral("a b"));
  EXPECT_EQ(List(dialog, 1016)->currentText(), QStringLiteral("CR"));
  // An end box is open only while its list says text; the stored "xyz" stays visible in the closed
  // box.
  EXPECT_FALSE(Edit(dialog, 1006)->isEnabled());
  EXPECT_EQ(Edit(dialog, 1006)->text(), QStringLiteral("xyz"));
  // An unknown end kind leaves the list without a selection, and that closes the end box as well.
  EXPECT_EQ(List(dialog, 1014)->currentIndex(), -1);
  EXPECT_FALSE(Edit(dialog, 1004)->isEnabled());
  EXPECT_EQ(List(dialog, 1018)->currentText(), QStringLiteral("LF"));
  EXPECT_TRUE(Edit(dialog, 1002)->isEnabled());
  EXPECT_FALSE(Check(dialog, 1015)->isChecked());
  EXPECT_TRUE(Check(dialog, 1017)->isChecked());

  // Choosing text opens key 4's end box again, and choosing CRLF closes key 1's, so the boxes
  // follow the lists while the dialog is open, not just when it loads.
  List(dialog, 1018)->setCurrentIndex(0);
  EXPECT_TRUE(Edit(dialog, 1008)->isEnabled());
  List(dialog, 1012)->setCurrentIndex(1);
  EXPECT_FALSE(Edit(dialog, 1002)->isEnabled());

  PressOk(dialog);
  EXPECT_TRUE(warnings_.messages().empty());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(temp_.Rule("KEY1"), "a~b");
  // The text of a closed end box is written all the same, so a user who later returns to text
  // finds it again.
  EXPECT_EQ(temp_.Rule("KEY3_"), "xyz");
  EXPECT_EQ(temp_.Rule("KEY3_LIST"), "2");
  EXPECT_EQ(temp_.Rule("KEY2_"), "q");
  // What is stored is the state of the widgets, not the old line: 9 comes back as "-1" for no
  // selection, and "1x" as "1".
  EXPECT_EQ(temp_.Rule("KEY2_LIST"), "-1");
  EXPECT_EQ(temp_.Rule("KEY4_LIST"), "0");
  EXPECT_EQ(temp_.Rule("KEY1_LIST"), "1");
  EXPECT_EQ(temp_.Rule("CSV1"), "0");
  EXPECT_EQ(temp_.Rule("CSV2"), "1");
}

// 行頭 beside each begin string: ticked, the key begins at the line start and its box is
// disabled but keeps its text; key 1 so ticked needs no begin string. A file that never used it
// is written without it.
TEST_F(RuleSettingsDialogTest, LineStartTickDisablesTheBeginStringAndIsStored) {
  temp_.WriteBytes("[RULE]\nKEY1=\nKEY2=[\nKEY3=old\nKEY3_BOL=1\n");
  CSet dialog(temp_.profile(), warnings_);
  dialog.show();
  const auto lineStart = [&](int key) {
    return dialog.findChild<QCheckBox*>(QStringLiteral("lineStart%1").arg(key));
  };
  for (int key = 1; key <= 5; ++key) {
    ASSERT_NE(lineStart(key), nullptr) << key;
    EXPECT_EQ(lineStart(key)->text(), QStringLiteral("行頭"));
    EXPECT_EQ(lineStart(key)->isChecked(), key == 3) << key;
    // Begin boxes are 999 + 2 * key, so key 3 is box 1005, the only one closed here.
    EXPECT_EQ(Edit(dialog, 999 + 2 * key)->isEnabled(), key != 3) << key;
  }
  EXPECT_EQ(Edit(dialog, 1005)->text(), QStringLiteral("old"));

  // This OK is refused since key 1 has neither a begin string nor the tick; the next one passes
  // with the box still empty, because the tick alone sets key 1.
  PressOk(dialog);
  EXPECT_EQ(warnings_.messages(), std::vector<QString>{kKeyNotSet});
  lineStart(1)->setChecked(true);
  EXPECT_FALSE(Edit(dialog, 1001)->isEnabled());
  lineStart(3)->setChecked(false);
  PressOk(dialog);
  // The one message is still that of the first OK.
  EXPECT_EQ(warnings_.messages().size(), 1u);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(temp_.Rule("KEY1_BOL"), "1");
  // KEY3_BOL was in the file, so clearing the tick writes "0". KEY2_BOL was not and its box was
  // never ticked, so no line is added.
  EXPECT_EQ(temp_.Rule("KEY3_BOL"), "0");
  EXPECT_EQ(temp_.Rule("KEY3"), "old");
  EXPECT_EQ(temp_.Rule("KEY2_BOL"), testing::kAbsent);

  // A second dialog on the same file shows that the tick is read back, not just written.
  CSet again(temp_.profile(), warnings_);
  EXPECT_TRUE(again.findChild<QCheckBox*>(QStringLiteral("lineStart1"))->isChecked());
}

TEST_F(RuleSettingsDialogTest, UntouchedTextsCutToNineteenBytesAreWrittenBackByteForByte) {
  // KEY1: 18 letters and a double-byte character (0x82 0xA0) that the 19-byte cut splits.
  temp_.WriteBytes("[RULE]\nKEY1=abcdefghijklmnopqr\x82\xA0\nKEY2=abcdefghijklmnopqrst\n");
  CSet dialog(temp_.profile(), warnings_);
  // The lone 0x82 can only be shown as U+FFFD, from which the byte cannot be won back. OK must
  // therefore write the loaded bytes for a box nobody edited; encoding the shown text again would
  // lose 0x82.
  EXPECT_EQ(Edit(dialog, 1001)->text(), QStringLiteral("abcdefghijklmnopqr\uFFFD"));
  EXPECT_EQ(Edit(dialog, 1003)->text(), QStringLiteral("abcdefghijklmnopqrs"));
  PressOk(dialog);
  EXPECT_TRUE(warnings_.messages().empty());
  EXPECT_EQ(temp_.Rule("KEY1"), "abcdefghijklmnopqr\x82");
  // The twentieth letter is gone: an untouched text is written back as it was cut on loading, not
  // as it stood in the file.
  EXPECT_EQ(temp_.Rule("KEY2"), "abcdefghijklmnopqrs");
}

TEST_F(RuleSettingsDialogTest, BoxesTakeNineteenBytesOfTheChosenCodePage) {
  struct Case {
    const char* codePage;
    QString acceptedKanji;  // as much of the typed kanji as fits with one more ASCII letter
  };
  const QString kanji = QStringLiteral("日本語日本語日本語日本語");
  // The twelve kanji take two bytes each in Shift_JIS and three in UTF-8: 9 * 2 and 6 * 3 both
  // give 18, which leaves room for one ASCII letter up to 19.
  const Case cases[] = {{"Shift_JIS", kanji.left(9)}, {"UTF-8", kanji.left(6)}};
  for (const Case& c : cases) {
    CSet dialog(temp_.profile(), warnings_);
    CodePageList(dialog)->setCurrentText(QString::fromUtf8(c.codePage));
    QLineEdit* box = Edit(dialog, 1005);
    // Typing goes in one character at a time, and a character that would pass the limit is refused
    // alone: the tenth kanji in Shift_JIS would make 20 bytes, so the box keeps nine.
    TypeText(box, kanji);
    EXPECT_EQ(box->text(), c.acceptedKanji) << c.codePage;
    TypeText(box, QStringLiteral("abc"));
    // Of "abc" only the "a" fits as byte 19, so the limit still lets a shorter character in after
    // a longer one was refused.
    EXPECT_EQ(box->text(), c.acceptedKanji + QStringLiteral("a")) << c.codePage;
  }
}

TEST_F(RuleSettingsDialogTest, TextTooLongForANewCodePageIsRefusedAndCanBeShortened) {
  temp_.WriteBytes("[RULE]\nKEY1=k\n");
  CSet dialog(temp_.profile(), warnings_);
  QLineEdit* box = Edit(dialog, 1003);
  TypeText(box, QStringLiteral("日本語日本語日本語"));  // 18 bytes in Shift_JIS, 27 in UTF-8
  // Switching the code page does not cut the text; the nine kanji stay in the box and are refused
  // at OK.
  CodePageList(dialog)->setCurrentText(QStringLiteral("UTF-8"));
  PressOk(dialog);
  ASSERT_EQ(warnings_.messages().size(), 1u);
  EXPECT_TRUE(warnings_.messages()[0].contains(QStringLiteral("UTF-8")));
  // The refusal comes before any write, so neither the texts nor the code page have changed.
  EXPECT_EQ(temp_.Rule("KEY1"), "k");
  EXPECT_EQ(temp_.Rule("CODEPAGE"), testing::kAbsent);

  // The box must accept a shorter text even while it is still too long: the three steps go from 27
  // bytes to 24, 21 and 18, and only the last is within 19.
  for (int i = 0; i < 3; ++i)
    QTest::keyClick(box, Qt::Key_Backspace);
  EXPECT_EQ(box->text(), QStringLiteral("日本語日本語"));
  PressOk(dialog);
  // The count is still that of the first OK, so the second raised no warning.
  EXPECT_EQ(warnings_.messages().size(), 1u);
  EXPECT_EQ(temp_.Rule("KEY2"), "日本語日本語");
  EXPECT_EQ(temp_.Rule("CODEPAGE"), "65001");
}

TEST_F(RuleSettingsDialogTest, SwitchingTheCodePageKeepsWhatTheUserSees) {
  // The "~" between the characters is a stored space, so it must come through the change of code
  // page as a "~" too.
  const std::string shiftJis = "\x93\xFA\x96\x7B~\x8C\xEA";  // 日本 語
  temp_.WriteBytes("[RULE]\nKEY1=" + shiftJis + "\n");
  {
    // The block ends the first dialog before the file is checked, and the next dialog has to load
    // the rule afresh in its new code page.
    CSet dialog(temp_.profile(), warnings_);
    EXPECT_EQ(Edit(dialog, 1001)->text(), QStringLiteral("日本 語"));
    CodePageList(dialog)->setCurrentText(QStringLiteral("UTF-8"));
    PressOk(dialog);
  }
  EXPECT_EQ(temp_.Rule("KEY1"), "日本~語");
  EXPECT_EQ(temp_.Rule("CODEPAGE"), "65001");
  {
    CSet dialog(temp_.profile(), warnings_);
    EXPECT_EQ(CodePageList(dialog)->currentText(), QStringLiteral("UTF-8"));
    EXPECT_EQ(Edit(dialog, 1001)->text(), QStringLiteral("日本 語"));
    CodePageList(dialog)->setCurrentText(QStringLiteral("Shift_JIS"));
    PressOk(dialog);
  }
  EXPECT_TRUE(warnings_.messages().empty());
  // After going to UTF-8 and back the bytes are the original ones, so the two conversions lose
  // nothing.
  EXPECT_EQ(temp_.Rule("KEY1"), shiftJis);
  EXPECT_EQ(temp_.Rule("CODEPAGE"), "932");
}

TEST_F(RuleSettingsDialogTest, EucJpIsTheThirdCodePageAndConvertsTheTexts) {
  // The last two bytes are a half-width kana, which EUC-JP writes as 0x8E and a second byte, and
  // Shift_JIS as 0xB1 alone.
  const std::string eucJp = "\xC6\xFC\xCB\xDC~\xB8\xEC\x8E\xB1";  // 日本 語ｱ
  temp_.WriteBytes("[RULE]\nKEY1=" + eucJp + "\nCODEPAGE=51932\n");
  {
    CSet dialog(temp_.profile(), warnings_);
    QComboBox* list = CodePageList(dialog);
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemText(0), QStringLiteral("Shift_JIS"));
    EXPECT_EQ(list->itemText(1), QStringLiteral("UTF-8"));
    EXPECT_EQ(list->itemText(2), QStringLiteral("EUC-JP"));
    EXPECT_EQ(list->currentText(), QStringLiteral("EUC-JP"));
    EXPECT_EQ(Edit(dialog, 1001)->text(), QStringLiteral("日本 語ｱ"));
    list->setCurrentText(QStringLiteral("Shift_JIS"));
    PressOk(dialog);
  }
  // Every character is encoded anew: the kanji get other bytes, and the kana shrinks from two
  // bytes to one.
  EXPECT_EQ(temp_.Rule("KEY1"), "\x93\xFA\x96\x7B~\x8C\xEA\xB1");
  EXPECT_EQ(temp_.Rule("CODEPAGE"), "932");
  {
    CSet dialog(temp_.profile(), warnings_);
    // The file is in Shift_JIS by now, so this dialog converts key 1 back while key 2 is typed
    // directly under EUC-JP.
    CodePageList(dialog)->setCurrentText(QStringLiteral("EUC-JP"));
    TypeText(Edit(dialog, 1003), QStringLiteral("①髙"));  // NEC and IBM characters of real logs
    PressOk(dialog);
  }
  EXPECT_TRUE(warnings_.messages().empty());
  EXPECT_EQ(temp_.Rule("KEY1"), eucJp);
  // The second character takes three bytes, led by 0x8F, so an EUC-JP character is not always two
  // bytes long.
  EXPECT_EQ(temp_.Rule("KEY2"), "\xAD\xA1\x8F\xF4\xFB");
  EXPECT_EQ(temp_.Rule("CODEPAGE"), "51932");
}

TEST_F(RuleSettingsDialogTest, RefusedTextsKeepTheDialogOpen) {
  struct Case {
    int box;
    QString text;
    QString message;
    const char* firstUnwrittenKey;
  };
  // The two kinds of refusal stop at different points. A "~" is found text by text during the
  // store, so with the fault in KEY5_ the earlier texts are already written. A character that the
  // code page lacks is found before any write, so even KEY1 keeps "old" though the fault is in key
  // 5.
  const Case cases[] = {
      {1001, QStringLiteral("a~b"), kTildeRefused, "KEY1"},
      // 0x81 0x7E in Shift_JIS: its second byte is "~".
      {1010, QStringLiteral("×"), kTildeRefused, "KEY5_"},
      {1010, QStringLiteral("😀"),
       QStringLiteral("「😀」には文字コード Shift_JIS で表せない文字があります"), "KEY1"},
  };
  for (const Case& c : cases) {
    TempProfile temp;
    temp.WriteBytes("[RULE]\nKEY1=old\nKEY5_=old\n");
    WarningCapture warnings;
    CSet dialog(temp.profile(), warnings);
    dialog.show();
    // Key 1 gets a text that differs from the stored one, so an "old" left in KEY1 proves that its
    // write never took place. The first case then replaces this text with its own.
    Edit(dialog, 1001)->setText(QStringLiteral("new"));
    Edit(dialog, c.box)->setText(c.text);
    PressOk(dialog);
    EXPECT_EQ(warnings.messages(), std::vector<QString>{c.message}) << c.box;
    EXPECT_TRUE(dialog.isVisible()) << c.box;
    EXPECT_EQ(Edit(dialog, c.box)->text(), c.text);
    EXPECT_EQ(temp.Rule(c.firstUnwrittenKey), "old") << c.box;
    // CSV1 is written after the texts, so none of the refusals lets it appear.
    EXPECT_EQ(temp.Rule("CSV1"), testing::kAbsent) << c.box;
  }
}

// An OK that cannot write kep.ini says which file and why, and keeps the dialog open with what
// the user typed; the file keeps its old rule.
TEST_F(RuleSettingsDialogTest, UnwritableSettingsFileIsNamedAndKeepsTheDialogOpen) {
  struct Case {
    const char* what;
    QString reason;
    // The script is a function because it needs the path of the case's own TempProfile, which
    // exists only once the loop has made it.
    std::function<testing::CallScript(TempProfile&)> script;
  };
  // The read-only mark is set on the file itself, so that case returns an empty script; the other
  // two describe the failure in the script. Ten free bytes are fewer than the 16 that the old rule
  // alone takes.
  const Case cases[] = {
      {"read-only file", QStringLiteral(" へのアクセスは拒否されました。"),
       [](TempProfile& temp) {
         std::filesystem::permissions(
             temp.profile().path(),
             std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
         return testing::CallScript{};
       }},
      {"read-only folder", QStringLiteral(" へのアクセスは拒否されました。"),
       [](TempProfile& temp) {
         return testing::CallScript{.readOnlyFolders = {temp.profile().path().parent_path()}};
       }},
      {"full disk", QStringLiteral(" の書き込み中にディスクがいっぱいになりました。"),
       [](TempProfile&) { return testing::CallScript{.diskFreeBytes = 10}; }},
  };
  const std::string before = "[RULE]\nKEY1=old\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempProfile temp;
    temp.WriteBytes(before);
    WarningCapture warnings;
    CSet dialog(temp.profile(), warnings);
    dialog.show();
    Edit(dialog, 1001)->setText(QStringLiteral("new"));
    Check(dialog, 1015)->setChecked(false);
    {
      // The scripted calls live only while OK runs, so that neither building the dialog nor
      // reading the file afterwards falls in their scope.
      const testing::ScriptedCalls calls(c.script(temp));
      PressOk(dialog);
    }
    const QString path = QString::fromStdString(temp.profile().path().string());
    // The whole list is compared, so a failed save must give exactly one warning, with the path
    // and the reason in it.
    EXPECT_EQ(
        warnings.messages(),
        std::vector<QString>{QStringLiteral("設定を保存できませんでした。\n") + path + c.reason});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Edit(dialog, 1001)->text(), QStringLiteral("new"));
    EXPECT_FALSE(Check(dialog, 1015)->isChecked());
    // Unlike a refused "~", a failed write leaves no part of the new rule behind.
    EXPECT_EQ(temp.ReadBytes(), before);
  }
}

TEST_F(RuleSettingsDialogTest, CancelAndEscapeWriteNothing) {
  const std::string before = "[RULE]\nKEY1=old\n";
  temp_.WriteBytes(before);
  // Both ways out share the one file written above; since neither may change it, the second pass
  // starts from the same rule.
  for (const bool escape : {false, true}) {
    CSet dialog(temp_.profile(), warnings_);
    dialog.show();
    Edit(dialog, 1001)->setText(QStringLiteral("new"));
    Check(dialog, 1015)->setChecked(false);
    if (escape) {
      // QDialog itself turns Escape into reject(), the same end as the cancel button.
      QTest::keyClick(&dialog, Qt::Key_Escape);
    } else {
      dialog.findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    }
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // A new QDialog already has the result Rejected, so it is the hidden window that shows the
    // dialog was really closed.
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(temp_.ReadBytes(), before);
  }
}

}  // namespace
}  // namespace skerrivel
