// The CSV report's bytes and writing them to a file or descriptor.
#include "engine/csv_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <iterator>

#include "settings/atomic_file.h"
#include "settings/kep_keys.h"
#include "settings/profile_file.h"

namespace skerrivel {
namespace {

// Turns a ResultTable into CSV bytes and delivers them to a descriptor or a file. AppendCsvLine
// formats one row, BuildReport gathers rows into pieces of about a megabyte, and a sink lambda
// writes each piece, so both public writers share one loop. The cause of a failed write travels
// beside the status: the sink stores the errno in the writer's local variable and returns false,
// BuildReport answers kFailed, and the writer builds the FileError from that errno.
constexpr int kCsvFields = 5;
constexpr std::size_t kFlushBytes = std::size_t{1} << 20;

bool OptionOn(const ProfileFile& profile, const char* key) {
  const std::string value = profile.ReadString(kep::kRuleSection, key, "1", 2);
  return !value.empty() && value.front() == '1';
}

bool NeedsEscaping(std::string_view value) {
  for (const char c : value) {
    if (c == '"' || c == '\r' || c == '\n')
      return true;
  }
  return false;
}

void AppendField(std::string& out, std::string_view value, bool stripLineBreaks) {
  out += '"';
  // Most values hold no quote or line break: copied in one piece.
  if (!NeedsEscaping(value)) {
    out.append(value);
    out += '"';
    return;
  }
  // With stripping, a CR LF inside a value vanishes. Without it, every LF gains a CR whatever
  // stands before it, so LF becomes CR LF and CR LF becomes CR CR LF. Quotes are doubled either
  // way.
  for (char c : value) {
    if (c == '\r' || c == '\n') {
      if (stripLineBreaks)
        continue;
      if (c == '\n')
        out += '\r';
    }
    if (c == '"')
      out += '"';
    out += c;
  }
  out += '"';
}

// Builds the report in large pieces and hands each to sink; stops when sink or progress says so.
template <typename Sink>
CsvStatus BuildReport(const ResultTable& table, const CsvOptions& options,
                      const CsvProgressFn& progress, Sink sink) {
  std::string buffer;
  // The size is checked only after a whole line is appended, so the buffer runs past kFlushBytes.
  // Five 99-byte values of nothing but quotes make 5 * 200 + 4 commas + CR LF + at most 21 for the
  // number = 1027 bytes, which fits the spare room; a longer line merely reallocates.
  buffer.reserve(kFlushBytes + 1100);
  const std::size_t rows = table.RowCount();
  for (std::size_t r = 0; r < rows; ++r) {
    table.PrefetchRow(r + 16, false);
    table.PrefetchRow(r + 8, true);
    AppendCsvLine(buffer, table, r, options);
    if (buffer.size() >= kFlushBytes) {
      if (!sink(buffer))
        return CsvStatus::kFailed;
      buffer.clear();
      // Asked only after a flush, so a report under kFlushBytes never calls progress and cannot be
      // cancelled.
      if (progress && !progress(r + 1, rows))
        return CsvStatus::kCancelled;
    }
  }
  if (!buffer.empty() && !sink(buffer))
    return CsvStatus::kFailed;
  return CsvStatus::kDone;
}

// Returns 0 or the errno. write may take only part of the bytes, so the rest is offered again.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace

CsvOptions LoadCsvOptions(const ProfileFile& profile) {
  // Positional: the order must match the fields of CsvOptions, as two swapped bools would still
  // compile.
  return CsvOptions{OptionOn(profile, kep::kCsvStripLineBreaks),
                    OptionOn(profile, kep::kCsvLineNumbers)};
}

void AppendCsvLine(std::string& out, const ResultTable& table, std::size_t row,
                   const CsvOptions& options) {
  if (options.lineNumbers) {
    // A 64-bit number has at most 20 digits, so to_chars cannot run out of room.
    char digits[24];
    const auto written = std::to_chars(std::begin(digits), std::end(digits), row + 1);
    out.append(digits, written.ptr);
    out += ',';
  }
  const int valueColumns = table.valueColumns();
  for (int k = 1; k <= kCsvFields; ++k) {
    if (k >= 2)
      out += ',';
    // Missing columns become empty quoted fields: a table with two value columns still gives five
    // fields.
    if (valueColumns < k) {
      out += "\"\"";
      continue;
    }
    if (table.column(k).kind == ColumnKind::kCount) {
      AppendField(out, std::to_string(table.Count(row)), options.stripLineBreaks);
    } else {
      AppendField(out, table.KeyCell(row, k), options.stripLineBreaks);
    }
  }
  out += "\r\n";
}

CsvOutcome WriteCsvReportToDescriptor(const ResultTable& table, const CsvOptions& options, int fd,
                                      const std::string& displayName) {
  CsvOutcome outcome;
  int failure = 0;
  outcome.status = BuildReport(table, options, {}, [&](std::string_view bytes) {
    failure = WriteAll(fd, bytes);
    return failure == 0;
  });
  if (outcome.status == CsvStatus::kFailed)
    outcome.error = FileErrorFromErrno(failure, displayName, true);
  return outcome;
}

CsvOutcome WriteCsvReport(const ResultTable& table, const CsvOptions& options,
                          const std::filesystem::path& target, const CsvProgressFn& progress) {
  CsvOutcome outcome;
  const std::string name = target.string();
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    if (S_ISDIR(info.st_mode)) {
      outcome.status = CsvStatus::kFailed;
      outcome.error = FileErrorFromErrno(EISDIR, name, true);
      return outcome;
    }
    // A device or pipe cannot be replaced by renaming; write to it directly.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      outcome.status = CsvStatus::kFailed;
      outcome.error = FileErrorFromErrno(errno, name, true);
      return outcome;
    }
    outcome = WriteCsvReportToDescriptor(table, options, fd, name);
    ::close(fd);
    return outcome;
  }
  AtomicFile file(target);
  int failure = file.Open();
  if (failure == 0) {
    outcome.status = BuildReport(table, options, progress, [&](std::string_view bytes) {
      failure = file.Write(bytes);
      return failure == 0;
    });
    // Commit only a complete report; a failed or cancelled one must not replace the target.
    if (outcome.status == CsvStatus::kDone) {
      failure = file.Commit();
      if (failure != 0)
        outcome.status = CsvStatus::kFailed;
    }
  } else {
    outcome.status = CsvStatus::kFailed;
  }
  if (outcome.status == CsvStatus::kFailed)
    outcome.error = FileErrorFromErrno(failure, name, true);
  return outcome;
}

}  // namespace skerrivel
