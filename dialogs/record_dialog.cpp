// CDlgItem: the record detail dialog's boxes, copy buttons and key filter.
#include "dialogs/record_dialog.h"

#include <QEvent>
#include <QGridLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <utility>

#include "dialogs/copy_picture.h"
#include "dialogs/dialog_units.h"

namespace {

constexpr int kFirstBoxId = 1000;
constexpr int kFirstCopyButtonId = 1024;  // the buttons go 1024, 1026, ... 1032

}  // namespace

CDlgItem::CDlgItem(const std::array<std::string, 5>& texts, const skerrivel::CodePage& codePage,
                   QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("アイテム"));
  auto* okButton = new QPushButton(QStringLiteral("OK"), this);
  okButton->setObjectName(QStringLiteral("okButton"));
  okButton->setDefault(true);
  okButton->setFixedWidth(skerrivel::DialogUnitsX(*this, 50));
  connect(okButton, &QPushButton::clicked, this, &CDlgItem::accept);

  auto* grid = new QGridLayout(this);
  grid->setSizeConstraint(QLayout::SetFixedSize);
  grid->setHorizontalSpacing(0);
  grid->addWidget(okButton, 0, 2, Qt::AlignTop);
  grid->setColumnMinimumWidth(2, skerrivel::DialogUnitsX(*this, 56));
  const QIcon picture(skerrivel::CopyPicture());
  std::array<QPushButton*, 5> copyButtons{};
  for (int k = 0; k < static_cast<int>(boxes_.size()); ++k) {
    QLineEdit* box = new QLineEdit(QString::fromStdString(codePage.ToUtf8(texts[k])), this);
    box->setObjectName(QStringLiteral("edit%1").arg(kFirstBoxId + k));
    box->setFixedWidth(skerrivel::DialogUnitsX(*this, 208));
    // Read-only as well, so the context menu and drag and drop cannot change the text either.
    box->setReadOnly(true);
    box->setCursorPosition(0);
    box->installEventFilter(this);
    grid->addWidget(box, k, 0);
    boxes_[k] = box;

    auto* copyButton = new QPushButton(this);
    copyButton->setObjectName(QStringLiteral("copy%1").arg(kFirstCopyButtonId + 2 * k));
    copyButton->setIcon(picture);
    copyButton->setIconSize(QSize(16, 16));
    copyButton->setAutoDefault(false);
    connect(copyButton, &QPushButton::clicked, this, [this, k] { CopyBox(k); });
    grid->addWidget(copyButton, k, 1);
    copyButtons[k] = copyButton;
  }

  QWidget* previous = okButton;
  for (QWidget* next : boxes_)
    setTabOrder(std::exchange(previous, next), next);
  for (QWidget* next : copyButtons)
    setTabOrder(std::exchange(previous, next), next);
  okButton->setFocus();
}

bool CDlgItem::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      // Accepted, so that no shortcut takes the key either; the key press that follows is eaten.
      event->accept();
      return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
      return true;
    default:
      return QDialog::eventFilter(watched, event);
  }
}

void CDlgItem::CopyBox(int box) {
  QLineEdit* edit = boxes_[box];
  edit->setFocus();
  // Selecting from the end back to the start leaves the caret at the start: the box keeps showing
  // the beginning of a long text instead of scrolling to its end.
  const int length = static_cast<int>(edit->text().size());
  edit->setSelection(length, -length);
  edit->copy();
}
