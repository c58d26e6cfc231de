// The decoder thread, the blocks it fills and the readers that hold them back.
#include "engine/input/decoded_blocks.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace skerrivel {
namespace {

// Compressed bytes read at a time.
constexpr std::size_t kInputBytes = std::size_t{256} << 10;
// A waiting reader is woken once this many blocks are there from the first it wants.
constexpr std::uint64_t kWakeBlocks = DecodedBlocks::kLeastAheadBlocks / 2;

}  // namespace

DecodedBlocks::DecodedBlocks(std::unique_ptr<ByteSource> compressed, Compression format,
                             std::string name)
    : compressed_(std::move(compressed)),
      decompressor_(MakeDecompressor(format)),
      name_(std::move(name)),
      input_(std::make_unique_for_overwrite<char[]>(kInputBytes)),
      in_(input_.get()),
      inEnd_(input_.get()),
      tail_(std::make_unique<char[]>(kRoomBytes)) {
  decoder_ = std::thread([this] { Decode(); });
}

DecodedBlocks::~DecodedBlocks() {
  {
    MutexLock lock(mutex_);
    stopping_ = true;
    stop_.store(true, std::memory_order_relaxed);
  }
  releasedSome_.notify_all();
  decoder_.join();
}

std::unique_ptr<DecodedBlocks::Reader> DecodedBlocks::FirstReader() {
  if (firstReaderMade_)
    return nullptr;
  firstReaderMade_ = true;
  return std::unique_ptr<Reader>(new Reader(*this, 0));
}

std::unique_ptr<DecodedBlocks::Reader> DecodedBlocks::ReaderFrom(std::uint64_t offset) {
  const std::uint64_t block = offset / kBlockBytes;
  {
    MutexLock lock(mutex_);
    if (block < firstHeld_)
      return nullptr;
    holds_.insert(block);
  }
  return std::unique_ptr<Reader>(new Reader(*this, offset));
}

DecodedSoFar DecodedBlocks::DecodedTo(std::uint64_t offset, std::chrono::milliseconds wait) {
  MutexLock lock(mutex_);
  if (bytes_ <= offset && !ended_ && wait.count() > 0)
    WaitForBlock(offset / kBlockBytes, wait);
  return {bytes_, ended_};
}

void DecodedBlocks::KeepAhead(std::uint64_t aheadBytes) {
  {
    MutexLock lock(mutex_);
    // A reader reaching into the next blocks past where the one furthest behind waits must find
    // them decoded: a few blocks more than asked for.
    aheadBlocks_ = std::max<std::uint64_t>(
        kLeastAheadBlocks, (aheadBytes + kBlockBytes - 1) / kBlockBytes + kLeastAheadBlocks / 2);
  }
  releasedSome_.notify_all();
}

FileError DecodedBlocks::Damage() const {
  MutexLock lock(mutex_);
  return damage_;
}

DecodedBlocks::Found DecodedBlocks::BlockAt(std::uint64_t position, std::uint64_t& held) {
  const std::uint64_t block = position / kBlockBytes;
  MutexLock lock(mutex_);
  if (block != held) {
    holds_.erase(holds_.find(held));
    holds_.insert(block);
    held = block;
    ReleaseBelowFloor();
  }
  if (block >= blocks_ && !ended_)
    WaitForBlock(block, std::nullopt);
  if (block < blocks_) {
    const Block* found = decoded_[block - firstHeld_];
    if (position - block * kBlockBytes < found->size)
      return {found, {}};
  }
  // At or past the end: only the last block can be short.
  return {nullptr, error_};
}

void DecodedBlocks::LetGo(std::uint64_t block) {
  MutexLock lock(mutex_);
  holds_.erase(holds_.find(block));
  ReleaseBelowFloor();
}

std::uint64_t DecodedBlocks::Floor() const {
  // Nobody reads nor waits (a run cancelled, or between one part and the next): what is there
  // is kept for readers to come, and the decoder goes no further than it may get ahead of it.
  if (holds_.empty() && waiters_.empty())
    return firstHeld_;
  std::uint64_t floor = blocks_;
  if (!holds_.empty())
    floor = std::min(floor, *holds_.begin());
  for (const Waiter* waiter : waiters_)
    floor = std::min(floor, waiter->block);
  return floor;
}

