// The one in-memory byte source for tests, fuzzers and benchmarks: read sizes, size hint,
// injected failures and readers from an offset, each chosen by the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/byte_source.h"

namespace skerrivel::testing {

struct MemorySourceOptions {
  // Each read hands out at most the next of these sizes, cycling; empty: as much as is asked for.
  std::vector<std::size_t> readSizes = {};
  // false: no size hint, as a stream has none.
  bool sizeHint = true;
  // false: ReaderFrom gives nullptr, so the text is read in one pass as a stream is.
  bool positionedReaders = true;
  // At this offset of the text reading stops: with failErrno, or, with failErrno 0, the text
  // ends early as a file cut short does, though its size hint said otherwise.
  std::size_t failAt = SIZE_MAX;
  int failErrno = 0;
  // Readers from these offsets fail (as above) after their first read, as a fault of that reader
  // alone would.
  std::vector<std::uint64_t> brokenReaderStarts = {};
  // The file name that errors carry.
  std::string name = "text.log";
};

class MemorySource : public ByteSource {
 public:
  // Serves its own copy of text.
  explicit MemorySource(std::string text, MemorySourceOptions options = {});
  // Serves text without copying it; text must outlive the source and every reader made from it.
  static MemorySource Over(std::string_view text, MemorySourceOptions options = {});

  ReadOutcome Read(char* buffer, std::size_t size) override;
  std::optional<std::uint64_t> SizeHint() const override;
  std::unique_ptr<ByteSource> ReaderFrom(std::uint64_t offset) const override;

  // Where in the whole text this reader has got to.
  std::size_t offset() const { return offset_; }
  MemorySourceOptions& options() { return options_; }

 private:
  MemorySource(std::shared_ptr<const std::string> owned, std::string_view text,
               MemorySourceOptions options, std::size_t start);

  std::shared_ptr<const std::string> owned_;  // null when the text is borrowed
  std::string_view text_;
  MemorySourceOptions options_;
  std::size_t start_ = 0;  // where this reader began
  std::size_t offset_ = 0;
  std::size_t reads_ = 0;
  bool failsAfterFirstRead_ = false;
};

}  // namespace skerrivel::testing
