// CDlgPropose: the proposed rule for a file, to tick keys of, add keys to from the file's own
// text, and store as the rule dialog stores a rule.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "engine/propose/rule_proposer.h"
#include "engine/propose/rule_sample.h"
#include "engine/propose/sample_lines.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace skerrivel {
class ProfileFile;
class Warnings;
}  // namespace skerrivel

// Shows the proposal's keys, each with a tick (key 1 always taken, five keys at most), the first
// lines of the sample, and the first rows the ticked keys give from it, picked up again at every
// change. A stretch selected in the sample becomes a key (KeyForSelection). OK writes the rule,
// the code page of the sample and kep.ini's own CSV options into section RULE as the rule dialog
// does (StoreRuleForm); Cancel writes nothing. profile and warnings must outlive the dialog.
class CDlgPropose : public QDialog {
  Q_OBJECT

 public:
  CDlgPropose(skerrivel::ProfileFile& profile, skerrivel::Warnings& warnings,
              skerrivel::RuleProposal proposal, skerrivel::RuleSample sample,
              const QString& fileName, QWidget* parent = nullptr);

  void accept() override;

  // The rule the ticks make now.
  skerrivel::Rule TickedRule() const;
  // Ticks or clears a key (0 is key 1); false when refused (key 1, or a sixth key).
  bool SetTicked(std::size_t key, bool ticked);
  // Makes a key of the sample's selected stretch, ticked when there is room; false, having said
  // why, when it cannot.
  bool MakeKeyFromSelection();

 private:
  void BuildLayout(const QString& fileName);
  void ShowSample();
  void AddKeyRow(const skerrivel::ProposedKey& key, bool ticked);
  void OnTickChanged(int row);
  void UpdatePreview();
  std::size_t TickedCount() const;

  skerrivel::ProfileFile& profile_;
  skerrivel::Warnings& warnings_;
  skerrivel::RuleProposal proposal_;
  skerrivel::RuleSample sample_;
  // The sample's first lines as shown, each with where it starts in the sample.
  skerrivel::SampleLines shown_;
  // Key 1, then the proposal's keys, then those made from the sample, in the table's order.
  std::vector<skerrivel::ProposedKey> keys_;
  std::vector<bool> ticked_;
  bool filling_ = false;  // the table is being filled: its changes are not the user's
  QTableWidget* keyTable_;
  QPlainTextEdit* sampleView_;
  QTableWidget* preview_;
  QLabel* previewNote_;
  QPushButton* makeKeyButton_;
  QPushButton* okButton_;
  QPushButton* cancelButton_;
};
