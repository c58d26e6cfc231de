// The window's questions to the user as the real boxes and dialogs.
#pragma once

#include "app/user_settings_writer.h"
#include "view/user_prompts.h"

namespace skerrivel {

// Puts each question to the user in a modal box or dialog that lives for that one call, and turns
// the way it was closed into the return value. The choosers share one path: wait for
// settingsWriter_, read the starting folder from the store, run the dialog, then queue the new
// folder.
class QtUserPrompts : public UserPrompts {
 public:
  // Cancelling gives an empty list and leaves the remembered folder alone.
  QStringList ChooseFilesToOpen(QWidget* parent) override;
  std::optional<QString> ChooseFolderToOpen(QWidget* parent) override;
  std::optional<QString> ChooseCsvTarget(QWidget* parent) override;
  // file indexes a table in the order PNG, SVG, CSV, so ChartFile's values must keep that order
  // from 0.
  std::optional<QString> ChooseChartTarget(QWidget* parent, ChartFile file) override;
  void Warn(QWidget* parent, const QString& text) override;
  void Inform(QWidget* parent, const QString& caption, const QString& text) override;
  bool Ask(QWidget* parent, const QString& text) override;
  std::optional<NamedRuleEntry> AskRuleName(QWidget* parent, const QString& caption,
                                            const NamedRuleEntry& entry) override;
  bool EditRule(QWidget* parent, ProfileFile& profile) override;
  bool ReviewProposal(QWidget* parent, ProfileFile& profile, RuleProposal proposal,
                      RuleSample sample, const QString& fileName) override;
  bool EditConditions(QWidget* parent, SearchConditions& conditions,
                      const std::array<std::string, kKeyCount>& keyNames,
                      const CodePage& codePage) override;
  void ShowRecord(QWidget* parent, const std::array<std::string, kKeyCount>& texts,
                  const CodePage& codePage) override;

 private:
  // The choosers' folders are remembered off the window's thread.
  UserSettingsWriter settingsWriter_;
};

}  // namespace skerrivel
