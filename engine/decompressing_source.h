// A compressed source read as its text: decoded on a thread of its own, a buffer ahead of the scan.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "engine/byte_source.h"
#include "engine/decompressor.h"
#include "engine/thread_safety.h"

namespace skerrivel {

class DecompressingSource : public ByteSource {
 public:
  // The size of each of the two buffers the decoder fills in turn; all the memory it holds
  // besides its own state and one buffer of compressed bytes, however much the text expands.
  static constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

  // Decodes compressed (whose first bytes announced format); errors name name. Starts the decoder
  // thread; throws std::bad_alloc or std::system_error when it or its buffers cannot be had.
  DecompressingSource(std::unique_ptr<ByteSource> compressed, Compression format, std::string name);
  // Stops the decoder, wherever it is, and waits for its thread.
  ~DecompressingSource() override;
  DecompressingSource(const DecompressingSource&) = delete;
  DecompressingSource& operator=(const DecompressingSource&) = delete;

  ReadOutcome Read(char* buffer, std::size_t size) override;
  // The compressed size, when known: progress counts compressed bytes.
  std::optional<std::uint64_t> SizeHint() const override { return compressedSize_; }
  std::optional<std::uint64_t> ProgressPosition() const override {
    return compressedRead_.load(std::memory_order_relaxed);
  }

 private:
  struct Buffer {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    FileError error;    // why decoding stopped after these bytes
    bool last = false;  // nothing follows these bytes (the end, or error)
  };

  // The decoder thread: fills the buffers in turn until the text ends, fails or is stopped.
  void Decode();
  void Fill(Buffer& buffer);
  // Reads more compressed bytes behind those not yet consumed; false at the end of the input.
  bool ReadMore(FileError& error);
  FileError Corrupt() const;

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

  Buffer buffers_[2];
  // The reader's own: the buffer being read from and how far.
  Buffer* reading_ = nullptr;
  std::size_t readOffset_ = 0;

  // The buffers are handed over in turn: the decoder fills buffers_[filled_ % 2] while fewer than
  // two wait for the reader, the reader reads buffers_[released_ % 2] once it is filled and
  // releases it when it has read all of it.
  Mutex mutex_;
  std::condition_variable_any changed_;
  std::uint64_t filled_ GUARDED_BY(mutex_) = 0;
  std::uint64_t released_ GUARDED_BY(mutex_) = 0;
  bool stopping_ GUARDED_BY(mutex_) = false;
  // stopping_ for the decoder to look at between steps without the mutex.
  std::atomic<bool> stop_{false};
  std::thread decoder_;
};

}  // namespace skerrivel
