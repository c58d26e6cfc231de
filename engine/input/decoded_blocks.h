// The text of a compressed input, decoded on a thread of its own into a sequence of blocks that
// any number of readers read at once, each from where it likes, while the decoder goes on.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/thread_safety.h"
#include "engine/input/byte_source.h"
#include "engine/input/decompressor.h"

namespace skerrivel {

// A block stays while a reader has still to read it; the decoder stops once it is a set number
// of blocks ahead of the reader furthest behind, so that the memory held is bounded however much
// the text expands and however the readers spread over it.
class DecodedBlocks {
 public:
  // Small enough that a block is still in the caches when a reader right behind the decoder
  // scans it.
  static constexpr std::size_t kBlockBytes = std::size_t{256} << 10;
  // The least the decoder may get ahead: enough that neither it nor a reader right behind it
  // waits for the other whenever one of them is slow for a moment.
  static constexpr std::size_t kLeastAheadBlocks = 8;
  // In front of each block, a copy of the text before it: lent bytes are preceded by their text,
  // so that a reader can scan across the start of a block without copying.
  static constexpr std::size_t kRoomBytes = std::size_t{4} << 10;

  // Decodes compressed (whose first bytes announced format); damage names name. Starts the
  // decoder thread; throws std::bad_alloc or std::system_error when it cannot be had.
  DecodedBlocks(std::unique_ptr<ByteSource> compressed, Compression format, std::string name);
  // Stops the decoder, wherever it is, and waits for its thread. Every reader must be gone.
  ~DecodedBlocks();
  DecodedBlocks(const DecodedBlocks&) = delete;
  DecodedBlocks& operator=(const DecodedBlocks&) = delete;

  // Reads the text in order from an offset, holding back (from release) the block it stands in.
  // A read waits for the decoder when the reader has caught it up.
  class Reader {
   public:
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    ReadOutcome Read(char* buffer, std::size_t size);
    // The rest of the block the reader stands in, preceded by min(room, offset) bytes of the
    // text before it (not to be written), when room is at most kRoomBytes.
    std::optional<LentBytes> Lend(std::size_t room);
    // Holds nothing back any more; reads after this give the end of the text.
    void Release();

   private:
    friend class DecodedBlocks;
    // The block at offset is held back for it already.
    Reader(DecodedBlocks& blocks, std::uint64_t offset);

    DecodedBlocks& blocks_;
    std::uint64_t position_;
    std::uint64_t held_;  // the block held back
    bool holding_ = true;
  };

  // The reader from the start of the text, made with the blocks (so that nothing is released
  // before it reads); once only.
  std::unique_ptr<Reader> FirstReader();
  // A reader from offset; nullptr once the text there has been released (every reader was past
  // it).
  std::unique_ptr<Reader> ReaderFrom(std::uint64_t offset) EXCLUDES(mutex_);
  // How far the decoder has got, once that is past offset or the text has ended, or when wait is
  // over.
  DecodedSoFar DecodedTo(std::uint64_t offset, std::chrono::milliseconds wait) EXCLUDES(mutex_);
  // Lets the decoder get at least aheadBytes past the reader furthest behind.
  void KeepAhead(std::uint64_t aheadBytes) EXCLUDES(mutex_);

  std::uint64_t CompressedRead() const { return compressedRead_.load(std::memory_order_relaxed); }
  // Why the text ended before the input did, once the decoder got there.
  FileError Damage() const EXCLUDES(mutex_);

 private:
  struct Block {
    std::unique_ptr<char[]> memory;  // kRoomBytes, then the bytes
    char* bytes = nullptr;
    std::size_t size = 0;
  };
  // How one fill ended: nothing follows its bytes when last (the end, damage or an error).
  struct Filled {
    bool last = false;
    FileError error;   // why decoding failed after these bytes
    FileError damage;  // why the text ends after these bytes before the input does
  };
  // What a reader finds where it stands.
  struct Found {
    const Block* block = nullptr;  // null at the end of the text
    FileError error;               // at the end: why decoding failed there
  };

