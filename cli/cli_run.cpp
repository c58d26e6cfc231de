// The batch command's run, driving the same engine calls as the window.
#include "cli/cli_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

#include "cli/cli_compare.h"
#include "cli/cli_follow.h"
#include "cli/cli_inputs.h"
#include "cli/cli_locale.h"
#include "cli/cli_locale_text.h"
#include "cli/cli_options.h"
#include "cli/cli_partial.h"
#include "cli/cli_propose.h"
#include "cli/cli_report.h"
#include "cli/cli_rule.h"
#include "cli/cli_rules.h"
#include "cli/cli_run_steps.h"
#include "cli/cli_settings.h"
#include "cli/cli_time_bucket.h"
#include "engine/input/encoding_warning.h"
#include "engine/partial/partial_writer.h"
#include "engine/profile/rule_profile.h"
#include "engine/profile/rule_section_writer.h"
#include "engine/report/csv_report.h"
#include "engine/scan/pick_up_inputs.h"
#include "os/file_io.h"
#include "os/file_system.h"
#include "os/output_file.h"
#include "settings/profile_file.h"

#ifndef SKERRIVEL_VERSION
#define SKERRIVEL_VERSION "0"
#endif

namespace skerrivel::cli {

// One line saying what is wrong, one pointing to the help.
int Usage(const Streams& streams, const Messages& m, const Refusal& refused) {
  *streams.err << kProgramName << ": " << refused.message() << "\n" << m.HelpHint() << "\n";
  return kExitUsage;
}

int Failed(const Streams& streams, const Messages& m, const FileError& error) {
  *streams.err << kProgramName << ": " << m.FileFailure(error) << "\n";
  return kExitFileError;
}

namespace {

// Whether the output would overwrite an input: the same file, by whatever name. A name that does
// not exist yet is nothing's.
bool SameFile(const std::string& output, const struct stat& other) {
  struct stat info {};
  return os::StatusOf(output.c_str(), info) == 0 && S_ISREG(info.st_mode) &&
         info.st_dev == other.st_dev && info.st_ino == other.st_ino;
}

// Where a name leads, whether or not the file is there yet: its folder's real path and its own
// name; nothing when the folder cannot be found.
std::optional<std::filesystem::path> PlaceOf(const std::string& name) {
  const std::filesystem::path path(name);
  std::string folder;
  if (os::RealPath(path.has_parent_path() ? path.parent_path().c_str() : ".", folder) != 0)
    return std::nullopt;
  return std::filesystem::path(folder) / path.filename();
}

// Whether the output names the same place as an input that does not exist yet: following, that
// input would be the report itself once written.
bool SameName(const std::string& output, const std::string& input) {
  const std::optional<std::filesystem::path> outputPlace = PlaceOf(output);
  return outputPlace && outputPlace == PlaceOf(input);
}

// Standard input when no FILE is named.
bool ReadsStandardInput(const Request& request) {
  return (request.inputPaths.empty() && !request.inputsListed) ||
         std::ranges::find(request.inputPaths, "-") != request.inputPaths.end();
}

// Refuses an output that names an input or the rule file, before any is read.
Refusal OutputClash(const Request& request, const std::filesystem::path& ini, int in,
                    const Messages& m) {
  if (!request.outputPath)
    return {};
  const std::string& output = *request.outputPath;
  struct stat info {};
  const auto overInput = [&](bool inputKnown) { return inputKnown && SameFile(output, info); };
  const bool ruleFromStandardInput = request.iniPath && *request.iniPath == "-";
  bool clash = !ruleFromStandardInput && ReadsStandardInput(request) &&
               overInput(os::StatusOf(in, info) == 0);
  for (const std::string& input : request.inputPaths) {
    clash = clash || (input != "-" && (overInput(os::StatusOf(input.c_str(), info) == 0) ||
                                       SameName(output, input)));
  }
  if (clash)
    return m.Refuse("-o " + output + ": the report cannot be written over the input file",
                    "-o " + output + ": 入力ファイルには出力できません");
  const bool ruleKnown =
      ruleFromStandardInput ? os::StatusOf(in, info) == 0 : os::StatusOf(ini.c_str(), info) == 0;
  if (!request.noIni && ruleKnown && SameFile(output, info))
    return m.Refuse("-o " + output + ": the report cannot be written over the rule file",
                    "-o " + output + ": ルールファイルには出力できません");
  return {};
}

}  // namespace

// Writes text to standard output: a reader that went away wants no more, so the run ends quietly,
// as a filter killed by SIGPIPE does.
int WriteText(const Streams& streams, const Messages& m, std::string_view text) {
  const int error = os::WriteAll(streams.out, text);
  if (error == EPIPE)
    return kExitBrokenPipe;
  if (error != 0)
    return Failed(streams, m, FileErrorFromErrno(error, m.StandardOutputName(), true));
  return kExitOk;
}

int WriteOutput(const Streams& streams, const Messages& m, const Request& request,
                std::string_view bytes) {
  if (!request.outputPath)
    return WriteText(streams, m, bytes);
  OutputFile file(*request.outputPath);
  FileError error = file.Open();
  if (!error)
    error = file.Write(bytes);
  if (!error)
    error = file.Commit();
  return error ? Failed(streams, m, error) : kExitOk;
}

namespace {

// Whether the terminal understands no escape sequences: TERM=dumb, as Emacs' shell sets it.
bool DumbTerminal() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::string_view(term) == "dumb";
}

// Shows a percentage on the terminal once the run has taken half a second; on a dumb terminal the
// line is overwritten with blanks instead of being erased by an escape sequence.
class TerminalProgress {
 public:
  explicit TerminalProgress(const Streams& streams)
      : streams_(streams), start_(std::chrono::steady_clock::now()), dumb_(DumbTerminal()) {}
  ~TerminalProgress() {
    if (shown_)
      *streams_.err << (dumb_ ? "\r" + std::string(kWidth, ' ') + "\r" : "\r\033[K") << std::flush;
  }
  TerminalProgress(const TerminalProgress&) = delete;
  TerminalProgress& operator=(const TerminalProgress&) = delete;

