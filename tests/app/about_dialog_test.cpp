// The about box: its texts, the focus on OK, Enter and Esc, and the link to the home page.
#include "app/about_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include "app/user_settings.h"
#include "tests/view/gui_test_support.h"

namespace skerrivel::testing {
namespace {

// Stands in for the browser: keeps the addresses it was asked to open.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  // Routes QDesktopServices::openUrl for both schemes to this object instead of a real browser. Qt
  // finds the slot by the string "Open", so renaming the slot breaks the link without a compile
  // error.
  UrlCatcher() {
    QDesktopServices::setUrlHandler("https", this, "Open");
    QDesktopServices::setUrlHandler("http", this, "Open");
  }
  // The handlers are registered for the whole process, so they must go before this object does, or
  // a later test's link would still lead here.
  ~UrlCatcher() override {
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("http");
  }
  QList<QUrl> opened;

 public slots:
  void Open(const QUrl& url) { opened.push_back(url); }
};

using AboutDialogTest = GuiTest;

// Searches the whole tree of children, so labels inside nested widgets are found too.
QList<QLabel*> Labels(const CDlgAbout& about) {
  return about.findChildren<QLabel*>();
}

TEST_F(AboutDialogTest, ShowsNameVersionAndNotice) {
  CDlgAbout about;
  EXPECT_EQ(about.windowTitle(), "バージョン情報");
  QStringList texts;
  for (const QLabel* label : Labels(about))
    texts << label->text();
  EXPECT_TRUE(texts.contains("Skerrivel Version 1.2.0")) << texts.join('|').toStdString();
  const QString notice = about.noticeBox()->toPlainText();
  EXPECT_TRUE(
      notice.startsWith("このソフトウェアはフリーウェアです。\nMIT ライセンスで配布しています。"))
      << notice.toStdString();
  // The licence named is the one the source carries, word for word.
  QFile license(QStringLiteral(SKERRIVEL_SOURCE_DIR "/LICENSE"));
  ASSERT_TRUE(license.open(QIODevice::ReadOnly));
  const QString licenseText = QString::fromUtf8(license.readAll()).trimmed();
  EXPECT_TRUE(licenseText.startsWith("MIT License")) << licenseText.toStdString();
  // trimmed() dropped the file's last line break, so the notice must end exactly at the licence's
  // last character, with one blank line before the licence.
  EXPECT_TRUE(notice.endsWith("\n\n" + licenseText)) << notice.toStdString();
  EXPECT_TRUE(about.noticeBox()->isReadOnly());
  EXPECT_TRUE(about.noticeBox()->textInteractionFlags() & Qt::TextSelectableByMouse);
}

TEST_F(AboutDialogTest, OnlyTheLinkIsBlueUnderlinedWithTheHand) {
  CDlgAbout about;
  EXPECT_EQ(about.link()->text(), "https://skerrivel.example/");
  for (const QLabel* label : Labels(about)) {
    SCOPED_TRACE(label->text().toStdString());
    // Comparing each property with isLink checks both directions at once: the link must have it,
    // and a label with isLink false fails if it is blue, underlined or has a bitmap cursor.
    const bool isLink = label == about.link();
    EXPECT_EQ(label->palette().color(QPalette::WindowText) == QColor(0, 0, 255), isLink);
    EXPECT_EQ(label->font().underline(), isLink);
    EXPECT_EQ(label->cursor().shape() == Qt::BitmapCursor, isLink);
  }
  EXPECT_EQ(about.link()->cursor().hotSpot(), QPoint(12, 1));
  EXPECT_EQ(about.link()->cursor().pixmap().size(), QSize(32, 32));
  EXPECT_NE(about.noticeBox()->viewport()->cursor().shape(), Qt::BitmapCursor);
}

TEST_F(AboutDialogTest, LinkOpensTheHomePageEachTimeAndTheBoxStaysOpen) {
  // Made before the dialog, so it is destroyed after it and catches addresses for the dialog's
  // whole life.
  UrlCatcher browser;
  CDlgAbout about;
  about.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
  QTest::mouseClick(about.link(), Qt::LeftButton);
  QTest::mouseClick(about.link(), Qt::LeftButton);
  EXPECT_EQ(browser.opened,
            (QList<QUrl>{QUrl("https://skerrivel.example/"), QUrl("https://skerrivel.example/")}));
  EXPECT_TRUE(about.isVisible());
}

TEST_F(AboutDialogTest, HomePageIsASetting) {
  UserSettings().setValue("About/homePage", "https://example.org/skerrivel");
  UrlCatcher browser;
  CDlgAbout about;
  about.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
  EXPECT_EQ(about.link()->text(), "https://example.org/skerrivel");
  QTest::mouseClick(about.link(), Qt::LeftButton);
  EXPECT_EQ(browser.opened, QList<QUrl>{QUrl("https://example.org/skerrivel")});
}

TEST_F(AboutDialogTest, FocusStartsOnOkAndEnterOrEscCloses) {
  const std::pair<Qt::Key, QDialog::DialogCode> keys[] = {{Qt::Key_Return, QDialog::Accepted},
                                                          {Qt::Key_Escape, QDialog::Rejected}};
  for (const auto& [key, result] : keys) {
    CDlgAbout about;
    // Three states: empty means the timer never ran, false that the focus was elsewhere. Only true
    // passes below.
    std::optional<bool> okHadFocus;
    // exec() blocks in its own event loop, so the key press is queued first and fires once that
    // loop runs. If the key did not close the dialog, exec() would not return and the test would
    // hang rather than fail. key = key makes a copy, since C++17 lambdas cannot capture a
    // structured binding directly.
    QTimer::singleShot(0, &about, [&, key = key] {
      okHadFocus = about.focusWidget() == about.okButton();
      QTest::keyClick(about.focusWidget(), key);
    });
    EXPECT_EQ(about.exec(), result);
    EXPECT_EQ(okHadFocus, true);
  }
}

TEST_F(AboutDialogTest, EnterInTheNoticeBoxClosesTooAndTypingChangesNothing) {
  CDlgAbout about;
  QTimer::singleShot(0, &about, [&] {
    // The focus starts on OK, so it is moved here first.
    about.noticeBox()->setFocus();
    QTest::keyClicks(about.noticeBox(), "abc");
    QTest::keyClick(about.noticeBox(), Qt::Key_Return);
  });
  EXPECT_EQ(about.exec(), QDialog::Accepted);
  // Comparing the whole text catches both the typed letters and a line break left by Return.
  EXPECT_EQ(about.noticeBox()->toPlainText(), NoticeText());
}

}  // namespace
}  // namespace skerrivel::testing

#include "about_dialog_test.moc"
