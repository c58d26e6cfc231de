// Looking at an input's first bytes, and the sources that skip or give back those bytes.
#include "engine/input/input_decoding.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "engine/input/decompressing_source.h"
#include "engine/input/decompressor.h"
#include "engine/input/utf16_source.h"

namespace skerrivel {
namespace {

using namespace std::string_view_literals;

// The three marks differ in their first byte, so at most one can match and the order of the tests
// does not matter.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF"sv;
constexpr std::string_view kUtf16LeMark = "\xFF\xFE"sv;
constexpr std::string_view kUtf16BeMark = "\xFE\xFF"sv;

// A stream's first bytes, read to look at them, handed out again before the rest.
class PrefixedSource : public ByteSource {
 public:
  // ReaderFrom is not passed on: PeekHead wraps only a source that gave no reader from 0.
  PrefixedSource(std::string head, std::unique_ptr<ByteSource> rest)
      : head_(std::move(head)), rest_(std::move(rest)) {}

  ReadOutcome Read(char* buffer, std::size_t size) override {
    if (offset_ == head_.size())
      return rest_->Read(buffer, size);
    // One read does not mix head and rest, so it may give fewer bytes than asked though more
    // follow: with a head of 10 bytes and a size of 4, the reads give 4, 4 and 2, and the next one
    // goes to rest_.
    const std::size_t n = std::min(size, head_.size() - offset_);
    std::memcpy(buffer, head_.data() + offset_, n);
    offset_ += n;
    return {n, {}};
  }
  std::optional<LentBytes> Lend(std::size_t room) override {
    if (offset_ < head_.size())
      return std::nullopt;  // the head is read first
    return rest_->Lend(room);
  }
  std::optional<std::uint64_t> SizeHint() const override { return rest_->SizeHint(); }
  std::optional<std::uint64_t> ProgressPosition() const override {
    return rest_->ProgressPosition();
  }
  FileError Damage() const override { return rest_->Damage(); }

 private:
  std::string head_;
  std::size_t offset_ = 0;
  std::unique_ptr<ByteSource> rest_;
};

// A source without its first bytes (a byte-order mark); readers from an offset still work.
class SkippingSource : public ByteSource {
 public:
  SkippingSource(std::unique_ptr<ByteSource> whole, std::size_t skip)
      : whole_(std::move(whole)), skip_(skip), left_(skip) {}

  ReadOutcome Read(char* buffer, std::size_t size) override {
    // The skipping waits for the first Read and may take several reads of whole_; left_ keeps what
    // is still to go between calls. An error or the text's end inside the skipped bytes is the
    // caller's result.
    while (left_ > 0) {
      char skipped[8];
      const ReadOutcome read = whole_->Read(skipped, std::min(left_, sizeof skipped));
      if (read.error || read.bytes == 0)
        return read;
      left_ -= read.bytes;
    }
    return whole_->Read(buffer, size);
  }
  std::optional<LentBytes> Lend(std::size_t room) override {
    if (left_ > 0)
      return std::nullopt;  // the skipped bytes are read first
    return whole_->Lend(room);
  }
  std::optional<std::uint64_t> SizeHint() const override {
    const std::optional<std::uint64_t> whole = whole_->SizeHint();
    // A hint in other units than the text's bytes (a compressed size) stays as it is.
    if (!whole || whole_->ProgressPosition())
      return whole;
    // Held at 0, as the subtraction is unsigned: with 3 bytes skipped, a hint of 100 becomes 97
    // and one of 2 becomes 0.
    return *whole - std::min<std::uint64_t>(*whole, skip_);
  }
  std::optional<std::uint64_t> ProgressPosition() const override {
    return whole_->ProgressPosition();
  }
  FileError Damage() const override { return whole_->Damage(); }
  // Offsets count from after the skipped bytes, so offset 0 behind a UTF-8 mark is byte 3 of
  // whole_. It does not depend on left_, so it holds whether or not Read has been called.
  std::unique_ptr<ByteSource> ReaderFrom(std::uint64_t offset) const override {
    return whole_->ReaderFrom(offset + skip_);
  }
  std::optional<DecodedSoFar> DecodedTo(std::uint64_t offset,
                                        std::chrono::milliseconds wait) const override {
    // The offset goes up by skip_ on the way in and the count comes down by it on the way out:
    // with 3 skipped, 100 is asked for as 103, and an answer of 103 bytes is told as 100.
    std::optional<DecodedSoFar> decoded = whole_->DecodedTo(offset + skip_, wait);
    if (decoded)
      decoded->bytes -= std::min<std::uint64_t>(decoded->bytes, skip_);
    return decoded;
  }
  void ShareDecodedText(std::uint64_t aheadBytes, bool ownReadsEnded) override {
    whole_->ShareDecodedText(aheadBytes, ownReadsEnded);
  }

