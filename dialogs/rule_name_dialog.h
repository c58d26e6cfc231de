// CDlgRuleName: the name a rule is saved or renamed under, and the file names it is for.
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

namespace skerrivel {

// A name as typed, and the patterns of file names separated by ";" ("*.access.log").
struct NamedRuleEntry {
  QString name;
  QString filePatterns;
};

}  // namespace skerrivel

// Shows entry when constructed; OK gives what was typed (the library checks the name).
class CDlgRuleName : public QDialog {
  Q_OBJECT

 public:
  CDlgRuleName(const QString& caption, const skerrivel::NamedRuleEntry& entry,
               QWidget* parent = nullptr);

  skerrivel::NamedRuleEntry entry() const;

 private:
  QLineEdit* name_;
  QLineEdit* patterns_;
  QPushButton* okButton_;
  QPushButton* cancelButton_;
};
