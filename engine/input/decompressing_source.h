// A compressed source read as its text: decoded on a thread of its own, a few buffers ahead of the
// scan.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "engine/core/thread_safety.h"
#include "engine/input/byte_source.h"
#include "engine/input/decompressor.h"

namespace skerrivel {

class DecompressingSource : public ByteSource {
 public:
  // The decoder fills kBufferCount buffers of kBufferBytes in turn: all the memory it holds besides
  // its own state and one buffer of compressed bytes, however much the text expands. Small enough
  // that a buffer is still in the caches when it is scanned; enough of them that neither thread
  // waits for the other whenever one of them is slow for a moment.
  static constexpr std::size_t kBufferBytes = std::size_t{256} << 10;
  static constexpr std::size_t kBufferCount = 8;
  // Bytes in front of each buffer that a reader of lent bytes may write (a scanner puts the end of
  // the text before them there).
  static constexpr std::size_t kRoomBytes = std::size_t{4} << 10;

  // Decodes compressed (whose first bytes announced format); errors and damage name name. Starts
  // the decoder thread; throws std::bad_alloc or std::system_error when it or its buffers cannot
  // be had.
  DecompressingSource(std::unique_ptr<ByteSource> compressed, Compression format, std::string name);
  // Stops the decoder, wherever it is, and waits for its thread.
  ~DecompressingSource() override;
  DecompressingSource(const DecompressingSource&) = delete;
  DecompressingSource& operator=(const DecompressingSource&) = delete;

  ReadOutcome Read(char* buffer, std::size_t size) override;
  // The rest of the buffer being read, where the decoder left it, when room is at most kRoomBytes.
  std::optional<LentBytes> Lend(std::size_t room) override;
  // The compressed size, when known: progress counts compressed bytes.
  std::optional<std::uint64_t> SizeHint() const override { return compressedSize_; }
  std::optional<std::uint64_t> ProgressPosition() const override {
    return compressedRead_.load(std::memory_order_relaxed);
  }
  // Damaged or cut short: the text is what was decoded before the damage.
  FileError Damage() const override { return damage_; }

 private:
  struct Buffer {
    std::unique_ptr<char[]> memory;  // kRoomBytes, then the bytes
    char* bytes = nullptr;
    std::size_t size = 0;
    FileError error;    // why decoding failed after these bytes
    FileError damage;   // why the text ends after these bytes before the input does
    bool last = false;  // nothing follows these bytes (the end, damage or error)
  };

  // Makes reading_ a buffer with bytes left to read, releasing those read to their end; false
  // where the text ends, reading_->error then saying why it failed there (and damage_ why it
  // ended early).
  bool NextUnread();
  // The decoder thread: fills the buffers in turn until the text ends, fails or is stopped.
  void Decode();
  void Fill(Buffer& buffer);
  // Fills the input buffer behind the compressed bytes not yet consumed (fewer than a buffer's
  // worth), up to the end of the input (which sets inputEnded_); why that failed.
  FileError ReadMore();
  // The file named with what is wrong with it: damaged or cut short, or out of memory.
  FileError Fault(FileErrorKind kind) const;

  std::unique_ptr<ByteSource> compressed_;
  std::unique_ptr<Decompressor> decompressor_;
  const std::string name_;
  const std::optional<std::uint64_t> compressedSize_;
  std::atomic<std::uint64_t> compressedRead_{0};

  // The decoder thread's own: compressed bytes read and not yet consumed are [in_, inEnd_).
  std::unique_ptr<char[]> input_;
  const char* in_ = nullptr;
  const char* inEnd_ = nullptr;
  bool inputEnded_ = false;

  Buffer buffers_[kBufferCount];
  // The reader's own: the buffer being read from and how far.
  Buffer* reading_ = nullptr;
  std::size_t readOffset_ = 0;
  FileError damage_;

  // The buffers are handed over in turn: the decoder fills buffers_[filled_ % kBufferCount] while
  // fewer than kBufferCount wait for the reader, the reader reads buffers_[released_ %
  // kBufferCount] once it is filled and releases it when it has read all of it. A decoder that
  // found them all full sleeps until half are free again, and a reader that found none filled
  // until half are filled (or the last is), so that either is woken once per few buffers rather
  // than for each: waking a sleeping thread is slow, in a virtual machine above all.
  Mutex mutex_;
  std::condition_variable_any filledSome_;  // the reader waits here
  std::condition_variable_any freedSome_;   // the decoder waits here
  std::uint64_t filled_ GUARDED_BY(mutex_) = 0;
  std::uint64_t released_ GUARDED_BY(mutex_) = 0;
  bool readerWaits_ GUARDED_BY(mutex_) = false;
  bool decoderWaits_ GUARDED_BY(mutex_) = false;
  bool stopping_ GUARDED_BY(mutex_) = false;
  // stopping_ for the decoder to look at between steps without the mutex.
  std::atomic<bool> stop_{false};
  std::thread decoder_;
};

}  // namespace skerrivel