 private:
  std::unique_ptr<ByteSource> whole_;
  std::size_t skip_;
  std::size_t left_;
};

class FailedSource : public ByteSource {
 public:
  explicit FailedSource(FileError error) : error_(std::move(error)) {}
  ReadOutcome Read(char*, std::size_t) override { return {0, error_}; }
  std::optional<std::uint64_t> SizeHint() const override { return std::nullopt; }

 private:
  FileError error_;
};

// Up to size of source's first bytes (fewer only where the text ends).
ReadOutcome ReadHead(ByteSource& source, std::string& head, std::size_t size) {
  head.resize(size);
  std::size_t got = 0;
  // A read may give fewer bytes than asked without the text having ended; only a read of 0 bytes
  // ends it early.
  while (got < size) {
    ReadOutcome read = source.Read(head.data() + got, size - got);
    // head keeps its full size here, with zeros after the bytes read, so it must not be looked at
    // after an error.
    if (read.error)
      return read;
    if (read.bytes == 0)
      break;
    got += read.bytes;
  }
  head.resize(got);
  return {got, {}};
}

// source's first bytes, looked at through a reader of its own where it has one, or read out of
// it and put back in front of it (source then becomes that).
ReadOutcome PeekHead(std::unique_ptr<ByteSource>& source, std::string& head, std::size_t size) {
  // The separate reader takes the bytes, so source itself still stands at its start and needs no
  // wrapping.
  if (const std::unique_ptr<ByteSource> reader = source->ReaderFrom(0))
    return ReadHead(*reader, head, size);
  ReadOutcome read = ReadHead(*source, head, size);
  // head is copied, as the caller still has to look at it. After an error source has lost the
  // bytes already read, and DecodeInput gives it up.
  if (!read.error)
    source = std::make_unique<PrefixedSource>(head, std::move(source));
  return read;
}

}  // namespace

OpenedSource DecodeInput(std::unique_ptr<ByteSource> raw, const std::string& name,
                         CodePageId codePage) {
  std::string head;
  // Ten bytes also cover the longest byte-order mark, so a plain text needs no second look.
  ReadOutcome read = PeekHead(raw, head, kCompressionSignatureBytes);
  if (read.error)
    return {nullptr, std::move(read.error)};
  std::unique_ptr<ByteSource> text = std::move(raw);
  if (const Compression format = DetectCompression(head); format != Compression::kNone) {
    text = std::make_unique<DecompressingSource>(std::move(text), format, name);
    // head now gets the decompressed text's first bytes in place of the compressed ones, as the
    // mark is inside. Compression is not looked for again: a gzip file within a gzip file comes
    // out as the inner file's bytes.
    read = PeekHead(text, head, kUtf8Mark.size());
    if (read.error)
      return {nullptr, std::move(read.error)};
  }
  // Taken only now, since the second PeekHead may have changed head's memory.
  const std::string_view first(head);
  if (first.starts_with(kUtf8Mark))
    return {std::make_unique<SkippingSource>(std::move(text), kUtf8Mark.size()), {}};
  if (first.starts_with(kUtf16LeMark) || first.starts_with(kUtf16BeMark)) {
    const bool bigEndian = first.starts_with(kUtf16BeMark);
    // Both UTF-16 marks are two bytes long, so one size serves either. The mark goes first, which
    // leaves Utf16Source only the text's own units.
    auto units = std::make_unique<SkippingSource>(std::move(text), kUtf16LeMark.size());
    return {std::make_unique<Utf16Source>(std::move(units), bigEndian, codePage, name), {}};
  }
  return {std::move(text), {}};
}

// Must decide as DecodeInput does, or a file read as stored would differ from the same file
// decoded. Bytes EF BB BF 61 give 3, and an empty head gives 0.
std::optional<std::size_t> StoredTextStart(std::string_view head) {
  if (DetectCompression(head) != Compression::kNone || head.starts_with(kUtf16LeMark) ||
      head.starts_with(kUtf16BeMark))
    return std::nullopt;
  return head.starts_with(kUtf8Mark) ? kUtf8Mark.size() : 0;
}

bool TellsStoredTextStart(std::string_view head) {
  if (head.size() >= kCompressionSignatureBytes)
    return true;
  // An empty head stops here too, as any signature may follow it. "BZ" is undecided while "BZx" is
  // not.
  if (MayBeginCompressionSignature(head))
    return false;
  for (const std::string_view mark : {kUtf8Mark, kUtf16LeMark, kUtf16BeMark}) {
    // Only a head shorter than the mark is undecided: EF BB may still become the UTF-8 mark, while
    // EF BB 41 cannot, and a whole mark already gives the answer.
    if (head.size() < mark.size() && mark.starts_with(head))
      return false;
  }
  return true;
}

std::unique_ptr<ByteSource> FailingSource(FileError error) {
  return std::make_unique<FailedSource>(std::move(error));
}

}  // namespace skerrivel
