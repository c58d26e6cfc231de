// What the window tests share: a settings folder of each test's own, a user who answers from a
// script, and sample files with their rule.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/profile_file.h"
#include "view/user_prompts.h"

// Failures show texts, not bytes.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

class QLabel;

namespace skerrivel::testing {

// Whether the label shows its text as written, not read as markup (a file named "<b>a</b>.log").
bool ShowsTextAsWritten(const QLabel& label);

// Points XDG_CONFIG_HOME (kep.ini) and the per-user store (window placement) into a folder that
// lives as long as the test.
class GuiTest : public ::testing::Test {
 protected:
  GuiTest();

  // The kep.ini the program uses: the same file as DefaultProfilePath() gives.
  ProfileFile& profile() { return profile_; }
  std::filesystem::path folder() const { return folder_.path().toStdString(); }
  // Writes a file into the test's folder and returns its path.
  std::string WriteFile(const std::string& name, std::string_view bytes) const;
  // Section RULE's keys and values, written one by one.
  void WriteRule(const std::vector<std::pair<std::string, std::string>>& values);
  // The sample rule: key 1 "id:" up to ",", key 2 "name:" up to the line end (LF), key 3
  // "size:" up to ";".
  void WriteSampleRule();

 private:
  QTemporaryDir folder_;
  ProfileFile profile_;
};

// Lines of the sample rule, one per record {id, name, size}: "id:I,size:S;name:N" and LF.
std::string SampleText(const std::vector<std::vector<std::string>>& records);

// Answers in place of the user and keeps what was asked.
class StubPrompts : public UserPrompts {
 public:
  QStringList ChooseFilesToOpen(QWidget* parent) override;
  std::optional<QString> ChooseFolderToOpen(QWidget* parent) override;
  std::optional<QString> ChooseCsvTarget(QWidget* parent) override;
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

  // Answers.
  QStringList filesToOpen;  // empty: cancelled
  std::optional<QString> folderToOpen;
  std::optional<QString> csvTarget;
  bool answer = false;                     // to every question
  std::optional<NamedRuleEntry> ruleName;  // what the name dialog gives; nullopt: cancelled
  std::optional<QString> chartTarget;
  // Run when the rule dialog is asked for; its result is the dialog's OK.
  std::function<bool(ProfileFile&)> ruleDialog = [](ProfileFile&) { return false; };
  // Run when the proposal dialog is asked for; its result is the dialog's OK.
  std::function<bool(ProfileFile&, const RuleProposal&)> proposalDialog =
      [](ProfileFile&, const RuleProposal&) { return false; };
  std::function<bool(SearchConditions&)> conditionsDialog = [](SearchConditions&) { return false; };

  // What was asked.
  int openChooserCalls = 0;
  int folderChooserCalls = 0;
  int csvChooserCalls = 0;
  std::vector<ChartFile> chartChoosers;
  int ruleDialogCalls = 0;
  std::vector<QString> questions;
  std::vector<std::pair<QString, QString>> ruleNamesAsked;  // caption, the name shown
  std::vector<QString> proposalsShown;                      // the file names
  std::vector<std::array<std::string, kKeyCount>> conditionsKeyNames;
  std::vector<QString> warnings;
  std::vector<std::pair<QString, QString>> informations;  // caption, text
  std::vector<std::array<std::string, kKeyCount>> recordsShown;
};

}  // namespace skerrivel::testing
