// Named rules as files of a folder beside kep.ini, changed under the folder's lock.
#include "engine/profile/rule_library.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "engine/profile/kep_keys.h"
#include "engine/profile/rule_profile.h"
#include "os/atomic_file.h"
#include "os/file_io.h"
#include "os/file_system.h"
#include "os/folder_lock.h"
#include "settings/profile_file.h"

namespace skerrivel {
namespace {

namespace fs = std::filesystem;

// Keeps each named rule as one small settings file in a folder and finds, reads, saves, renames
// and removes them by name. A name is checked before a path is built from it, so it cannot lead
// out of the folder. Save, Rename and Remove hold the folder's lock from their first look at the
// rule file to the change itself; listing and reading take no lock and therefore cope with files
// that vanish meanwhile. A listing carries the bytes it read, and the lookups by file name and by
// active settings work from those bytes without going back to the disk.
constexpr std::string_view kRuleFileEnding = ".ini";
constexpr const char* kFilesKey = "FILES";

LibraryOutcome Refused(LibraryOutcome::Kind kind, std::string_view name) {
  LibraryOutcome outcome;
  outcome.kind = kind;
  outcome.name = std::string(name);
  return outcome;
}

LibraryOutcome Failed(int errnoValue, const fs::path& path, bool writing) {
  LibraryOutcome outcome;
  outcome.kind = LibraryOutcome::Kind::kFileError;
  outcome.error = FileErrorFromErrno(errnoValue, path.string(), writing);
  return outcome;
}

LibraryOutcome Failed(FileError error) {
  LibraryOutcome outcome;
  outcome.kind = LibraryOutcome::Kind::kFileError;
  outcome.error = std::move(error);
  return outcome;
}

std::optional<LibraryOutcome> BadName(std::string_view name) {
  return RuleNameRefusal(name);
}

// Any failure to get the status counts as not there, not only a missing name.
bool Exists(const fs::path& path) {
  struct stat status {};
  return os::LinkStatusOf(path.c_str(), status) == 0;
}

// The file's bytes; errno, ENOENT for a missing one. Only regular files are read.
int ReadRegularFile(const fs::path& path, std::string& bytes) {
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer. The type is then checked
  // on the open descriptor rather than on the path, so the file tested is the very one that is
  // read.
  const os::Opened file = os::Open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (file.error != 0)
    return file.error;
  struct stat status {};
  if (const int error = os::StatusOf(file.descriptor.get(), status); error != 0)
    return error;
  if (S_ISDIR(status.st_mode))
    return EISDIR;
  if (!S_ISREG(status.st_mode))
    return EINVAL;
  bytes.clear();
  return os::ReadToEnd(file.descriptor.get(), bytes, static_cast<std::size_t>(status.st_size));
}

// Compares what the two files load as, not their bytes, so differences in layout or in the FILES
// patterns do not count. Texts, line starts, CSV options and code page all have to agree.
bool SamePickUp(const ProfileFile& a, const ProfileFile& b) {
  const Rule ruleA = LoadRule(a);
  const Rule ruleB = LoadRule(b);
  for (const KeyIndex k : kKeyIndexes) {
    const RuleKey& x = ruleA.keys[k];
    const RuleKey& y = ruleB.keys[k];
    if (x.beginText != y.beginText || x.endText != y.endText ||
        x.beginsAtLineStart != y.beginsAtLineStart)
      return false;
  }
  const CsvOptions csvA = LoadCsvOptions(a);
  const CsvOptions csvB = LoadCsvOptions(b);
  return LoadCodePage(a).id() == LoadCodePage(b).id() &&
         csvA.stripLineBreaks == csvB.stripLineBreaks && csvA.lineNumbers == csvB.lineNumbers;
}

}  // namespace

std::optional<LibraryOutcome> RuleNameRefusal(std::string_view name) {
  const RuleNameProblem problem = CheckRuleName(name);
  if (problem == RuleNameProblem::kNone)
    return std::nullopt;
  LibraryOutcome outcome = Refused(LibraryOutcome::Kind::kBadName, name);
  outcome.nameProblem = problem;
  return outcome;
}

// The tests run in a fixed order and the first problem found is the one reported. The empty test
// must stay first, because name.front() further down needs at least one character.
RuleNameProblem CheckRuleName(std::string_view name) {
  if (name.empty())
    return RuleNameProblem::kEmpty;
  if (name.size() > kMostRuleNameBytes)
    return RuleNameProblem::kTooLong;
  if (name.find_first_of("/\\") != std::string_view::npos)
    return RuleNameProblem::kPathSeparator;
  if (name.find("..") != std::string_view::npos || name.front() == '.')
    return RuleNameProblem::kDots;
  for (const char c : name) {
    // Plain char may be signed, and then a UTF-8 byte such as 0xE3 would be negative and pass for
    // a control character; as unsigned it is 227 and is accepted.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F)
      return RuleNameProblem::kControl;
  }
  return RuleNameProblem::kNone;
}

std::string LibraryMessage(const LibraryOutcome& outcome, bool japanese) {
  const std::string& name = outcome.name;
  const auto pick = [japanese](std::string english, std::string japaneseText) {
    return japanese ? japaneseText : english;
  };
  switch (outcome.kind) {
    case LibraryOutcome::Kind::kDone:
      return {};
    case LibraryOutcome::Kind::kBadName:
      switch (outcome.nameProblem) {
        case RuleNameProblem::kEmpty:
          return pick("the rule has no name", "ルールの名前がありません");
        case RuleNameProblem::kTooLong:
          return pick(
              "the rule's name is longer than " + std::to_string(kMostRuleNameBytes) + " bytes",
              "ルールの名前が長すぎます (" + std::to_string(kMostRuleNameBytes) + " バイトまで)");
        case RuleNameProblem::kPathSeparator:
          return pick("a rule's name cannot hold \"/\" or \"\\\": " + name,
                      "ルールの名前に「/」「\\」は使えません: " + name);
        case RuleNameProblem::kDots:
          return pick("a rule's name cannot hold \"..\" or start with \".\": " + name,
                      "ルールの名前に「..」は使えず、「.」で始めることもできません: " + name);
        case RuleNameProblem::kControl:
          return pick("a rule's name cannot hold control characters",
                      "ルールの名前に制御文字は使えません");
        case RuleNameProblem::kNone:
          break;
      }
      return {};
    case LibraryOutcome::Kind::kExists:
      return pick("a rule named " + name + " already exists",
                  "ルール「" + name + "」はもうあります");
    case LibraryOutcome::Kind::kMissing:
      return pick("there is no rule named " + name, "ルール「" + name + "」はありません");
    case LibraryOutcome::Kind::kNoRule:
      return pick("the rule file of " + name + " holds no rule",
                  "ルール「" + name + "」のファイルにルールがありません");
    case LibraryOutcome::Kind::kFileError:
      return FileErrorMessage(outcome.error);
  }
  return {};
}

std::string BrokenRuleMessage(const BrokenRuleFile& broken, bool japanese) {
  // List records two sorts of broken file: one that could not be read carries its error, and one
  // that was read but has no rule set carries an empty error.
  if (broken.error)
    return FileErrorMessage(broken.error);
  return japanese ? broken.path + " にルールがありません" : broken.path + " holds no rule";
}

// For conf/kep.ini the folder is conf/rules; a bare kep.ini gives the relative folder rules.
RuleLibrary RuleLibrary::Beside(const fs::path& settingsFile) {
  return RuleLibrary(settingsFile.parent_path() / "rules");
}

// Does no checking of its own, so a name from outside must have passed CheckRuleName first.
fs::path RuleLibrary::PathOf(std::string_view name) const {
  return folder_ / (std::string(name) + std::string(kRuleFileEnding));
}

RuleLibrary::Listing RuleLibrary::List() const {
  Listing listing;
  std::vector<std::string> names;
  // A folder that does not exist yet is simply an empty library, not an error.
  if (const int error = os::ListFolder(folder_.c_str(), names); error != 0 && error != ENOENT)
    listing.error = FileErrorFromErrno(error, folder_.string(), false);
  // The order matters to RuleForFile and ActiveRuleName, which both return the first match. File
  // names are sorted with their ending, so "a-b.ini" comes before "a.ini" because '-' sorts before
  // '.'.
  std::sort(names.begin(), names.end());
  for (const std::string& file : names) {
    // The <= also skips a file called just ".ini", whose rule name would be empty, and keeps the
    // subtraction below from going under zero.
    if (file.size() <= kRuleFileEnding.size() ||
        file.compare(file.size() - kRuleFileEnding.size(), kRuleFileEnding.size(),
                     kRuleFileEnding) != 0)
      continue;
    const std::string name = file.substr(0, file.size() - kRuleFileEnding.size());
    if (CheckRuleName(name) != RuleNameProblem::kNone)
      continue;  // not a name this library gives: a temporary file or another program's
    const fs::path path = PathOf(name);
    std::string bytes;
    if (const int error = ReadRegularFile(path, bytes); error != 0) {
      // Removed since the folder was listed: gone, not broken.
      if (error != ENOENT)
        listing.broken.push_back({path.string(), FileErrorFromErrno(error, path.string(), false)});
      continue;
    }
    const ProfileFile rule = ProfileFile::FromBytes(path, bytes);
    if (!RuleIsSet(rule)) {
      listing.broken.push_back({path.string(), {}});
      continue;
    }
    listing.rules.push_back(
        {name, SplitFilePatterns(rule.ReadString(kep::kRuleSection, kFilesKey, "", 4096)),
         std::move(bytes)});
  }
  return listing;
}

RuleLibrary::Read RuleLibrary::ReadRule(std::string_view name) const {
  Read read;
  if (std::optional<LibraryOutcome> bad = BadName(name)) {
    read.outcome = *bad;
    return read;
  }
  const fs::path path = PathOf(name);
  if (const int error = ReadRegularFile(path, read.bytes); error == ENOENT) {
    read.outcome = Refused(LibraryOutcome::Kind::kMissing, name);
  } else if (error != 0) {
    read.outcome = Failed(error, path, false);
  } else if (!RuleIsSet(ProfileFile::FromBytes(path, read.bytes))) {
    read.outcome = Refused(LibraryOutcome::Kind::kNoRule, name);
  }
  return read;
}

std::optional<RuleForm> RuleLibrary::LoadForm(std::string_view name,
                                              LibraryOutcome& outcome) const {
  Read read = ReadRule(name);
  outcome = read.outcome;
  // An outcome tests true when something was refused or failed, so going on here means that the
  // bytes were read and hold a rule.
  if (outcome)
    return std::nullopt;
  return LoadRuleForm(ProfileFile::FromBytes(PathOf(name), std::move(read.bytes)));
}

LibraryOutcome RuleLibrary::Save(std::string_view name, const RuleForm& form,
                                 const std::vector<std::string>& filePatterns, bool replace) {
  if (std::optional<LibraryOutcome> bad = BadName(name))
    return *bad;
  RuleSectionWriter check([](const std::string&, std::string_view) {});
  // RuleFormSectionText ignores a refused text and returns whatever was written before it, so the
  // trial run must come first or half a rule could be saved. Key 1 also needs a begin string or a
  // line start.
  if (!WriteRuleForm(form, check) || (form.beginTexts[0].empty() && !form.lineStarts[0]))
    return Refused(LibraryOutcome::Kind::kNoRule, name);
  std::string text = RuleFormSectionText(form);
  // List looks for FILES in section RULE, so the line may only be appended while RULE is the last
  // section and the text ends in a line break. Without patterns no line is written.
  if (!filePatterns.empty())
    text += std::string(kFilesKey) + "=" + JoinFilePatterns(filePatterns) + "\n";
  // The folder has to exist before its lock can be taken.
  if (const int error = os::CreateFolders(folder_); error != 0)
    return Failed(error, folder_, true);
  const os::FolderLock lock(folder_);
  if (lock.error() != 0)
    return Failed(lock.error(), folder_, true);
  const fs::path path = PathOf(name);
  // Tested under the lock, so no other holder of it can add the same name between this test and
  // the commit.
  if (!replace && Exists(path))
    return Refused(LibraryOutcome::Kind::kExists, name);
  AtomicFile file(path);
  FileError error = file.Open();
  // Each step runs only if the one before succeeded, so a failed write is never committed and the
  // first error is the one returned.
  if (!error)
    error = file.Write(text);
  if (!error)
    error = file.Commit();
  return error ? Failed(std::move(error)) : LibraryOutcome{};
}

LibraryOutcome RuleLibrary::Rename(std::string_view from, std::string_view to) {
  if (std::optional<LibraryOutcome> bad = BadName(from))
    return *bad;
  if (std::optional<LibraryOutcome> bad = BadName(to))
    return *bad;
  // Without this test a library whose folder was never created would report a lock failure instead
  // of a missing rule.
  if (!Exists(folder_))
    return Refused(LibraryOutcome::Kind::kMissing, from);
  const os::FolderLock lock(folder_);
  if (lock.error() != 0)
    return Failed(lock.error(), folder_, true);
  const fs::path fromPath = PathOf(from);
  const fs::path toPath = PathOf(to);
  if (!Exists(fromPath))
    return Refused(LibraryOutcome::Kind::kMissing, from);
  // A POSIX rename replaces an existing target without asking, so this test is what protects
  // another rule of that name. Equal names are let through, since the file would otherwise be in
  // its own way.
  if (from != to && Exists(toPath))
    return Refused(LibraryOutcome::Kind::kExists, to);
  if (const int error = os::Rename(fromPath.c_str(), toPath.c_str()); error != 0)
    return Failed(error, fromPath, true);
  return {};
}

LibraryOutcome RuleLibrary::Remove(std::string_view name) {
  if (std::optional<LibraryOutcome> bad = BadName(name))
    return *bad;
  if (!Exists(folder_))
    return Refused(LibraryOutcome::Kind::kMissing, name);
  const os::FolderLock lock(folder_);
  if (lock.error() != 0)
    return Failed(lock.error(), folder_, true);
  const fs::path path = PathOf(name);
  // No test beforehand is needed: the removal itself tells a missing rule, by ENOENT, from a real
  // failure.
  if (const int error = os::RemoveName(path.c_str()); error == ENOENT)
    return Refused(LibraryOutcome::Kind::kMissing, name);
  else if (error != 0)
    return Failed(error, path, true);
  return {};
}

std::optional<std::string> RuleForFile(const RuleLibrary::Listing& listing,
                                       const std::string& path) {
  // Patterns see only the last part of the path, so logs/app.log is matched as app.log and a
  // pattern holding "/" cannot match.
  const std::string name = fs::path(path).filename().string();
  for (const NamedRule& rule : listing.rules) {
    for (const std::string& pattern : rule.filePatterns) {
      // With FNM_PERIOD a leading dot must be written out in the pattern: "*" does not match
      // ".profile". Case counts.
      if (::fnmatch(pattern.c_str(), name.c_str(), FNM_PERIOD) == 0)
        return rule.name;
    }
  }
  return std::nullopt;
}

std::optional<std::string> ActiveRuleName(const RuleLibrary& library,
                                          const RuleLibrary::Listing& listing,
                                          const ProfileFile& settings) {
  for (const NamedRule& rule : listing.rules) {
    if (SamePickUp(settings, ProfileFile::FromBytes(library.PathOf(rule.name), rule.bytes)))
      return rule.name;
  }
  return std::nullopt;
}

// Blanks around a pattern are trimmed and empty pieces dropped: " *.log ; ;*.txt" gives "*.log"
// and "*.txt".
std::vector<std::string> SplitFilePatterns(std::string_view text) {
  std::vector<std::string> patterns;
  while (!text.empty()) {
    const std::size_t semicolon = text.find(';');
    std::string_view pattern = text.substr(0, semicolon);
    const std::size_t first = pattern.find_first_not_of(" \t");
    if (first != std::string_view::npos) {
      pattern = pattern.substr(first, pattern.find_last_not_of(" \t") - first + 1);
      patterns.emplace_back(pattern);
    }
    // Needed to end the loop: npos + 1 wraps to 0, so remove_prefix would take nothing away and
    // the last pattern would be added forever.
    if (semicolon == std::string_view::npos)
      break;
    text.remove_prefix(semicolon + 1);
  }
  return patterns;
}

// Nothing is quoted, so a pattern must not hold ";" itself: SplitFilePatterns would read "a;b"
// back as two patterns.
std::string JoinFilePatterns(const std::vector<std::string>& patterns) {
  std::string text;
  for (const std::string& pattern : patterns)
    text += (text.empty() ? "" : ";") + pattern;
  return text;
}

}  // namespace skerrivel