  bool operator()(std::uint64_t done, std::optional<std::uint64_t> total) {
    if (!streams_.errIsTerminal)
      return true;
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < std::chrono::milliseconds(500) ||
        now - lastShown_ < std::chrono::milliseconds(100))
      return true;
    lastShown_ = now;
    shown_ = true;
    char line[96];
    const double megabytes = static_cast<double>(done) / (1024.0 * 1024.0);
    if (total && *total > 0) {
      std::snprintf(
          line, sizeof line, "\r%3d%% (%.0f MiB)",
          static_cast<int>(100.0 * static_cast<double>(done) / static_cast<double>(*total)),
          megabytes);
    } else {
      std::snprintf(line, sizeof line, "\r%.0f MiB", megabytes);
    }
    std::string shown = line;
    if (dumb_ && shown.size() < kWidth + 1)
      shown.resize(kWidth + 1, ' ');
    *streams_.err << shown << std::flush;
    return true;
  }

 private:
  // Columns a progress line takes at most.
  static constexpr std::size_t kWidth = 24;

  const Streams& streams_;
  std::chrono::steady_clock::time_point start_;
  bool dumb_;
  std::chrono::steady_clock::time_point lastShown_{};
  bool shown_ = false;
};

}  // namespace

// Writes the report in the shape asked for, to -o's file or to standard output.
int WriteTheReport(const Streams& streams, const Messages& m, const Request& request,
                   const ResultTable& table, const CsvOptions& options) {
  const auto shaped = ReportShape(table, options, request.output);
  if (!shaped) {
    const UnwritableValue& unwritable = shaped.reason();
    *streams.err << kProgramName << ": "
                 << m.Unwritable(unwritable.row, unwritable.utf8, unwritable.encoding) << "\n";
    return kExitFileError;
  }
  const std::optional<ReportLines>& shape = *shaped;
  const std::string standardOutput = m.StandardOutputName();
  RunOutcome written;
  if (shape) {
    written = request.outputPath
                  ? WriteReport(table, *shape, *request.outputPath)
                  : WriteReportToDescriptor(table, *shape, streams.out, standardOutput);
  } else {
    // The window's CSV report, byte for byte.
    written = request.outputPath
                  ? WriteCsvReport(table, options, *request.outputPath)
                  : WriteCsvReportToDescriptor(table, options, streams.out, standardOutput);
  }
  // A reader that went away wants no more: end quietly, as a filter killed by SIGPIPE does.
  if (written.status != RunStatus::kDone && written.error.errnoValue == EPIPE)
    return kExitBrokenPipe;
  if (written.status != RunStatus::kDone)
    return Failed(streams, m, written.error);
  return kExitOk;
}

