// Reads a ByteSource in large chunks for the scanner, optionally one chunk ahead on a second
// thread so that copying the file in overlaps scanning what came before.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/byte_source.h"

namespace skerrivel {

struct Chunk {
  char* data = nullptr;   // preceded by room() writable bytes for the previous chunk's tail
  std::int64_t size = 0;  // 0 at the end, -1 on a failure
};

// The reads happen in the same order and the same pieces whichever way it runs; only when they
// happen differs. One consumer thread calls Next.
class ChunkReader {
 public:
  // Throws std::bad_alloc when the buffers cannot be had.
  ChunkReader(ByteSource& source, std::size_t chunkBytes, std::size_t room, bool readAhead);
  ~ChunkReader();
  ChunkReader(const ChunkReader&) = delete;
  ChunkReader& operator=(const ChunkReader&) = delete;

  // The next chunk; the one returned before is given back and must no longer be read.
  Chunk Next(FileError& error);
  std::size_t room() const { return room_; }

 private:
  struct Slot {
    std::unique_ptr<char[]> buffer;
    std::int64_t size = 0;
    FileError error;
    bool filled = false;
  };
  void ReadAhead();
  std::int64_t ReadInto(Slot& slot, FileError& error);

  ByteSource& source_;
  std::size_t chunkBytes_;
  std::size_t room_;
  Slot slots_[2];
  int next_ = 0;
  int held_ = -1;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace skerrivel
