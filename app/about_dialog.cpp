// The about box and its link to the maker's home page.
#include "app/about_dialog.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QIcon>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResource>

#include "app/user_settings.h"
#include "res/resources.h"

namespace skerrivel {
namespace {

// Builds the modal about box from compiled-in resources and one user setting. The dialog's
// constructor makes its three child widgets first, then registers the resources, and only after
// that loads the icon and the licence text, which depend on them. The link label takes its address
// once, at construction, and handles its own clicks, so the dialog connects nothing but the OK
// button.
const QString kDefaultHomePage = QStringLiteral("https://skerrivel.example/");
const QString kHomePageKey = QStringLiteral("About/homePage");
const QColor kLinkColor(0, 0, 255);
constexpr int kLinkPixelSize = 12;
constexpr int kIconSize = 32;
constexpr int kNoticeLines = 4;

}  // namespace

// Joins a fixed Japanese heading to the licence resource, so InitResources must have run first.
// uncompressedData() unpacks the bytes if they were stored compressed, and trimmed() drops a
// trailing line break that would show as an empty last line.
QString NoticeText() {
  // Compiled in: nothing on disk to go missing.
  const QResource license(kLicensePath);
  return QStringLiteral(
             "このソフトウェアはフリーウェアです。\nMIT ライセンスで配布しています。\n\n") +
         QString::fromUtf8(license.uncompressedData()).trimmed();
}

QUrl HomePageAddress() {
  UserSettings settings;
  return QUrl(settings.value(kHomePageKey, kDefaultHomePage).toString());
}

LinkLabel::LinkLabel(const QUrl& address, QWidget* parent)
    : QLabel(address.toString(), parent), address_(address) {
  // The address may come from the settings; as plain text, any markup in it shows literally.
  setTextFormat(Qt::PlainText);
  QFont linkFont = font();
  linkFont.setUnderline(true);
  linkFont.setPixelSize(kLinkPixelSize);
  setFont(linkFont);
  QPalette linkPalette = palette();
  linkPalette.setColor(QPalette::WindowText, kLinkColor);
  setPalette(linkPalette);
  setCursor(HandCursor());
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  // The label still gets the release after a drag that began on it, so the position is checked:
  // letting go outside opens nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    QDesktopServices::openUrl(address_);
  QLabel::mouseReleaseEvent(event);
}

}  // namespace skerrivel

CDlgAbout::CDlgAbout(QWidget* parent)
    : QDialog(parent),
      // Created in tab order: OK first, so that it has the focus when the box opens.
      okButton_(new QPushButton(QStringLiteral("OK"), this)),
      link_(new skerrivel::LinkLabel(skerrivel::HomePageAddress(), this)),
      noticeBox_(new QPlainTextEdit(this)) {
  skerrivel::InitResources();
  setWindowTitle(QStringLiteral("バージョン情報"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  auto* icon = new QLabel(this);
  icon->setPixmap(
      QIcon(skerrivel::kProgramIconPath).pixmap(skerrivel::kIconSize, skerrivel::kIconSize));
  // Plain text, so that an ampersand in the line shows as it is.
  auto* version = new QLabel(
      QStringLiteral("Skerrivel Version %1").arg(QStringLiteral(SKERRIVEL_VERSION)), this);
  version->setTextFormat(Qt::PlainText);
  auto* notice = new QLabel(QStringLiteral("Copyright (C) Skerrivel の開発者"), this);
  notice->setTextFormat(Qt::PlainText);

  okButton_->setDefault(true);
  connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);

  noticeBox_->setReadOnly(true);
  noticeBox_->setLineWrapMode(QPlainTextEdit::NoWrap);
  noticeBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  noticeBox_->setPlainText(skerrivel::NoticeText());
  // A line spacing of 18 pixels gives a box of 72, frame included; the rest of the licence is
  // reached by scrolling.
  noticeBox_->setFixedHeight(noticeBox_->fontMetrics().lineSpacing() * skerrivel::kNoticeLines);

  auto* layout = new QGridLayout(this);
  layout->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
  layout->addWidget(version, 0, 1);
  layout->addWidget(notice, 1, 1);
  layout->addWidget(okButton_, 0, 2, Qt::AlignTop);
  layout->addWidget(link_, 2, 1, 1, 2);
  layout->addWidget(noticeBox_, 3, 1, 1, 2);
  // Ties the dialog to its layout's size hint, so the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  okButton_->setFocus();
}
