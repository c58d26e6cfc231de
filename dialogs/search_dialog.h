// CDlgKen: the dialog that edits the search conditions (wanted values, grouping, minimum size).
#pragma once

#include <QDialog>
#include <array>
#include <string>

#include "engine/rule/conditions.h"
#include "engine/text/code_page.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace skerrivel {
class CodePageLineEdit;
class Warnings;
}  // namespace skerrivel

// Shows conditions when constructed; OK copies the form into them (the caller then runs the
// pick-up again) unless a value is refused through warnings, Cancel leaves them as they were.
// keyNames are the keys' begin strings as bytes of codePage with spaces restored; a key without a
// name keeps its row hidden, values included. conditions and warnings must outlive the dialog.
class CDlgKen : public QDialog {
  Q_OBJECT

 public:
  CDlgKen(skerrivel::SearchConditions& conditions, const std::array<std::string, 5>& keyNames,
          const skerrivel::CodePage& codePage, skerrivel::Warnings& warnings,
          QWidget* parent = nullptr);

  void accept() override;

 private:
  void BuildLayout(const std::array<std::string, 5>& keyNames);
  void SetTabOrder();
  void ApplyGroupEnableRule();

  skerrivel::SearchConditions& conditions_;
  skerrivel::Warnings& warnings_;
  skerrivel::CodePage codePage_;
  QPushButton* okButton_;
  QPushButton* cancelButton_;
  // [key][slot]: the key's first, second and third value.
  std::array<std::array<skerrivel::CodePageLineEdit*, skerrivel::kValuesPerKey>,
             skerrivel::kKeyCount>
      valueEdits_{};
  std::array<QCheckBox*, skerrivel::kKeyCount> groupBoxes_{};
  std::array<QComboBox*, skerrivel::kKeyCount> comparisonLists_{};
  QLineEdit* minGroupEdit_;
};