  // Waits until the block at position is decoded (or the text ends), holding back that block
  // instead of held. Called by readers.
  Found BlockAt(std::uint64_t position, std::uint64_t& held) EXCLUDES(mutex_);
  void LetGo(std::uint64_t block) EXCLUDES(mutex_);
  // The lowest block a reader holds back or waits for (blocks below it are released).
  std::uint64_t Floor() const REQUIRES(mutex_);
  // Frees the blocks below the floor for the decoder to use again; wakes the decoder when it
  // waits and may go on.
  void ReleaseBelowFloor() REQUIRES(mutex_);
  bool DecoderMayGoOn() const REQUIRES(mutex_);
  // A reader (or DecodedTo's caller) waiting for a block, woken on its own: waking every waiting
  // thread for each block was most of a run's system time.
  struct Waiter {
    std::uint64_t block;
    std::condition_variable_any woken;
  };
  // Waits until block is decoded or the text ends, or wait is over.
  void WaitForBlock(std::uint64_t block, std::optional<std::chrono::milliseconds> wait)
      REQUIRES(mutex_);
  // Wakes the waiting readers that have a few blocks there for them, rather than one, since
  // waking a thread is slow (in a virtual machine above all); all of them at the end, or when the
  // decoder is about to wait.
  void WakeWaiters(bool last) REQUIRES(mutex_);

  // The decoder thread: fills blocks in turn until the text ends, fails or is stopped.
  void Decode();
  Filled Fill(Block& block);
  // Fills the input buffer behind the compressed bytes not yet consumed, up to the end of the
  // input (which sets inputEnded_); why that failed.
  FileError ReadMore();
  FileError Fault(FileErrorKind kind) const;

  std::unique_ptr<ByteSource> compressed_;
  std::unique_ptr<Decompressor> decompressor_;
  const std::string name_;
  std::atomic<std::uint64_t> compressedRead_{0};

  // The decoder thread's own: compressed bytes read and not yet consumed are [in_, inEnd_), and
  // the last bytes of the block filled last, for the room of the next.
  std::unique_ptr<char[]> input_;
  const char* in_ = nullptr;
  const char* inEnd_ = nullptr;
  bool inputEnded_ = false;
  std::unique_ptr<char[]> tail_;

  mutable Mutex mutex_;
  std::condition_variable_any releasedSome_;  // the decoder waits here
  // The blocks decoded and not yet released: block number firstHeld_ + i is decoded_[i], and holds
  // the text from its number times kBlockBytes on.
  std::deque<Block*> decoded_ GUARDED_BY(mutex_);
  std::uint64_t firstHeld_ GUARDED_BY(mutex_) = 0;
  std::uint64_t blocks_ GUARDED_BY(mutex_) = 0;  // decoded so far
  std::uint64_t bytes_ GUARDED_BY(mutex_) = 0;
  bool ended_ GUARDED_BY(mutex_) = false;
  FileError error_ GUARDED_BY(mutex_);
  FileError damage_ GUARDED_BY(mutex_);
  // The blocks readers hold back; the first reader's from the start.
  std::multiset<std::uint64_t> holds_ GUARDED_BY(mutex_) = {0};
  bool firstReaderMade_ = false;
  std::vector<Waiter*> waiters_ GUARDED_BY(mutex_);
  std::uint64_t aheadBlocks_ GUARDED_BY(mutex_) = kLeastAheadBlocks;
  bool decoderWaits_ GUARDED_BY(mutex_) = false;
  bool stopping_ GUARDED_BY(mutex_) = false;
  // stopping_ for the decoder to look at between steps without the mutex.
  std::atomic<bool> stop_{false};
  // Every block ever made, and those free for the decoder to fill again.
  std::vector<std::unique_ptr<Block>> made_ GUARDED_BY(mutex_);
  std::vector<Block*> free_ GUARDED_BY(mutex_);
  std::thread decoder_;
};

}  // namespace skerrivel
