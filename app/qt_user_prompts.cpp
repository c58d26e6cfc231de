// File choosers, message boxes and the dialogs, as the user meets them.
#include "app/qt_user_prompts.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>

#include "app/user_history.h"
#include "app/user_settings.h"
#include "dialogs/propose_dialog.h"
#include "dialogs/record_dialog.h"
#include "dialogs/rule_name_dialog.h"
#include "dialogs/rule_settings_dialog.h"
#include "dialogs/search_dialog.h"
#include "view/program_name.h"

namespace skerrivel {
namespace {

const QString kChooserCaption = QStringLiteral("開く");
const QString kFolderChooserCaption = QStringLiteral("フォルダーを開く");
const QString kChartChooserCaption = QStringLiteral("グラフを保存");

// Qt's own dialog rather than the desktop's, so that it speaks the program's Japanese. Empty when
// cancelled.
QStringList RunChooser(QFileDialog& dialog) {
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (dialog.exec() != QDialog::Accepted)
    return {};
  return dialog.selectedFiles();
}

// A chooser starts in the folder it was last used in, and remembers the one chosen from.
void StartInLastFolder(QFileDialog& dialog, Chooser chooser, UserSettingsWriter& writer) {
  // The folder chosen last time may still be on its way to the store.
  writer.WaitUntilWritten();
  UserSettings settings;
  if (const QString folder = LastFolder(settings, chooser); !folder.isEmpty())
    dialog.setDirectory(folder);
}

QStringList Remembered(QStringList chosen, Chooser chooser, UserSettingsWriter& writer) {
  if (!chosen.isEmpty()) {
    writer.Write([chooser, file = chosen.constFirst()](QSettings& settings) {
      RememberFolderOf(settings, chooser, file);
    });
  }
  return chosen;
}

std::optional<QString> First(const QStringList& chosen) {
  if (chosen.isEmpty())
    return std::nullopt;
  return chosen.constFirst();
}

}  // namespace

QStringList QtUserPrompts::ChooseFilesToOpen(QWidget* parent) {
  QFileDialog dialog(parent, kChooserCaption);
  StartInLastFolder(dialog, Chooser::kOpen, settingsWriter_);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setNameFilter(QStringLiteral("すべてのファイル (*.*)"));
  // "*.*" means every file where the filter's text comes from, but here it would pass only names
  // with a dot; the entry keeps its text and lets every file through.
  if (auto* files = dialog.findChild<QFileSystemModel*>())
    files->setNameFilters({QStringLiteral("*")});
  return Remembered(RunChooser(dialog), Chooser::kOpen, settingsWriter_);
}

std::optional<QString> QtUserPrompts::ChooseFolderToOpen(QWidget* parent) {
  QFileDialog dialog(parent, kFolderChooserCaption);
  StartInLastFolder(dialog, Chooser::kOpen, settingsWriter_);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  return First(Remembered(RunChooser(dialog), Chooser::kOpen, settingsWriter_));
}

std::optional<QString> QtUserPrompts::ChooseCsvTarget(QWidget* parent) {
  QFileDialog dialog(parent, kChooserCaption);
  StartInLastFolder(dialog, Chooser::kCsv, settingsWriter_);
  // A name that does not exist yet is welcome, an existing file is replaced without a question,
  // and a name typed without an extension is used as typed.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setNameFilter(QStringLiteral("ﾃｷｽﾄﾌｧｲﾙ (*.txt)"));
  dialog.selectFile(QStringLiteral("report.csv"));
  return First(Remembered(RunChooser(dialog), Chooser::kCsv, settingsWriter_));
}

std::optional<QString> QtUserPrompts::ChooseChartTarget(QWidget* parent, ChartFile file) {
  struct Kind {
    const char* filter;
    const char* name;
  };
  static constexpr Kind kKinds[] = {{"PNG 画像 (*.png)", "chart.png"},
                                    {"SVG 画像 (*.svg)", "chart.svg"},
                                    {"CSV ファイル (*.csv)", "chart.csv"}};
  const Kind& kind = kKinds[static_cast<int>(file)];
  QFileDialog dialog(parent, kChartChooserCaption);
  StartInLastFolder(dialog, Chooser::kChart, settingsWriter_);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(QString::fromUtf8(kind.filter));
  dialog.selectFile(QString::fromUtf8(kind.name));
  if (dialog.exec() != QDialog::Accepted)
    return std::nullopt;
  return First(Remembered(dialog.selectedFiles(), Chooser::kChart, settingsWriter_));
}

void QtUserPrompts::Warn(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Warning, kProgramName, text, QMessageBox::Ok, parent);
  // The texts carry file names and typed strings, never markup: "<td>" is shown as typed.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void QtUserPrompts::Inform(QWidget* parent, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

bool QtUserPrompts::Ask(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Question, kProgramName, text, QMessageBox::Yes | QMessageBox::No,
                  parent);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::Yes);
  return box.exec() == QMessageBox::Yes;
}

std::optional<NamedRuleEntry> QtUserPrompts::AskRuleName(QWidget* parent, const QString& caption,
                                                         const NamedRuleEntry& entry) {
  CDlgRuleName dialog(caption, entry, parent);
  if (dialog.exec() != QDialog::Accepted)
    return std::nullopt;
  return dialog.entry();
}

bool QtUserPrompts::EditRule(QWidget* parent, ProfileFile& profile) {
  CSet dialog(profile, *this, parent);
  return dialog.exec() == QDialog::Accepted;
}

bool QtUserPrompts::ReviewProposal(QWidget* parent, ProfileFile& profile, RuleProposal proposal,
                                   RuleSample sample, const QString& fileName) {
  CDlgPropose dialog(profile, *this, std::move(proposal), std::move(sample), fileName, parent);
  return dialog.exec() == QDialog::Accepted;
}

bool QtUserPrompts::EditConditions(QWidget* parent, SearchConditions& conditions,
                                   const std::array<std::string, kKeyCount>& keyNames,
                                   const CodePage& codePage) {
  CDlgKen dialog(conditions, keyNames, codePage, *this, parent);
  return dialog.exec() == QDialog::Accepted;
}

void QtUserPrompts::ShowRecord(QWidget* parent, const std::array<std::string, kKeyCount>& texts,
                               const CodePage& codePage) {
  CDlgItem dialog(texts, codePage, parent);
  dialog.exec();
}

}  // namespace skerrivel
