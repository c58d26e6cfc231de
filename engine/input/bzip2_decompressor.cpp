// bzip2 through libbz2, stream after stream.
#include <bzlib.h>

#include <new>

#include "engine/input/decompressor_formats.h"

namespace skerrivel {
namespace {

// Decodes streams with one bz_stream, ended and set up again for each; streamDone_ carries a
// stream's end over to the next call.
class Bzip2Decompressor : public Decompressor {
 public:
  Bzip2Decompressor() { StartStream(); }
  ~Bzip2Decompressor() override { BZ2_bzDecompressEnd(&stream_); }
  // libbz2's state points back at the bz_stream it was started with, so a copy could not go on
  // decoding.
  Bzip2Decompressor(const Bzip2Decompressor&) = delete;
  Bzip2Decompressor& operator=(const Bzip2Decompressor&) = delete;

  Result Decode(const char*& in, const char* inEnd, char*& out, char* outEnd,
                bool inputEnds) override {
    if (streamDone_) {
      if (in == inEnd)
        return inputEnds ? Result::kEnd : Result::kProgress;
      // More follows a whole stream: it must be another (its magic is checked by the decoder).
      BZ2_bzDecompressEnd(&stream_);
      StartStream();
    }
    stream_.next_in = const_cast<char*>(in);
    stream_.avail_in = static_cast<unsigned>(inEnd - in);
    stream_.next_out = out;
    stream_.avail_out = static_cast<unsigned>(outEnd - out);
    const int status = BZ2_bzDecompress(&stream_);
    // Taken before in and out are overwritten; text still held in the decoder counts as progress
    // even when no input is left.
    const bool moved = stream_.next_in != in || stream_.next_out != out;
    in = stream_.next_in;
    out = stream_.next_out;
    switch (status) {
      case BZ_STREAM_END:
        // Not kEnd yet: another stream may follow, so the next call decides from the input left.
        streamDone_ = true;
        return Result::kProgress;
      case BZ_OK:
        // No progress with nothing more to come: cut short.
        return inputEnds && in == inEnd && !moved ? Result::kCutShort : Result::kProgress;
      case BZ_MEM_ERROR:
        return Result::kOutOfMemory;
      // Also reached when the bytes after a whole stream do not begin another one.
      default:
        return Result::kCorrupt;
    }
  }

 private:
  void StartStream() {
    // Null allocator pointers make libbz2 use malloc and free.
    stream_ = bz_stream{};
    if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK)
      throw std::bad_alloc();
    streamDone_ = false;
  }

  bz_stream stream_{};
  bool streamDone_ = false;
};

}  // namespace

std::unique_ptr<Decompressor> MakeBzip2Decompressor() {
  return std::make_unique<Bzip2Decompressor>();
}

}  // namespace skerrivel
