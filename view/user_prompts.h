// Everything the window asks of the user through a modal box or dialog, behind one interface so
// that tests can answer in place of the user.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <string>

#include "dialogs/rule_name_dialog.h"
#include "dialogs/warnings.h"
#include "engine/propose/rule_proposer.h"
#include "engine/propose/rule_sample.h"
#include "engine/rule/conditions.h"
#include "engine/rule/rule.h"
#include "engine/text/code_page.h"

class QWidget;

namespace skerrivel {

class ProfileFile;

// The files the chart is saved in.
enum class ChartFile { kPng, kSvg, kCsv };

// Used on the user-interface thread only. Every call is modal over parent. Its Warn is the
// program's one warning box; the dialogs it opens are handed it for their refusals.
class UserPrompts : public Warnings {
 public:
  virtual ~UserPrompts() = default;

  // The file-open dialog for the text files to pick up; empty when cancelled.
  virtual QStringList ChooseFilesToOpen(QWidget* parent) = 0;
  // The folder chooser for a folder whose files to pick up; nullopt when cancelled.
  virtual std::optional<QString> ChooseFolderToOpen(QWidget* parent) = 0;
  // The file chooser for the CSV report; nullopt when cancelled.
  virtual std::optional<QString> ChooseCsvTarget(QWidget* parent) = 0;
  // The file chooser for saving the chart as a picture or its data; nullopt when cancelled.
  virtual std::optional<QString> ChooseChartTarget(QWidget* parent, ChartFile file) = 0;
  // Warn, from Warnings: a warning box captioned with the program's name.
  // An information box with its own caption.
  virtual void Inform(QWidget* parent, const QString& caption, const QString& text) = 0;
  // A question answered yes or no; true for yes.
  virtual bool Ask(QWidget* parent, const QString& text) = 0;
  // The name a rule is saved or renamed under, with its file patterns; nullopt when cancelled.
  virtual std::optional<NamedRuleEntry> AskRuleName(QWidget* parent, const QString& caption,
                                                    const NamedRuleEntry& entry) = 0;
  // The rule settings dialog; true when closed with OK (it has then written the settings file).
  virtual bool EditRule(QWidget* parent, ProfileFile& profile) = 0;
  // The proposal dialog for the rule proposed from sample of the file fileName; true when closed
  // with OK (it has then written the settings file).
  virtual bool ReviewProposal(QWidget* parent, ProfileFile& profile, RuleProposal proposal,
                              RuleSample sample, const QString& fileName) = 0;
  // The search and grouping dialog; true when closed with OK (it has then changed conditions).
  virtual bool EditConditions(QWidget* parent, SearchConditions& conditions,
                              const std::array<std::string, kKeyCount>& keyNames,
                              const CodePage& codePage) = 0;
  // The record detail dialog for the five value texts (bytes of codePage).
  virtual void ShowRecord(QWidget* parent, const std::array<std::string, kKeyCount>& texts,
                          const CodePage& codePage) = 0;
};

}  // namespace skerrivel
