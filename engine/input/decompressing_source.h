// A compressed source read as its text: decoded on a thread of its own, ahead of the scan, and
// readable from later offsets too while the decoder goes on, for scans of its parts at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/input/byte_source.h"
#include "engine/input/decoded_blocks.h"
#include "engine/input/decompressor.h"

namespace skerrivel {

class DecompressingSource : public ByteSource {
 public:
  // Read alone, the decoder gets kBufferCount buffers of kBufferBytes ahead of the reader: all
  // the memory it holds besides its own state and one buffer of compressed bytes, however much
  // the text expands. Read in parts, as far as ShareDecodedText lets it.
  static constexpr std::size_t kBufferBytes = DecodedBlocks::kBlockBytes;
  static constexpr std::size_t kBufferCount = DecodedBlocks::kLeastAheadBlocks;
  // The most bytes of the text before lent bytes that a reader may ask for.
  static constexpr std::size_t kRoomBytes = DecodedBlocks::kRoomBytes;

  // Decodes compressed (whose first bytes announced format); errors and damage name name. Starts
  // the decoder thread; throws std::bad_alloc or std::system_error when it cannot be had.
  DecompressingSource(std::unique_ptr<ByteSource> compressed, Compression format, std::string name);
  DecompressingSource(const DecompressingSource&) = delete;
  DecompressingSource& operator=(const DecompressingSource&) = delete;

  ReadOutcome Read(char* buffer, std::size_t size) override { return own_->Read(buffer, size); }
  // The rest of the buffer being read, when room is at most kRoomBytes.
  std::optional<LentBytes> Lend(std::size_t room) override { return own_->Lend(room); }
  // The compressed size, when known: progress counts compressed bytes.
  std::optional<std::uint64_t> SizeHint() const override { return compressedSize_; }
  std::optional<std::uint64_t> ProgressPosition() const override {
    return blocks_->CompressedRead();
  }
  // Damaged or cut short: the text is what was decoded before the damage.
  FileError Damage() const override { return blocks_->Damage(); }
  // A reader of the decoded text from offset, which waits for the decoder to get there; nullptr
  // once every reader is past offset (the text there is gone).
  std::unique_ptr<ByteSource> ReaderFrom(std::uint64_t offset) const override;
  std::optional<DecodedSoFar> DecodedTo(std::uint64_t offset,
                                        std::chrono::milliseconds wait) const override {
    return blocks_->DecodedTo(offset, wait);
  }
  void ShareDecodedText(std::uint64_t aheadBytes, bool ownReadsEnded) override;

 private:
  const std::optional<std::uint64_t> compressedSize_;
  // Stops the decoder when destroyed, after the reader below has let go.
  std::unique_ptr<DecodedBlocks> blocks_;
  std::unique_ptr<DecodedBlocks::Reader> own_;
};

}  // namespace skerrivel
