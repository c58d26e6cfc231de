// Serving a text from memory with the read sizes and faults a test asks for.
#include "tests/kit/memory_source.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace skerrivel::testing {

// Serves a text as a byte source whose chunk sizes, failures and size hint come from the options.
// A source either shares ownership of its string or, through Over, views text the caller must keep
// alive. Readers made from it share the same text and options and start at their own position.
MemorySource::MemorySource(std::string text, MemorySourceOptions options)
    : MemorySource(std::make_shared<const std::string>(std::move(text)), {}, std::move(options),
                   0) {}

MemorySource::MemorySource(std::shared_ptr<const std::string> owned, std::string_view text,
                           MemorySourceOptions options, std::size_t start)
    : owned_(std::move(owned)),
      text_(owned_ ? std::string_view(*owned_) : text),
      options_(std::move(options)),
      start_(std::min(start, text_.size())),
      offset_(start_) {}

MemorySource MemorySource::Over(std::string_view text, MemorySourceOptions options) {
  return MemorySource(nullptr, text, std::move(options), 0);
}

ReadOutcome MemorySource::Read(char* buffer, std::size_t size) {
  // Taken before reads_ is incremented, so the first read of such a reader still succeeds.
  const bool failing = failsAfterFirstRead_ && reads_ > 0;
  ++reads_;
  if (offset_ >= options_.failAt || failing) {
    // With errno 0 the outcome is empty and without error, just as at the end of the text.
    if (options_.failErrno == 0)
      return {};
    return {0, FileErrorFromErrno(options_.failErrno, options_.name, false)};
  }
  // The check above keeps offset_ below failAt: with failAt 10 and offset 8, this read gives at
  // most 2 bytes and the next one fails.
  std::size_t n = std::min({size, text_.size() - offset_, options_.failAt - offset_});
  // The sizes repeat in a cycle: {3, 5} caps successive reads at 3, 5, 3.
  if (!options_.readSizes.empty())
    n = std::min(n, options_.readSizes[(reads_ - 1) % options_.readSizes.size()]);
  std::memcpy(buffer, text_.data() + offset_, n);
  offset_ += n;
  return {n, {}};
}

std::optional<std::uint64_t> MemorySource::SizeHint() const {
  if (!options_.sizeHint)
    return std::nullopt;
  return text_.size() - start_;
}

std::unique_ptr<ByteSource> MemorySource::ReaderFrom(std::uint64_t offset) const {
  if (!options_.positionedReaders)
    return nullptr;
  // Offsets count from this source's own start: start 4 and offset 3 give 7.
  const std::size_t start =
      start_ + static_cast<std::size_t>(std::min<std::uint64_t>(offset, text_.size() - start_));
  auto reader = std::unique_ptr<MemorySource>(new MemorySource(owned_, text_, options_, start));
  reader->failsAfterFirstRead_ = std::ranges::count(options_.brokenReaderStarts, offset) > 0;
  return reader;
}

}  // namespace skerrivel::testing