void DecodedBlocks::ReleaseBelowFloor() {
  const std::uint64_t floor = Floor();
  if (floor <= firstHeld_)
    return;
  while (firstHeld_ < floor) {
    free_.push_back(decoded_.front());
    decoded_.pop_front();
    ++firstHeld_;
  }
  if (decoderWaits_ && blocks_ - floor <= aheadBlocks_ / 2)
    releasedSome_.notify_one();
}

bool DecodedBlocks::DecoderMayGoOn() const {
  return blocks_ - Floor() < aheadBlocks_;
}

void DecodedBlocks::WaitForBlock(std::uint64_t block,
                                 std::optional<std::chrono::milliseconds> wait) {
  Waiter waiter{block, {}};
  waiters_.push_back(&waiter);
  // What nobody holds back below the block is free to go now.
  ReleaseBelowFloor();
  const auto there = [&]() REQUIRES(mutex_) { return block < blocks_ || ended_; };
  if (wait)
    waiter.woken.wait_for(mutex_, *wait, there);
  else
    waiter.woken.wait(mutex_, there);
  waiters_.erase(std::ranges::find(waiters_, &waiter));
}

void DecodedBlocks::WakeWaiters(bool last) {
  // A decoder about to wait must not leave readers waiting for blocks it will not make yet.
  const bool everyone = last || !DecoderMayGoOn();
  for (Waiter* waiter : waiters_) {
    if (everyone || waiter->block + kWakeBlocks <= blocks_)
      waiter->woken.notify_one();
  }
}

DecodedBlocks::Reader::Reader(DecodedBlocks& blocks, std::uint64_t offset)
    : blocks_(blocks), position_(offset), held_(offset / kBlockBytes) {}

DecodedBlocks::Reader::~Reader() {
  Release();
}

void DecodedBlocks::Reader::Release() {
  if (holding_)
    blocks_.LetGo(held_);
  holding_ = false;
}

ReadOutcome DecodedBlocks::Reader::Read(char* buffer, std::size_t size) {
  if (!holding_)
    return {};
  const Found found = blocks_.BlockAt(position_, held_);
  if (!found.block)
    return {0, found.error};
  const std::size_t at = static_cast<std::size_t>(position_ % kBlockBytes);
  const std::size_t n = std::min(size, found.block->size - at);
  std::memcpy(buffer, found.block->bytes + at, n);
  position_ += n;
  return {n, {}};
}

std::optional<LentBytes> DecodedBlocks::Reader::Lend(std::size_t room) {
  if (room > kRoomBytes)
    return std::nullopt;
  if (!holding_)
    return LentBytes{};
  const Found found = blocks_.BlockAt(position_, held_);
  if (!found.block)
    return LentBytes{nullptr, 0, found.error};
  const std::size_t at = static_cast<std::size_t>(position_ % kBlockBytes);
  LentBytes lent{found.block->bytes + at, found.block->size - at, {}};
  position_ += lent.bytes;
  return lent;
}

void DecodedBlocks::Decode() {
  for (;;) {
    Block* block = nullptr;
    {
      MutexLock lock(mutex_);
      if (!DecoderMayGoOn()) {
        WakeWaiters(false);
        decoderWaits_ = true;
        releasedSome_.wait(mutex_, [this]() REQUIRES(mutex_) {
          return stopping_ || blocks_ - Floor() <= aheadBlocks_ / 2;
        });
        decoderWaits_ = false;
      }
      if (stopping_)
        return;
      if (!free_.empty()) {
        block = free_.back();
        free_.pop_back();
      }
    }
    Filled filled;
    try {
      if (!block) {
        auto made = std::make_unique<Block>();
        made->memory = std::make_unique_for_overwrite<char[]>(kRoomBytes + kBlockBytes);
        made->bytes = made->memory.get() + kRoomBytes;
        Block* const raw = made.get();
        {
          MutexLock lock(mutex_);
          made_.push_back(std::move(made));
        }
        block = raw;
      }
      std::memcpy(block->memory.get(), tail_.get(), kRoomBytes);
      filled = Fill(*block);
    } catch (const std::bad_alloc&) {
      // What the block holds by now is text all the same.
      filled = {true, Fault(FileErrorKind::kOutOfMemory), {}};
    }
    if (block && block->size >= kRoomBytes)
      std::memcpy(tail_.get(), block->bytes + block->size - kRoomBytes, kRoomBytes);
    {
      MutexLock lock(mutex_);
      if (block) {
        decoded_.push_back(block);
        ++blocks_;
        bytes_ += block->size;
      }
      if (filled.last) {
        ended_ = true;
        error_ = std::move(filled.error);
        damage_ = std::move(filled.damage);
      }
      // Nobody may want what was just decoded.
      ReleaseBelowFloor();
      WakeWaiters(filled.last);
    }
    if (filled.last)
      return;
  }
}

