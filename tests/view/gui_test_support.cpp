// The shared pieces of the window tests.
#include "tests/view/gui_test_support.h"

#include <QApplication>
#include <QLabel>
#include <QSettings>
#include <QTextDocument>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "engine/profile/kep_keys.h"
#include "tests/kit/file_error_check.h"

namespace skerrivel::testing {
namespace {

std::filesystem::path PointConfigHomeAt(const QTemporaryDir& folder) {
  // The variable belongs to the whole process, so each new fixture replaces the folder set by the
  // one before.
  qputenv("XDG_CONFIG_HOME", folder.path().toLocal8Bit());
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
  return DefaultProfilePath();
}

}  // namespace

// Relies on folder_ being declared before profile_: the folder must exist when its path is read,
// and it outlives the profile on destruction.
GuiTest::GuiTest() : profile_(PointConfigHomeAt(folder_)) {}

std::string GuiTest::WriteFile(const std::string& name, std::string_view bytes) const {
  const std::filesystem::path path = folder() / name;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  // Writing by length keeps zero bytes, such as a leading "\0", which a C string would cut off.
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

void GuiTest::WriteRule(const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& [key, value] : values)
    ASSERT_TRUE(testing::Succeeded(profile_.WriteString(kep::kRuleSection, key, value)));
}

void GuiTest::WriteSampleRule() {
  WriteRule({{"START", "x"},
             {"KEY1", "id:"},
             {"KEY1_", ","},
             {"KEY2", "name:"},
             {"KEY2_LIST", "3"},
             {"KEY3", "size:"},
             {"KEY3_", ";"}});
}

std::string SampleText(const std::vector<std::vector<std::string>>& records) {
  std::string text;
  for (const auto& record : records) {
    // The name goes last because key 2 runs to the line end and would otherwise swallow the size:
    // {"001", "apple", "10"} gives "id:001,size:10;name:apple". A record with fewer than three
    // fields makes at() throw.
    text += "id:" + record.at(0) + ",size:" + record.at(2) + ";name:" + record.at(1) + "\n";
  }
  return text;
}

QStringList StubPrompts::ChooseFilesToOpen(QWidget*) {
  ++openChooserCalls;
  return filesToOpen;
}

std::optional<QString> StubPrompts::ChooseFolderToOpen(QWidget*) {
  ++folderChooserCalls;
  return folderToOpen;
}

std::optional<QString> StubPrompts::ChooseCsvTarget(QWidget*) {
  ++csvChooserCalls;
  return csvTarget;
}

std::optional<QString> StubPrompts::ChooseChartTarget(QWidget*, ChartFile file) {
  chartChoosers.push_back(file);
  return chartTarget;
}

void StubPrompts::Warn(QWidget*, const QString& text) {
  warnings.push_back(text);
}

void StubPrompts::Inform(QWidget*, const QString& caption, const QString& text) {
  informations.emplace_back(caption, text);
}

bool StubPrompts::Ask(QWidget*, const QString& text) {
  questions.push_back(text);
  return answer;
}

std::optional<NamedRuleEntry> StubPrompts::AskRuleName(QWidget*, const QString& caption,
                                                       const NamedRuleEntry& entry) {
  ruleNamesAsked.emplace_back(caption, entry.name);
  return ruleName;
}

bool StubPrompts::EditRule(QWidget*, ProfileFile& profile) {
  ++ruleDialogCalls;
  // The callback gets the caller's own profile, so a test can write keys there before returning
  // true for OK.
  return ruleDialog(profile);
}

bool StubPrompts::ReviewProposal(QWidget*, ProfileFile& profile, RuleProposal proposal, RuleSample,
                                 const QString& fileName) {
  proposalsShown.push_back(fileName);
  return proposalDialog(profile, proposal);
}

bool StubPrompts::EditConditions(QWidget*, SearchConditions& conditions,
                                 const std::array<std::string, kKeyCount>& keyNames,
                                 const CodePage&) {
  conditionsKeyNames.push_back(keyNames);
  return conditionsDialog(conditions);
}

void StubPrompts::ShowRecord(QWidget*, const std::array<std::string, kKeyCount>& texts,
                             const CodePage&) {
  recordsShown.push_back(texts);
}

// "<b>a</b>.log" passes as PlainText but fails under AutoText; rich text and Markdown formats fail
// whatever the text.
bool ShowsTextAsWritten(const QLabel& label) {
  // Qt reads a text as markup in AutoText only where it guesses so.
  return label.textFormat() == Qt::PlainText ||
         (label.textFormat() == Qt::AutoText && !Qt::mightBeRichText(label.text()));
}

}  // namespace skerrivel::testing
