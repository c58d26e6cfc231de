// CDlgRuleName: two boxes and OK.
#include "dialogs/rule_name_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Puts the given entry into two line edits and hands back whatever they hold when asked. OK and
// Cancel differ only in the dialog's result, so a caller has to look at that before using entry().
CDlgRuleName::CDlgRuleName(const QString& caption, const skerrivel::NamedRuleEntry& entry,
                           QWidget* parent)
    : QDialog(parent),
      name_(new QLineEdit(entry.name, this)),
      patterns_(new QLineEdit(entry.filePatterns, this)),
      okButton_(new QPushButton(QStringLiteral("OK"), this)),
      cancelButton_(new QPushButton(QStringLiteral("キャンセル"), this)) {
  setWindowTitle(caption);
  name_->setObjectName(QStringLiteral("nameEdit"));
  patterns_->setObjectName(QStringLiteral("patternsEdit"));
  patterns_->setPlaceholderText(QStringLiteral("*.access.log;*.acc"));
  okButton_->setObjectName(QStringLiteral("okButton"));
  okButton_->setDefault(true);
  cancelButton_->setObjectName(QStringLiteral("cancelButton"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("名前"), name_);
  form->addRow(QStringLiteral("対象のファイル名"), patterns_);
  layout->addLayout(form);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(okButton_);
  buttons->addWidget(cancelButton_);
  layout->addLayout(buttons);
  name_->setMinimumWidth(260);
  // Goes straight to QDialog's accept, so an empty name closes the dialog as well.
  connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
}

// Reads the boxes at the time of the call, untrimmed. It works after exec() returns, as long as
// the dialog object exists, and after Cancel it still gives the typed text.
skerrivel::NamedRuleEntry CDlgRuleName::entry() const {
  return {name_->text(), patterns_->text()};
}
