// Scanning a sample with the pick-up itself and reading its rows back, the one place the proposal
// reads a result table.
#include "engine/propose/sample_scan.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/input/byte_source.h"
#include "engine/rule/conditions.h"
#include "engine/scan/pick_up.h"
#include "engine/table/result_table.h"

namespace skerrivel {
namespace {

// The sample as a source that cannot be read out of order: one pass, as a stream is read.
class SampleSource : public ByteSource {
 public:
  explicit SampleSource(std::string_view text) : text_(text) {}
  ReadOutcome Read(char* buffer, std::size_t size) override {
    const std::size_t n = std::min(size, text_.size() - at_);
    std::memcpy(buffer, text_.data() + at_, n);
    at_ += n;
    return {n, {}};
  }
  std::optional<std::uint64_t> SizeHint() const override { return text_.size(); }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

SampleRows ScanSample(std::string_view text, const Rule& rule, const CodePage& codePage,
                      std::size_t mostRows) {
  const SearchConditions none;
  ResultTable table{TableColumns(rule, none, codePage)};
  SampleSource source(text);
  const PickUpOutcome outcome = ScanRecordsOnThreads(source, rule, none, codePage, table, 1);
  SampleRows sample;
  sample.records = outcome.recordsFound;
  sample.rows = std::min<std::size_t>(table.RowCount(), mostRows);
  for (int c = 1; c <= table.columns().valueColumns(); ++c) {
    const std::optional<KeyIndex> key = table.columns().column(c).key;
    if (!key)
      continue;
    std::vector<std::string>& values = sample.values[*key];
    values.reserve(sample.rows);
    for (std::size_t r = 0; r < sample.rows; ++r)
      values.emplace_back(table.KeyCell(r, c));
  }
  return sample;
}

}  // namespace skerrivel
