// The record scanner: one forward pass over the text in fixed-size chunks.
#include "engine/pick_up.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace skerrivel {
namespace {

constexpr std::size_t kChunkBytes = std::size_t{8} << 20;
constexpr int kIdle = -1;

class RecordScanner {
 public:
  RecordScanner(const Rule& rule, const SearchConditions& conditions, const CodePage& codePage,
                ResultTable& table)
      : rule_(rule), conditions_(conditions), codePage_(codePage), table_(table) {
    for (int k = 0; k < kKeyCount; ++k) {
      const std::string& begin = rule.keys[k].beginText;
      longestPattern_ = std::max({longestPattern_, begin.size(), rule.keys[k].endText.size()});
      if (begin.empty())
        continue;
      const auto first = static_cast<unsigned char>(begin.front());
      if (!isFirstByte_[first])
        ++distinctFirstBytes_;
      isFirstByte_[first] = true;
      onlyFirstByte_ = static_cast<char>(first);
    }
    for (int k = 0; k < kKeyCount; ++k) {
      for (int slot = 0; slot < kValuesPerKey; ++slot) {
        if (!conditions.Value(k, slot).empty())
          filtering_ = true;
      }
    }
    grouping_ = table.grouping();
  }

  // Bytes that must stay in view beyond a chunk's last scanned position for matches to be exact.
  std::size_t Lookahead() const { return longestPattern_; }

  // Scans data[0, limit), looking at most at data[0, available) to match; at the end of the text
  // limit == available and a pattern cut off by the end counts as found. Returns where it stopped
  // (at or beyond limit).
  std::size_t Scan(const char* data, std::size_t limit, std::size_t available) {
    std::size_t pos = 0;
    while (pos < limit) {
      pos = state_ == kIdle ? ScanIdle(data, pos, limit, available)
                            : ScanValue(data, pos, limit, available);
    }
    return pos;
  }

  void Finish() {
    CompleteRecord();
    table_.ApplyMinimumGroupSize(conditions_.minGroup);
  }

 private:
  // Length matched at data[pos]: the whole pattern, or the part before the end of the text.
  static std::size_t MatchAt(const std::string& pattern, const char* data, std::size_t pos,
                             std::size_t available) {
    const std::size_t n = std::min(pattern.size(), available - pos);
    return std::memcmp(data + pos, pattern.data(), n) == 0 ? n : 0;
  }

  std::size_t ScanIdle(const char* data, std::size_t pos, std::size_t limit,
                       std::size_t available) {
    if (distinctFirstBytes_ == 0)
      return limit;
    while (pos < limit) {
      if (distinctFirstBytes_ == 1) {
        const void* hit = std::memchr(data + pos, onlyFirstByte_, limit - pos);
        if (hit == nullptr)
          return limit;
        pos = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
      } else {
        while (pos < limit && !isFirstByte_[static_cast<unsigned char>(data[pos])])
          ++pos;
        if (pos == limit)
          return limit;
      }
      for (int k = 0; k < kKeyCount; ++k) {
        const std::string& begin = rule_.keys[k].beginText;
        if (begin.empty() || begin.front() != data[pos])
          continue;
        const std::size_t n = MatchAt(begin, data, pos, available);
        if (n == 0)
          continue;
        if (k == 0)
          CompleteRecord();
        state_ = k;
        return pos + n;
      }
      ++pos;
    }
    return pos;
  }

  std::size_t ScanValue(const char* data, std::size_t pos, std::size_t limit,
                        std::size_t available) {
    const std::string& end = rule_.keys[state_].endText;
    if (end.empty()) {
      Append(data + pos, limit - pos);
      return limit;
    }
    std::size_t q = pos;
    while (q < limit) {
      const void* hit = std::memchr(data + q, end.front(), limit - q);
      if (hit == nullptr)
        break;
      q = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
      if (const std::size_t n = MatchAt(end, data, q, available)) {
        Append(data + pos, q - pos);
        state_ = kIdle;
        return q + n;
      }
      ++q;
    }
    Append(data + pos, limit - pos);
    return limit;
  }

  // Bytes past the 99th of a value are dropped until the value ends.
  void Append(const char* bytes, std::size_t n) {
    std::size_t& length = values_.length[state_];
    const std::size_t take = std::min(n, kValueMax - length);
    std::memcpy(values_.bytes[state_].data() + length, bytes, take);
    length += take;
  }

  void CompleteRecord() {
    if (!values_.AllEmpty()) {
      if (!filtering_ || PassesConditions(values_, conditions_, codePage_)) {
        if (grouping_) {
          table_.CountIntoGroup(values_);
        } else {
          table_.AddRecordRow(values_);
        }
      }
    }
    values_.Clear();
  }

  const Rule& rule_;
  const SearchConditions& conditions_;
  const CodePage& codePage_;
  ResultTable& table_;
  ValueSet values_;
  int state_ = kIdle;
  bool filtering_ = false;
  bool grouping_ = false;
  std::size_t longestPattern_ = 0;
  std::array<bool, 256> isFirstByte_{};
  int distinctFirstBytes_ = 0;
  char onlyFirstByte_ = 0;
};

}  // namespace

PickUpOutcome ScanRecords(ByteSource& source, const Rule& rule, const SearchConditions& conditions,
                          const CodePage& codePage, ResultTable& table,
                          const ProgressFn& progress) {
  PickUpOutcome outcome;
  RecordScanner scanner(rule, conditions, codePage, table);
  const std::size_t lookahead = scanner.Lookahead();
  // Not zero-filled: only the pages a read fills are touched, so a small text costs little.
  const std::size_t bufferSize = kChunkBytes + lookahead;
  std::unique_ptr<char[]> buffer;
  try {
    buffer = std::make_unique_for_overwrite<char[]>(bufferSize);
  } catch (const std::bad_alloc&) {
    outcome.status = PickUpStatus::kFileError;
    outcome.error = FileError{FileErrorKind::kOutOfMemory, 0, {}};
    return outcome;
  }
  const std::optional<std::uint64_t> total = source.SizeHint();
  std::size_t carried = 0;
  bool firstByteSeen = false;
  bool atEnd = false;
  while (!atEnd) {
    const std::int64_t n = source.Read(buffer.get() + carried, bufferSize - carried, outcome.error);
    if (n < 0) {
      table.DeleteAllRows();
      outcome.status = PickUpStatus::kFileError;
      outcome.textLoaded = false;
      return outcome;
    }
    atEnd = n == 0;
    if (n > 0 && !firstByteSeen) {
      firstByteSeen = true;
      outcome.textLoaded = buffer[carried] != 0;
    }
    outcome.bytesRead += static_cast<std::uint64_t>(n);
    const std::size_t available = carried + static_cast<std::size_t>(n);
    // Keep the last bytes for the next chunk unless the text ends here, so that no begin or end
    // string is ever matched against a chunk boundary.
    const std::size_t limit =
        atEnd ? available : (available > lookahead ? available - lookahead : 0);
    std::size_t stop = limit > 0 ? scanner.Scan(buffer.get(), limit, available) : 0;
    stop = std::min(stop, available);
    carried = available - stop;
    std::memmove(buffer.get(), buffer.get() + stop, carried);
    if (progress && !progress(outcome.bytesRead, total)) {
      table.DeleteAllRows();
      outcome.status = PickUpStatus::kCancelled;
      return outcome;
    }
  }
  scanner.Finish();
  return outcome;
}

}  // namespace skerrivel
