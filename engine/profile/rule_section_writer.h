// Section RULE written one value at a time in the forms kep.ini holds: the one writer behind the
// rule dialog's OK and the batch command's rule, wherever the values go.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/report/csv_report.h"
#include "engine/rule/rule.h"
#include "engine/text/code_page.h"
#include "os/file_error.h"
#include "settings/profile_file.h"

namespace skerrivel {

// An end-kind list position that stands for no selection; stored as "-1".
inline constexpr int kNoSelection = -1;

// Takes one value of section RULE under its key, in the order they are written.
using RuleValueSink = std::function<void(const std::string& key, std::string_view value)>;
// Whether section RULE holds a key where the values go.
using RuleValuePresent = std::function<bool(const std::string& key)>;

class RuleSectionWriter {
 public:
  // Without present, no key counts as held.
  explicit RuleSectionWriter(RuleValueSink sink, RuleValuePresent present = {})
      : sink_(std::move(sink)), present_(std::move(present)) {}

  // A rule text, bytes of the rule's code page with spaces as typed, stored with each space as
  // "~". Refused (false, nothing written) when it holds a "~" byte, which the file keeps for
  // spaces.
  [[nodiscard]] bool WriteStartMarker(std::string_view text);
  [[nodiscard]] bool WriteBeginText(KeyNumber key, std::string_view text);
  [[nodiscard]] bool WriteEndText(KeyNumber key, std::string_view text);
  // A rule text already in its stored form, under one of kep::RuleTextKeys().
  void WriteStoredText(const std::string& key, std::string_view stored);
  // The stored EndKind's number, or kNoSelection.
  void WriteEndKind(KeyNumber key, int listPosition);
  // "1" for a key that begins at the line start. Off, it is written ("0") only over a value held:
  // a file that never used it keeps its bytes.
  void WriteLineStart(KeyNumber key, bool atLineStart);
  // CSV1, then CSV2: "1" on, "0" off.
  void WriteCsvOptions(const CsvOptions& csv);
  void WriteCodePage(const CodePage& codePage);

 private:
  bool WriteText(const std::string& key, std::string_view text);

  RuleValueSink sink_;
  RuleValuePresent present_;
};

// Section RULE's values in the order written, kept to go into kep.ini in one replacement: a reader
// of the file sees all of them or none, and a kill leaves the file as it was.
class RuleSectionBatch {
 public:
  // Writes into the batch; valid while the batch is. present tells the keys the file holds.
  RuleSectionWriter Writer(RuleValuePresent present = {});
  // Every value written so far, in that order (ProfileFile::WriteStrings). No error on success.
  FileError StoreInto(ProfileFile& profile) const;

 private:
  std::vector<ProfileWrite> writes_;
};

// The rule, CSV options and code page of profile as a section RULE that the window reads back to
// the same rule: bytes of the rule's code page, spaces as "~", LF line ends. In the order the batch
// command has always printed: START when set, the begin strings, the end strings (empty for a
// line-break end), the end kinds, the line starts that are on, CSV1, CSV2, CODEPAGE.
std::string RuleSectionText(const ProfileFile& profile);

}  // namespace skerrivel