DecodedBlocks::Filled DecodedBlocks::Fill(Block& block) {
  // A block comes back from the readers with its last fill's size: a stop before the first step
  // must not hand those bytes on again.
  block.size = 0;
  char* out = block.bytes;
  char* const outEnd = out + kBlockBytes;
  const auto stopWith = [](FileError error) { return Filled{true, std::move(error), {}}; };
  // The text ends here, the bytes decoded so far its last.
  const auto damagedWith = [this](FileErrorKind kind) { return Filled{true, {}, Fault(kind)}; };
  while (out < outEnd) {
    if (stop_.load(std::memory_order_relaxed))
      return stopWith({});  // nobody reads on; the readers are gone or going
    if (in_ == inEnd_ && !inputEnded_) {
      if (FileError error = ReadMore())
        return stopWith(std::move(error));
    }
    const char* const inBefore = in_;
    char* const outBefore = out;
    const Decompressor::Result result =
        decompressor_->Decode(in_, inEnd_, out, outEnd, inputEnded_);
    // What a step decoded before it found damage is text all the same.
    block.size = static_cast<std::size_t>(out - block.bytes);
    switch (result) {
      case Decompressor::Result::kProgress:
        break;
      case Decompressor::Result::kEnd:
        return {true, {}, {}};
      case Decompressor::Result::kCorrupt:
        return damagedWith(FileErrorKind::kCorrupt);
      case Decompressor::Result::kCutShort:
        return damagedWith(FileErrorKind::kCutShort);
      case Decompressor::Result::kOutOfMemory:
        return stopWith(Fault(FileErrorKind::kOutOfMemory));
    }
    if (in_ == inBefore && out == outBefore) {
      // The decoder needs more than it has: with no more to come, the text is cut short.
      if (inputEnded_)
        return damagedWith(FileErrorKind::kCutShort);
      // A whole buffer of input and no step possible: no format here needs that much at once.
      if (static_cast<std::size_t>(inEnd_ - in_) == kInputBytes)
        return damagedWith(FileErrorKind::kCorrupt);
      if (FileError error = ReadMore())
        return stopWith(std::move(error));
    }
  }
  return {};
}

FileError DecodedBlocks::ReadMore() {
  // Keep what is not yet consumed, at the front.
  const std::size_t kept = static_cast<std::size_t>(inEnd_ - in_);
  std::memmove(input_.get(), in_, kept);
  in_ = input_.get();
  inEnd_ = in_ + kept;
  // The buffer is filled whole however the source splits its reads (a pipe hands out what it
  // has): the decoder then gets the same pieces of a file wherever it comes from, and stops at
  // the same place in a damaged one, having handed out the same text.
  for (std::size_t filled = kept; filled < kInputBytes && !stop_.load(std::memory_order_relaxed);) {
    ReadOutcome read = compressed_->Read(input_.get() + filled, kInputBytes - filled);
    if (read.error)
      return std::move(read.error);
    if (read.bytes == 0) {
      inputEnded_ = true;
      break;
    }
    filled += read.bytes;
    inEnd_ += read.bytes;
    compressedRead_.fetch_add(read.bytes, std::memory_order_relaxed);
  }
  return {};
}

FileError DecodedBlocks::Fault(FileErrorKind kind) const {
  return FileError{kind, 0, name_};
}

}  // namespace skerrivel
