// The CSV report's bytes and writing them to a file or descriptor.
#include "engine/report/csv_report.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <iterator>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/core/thread_safety.h"
#include "os/file_io.h"
#include "os/output_file.h"

namespace skerrivel {
namespace {

constexpr int kCsvFields = 5;
// A cell's length is one byte (RowArena).
constexpr std::size_t kMostCellBytes = 0xFF;
constexpr std::size_t kFlushBytes = std::size_t{1} << 20;
// Rows built and written at a time: about kFlushBytes of typical lines.
constexpr std::size_t kBatchRows = 16384;

bool NeedsEscaping(std::string_view value) {
  for (const char c : value) {
    if (c == '"' || c == '\r' || c == '\n')
      return true;
  }
  return false;
}

// The most bytes a value of n bytes takes as a field: every byte doubled, and the quotes.
constexpr std::size_t FieldRoom(std::size_t n) {
  return 2 * n + 2;
}

// Writes value as a quoted field at out, which has FieldRoom(value.size()) bytes of room; returns
// where the field ends.
char* PutField(char* out, std::string_view value, bool stripLineBreaks) {
  *out++ = '"';
  // Most values hold no quote or line break: copied in one piece.
  if (!NeedsEscaping(value)) {
    // An empty value may have no bytes at all: memcpy must not be handed its null pointer.
    if (!value.empty())
      std::memcpy(out, value.data(), value.size());
    out += value.size();
    *out++ = '"';
    return out;
  }
  for (char c : value) {
    if (c == '\r' || c == '\n') {
      if (stripLineBreaks)
        continue;
      if (c == '\n')
        *out++ = '\r';
    }
    if (c == '"')
      *out++ = '"';
    *out++ = c;
  }
  *out++ = '"';
  return out;
}

void AppendField(std::string& out, std::string_view value, bool stripLineBreaks) {
  const std::size_t at = out.size();
  out.resize(at + FieldRoom(value.size()));
  char* end = PutField(out.data() + at, value, stripLineBreaks);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

// appendLine(out, row) appends the bytes of one row.
template <typename AppendLine>
void AppendRows(std::string& out, const ResultTable& table, const AppendLine& appendLine,
                std::size_t from, std::size_t to) {
  for (std::size_t r = from; r < to; ++r) {
    // After a sort rows lie scattered: ask for them ahead of time.
    table.PrefetchRow(r + 16, false);
    table.PrefetchRow(r + 8, true);
    appendLine(out, r);
  }
}

// Builds the odd-numbered batches of rows on a thread of its own while the caller builds the even
// ones, one batch ahead at most; the caller hands the batches on in order.
template <typename AppendLine>
class OddBatchBuilder {
 public:
  OddBatchBuilder(const ResultTable& table, const AppendLine& appendLine, std::size_t batchRows)
      : table_(table), appendLine_(appendLine), batchRows_(batchRows) {
    thread_ = std::thread([this] { Run(); });
  }
  ~OddBatchBuilder() {
    {
      const MutexLock lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  OddBatchBuilder(const OddBatchBuilder&) = delete;
  OddBatchBuilder& operator=(const OddBatchBuilder&) = delete;

  // The bytes of the next odd batch, valid until Release().
  const std::string& Take() {
    const MutexLock lock(mutex_);
    while (!ready_)
      changed_.wait(mutex_);
    return bytes_;
  }
  void Release() {
    {
      const MutexLock lock(mutex_);
      ready_ = false;
    }
    changed_.notify_all();
  }

 private:
  void Run() {
    const std::size_t rows = table_.RowCount();
    for (std::size_t from = batchRows_; from < rows; from += 2 * batchRows_) {
      {
        const MutexLock lock(mutex_);
        while (!stopping_ && ready_)
          changed_.wait(mutex_);
        if (stopping_)
          return;
      }
      bytes_.clear();
      AppendRows(bytes_, table_, appendLine_, from, std::min(rows, from + batchRows_));
      {
        const MutexLock lock(mutex_);
        ready_ = true;
      }
      changed_.notify_all();
    }
  }

  const ResultTable& table_;
  const AppendLine& appendLine_;
  std::size_t batchRows_;
  // The builder's while ready_ is false, the caller's while it is true.
  std::string bytes_;
  Mutex mutex_;
  std::condition_variable_any changed_;
  bool ready_ GUARDED_BY(mutex_) = false;
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::thread thread_;
};

// Builds the report (lead, then the rows) in large pieces and hands each to sink in order; stops
// when sink or progress says so. A long report is built by two threads at once.
template <typename AppendLine, typename Sink>
RunStatus BuildReport(const ResultTable& table, std::string_view lead, const AppendLine& appendLine,
                      const ProgressKeepGoing& progress, Sink sink) {
  if (!lead.empty() && !sink(lead))
    return RunStatus::kFileError;
  const std::size_t rows = table.RowCount();
  std::unique_ptr<OddBatchBuilder<AppendLine>> helper;
  if (rows >= 4 * kBatchRows && std::thread::hardware_concurrency() >= 2) {
    try {
      helper = std::make_unique<OddBatchBuilder<AppendLine>>(table, appendLine, kBatchRows);
    } catch (const std::system_error&) {
      // No thread to be had: the caller builds every batch.
    }
  }
  std::string buffer;
  buffer.reserve(kFlushBytes + 1100);
  for (std::size_t from = 0, batch = 0; from < rows; from += kBatchRows, ++batch) {
    const std::size_t to = std::min(rows, from + kBatchRows);
    if (helper && batch % 2 == 1) {
      const bool written = sink(helper->Take());
      helper->Release();
      if (!written)
        return RunStatus::kFileError;
    } else {
      buffer.clear();
      AppendRows(buffer, table, appendLine, from, to);
      if (!sink(buffer))
        return RunStatus::kFileError;
    }
    if (progress && !progress(to, rows))
      return RunStatus::kCancelled;
  }
  return RunStatus::kDone;
}

}  // namespace

void AppendCsvHeader(std::string& out, const ResultTable& table, const CsvOptions& options) {
  if (options.lineNumbers)
    out += "\"No\",";
  for (int k = 1; k <= kCsvFields; ++k) {
    if (k >= 2)
      out += ',';
    AppendField(
        out,
        k <= table.columns().valueColumns() ? table.columns().column(k).title : std::string_view(),
        options.stripLineBreaks);
  }
  out += "\r\n";
}

void AppendCsvLine(std::string& out, const ResultTable& table, std::size_t row,
                   const CsvOptions& options) {
  // Digits of a 64-bit number, and a comma or the quotes beside them.
  constexpr std::size_t kNumberRoom = 24;
  // The line is put together in memory of its own and appended once: a string's append per
  // piece checked its room each time, and the pieces are many and short.
  constexpr std::size_t kLineRoom =
      kNumberRoom + std::size_t{kCsvFields} * (FieldRoom(kMostCellBytes) + 1) + kNumberRoom + 2;
  std::array<char, kLineRoom> line;
  char* p = line.data();
  if (options.lineNumbers) {
    p = std::to_chars(p, p + kNumberRoom - 1, row + options.firstNumber).ptr;
    *p++ = ',';
  }
  const int valueColumns = table.columns().valueColumns();
  std::array<std::string_view, kKeyCount> cells;
  const std::size_t keyCells = table.KeyCells(row, cells);
  for (int k = 1; k <= kCsvFields; ++k) {
    if (k >= 2)
      *p++ = ',';
    if (valueColumns < k) {
      *p++ = '"';
      *p++ = '"';
      continue;
    }
    if (table.columns().column(k).kind == ColumnKind::kCount) {
      // Digits need no escaping.
      *p++ = '"';
      p = std::to_chars(p, p + kNumberRoom - 2, table.Count(row)).ptr;
      *p++ = '"';
    } else {
      const auto cell = static_cast<std::size_t>(k - 1);
      p = PutField(p, cell < keyCells ? cells[cell] : std::string_view(), options.stripLineBreaks);
    }
  }
  *p++ = '\r';
  *p++ = '\n';
  out.append(line.data(), p);
}

namespace {

template <typename AppendLine>
RunOutcome WriteToDescriptor(const ResultTable& table, std::string_view lead,
                             const AppendLine& appendLine, int fd, const std::string& displayName) {
  RunOutcome outcome;
  int failure = 0;
  outcome.status = BuildReport(table, lead, appendLine, {}, [&](std::string_view bytes) {
    failure = os::WriteAll(fd, bytes);
    return failure == 0;
  });
  if (outcome.status == RunStatus::kFileError)
    outcome.error = FileErrorFromErrno(failure, displayName, true);
  return outcome;
}

template <typename AppendLine>
RunOutcome WriteToTarget(const ResultTable& table, std::string_view lead,
                         const AppendLine& appendLine, const std::filesystem::path& target,
                         const ProgressKeepGoing& progress) {
  OutputFile file(target);
  if (FileError opened = file.Open())
    return RunOutcome::Failed(std::move(opened));
  FileError failure;
  const RunStatus status =
      BuildReport(table, lead, appendLine, progress, [&](std::string_view bytes) {
        failure = file.Write(bytes);
        return !failure;
      });
  if (status == RunStatus::kDone)
    failure = file.Commit();
  if (failure)
    return RunOutcome::Failed(std::move(failure));
  return RunOutcome{status, {}};
}

// The CSV report's line builder: AppendCsvLine, inlined into the batch loops.
struct CsvLines {
  const ResultTable& table;
  const CsvOptions& options;
  void operator()(std::string& out, std::size_t row) const {
    AppendCsvLine(out, table, row, options);
  }
};

}  // namespace

RunOutcome WriteCsvReportToDescriptor(const ResultTable& table, const CsvOptions& options, int fd,
                                      const std::string& displayName) {
  return WriteToDescriptor(table, {}, CsvLines{table, options}, fd, displayName);
}

RunOutcome WriteCsvReport(const ResultTable& table, const CsvOptions& options,
                          const std::filesystem::path& target, const ProgressKeepGoing& progress) {
  return WriteToTarget(table, {}, CsvLines{table, options}, target, progress);
}

RunOutcome WriteReport(const ResultTable& table, const ReportLines& lines,
                       const std::filesystem::path& target) {
  return WriteToTarget(table, lines.lead, lines.appendLine, target, {});
}

RunOutcome WriteReportToDescriptor(const ResultTable& table, const ReportLines& lines, int fd,
                                   const std::string& displayName) {
  return WriteToDescriptor(table, lines.lead, lines.appendLine, fd, displayName);
}

}  // namespace skerrivel
