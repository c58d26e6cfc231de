// File choosers, message boxes and the dialogs, as the user meets them.
#include "app/qt_user_prompts.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>

#include "dialogs/rule_settings_dialog.h"
#include "dialogs/search_dialog.h"
#include "view/program_name.h"
#include "view/record_dialog.h"

namespace skerrivel {
namespace {

const QString kChooserCaption = QStringLiteral("開く");

// Qt's own dialog rather than the desktop's, so that it speaks the program's Japanese.
std::optional<QString> RunChooser(QFileDialog& dialog) {
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return std::nullopt;
  return dialog.selectedFiles().constFirst();
}

}  // namespace

std::optional<QString> QtUserPrompts::ChooseFileToOpen(QWidget* parent) {
  QFileDialog dialog(parent, kChooserCaption);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(QStringLiteral("すべてのファイル (*.*)"));
  // "*.*" means every file where the filter's text comes from, but here it would pass only names
  // with a dot; the entry keeps its text and lets every file through.
  if (auto* files = dialog.findChild<QFileSystemModel*>())
    files->setNameFilters({QStringLiteral("*")});
  return RunChooser(dialog);
}

std::optional<QString> QtUserPrompts::ChooseCsvTarget(QWidget* parent) {
  QFileDialog dialog(parent, kChooserCaption);
  // A name that does not exist yet is welcome, an existing file is replaced without a question,
  // and a name typed without an extension is used as typed.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setNameFilter(QStringLiteral("ﾃｷｽﾄﾌｧｲﾙ (*.txt)"));
  dialog.selectFile(QStringLiteral("report.csv"));
  return RunChooser(dialog);
}

void QtUserPrompts::Warn(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Warning, kProgramName, text, QMessageBox::Ok, parent);
  box.exec();
}

void QtUserPrompts::Inform(QWidget* parent, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok, parent);
  box.exec();
}

bool QtUserPrompts::EditRule(QWidget* parent, ProfileFile& profile) {
  CSet dialog(profile, parent);
  return dialog.exec() == QDialog::Accepted;
}

bool QtUserPrompts::EditConditions(QWidget* parent, SearchConditions& conditions,
                                   const std::array<std::string, kKeyCount>& keyNames,
                                   const CodePage& codePage) {
  CDlgKen dialog(conditions, keyNames, codePage, parent);
  return dialog.exec() == QDialog::Accepted;
}

void QtUserPrompts::ShowRecord(QWidget* parent, const std::array<std::string, kKeyCount>& texts,
                               const CodePage& codePage) {
  CDlgItem dialog(texts, codePage, parent);
  dialog.exec();
}

}  // namespace skerrivel
