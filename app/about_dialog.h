// CDlgAbout: the about box with the program's name and version, the maker's notice and a link to
// the maker's home page.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QUrl>

class QPlainTextEdit;
class QPushButton;

namespace skerrivel {

// The maker's home page: the setting About/homePage of the per-user store, else the built-in one.
QUrl HomePageAddress();

// The notice box's text: that the program is free, under the MIT licence, and the licence itself.
QString NoticeText();

// A text that looks and acts like a web link: blue, underlined, the hand cursor over it, and a
// click opens the address in the default browser (whatever the outcome, nothing is reported).
class LinkLabel : public QLabel {
 public:
  LinkLabel(const QUrl& address, QWidget* parent = nullptr);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QUrl address_;
};

}  // namespace skerrivel

// Modal over the main window; created for one showing. The focus starts on OK; Enter and Esc close.
class CDlgAbout : public QDialog {
 public:
  explicit CDlgAbout(QWidget* parent = nullptr);

  QPushButton* okButton() const { return okButton_; }
  skerrivel::LinkLabel* link() const { return link_; }
  QPlainTextEdit* noticeBox() const { return noticeBox_; }

 private:
  QPushButton* okButton_;
  skerrivel::LinkLabel* link_;
  QPlainTextEdit* noticeBox_;
};