namespace {

// The output encoding that shows the report in a terminal of the locale's character set, when it
// is one of the report's and the rule's code page is another; nullopt to keep the rule's bytes.
std::optional<OutputEncoding> DisplayEncoding(const std::string& charset, CodePageId rule) {
  const std::optional<CodePageId> terminal = CodePageOfCharset(charset);
  if (!terminal || *terminal == rule)
    return std::nullopt;
  switch (*terminal) {
    case CodePageId::kUtf8:
      return OutputEncoding::kUtf8;
    case CodePageId::kEucJp:
      return OutputEncoding::kEucJp;
    case CodePageId::kShiftJis:
      return OutputEncoding::kCp932;
  }
  return std::nullopt;
}

// The rule's settings text: from --ini's file, standard input for "--ini -", or the default file.
ValueOrReason<std::string, FileError> ReadSettings(const Request& request,
                                                   const std::filesystem::path& path,
                                                   const Streams& streams, const Messages& m) {
  if (request.iniPath && *request.iniPath == "-")
    return ReadSettingsFrom(streams.in, m.StandardInputName());
  return ReadSettingsOnce(path, request.iniPath.has_value());
}

}  // namespace

int Run(const std::vector<std::string>& args, const Streams& given) {
  // Past a file size limit (ulimit -f) a write then fails with EFBIG, named as any failure is,
  // instead of the signal ending the run without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  const LocaleChoice locale = LocaleFromEnvironment();
  const Messages m(locale.japanese);
  // Messages in the locale's character set; ASCII (the C locale) has no Japanese to convert, and
  // file names in other bytes pass as they are.
  std::optional<CharsetConvertingBuffer> converting;
  std::optional<std::ostream> convertedErr;
  Streams streams = given;
  if (!IsUtf8Charset(locale.charset) && locale.charset != "ANSI_X3.4-1968") {
    converting.emplace(*given.err, locale.charset);
    convertedErr.emplace(&*converting);
    streams.err = &*convertedErr;
  }
  ParseResult parsed = ParseArguments(args, m);
  if (!parsed)
    return Usage(streams, m, parsed.reason());
  Request& request = *parsed;
  // Asked-for help and version go to standard output, so that they can be piped into a pager.
  if (request.showHelp)
    return WriteText(
        streams, m,
        streams.err == given.err ? UsageText(m) : InCharset(UsageText(m), locale.charset));
  if (request.showVersion)
    return WriteText(streams, m, "skerrivel-cli " SKERRIVEL_VERSION "\n");
  const bool ruleFromStandardInput = request.iniPath && *request.iniPath == "-";
  if (ruleFromStandardInput && !request.printRule && ReadsStandardInput(request))
    return Usage(streams, m,
                 m.Refuse("--ini - reads the rule from standard input: name the FILEs to read",
                          "--ini - は標準入力からルールを読みます。読む FILE を指定してください"));
  // Like grep and sort: no FILE reads standard input, unless that is someone typing.
  if (request.listRules) {
    const RuleList list = ListRules(LibraryOfRun(request.iniPath), m);
    *streams.err << list.warnings;
    const int written = WriteText(streams, m, list.lines);
    return written == kExitOk && !list.complete ? kExitFileError : written;
  }
  // A rule proposed, saved or printed reads no FILE.
  const bool ruleOnly = request.printRule || request.proposeRule || request.saveRule;
  if (request.inputPaths.empty() && !request.filesFrom && streams.inIsTerminal && !ruleOnly)
    return Usage(streams, m, m.Refuse("no FILE given", "FILE が指定されていません"));
  // Partials alone need no rule; they are not written over either.
  const bool partialsOnly = request.merge || (request.compare && ComparesPartialsOnly(request));
  if (partialsOnly) {
    if (const Refusal clash = OutputClash(request, DefaultProfilePath(), streams.in, m))
      return Usage(streams, m, clash);
    return request.merge ? RunMerge(request, streams, m) : RunCompare(request, nullptr, streams, m);
  }
  RuleLibrary library = LibraryOfRun(request.iniPath);
  if (!request.compare && !ruleOnly) {
    ValueOrReason<std::vector<std::string>, FileError> listed =
        ListRunInputs(request, streams.in, m);
    if (!listed)
      return Failed(streams, m, listed.reason());
    request.inputsListed = !request.inputPaths.empty() || request.filesFrom.has_value();
    request.inputPaths = std::move(*listed);
  }

  const std::filesystem::path iniPath =
      request.iniPath ? std::filesystem::path(*request.iniPath) : DefaultProfilePath();
  std::string settingsText;
  if (request.ruleName) {
    // The named rule is the run's settings, its code page and CSV options with it.
    NamedRuleText named = ReadNamedRule(library, *request.ruleName);
    if (named.outcome.kind == LibraryOutcome::Kind::kFileError)
      return Failed(streams, m, named.outcome.error);
    if (named.outcome)
      return Usage(streams, m, Refusal("--rule: " + LibraryMessage(named.outcome, m.japanese())));
    settingsText = std::move(named.text);
  } else if (!request.noIni) {
    ValueOrReason<std::string, FileError> read = ReadSettings(request, iniPath, streams, m);
    if (!read)
      return Failed(streams, m, read.reason());
    settingsText = std::move(*read);
  }
  if (const Refusal clash = OutputClash(request, iniPath, streams.in, m))
    return Usage(streams, m, clash);
  if (!request.rule.empty()) {
    ValueOrReason<std::string> laid = LayRuleOver(std::move(settingsText), request.rule, m);
    if (!laid)
      return Usage(streams, m, laid.reason());
    settingsText = std::move(*laid);
  }
  // Read once, laid over in memory: nothing here ever writes the settings file.
  const ProfileFile profile = ProfileFile::FromBytes(iniPath, std::move(settingsText));
  std::optional<std::string> proposed;
  if (request.proposeRule) {
    ValueOrReason<std::string> section = ProposedRuleSection(*request.proposeRule, profile, m);
    if (!section) {
      *streams.err << kProgramName << ": " << section.reason().message() << "\n";
      return kExitFileError;
    }
    proposed = std::move(*section);
  }
  if (request.saveRule) {
    const ProfileFile saved =
        proposed ? ProfileFile::FromBytes(iniPath, *proposed) : ProfileFile(profile);
    if (const std::optional<LibraryOutcome> bad = RuleNameRefusal(*request.saveRule))
      return Usage(streams, m, Refusal("--save-rule: " + LibraryMessage(*bad, m.japanese())));
    if (!RuleIsSet(saved))
      return Usage(streams, m,
                   m.Refuse("--save-rule " + *request.saveRule + ": no rule is set to save",
                            "--save-rule " + *request.saveRule + ": 保存するルールがありません"));
    const LibraryOutcome outcome = SaveRule(library, *request.saveRule, saved, request.replaceRule);
    if (outcome.kind == LibraryOutcome::Kind::kFileError)
      return Failed(streams, m, outcome.error);
    if (outcome)
      return Usage(streams, m,
                   Refusal("--save-rule: " + LibraryMessage(outcome, m.japanese()) +
                           (outcome.kind == LibraryOutcome::Kind::kExists
                                ? m.Pick(" (--replace replaces it)", " (--replace で置き換えます)")
                                : "")));
    if (!proposed && !request.printRule)
      return kExitOk;
  }
  if (proposed)
    return WriteText(streams, m, *proposed);
  if (request.printRule)
    return WriteText(streams, m, RuleSectionText(profile));
  const Rule rule = LoadRule(profile);
  if (!rule.keys[KeyIndex{0}].Used()) {
    const std::string where = request.noIni ? m.Pick("the command line", "コマンドライン")
                              : ruleFromStandardInput ? m.StandardInputName()
                                                      : iniPath.string();
    return Usage(streams, m,
                 m.Refuse("no rule is set: key 1 has no begin string in " + where,
                          "ルールが設定されていません (" + where + ")"));
  }
  const CodePage codePage = LoadCodePage(profile);
  // A terminal shows the report in its own encoding; a file or a pipe gets the rule's bytes,
  // unless --output-encoding says otherwise. JSON is UTF-8 wherever it goes.
  if (streams.outIsTerminal && !request.outputPath && !request.encodingGiven &&
      !IsJson(request.output.format)) {
    if (const auto display = DisplayEncoding(locale.charset, codePage.id()))
      request.output.encoding = *display;
  }

  SearchConditions conditions;
  KeyArray<int> used{};  // condition values so far
  for (const ConditionArg& c : request.conditions) {
    const auto bytes = codePage.FromUtf8(c.text);
    if (!bytes)
      return Usage(streams, m,
                   m.Refuse("\"" + c.text + "\" cannot be written in the rule's code page",
                            "\"" + c.text + "\" はルールの文字コードで書けません"));
    if (bytes->size() > kConditionValueMax)
      return Usage(streams, m,
                   m.Refuse("\"" + c.text + "\" is longer than 99 bytes",
                            "\"" + c.text + "\" は 99 バイトを超えています"));
    const KeyIndex key = KeyIndexOf(c.key);
    conditions.Value(key, ConditionSlot{used[key]++}) = *bytes;
    conditions.notEqual[key] = c.notEqual ? 1 : 0;
  }
  for (const KeyIndex k : kKeyIndexes)
    conditions.group[k] = request.group[k] ? 1 : 0;
  if (request.minGroup)
    conditions.minGroup = *request.minGroup;

  ResultTable table(TableColumns(rule, conditions, codePage));
  if (request.sort) {
    if (const Refusal refused = SortColumnRefusal(*request.sort, table, m))
      return Usage(streams, m, refused);
  }
  if (request.timeBucket) {
    if (const Refusal refused = TimeBucketRefusal(*request.timeBucket, table, m))
      return Usage(streams, m, refused);
  }

  if (request.follow) {
    if (const Refusal refused = FollowRefusal(request, table.columns().grouping(), m))
      return Usage(streams, m, refused);
    const CsvOptions csv = LoadCsvOptions(profile);
    return Follow({request, rule, conditions, codePage, csv, table,
                   [&](const ResultTable& report) {
                     return WriteTheReport(streams, m, request, report, csv);
                   }},
                  streams, m);
  }

  const std::unique_ptr<ByteSource> standardInput =
      ReadsStandardInput(request) && !request.compare
          ? DescriptorSource(streams.in, m.StandardInputName(), codePage.id())
          : nullptr;
  // Picks up paths into a table of the run's columns, naming every file that fails.
  const auto pickUp = [&](const std::vector<std::string>& paths, bool standardInputByDefault,
                          ResultTable& into) {
    std::vector<PickUpInput> inputs;
    for (const std::string& path : paths) {
      if (path == "-")
        inputs.push_back({m.StandardInputName(), standardInput.get()});
      else
        inputs.push_back({path});
    }
    if (inputs.empty() && standardInputByDefault)
      inputs.push_back({m.StandardInputName(), standardInput.get()});
    PickUpInputsOutcome outcome;
    {
      TerminalProgress progress(streams);
      outcome = PickUpInputs(
          inputs, {.open = {.regularFilesOnly = false, .codePage = codePage.id()}, .threads = 0},
          rule, PickUpConditions(request, conditions), codePage, into, std::ref(progress));
    }
    for (const InputReport& input : outcome.inputs) {
      if (input.error) {
        *streams.err << kProgramName << ": " << m.FileFailure(input.error) << "\n";
        continue;
      }
      if (input.damage)
        *streams.err << kProgramName << ": " << m.FileFailure(input.damage) << "\n";
      // A run without rows keeps status 0; what the rule could not read is said here.
      if (const std::optional<EncodingWarning> warning =
              EncodingWarningFor(input.path, input.firstBytes, input.recordsFound, codePage))
        *streams.err << kProgramName << ": " << EncodingWarningText(*warning, m.japanese()) << "\n";
    }
    if (outcome.failedCount > 0 && inputs.size() > 1)
      *streams.err << kProgramName << ": " << m.FilesNotRead(outcome.failedCount, inputs.size())
                   << "\n";
    return outcome;
  };

  if (request.compare) {
    const RuleRun run{MakingOf(rule, codePage, conditions, LoadCsvOptions(profile)),
                      [&](const std::vector<std::string>& paths, ResultTable& into) {
                        return pickUp(paths, false, into);
                      }};
    return RunCompare(request, &run, streams, m);
  }
  const PickUpInputsOutcome outcome = pickUp(request.inputPaths, !request.inputsListed, table);
  if (request.partial && outcome.status != RunStatus::kCancelled) {
    // Written also when no input could be read: it names them for the merge at home.
    std::vector<std::string> named = request.inputPaths;
    if (named.empty() && !request.inputsListed)
      named.push_back("-");
    const PartialMaking making = MakingOf(rule, codePage, conditions, LoadCsvOptions(profile));
    const int written = WriteOutput(
        streams, m, request, PartialReportText(making, {SourceOf(named, outcome, m)}, table));
    const bool lacksRows = outcome.failedCount > 0 || outcome.damagedCount > 0;
    return written == kExitOk && lacksRows ? kExitFileError : written;
  }
  if (outcome.status != RunStatus::kDone)
    return kExitFileError;

  if (request.timeBucket)
    ReplaceTimesByBuckets(request, conditions, table, *streams.err, m);
  if (request.sort)
    SortTable(table, *request.sort);

  const int written = WriteTheReport(streams, m, request, table, LoadCsvOptions(profile));
  // A report that lacks some files' rows, or the rows after a damage, is written, but the status
  // says it is not all that was asked for, as cat, grep and gzip -dc say it.
  const bool lacksRows = outcome.failedCount > 0 || outcome.damagedCount > 0;
  return written == kExitOk && lacksRows ? kExitFileError : written;
}

}  // namespace skerrivel::cli
