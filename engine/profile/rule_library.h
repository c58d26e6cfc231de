// The library of named rules: rules/NAME.ini beside kep.ini, each a section RULE in kep.ini's own
// form with its code page and CSV options, and the names of the files it is for (FILES, patterns
// such as "*.access.log" separated by ";"). A rule file is one a user can mail to another.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/profile/rule_form_profile.h"
#include "os/file_error.h"

namespace skerrivel {

class ProfileFile;

inline constexpr std::size_t kMostRuleNameBytes = 64;

// Why a name cannot name a rule file.
enum class RuleNameProblem {
  kNone,
  kEmpty,
  kTooLong,        // more than kMostRuleNameBytes bytes
  kPathSeparator,  // holds "/" or "\"
  kDots,           // holds "..", or starts with "."
  kControl,        // holds a control character (a byte below 0x20, or 0x7F)
};
RuleNameProblem CheckRuleName(std::string_view name);

struct NamedRule {
  std::string name;                       // file system bytes, the file's name without ".ini"
  std::vector<std::string> filePatterns;  // glob patterns of file names, as fnmatch reads them
  std::string bytes;                      // the file as it was listed
};

// A file in the library that does not hold a rule: its path and what is wrong with it.
struct BrokenRuleFile {
  std::string path;
  FileError error;  // why it could not be read; kNone when it was read but holds no rule
};

// What a change of the library did, or why it did nothing.
struct LibraryOutcome {
  enum class Kind {
    kDone,
    kBadName,
    kExists,
    kMissing,
    kNoRule,  // the file holds no rule (key 1 has neither begin string nor line start)
    kFileError,
  };
  Kind kind = Kind::kDone;
  std::string name;  // the name at fault
  RuleNameProblem nameProblem = RuleNameProblem::kNone;
  FileError error;

  explicit operator bool() const { return kind != Kind::kDone; }  // true when refused or failed
};

// The refusal of a name that cannot name a rule file, before anything is looked at.
std::optional<LibraryOutcome> RuleNameRefusal(std::string_view name);

// The message for a refused or failed change, in Japanese or English.
std::string LibraryMessage(const LibraryOutcome& outcome, bool japanese);
// The warning for a file of the library that holds no rule.
std::string BrokenRuleMessage(const BrokenRuleFile& broken, bool japanese);

// Every change happens under an exclusive lock on the library's folder, as kep.ini's writes do
// under one on its own, and a rule file is replaced whole or not at all: two windows, or a window
// and the batch command, never lose each other's rules or leave one half written.
class RuleLibrary {
 public:
  explicit RuleLibrary(std::filesystem::path folder) : folder_(std::move(folder)) {}
  // The library beside a settings file: its folder's "rules".
  static RuleLibrary Beside(const std::filesystem::path& settingsFile);

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path PathOf(std::string_view name) const;

  struct Listing {
    std::vector<NamedRule> rules;  // by name
    std::vector<BrokenRuleFile> broken;
    FileError error;  // the folder could not be listed (a missing folder is an empty library)
  };
  Listing List() const;

  // The rule file's bytes, read once (a section RULE, as kep.ini holds it), or why not.
  struct Read {
    std::string bytes;
    LibraryOutcome outcome;
  };
  Read ReadRule(std::string_view name) const;
  // The rule as the rule dialog would load it from the file.
  std::optional<RuleForm> LoadForm(std::string_view name, LibraryOutcome& outcome) const;

  // Writes form (and the file patterns) as the rule called name; an existing rule of that name
  // is replaced only when replace is set.
  LibraryOutcome Save(std::string_view name, const RuleForm& form,
                      const std::vector<std::string>& filePatterns, bool replace);
  LibraryOutcome Rename(std::string_view from, std::string_view to);
  LibraryOutcome Remove(std::string_view name);

 private:
  std::filesystem::path folder_;
};

// The first rule of the listing whose patterns match the file's name (its last component).
std::optional<std::string> RuleForFile(const RuleLibrary::Listing& listing,
                                       const std::string& path);
// The first rule of the listing that picks up as kep.ini's does: the same keys, code page and CSV
// options.
std::optional<std::string> ActiveRuleName(const RuleLibrary& library,
                                          const RuleLibrary::Listing& listing,
                                          const ProfileFile& settings);

// "*.access.log;*.acc" into its patterns, and back; empty patterns are left out.
std::vector<std::string> SplitFilePatterns(std::string_view text);
std::string JoinFilePatterns(const std::vector<std::string>& patterns);

}  // namespace skerrivel
