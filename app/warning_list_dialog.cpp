// The warning list: a read-only text of one message a line and a close button.
#include "app/warning_list_dialog.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace skerrivel {

WarningListDialog::WarningListDialog(QWidget* parent)
    : QDialog(parent), text_(new QPlainTextEdit(this)) {
  setObjectName(QStringLiteral("warningList"));
  setWindowTitle(QStringLiteral("警告の一覧"));
  text_->setReadOnly(true);
  // A path is one line, however long: the list scrolls sideways rather than break it.
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_);
  layout->addWidget(buttons);
  resize(640, 320);
}

void WarningListDialog::SetWarnings(const QStringList& warnings) {
  text_->setPlainText(warnings.join(QLatin1Char('\n')));
}

}  // namespace skerrivel
