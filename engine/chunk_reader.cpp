// Chunked reading of the text, sequential or one chunk ahead on a reader thread.
#include "engine/chunk_reader.h"

#include <system_error>

namespace skerrivel {

// Hands a source to one consumer chunk by chunk, each placed behind room free bytes. Without a
// thread, Next reads into slot 0 itself. With one, ReadAhead fills the two slots in turn and Next
// takes them in the same order, clearing filled on the slot it handed out before. That flag,
// guarded by mutex_, says which side may touch a slot.
ChunkReader::ChunkReader(ByteSource& source, std::size_t chunkBytes, std::size_t room,
                         bool readAhead)
    : source_(source), chunkBytes_(chunkBytes), room_(room) {
  // Not zero-filled: only the pages a read fills are touched.
  slots_[0].buffer = std::make_unique_for_overwrite<char[]>(room + chunkBytes);
  if (!readAhead)
    return;
  slots_[1].buffer = std::make_unique_for_overwrite<char[]>(room + chunkBytes);
  try {
    // Started last, because the thread uses both buffers at once.
    thread_ = std::thread([this] { ReadAhead(); });
  } catch (const std::system_error&) {
    // No thread to be had: read on the caller's thread instead.
  }
}

ChunkReader::~ChunkReader() {
  if (!thread_.joinable())
    return;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

std::int64_t ChunkReader::ReadInto(Slot& slot, FileError& error) {
  return source_.Read(slot.buffer.get() + room_, chunkBytes_, error);
}

void ChunkReader::ReadAhead() {
  for (int i = 0;; i ^= 1) {
    Slot& slot = slots_[i];
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || !slot.filled; });
      if (stopping_)
        return;
    }
    FileError error;
    // Read without the lock, so that Next can take or give back the other slot meanwhile.
    const std::int64_t size = ReadInto(slot, error);
    {
      const std::lock_guard lock(mutex_);
      slot.size = size;
      slot.error = error;
      slot.filled = true;
    }
    changed_.notify_all();
    // The end or a failure is handed over as a filled slot before the thread quits. No slot is
    // filled after it, so the consumer must not call Next again.
    if (size <= 0)
      return;
  }
}

Chunk ChunkReader::Next(FileError& error) {
  if (!thread_.joinable()) {
    Slot& slot = slots_[0];
    return {slot.buffer.get() + room_, ReadInto(slot, error)};
  }
  std::unique_lock lock(mutex_);
  // held_ is -1 until the first chunk has been handed out, when there is nothing to give back.
  if (held_ >= 0) {
    slots_[held_].filled = false;
    changed_.notify_all();
  }
  Slot& slot = slots_[next_];
  changed_.wait(lock, [&] { return slot.filled; });
  held_ = next_;
  next_ ^= 1;
  if (slot.size < 0)
    error = slot.error;
  return {slot.buffer.get() + room_, slot.size};
}

}  // namespace skerrivel
