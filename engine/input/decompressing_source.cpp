// A compressed source's own reader and the readers from offsets over the same decoded blocks.
#include "engine/input/decompressing_source.h"

#include <utility>

namespace skerrivel {
namespace {

// Reads the decoded text from an offset, alongside the source's own reader.
class DecodedReader : public ByteSource {
 public:
  DecodedReader(std::unique_ptr<DecodedBlocks::Reader> reader, const ByteSource& source)
      : reader_(std::move(reader)), source_(source) {}

  ReadOutcome Read(char* buffer, std::size_t size) override { return reader_->Read(buffer, size); }
  std::optional<LentBytes> Lend(std::size_t room) override { return reader_->Lend(room); }
  // Size and progress are the shared decoder's, in compressed bytes, and do not tell where this
  // reader stands.
  std::optional<std::uint64_t> SizeHint() const override { return source_.SizeHint(); }
  std::optional<std::uint64_t> ProgressPosition() const override {
    return source_.ProgressPosition();
  }
  FileError Damage() const override { return source_.Damage(); }

 private:
  std::unique_ptr<DecodedBlocks::Reader> reader_;
  // Not owned: the source must outlive this reader.
  const ByteSource& source_;
};

}  // namespace

// Members are initialised in the order they are declared: the size is asked for before compressed
// is moved away, and own_ needs blocks_ to exist.
DecompressingSource::DecompressingSource(std::unique_ptr<ByteSource> compressed, Compression format,
                                         std::string name)
    : compressedSize_(compressed->SizeHint()),
      blocks_(std::make_unique<DecodedBlocks>(std::move(compressed), format, std::move(name))),
      own_(blocks_->FirstReader()) {}

std::unique_ptr<ByteSource> DecompressingSource::ReaderFrom(std::uint64_t offset) const {
  std::unique_ptr<DecodedBlocks::Reader> reader = blocks_->ReaderFrom(offset);
  if (!reader)
    return nullptr;
  return std::make_unique<DecodedReader>(std::move(reader), *this);
}

void DecompressingSource::ShareDecodedText(std::uint64_t aheadBytes, bool ownReadsEnded) {
  // With 256 KiB blocks, 4 MiB ahead makes 16 blocks plus 4 spare. The bound is set before the own
  // reader lets go, since its release may free blocks and wake the decoder, which then goes by the
  // new bound.
  blocks_->KeepAhead(aheadBytes);
  if (ownReadsEnded)
    own_->Release();
}

}  // namespace skerrivel
