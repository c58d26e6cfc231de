// The pick-up over several inputs: each input scanned as one text of its own, its rows appended in
// input order.
#include "engine/pick_up_inputs.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>

namespace skerrivel {
namespace {

// Reads through to another source, keeping a copy of the first bytes it hands out.
class FirstBytesKeeper : public ByteSource {
 public:
  FirstBytesKeeper(ByteSource& source, std::string& kept) : source_(source), kept_(kept) {}

  ReadOutcome Read(char* buffer, std::size_t size) override {
    ReadOutcome read = source_.Read(buffer, size);
    if (read.bytes > 0 && kept_.size() < kFirstBytesKept)
      kept_.append(buffer, std::min(read.bytes, kFirstBytesKept - kept_.size()));
    return read;
  }
  std::optional<std::uint64_t> SizeHint() const override { return source_.SizeHint(); }
  std::unique_ptr<ByteSource> ReaderFrom(std::uint64_t offset) const override {
    return source_.ReaderFrom(offset);
  }

 private:
  ByteSource& source_;
  std::string& kept_;
};

// The size an input will count for in the progress, known before it is opened; nullopt for a
// stream (or what cannot be looked at yet: opening it will tell why).
std::optional<std::uint64_t> ExpectedSize(const PickUpInput& input) {
  if (input.source)
    return input.source->SizeHint();
  struct stat info {};
  if (::stat(input.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

// Progress over all inputs: what the finished ones counted plus where the current one stands.
class OverallProgress {
 public:
  OverallProgress(const std::vector<PickUpInput>& inputs, const ProgressFn& progress)
      : progress_(progress) {
    std::uint64_t total = 0;
    for (const PickUpInput& input : inputs) {
      const std::optional<std::uint64_t> size = ExpectedSize(input);
      sizes_.push_back(size.value_or(0));
      if (!size)
        known_ = false;
      total += size.value_or(0);
    }
    if (known_)
      total_ = total;
  }

  // Progress for input i, given in its own bytes.
  ProgressFn For(std::size_t i) {
    if (!progress_)
      return {};
    return [this, i](std::uint64_t done, std::optional<std::uint64_t>) {
      return Report(total_ ? std::min(done, sizes_[i]) : done);
    };
  }
  // Input i is over, having read bytes.
  void Finished(std::size_t i, std::uint64_t bytes) { before_ += total_ ? sizes_[i] : bytes; }
  // Asks the caller whether to go on, with nothing new done.
  bool KeepGoing() { return !progress_ || Report(0); }

 private:
  bool Report(std::uint64_t current) {
    std::uint64_t done = before_ + current;
    if (total_)
      done = std::min(done, *total_);
    return progress_(done, total_);
  }

  const ProgressFn& progress_;
  std::vector<std::uint64_t> sizes_;
  bool known_ = true;
  std::optional<std::uint64_t> total_;
  std::uint64_t before_ = 0;
};

// Scans one input into table (with no minimum group size: that is applied once, at the end).
PickUpOutcome PickUpOne(const PickUpInput& input, const PickUpInputsOptions& options,
                        const Rule& rule, const SearchConditions& conditions,
                        const CodePage& codePage, ResultTable& table, const ProgressFn& progress,
                        InputReport& report) {
  report.path = input.path;
  PickUpOutcome outcome;
  std::unique_ptr<ByteSource> opened;
  ByteSource* source = input.source;
  if (!source) {
    OpenedSource open = OpenFileSource(input.path, options.open);
    if (!open.source) {
      outcome.status = RunStatus::kFileError;
      outcome.error = std::move(open.error);
      report.error = outcome.error;
      return outcome;
    }
    opened = std::move(open.source);
    source = opened.get();
  }
  FirstBytesKeeper keeper(*source, report.firstBytes);
  outcome = ScanRecords(keeper, rule, conditions, codePage, table, progress);
  report.bytesRead = outcome.bytesRead;
  report.recordsFound = outcome.recordsFound;
  if (outcome.status == RunStatus::kFileError)
    report.error = outcome.error;
  return outcome;
}

PickUpInputsOutcome Cancelled(PickUpInputsOutcome& outcome, ResultTable& table) {
  table.DeleteAllRows();
  outcome.status = RunStatus::kCancelled;
  return outcome;
}

}  // namespace

PickUpInputsOutcome PickUpInputs(const std::vector<PickUpInput>& inputs,
                                 const PickUpInputsOptions& options, const Rule& rule,
                                 const SearchConditions& conditions, const CodePage& codePage,
                                 ResultTable& table, const ProgressFn& progress) {
  PickUpInputsOutcome outcome;
  outcome.inputs.resize(inputs.size());
  table.DeleteAllRows();
  SearchConditions eachInput = conditions;
  eachInput.minGroup.clear();
  OverallProgress overall(inputs, progress);
  std::optional<FileError> firstFailure;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    InputReport& report = outcome.inputs[i];
    // The first input that counts fills the table itself; later ones are appended to it.
    std::optional<ResultTable> own;
    if (table.RowCount() > 0)
      own.emplace(table.WithSameColumns());
    ResultTable& into = own ? *own : table;
    const PickUpOutcome one =
        PickUpOne(inputs[i], options, rule, eachInput, codePage, into, overall.For(i), report);
    overall.Finished(i, one.bytesRead);
    outcome.textLoaded = outcome.textLoaded || one.textLoaded;
    if (one.status == RunStatus::kCancelled)
      return Cancelled(outcome, table);
    if (one.status == RunStatus::kFileError) {
      ++outcome.failedCount;
      if (!firstFailure)
        firstFailure = one.error;
      continue;
    }
    outcome.bytesRead += one.bytesRead;
    outcome.recordsFound += one.recordsFound;
    if (own && !table.AppendRecordsOf(std::move(*own), [&overall] { return overall.KeepGoing(); }))
      return Cancelled(outcome, table);
  }
  if (!inputs.empty() && outcome.failedCount == inputs.size()) {
    outcome.status = RunStatus::kFileError;
    outcome.error = *firstFailure;
    return outcome;
  }
  if (!overall.KeepGoing())
    return Cancelled(outcome, table);
  table.ApplyMinimumGroupSize(conditions.minGroup);
  // A cancel noticed at any point is never answered with rows.
  if (!overall.KeepGoing())
    return Cancelled(outcome, table);
  return outcome;
}

}  // namespace skerrivel
