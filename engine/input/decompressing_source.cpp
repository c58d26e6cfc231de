// The decoder thread and the hand-over of its buffers to the reader.
#include "engine/input/decompressing_source.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace skerrivel {
namespace {

// Compressed bytes read at a time.
constexpr std::size_t kInputBytes = std::size_t{256} << 10;

}  // namespace

DecompressingSource::DecompressingSource(std::unique_ptr<ByteSource> compressed, Compression format,
                                         std::string name)
    : compressed_(std::move(compressed)),
      decompressor_(MakeDecompressor(format)),
      name_(std::move(name)),
      compressedSize_(compressed_->SizeHint()),
      input_(std::make_unique_for_overwrite<char[]>(kInputBytes)),
      in_(input_.get()),
      inEnd_(input_.get()) {
  for (Buffer& buffer : buffers_) {
    buffer.memory = std::make_unique_for_overwrite<char[]>(kRoomBytes + kBufferBytes);
    buffer.bytes = buffer.memory.get() + kRoomBytes;
  }
  decoder_ = std::thread([this] { Decode(); });
}

DecompressingSource::~DecompressingSource() {
  {
    MutexLock lock(mutex_);
    stopping_ = true;
    stop_.store(true, std::memory_order_relaxed);
  }
  freedSome_.notify_all();
  decoder_.join();
}

ReadOutcome DecompressingSource::Read(char* buffer, std::size_t size) {
  if (!NextUnread())
    return {0, reading_->error};
  const std::size_t n = std::min(size, reading_->size - readOffset_);
  std::memcpy(buffer, reading_->bytes + readOffset_, n);
  readOffset_ += n;
  return {n, {}};
}

std::optional<LentBytes> DecompressingSource::Lend(std::size_t room) {
  if (room > kRoomBytes)
    return std::nullopt;
  if (!NextUnread())
    return LentBytes{nullptr, 0, reading_->error};
  // The bytes already read in front of these are the reader's to overwrite as well.
  LentBytes lent{reading_->bytes + readOffset_, reading_->size - readOffset_, {}};
  readOffset_ = reading_->size;
  return lent;
}

bool DecompressingSource::NextUnread() {
  for (;;) {
    if (reading_ == nullptr) {
      MutexLock lock(mutex_);
      while (filled_ == released_) {
        readerWaits_ = true;
        filledSome_.wait(mutex_);
      }
      readerWaits_ = false;
      reading_ = &buffers_[released_ % kBufferCount];
      readOffset_ = 0;
    }
    if (readOffset_ < reading_->size)
      return true;
    // This buffer is read to its end.
    if (reading_->last) {
      damage_ = reading_->damage;
      return false;
    }
    bool wake = false;
    {
      MutexLock lock(mutex_);
      ++released_;
      wake = decoderWaits_ && filled_ - released_ <= kBufferCount / 2;
    }
    if (wake)
      freedSome_.notify_one();
    reading_ = nullptr;
  }
}

void DecompressingSource::Decode() {
  for (;;) {
    Buffer* buffer = nullptr;
    {
      MutexLock lock(mutex_);
      if (filled_ - released_ == kBufferCount) {
        while (filled_ - released_ > kBufferCount / 2 && !stopping_) {
          decoderWaits_ = true;
          freedSome_.wait(mutex_);
        }
        decoderWaits_ = false;
      }
      if (stopping_)
        return;
      buffer = &buffers_[filled_ % kBufferCount];
    }
    try {
      Fill(*buffer);
    } catch (const std::bad_alloc&) {
      buffer->error = Fault(FileErrorKind::kOutOfMemory);
      buffer->last = true;
    }
    bool wake = false;
    {
      MutexLock lock(mutex_);
      ++filled_;
      wake = readerWaits_ && (filled_ - released_ >= kBufferCount / 2 || buffer->last);
    }
    if (wake)
      filledSome_.notify_one();
    if (buffer->last)
      return;
  }
}

void DecompressingSource::Fill(Buffer& buffer) {
  // The buffer comes back from the reader with its last fill's size: a stop before the first
  // step must not hand those bytes on again.
  buffer.size = 0;
  char* out = buffer.bytes;
  char* const outEnd = out + kBufferBytes;
  const auto stopWith = [&](FileError error) {
    buffer.error = std::move(error);
    buffer.last = true;
  };
  // The text ends here, the bytes decoded so far its last.
  const auto damagedWith = [&](FileErrorKind kind) {
    buffer.damage = Fault(kind);
    buffer.last = true;
  };
  while (out < outEnd) {
    if (stop_.load(std::memory_order_relaxed))
      return stopWith({});  // nobody reads on; the reader is gone or going
    if (in_ == inEnd_ && !inputEnded_) {
      if (FileError error = ReadMore())
        return stopWith(std::move(error));
    }
    const char* const inBefore = in_;
    char* const outBefore = out;
    const Decompressor::Result result =
        decompressor_->Decode(in_, inEnd_, out, outEnd, inputEnded_);
    // What a step decoded before it found damage is text all the same.
    buffer.size = static_cast<std::size_t>(out - buffer.bytes);
    switch (result) {
      case Decompressor::Result::kProgress:
        break;
      case Decompressor::Result::kEnd:
        buffer.last = true;
        return;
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
}

FileError DecompressingSource::ReadMore() {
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

FileError DecompressingSource::Fault(FileErrorKind kind) const {
  return FileError{kind, 0, name_};
}

}  // namespace skerrivel
