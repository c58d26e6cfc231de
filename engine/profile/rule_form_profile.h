// What the rule settings dialog edits, loaded from and stored to kep.ini without any window.
#pragma once

#include <array>
#include <string>

#include "engine/profile/rule_section_writer.h"
#include "engine/report/csv_report.h"
#include "engine/rule/rule.h"
#include "engine/text/code_page.h"
#include "os/file_error.h"

namespace skerrivel {

class ProfileFile;

struct RuleForm {
  // Bytes of codePage, spaces as the user typed them (not yet in their stored form).
  std::array<std::string, kKeyCount> beginTexts;
  std::array<std::string, kKeyCount> endTexts;
  // Position in each key's end-kind list (the stored EndKind), or kNoSelection.
  std::array<int, kKeyCount> endKinds{};
  // Each key begins at the line start (KEYn_BOL); its begin string is kept but not looked for.
  std::array<bool, kKeyCount> lineStarts{};
  bool csvStripLineBreaks = true;  // CSV1
  bool csvLineNumbers = true;      // CSV2
  CodePage codePage;
};

// Section RULE as the dialog shows it when it opens, read from one version of the file: texts cut
// to 19 bytes with "~" turned back into spaces, an end kind other than 0..3 in its first character
// as no selection, a CSV option on only when its first character is "1" (on when missing).
RuleForm LoadRuleForm(const ProfileFile& profile);

enum class RuleStoreResult {
  kStored,
  kKeyNotSet,     // key 1 has no begin string: nothing was written
  kTildeRefused,  // a text holds a "~" byte: the texts before it were written, nothing after
  kWriteFailed,   // kep.ini could not be written: it is as it was
};

struct RuleStoreOutcome {
  RuleStoreResult result = RuleStoreResult::kStored;
  FileError writeError;  // why, for kWriteFailed
};

// Writes the form's seventeen values and its code page in the order the dialog stores them, each
// at once: CODEPAGE, the begin strings of keys 1..5, the end strings of keys 1..5, CSV1, CSV2,
// the five end kinds ("-1" for no selection), then the line starts (RuleSectionWriter's
// WriteLineStart). A text holding "~" ends the writes there, the ones before it written: false
// then.
bool WriteRuleForm(const RuleForm& form, RuleSectionWriter& writer);

// The form that stores rule as the dialog would: a line-break end as its kind without end string,
// a line start without begin string; the CSV options and code page as given.
RuleForm FormOfRule(const Rule& rule, const CodePage& codePage, const CsvOptions& csv);

// The form as a section RULE in the shape the batch command prints (RuleSectionText), which the
// window and --ini read back to the same rule.
std::string RuleFormSectionText(const RuleForm& form);

// Stores the form, checking as it goes (WriteRuleForm). Key 1 must have a begin string or begin at
// the line start.
// When the form's code page differs from the file's, every text is checked before anything is
// written, so texts of two code pages never share the file. What is written goes into the file in
// one replacement (RuleSectionBatch); when that fails, nothing was written, and the failure is
// said even if a text was also refused.
RuleStoreOutcome StoreRuleForm(ProfileFile& profile, const RuleForm& form);

}  // namespace skerrivel
