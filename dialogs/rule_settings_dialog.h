// CSet: the dialog that edits the rule of five keys, the CSV options and the code page in kep.ini.
#pragma once

#include <QDialog>
#include <array>

#include "engine/rule/rule.h"
#include "engine/text/code_page.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace skerrivel {
class CodePageLineEdit;
class ProfileFile;
class Warnings;
}  // namespace skerrivel

// Loads section RULE of profile when constructed; OK checks the entries and writes them back
// itself (exec() gives QDialog::Accepted only then). A refused OK says why through warnings and
// keeps the dialog open. profile and warnings must outlive the dialog.
class CSet : public QDialog {
  Q_OBJECT

 public:
  CSet(skerrivel::ProfileFile& profile, skerrivel::Warnings& warnings, QWidget* parent = nullptr);

  void accept() override;

 private:
  void BuildLayout();
  void Load();
  void ApplyEndKind(int key);
  void ApplyLineStart(int key);
  void ApplyCodePage();
  skerrivel::CodePage ChosenCodePage() const;

  skerrivel::ProfileFile& profile_;
  skerrivel::Warnings& warnings_;
  QPushButton* okButton_;
  QPushButton* cancelButton_;
  std::array<skerrivel::CodePageLineEdit*, skerrivel::kKeyCount> beginEdits_{};
  // "行頭": the key begins at the line start; its begin-string box is disabled meanwhile.
  std::array<QCheckBox*, skerrivel::kKeyCount> lineStartChecks_{};
  std::array<skerrivel::CodePageLineEdit*, skerrivel::kKeyCount> endEdits_{};
  std::array<QComboBox*, skerrivel::kKeyCount> endKindLists_{};
  QCheckBox* csvStripLineBreaks_;
  QCheckBox* csvLineNumbers_;
  QComboBox* codePageList_;
};
