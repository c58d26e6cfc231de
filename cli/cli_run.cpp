// The batch command's run, driving the same engine calls as the window.
#include "cli/cli_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "cli/cli_options.h"
#include "engine/csv_report.h"
#include "engine/pick_up.h"
#include "settings/kep_keys.h"
#include "settings/profile_file.h"

#ifndef SKERRIVEL_VERSION
#define SKERRIVEL_VERSION "0"
#endif

namespace skerrivel::cli {
namespace {

int Usage(const Streams& streams, const std::string& reason) {
  *streams.err << "skerrivel-cli: " << reason << "\n\n" << UsageText(JapaneseLocale());
  return kExitUsage;
}

int Failed(const Streams& streams, const FileError& error) {
  *streams.err << "skerrivel-cli: " << FileErrorMessage(error) << "\n";
  return kExitFileError;
}

// Whether the output would overwrite an input: the same file, by whatever name. A name that does
// not exist yet is nothing's.
bool SameFile(const std::string& output, const struct stat& other) {
  struct stat info {};
  return ::stat(output.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         info.st_dev == other.st_dev && info.st_ino == other.st_ino;
}

// Refuses an output that names the input or the rule file, before either is read.
std::optional<std::string> OutputClash(const Request& request, const std::filesystem::path& ini,
                                       int in) {
  if (!request.outputPath)
    return std::nullopt;
  const std::string& output = *request.outputPath;
  struct stat info {};
  const bool inputKnown = request.inputPath == "-" ? ::fstat(in, &info) == 0
                                                   : ::stat(request.inputPath.c_str(), &info) == 0;
  if (inputKnown && SameFile(output, info))
    return "-o " + output + ": 入力ファイルには出力できません";
  if (::stat(ini.c_str(), &info) == 0 && SameFile(output, info))
    return "-o " + output + ": ルールファイルには出力できません";
  return std::nullopt;
}

int WriteText(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return kExitFileError;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return kExitOk;
}

// Shows a percentage on the terminal once the run has taken half a second.
class TerminalProgress {
 public:
  explicit TerminalProgress(const Streams& streams)
      : streams_(streams), start_(std::chrono::steady_clock::now()) {}
  ~TerminalProgress() {
    if (shown_)
      *streams_.err << "\r\033[K" << std::flush;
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
    *streams_.err << line << std::flush;
    return true;
  }

 private:
  const Streams& streams_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastShown_{};
  bool shown_ = false;
};

}  // namespace

int Run(const std::vector<std::string>& args, const Streams& streams) {
  ParseResult parsed = ParseArguments(args);
  if (!parsed.request)
    return Usage(streams, parsed.error);
  const Request& request = *parsed.request;
  // Asked-for help and version go to standard output, so that they can be piped into a pager.
  if (request.showHelp)
    return WriteText(streams.out, UsageText(JapaneseLocale()));
  if (request.showVersion)
    return WriteText(streams.out, "skerrivel-cli " SKERRIVEL_VERSION "\n");

  const std::filesystem::path iniPath =
      request.iniPath ? std::filesystem::path(*request.iniPath) : DefaultProfilePath();
  if (request.iniPath) {
    const int fd = ::open(iniPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      return Failed(streams, FileErrorFromErrno(errno, iniPath.string(), false));
    ::close(fd);
  }
  if (const std::optional<std::string> clash = OutputClash(request, iniPath, streams.in)) {
    *streams.err << "skerrivel-cli: " << *clash << "\n";
    return kExitUsage;
  }
  const ProfileFile profile(iniPath);
  const Rule rule = LoadRule(profile);
  if (rule.keys[0].beginText.empty())
    return Usage(streams, "ルールが設定されていません (" + iniPath.string() + ")");
  const CodePage codePage = LoadCodePage(profile);

  SearchConditions conditions;
  std::array<int, kKeyCount> used{};
  for (const ConditionArg& c : request.conditions) {
    const auto bytes = codePage.FromUtf8(c.text);
    if (!bytes)
      return Usage(streams, "\"" + c.text + "\" cannot be written in the code page");
    if (bytes->size() > kConditionValueMax)
      return Usage(streams, "\"" + c.text + "\" is longer than 99 bytes");
    conditions.Value(c.key - 1, used[c.key - 1]++) = *bytes;
    conditions.notEqual[c.key - 1] = c.notEqual ? 1 : 0;
  }
  for (int k = 0; k < kKeyCount; ++k)
    conditions.group[k] = request.group[k] ? 1 : 0;
  if (request.minGroup)
    conditions.minGroup = *request.minGroup;

  ResultTable table;
  table.BuildColumns(rule, conditions, LoadColumnWidths(profile), codePage);
  if (request.sort && request.sort->column > table.valueColumns())
    return Usage(streams, "--sort " + std::to_string(request.sort->column) + ": the list has " +
                              std::to_string(table.valueColumns()) + " value columns");

  FileError error;
  std::unique_ptr<ByteSource> source;
  if (request.inputPath == "-") {
    source = DescriptorSource(streams.in, "-");
  } else {
    source = OpenFileSource(request.inputPath, OpenFileOptions{.regularFilesOnly = false}, error);
    if (!source)
      return Failed(streams, error);
  }
  PickUpOutcome outcome;
  {
    TerminalProgress progress(streams);
    outcome = ScanRecords(*source, rule, conditions, codePage, table, std::ref(progress));
  }
  if (outcome.status != PickUpStatus::kDone)
    return Failed(streams, outcome.error);

  if (request.sort)
    table.SortRows(request.sort->column, request.sort->descending);

  const CsvOptions options = LoadCsvOptions(profile);
  const CsvOutcome written = request.outputPath
                                 ? WriteCsvReport(table, options, *request.outputPath)
                                 : WriteCsvReportToDescriptor(table, options, streams.out, "-");
  if (written.status != CsvStatus::kDone)
    return Failed(streams, written.error);
  return kExitOk;
}

}  // namespace skerrivel::cli
