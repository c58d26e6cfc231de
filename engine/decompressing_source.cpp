// The decoder thread and the hand-over of its buffers to the reader.
#include "engine/decompressing_source.h"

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
  for (Buffer& buffer : buffers_)
    buffer.bytes = std::make_unique_for_overwrite<char[]>(kBufferBytes);
  decoder_ = std::thread([this] { Decode(); });
}

DecompressingSource::~DecompressingSource() {
  {
    MutexLock lock(mutex_);
    stopping_ = true;
    stop_.store(true, std::memory_order_relaxed);
  }
  changed_.notify_all();
  decoder_.join();
}

ReadOutcome DecompressingSource::Read(char* buffer, std::size_t size) {
  for (;;) {
    if (reading_ == nullptr) {
      MutexLock lock(mutex_);
      while (filled_ == released_)
        changed_.wait(mutex_);
      reading_ = &buffers_[released_ % 2];
      readOffset_ = 0;
    }
    if (readOffset_ < reading_->size)
      break;
    // This buffer is read to its end.
    if (reading_->last)
      return {0, reading_->error};
    {
      MutexLock lock(mutex_);
      ++released_;
    }
    changed_.notify_all();
    reading_ = nullptr;
  }
  const std::size_t n = std::min(size, reading_->size - readOffset_);
  std::memcpy(buffer, reading_->bytes.get() + readOffset_, n);
  readOffset_ += n;
  return {n, {}};
}

void DecompressingSource::Decode() {
  for (;;) {
    Buffer* buffer = nullptr;
    {
      MutexLock lock(mutex_);
      while (filled_ - released_ == 2 && !stopping_)
        changed_.wait(mutex_);
      if (stopping_)
        return;
      buffer = &buffers_[filled_ % 2];
    }
    try {
      Fill(*buffer);
    } catch (const std::bad_alloc&) {
      buffer->error = FileError{FileErrorKind::kOutOfMemory, 0, {}};
      buffer->last = true;
    }
    {
      MutexLock lock(mutex_);
      ++filled_;
    }
    changed_.notify_all();
    if (buffer->last)
      return;
  }
}

void DecompressingSource::Fill(Buffer& buffer) {
  // The buffer comes back from the reader with its last fill's size: a stop before the first
  // step must not hand those bytes on again.
  buffer.size = 0;
  char* out = buffer.bytes.get();
  char* const outEnd = out + kBufferBytes;
  const auto stopWith = [&](FileError error) {
    buffer.error = std::move(error);
    buffer.last = true;
  };
  while (out < outEnd) {
    if (stop_.load(std::memory_order_relaxed))
      return stopWith({});  // nobody reads on; the reader is gone or going
    if (in_ == inEnd_ && !inputEnded_) {
      FileError error;
      if (!ReadMore(error) && error)
        return stopWith(std::move(error));
    }
    const char* const inBefore = in_;
    char* const outBefore = out;
    switch (decompressor_->Decode(in_, inEnd_, out, outEnd, inputEnded_)) {
      case Decompressor::Result::kProgress:
        break;
      case Decompressor::Result::kEnd:
        buffer.size = static_cast<std::size_t>(out - buffer.bytes.get());
        buffer.last = true;
        return;
      case Decompressor::Result::kCorrupt:
        return stopWith(Corrupt());
      case Decompressor::Result::kOutOfMemory:
        return stopWith(FileError{FileErrorKind::kOutOfMemory, 0, {}});
    }
    buffer.size = static_cast<std::size_t>(out - buffer.bytes.get());
    if (in_ == inBefore && out == outBefore) {
      // The decoder needs more than it has: with no more to come, the text is cut short.
      if (inputEnded_)
        return stopWith(Corrupt());
      FileError error;
      if (!ReadMore(error) && error)
        return stopWith(std::move(error));
    }
  }
}

bool DecompressingSource::ReadMore(FileError& error) {
  // Keep what is not yet consumed, at the front.
  const std::size_t kept = static_cast<std::size_t>(inEnd_ - in_);
  std::memmove(input_.get(), in_, kept);
  in_ = input_.get();
  inEnd_ = in_ + kept;
  if (kept == kInputBytes) {
    // A whole buffer of input and no step possible: no format here needs that much at once.
    error = Corrupt();
    return false;
  }
  ReadOutcome read = compressed_->Read(input_.get() + kept, kInputBytes - kept);
  if (read.error) {
    error = std::move(read.error);
    return false;
  }
  inEnd_ += read.bytes;
  compressedRead_.fetch_add(read.bytes, std::memory_order_relaxed);
  if (read.bytes == 0)
    inputEnded_ = true;
  return read.bytes > 0;
}

FileError DecompressingSource::Corrupt() const {
  return FileError{FileErrorKind::kCorrupt, 0, name_};
}

}  // namespace skerrivel
