// zstd through its own streaming decoder, frame after frame; skippable frames skipped.
#include <zstd.h>
#include <zstd_errors.h>

#include <new>

#include "engine/input/decompressor_formats.h"

namespace skerrivel {
namespace {

// The largest window a frame may ask for: 1 GiB, what zstd --long=30 writes, far past the
// library's default of 128 MiB. The decoder holds the whole window (less when the frame says its
// text is smaller), so this bounds what one hostile header can make it ask for; it is xz's limit
// too. Where the system refuses that much (ulimit -v), the file is out of memory, not damaged.
constexpr int kWindowLogMost = 30;

class ZstdDecompressor : public Decompressor {
 public:
  ZstdDecompressor() : stream_(ZSTD_createDStream()) {
    if (stream_ == nullptr)
      throw std::bad_alloc();
    if (ZSTD_isError(ZSTD_DCtx_setParameter(stream_, ZSTD_d_windowLogMax, kWindowLogMost)) != 0) {
      ZSTD_freeDStream(stream_);
      throw std::bad_alloc();
    }
  }
  ~ZstdDecompressor() override { ZSTD_freeDStream(stream_); }
  ZstdDecompressor(const ZstdDecompressor&) = delete;
  ZstdDecompressor& operator=(const ZstdDecompressor&) = delete;

  Result Decode(const char*& in, const char* inEnd, char*& out, char* outEnd,
                bool inputEnds) override {
    ZSTD_inBuffer input{in, static_cast<std::size_t>(inEnd - in), 0};
    ZSTD_outBuffer output{out, static_cast<std::size_t>(outEnd - out), 0};
    const std::size_t hint = ZSTD_decompressStream(stream_, &output, &input);
    in += input.pos;
    out += output.pos;
    if (ZSTD_isError(hint) != 0) {
      switch (ZSTD_getErrorCode(hint)) {
        case ZSTD_error_memory_allocation:
        case ZSTD_error_frameParameter_windowTooLarge:  // more than it may have
          return Result::kOutOfMemory;
        default:
          return Result::kCorrupt;
      }
    }
    const bool moved = input.pos > 0 || output.pos > 0;
    // 0: a frame is complete and all of it is out. (A call that moves nothing after that asks
    // for the next frame's header, which says nothing about the last one.)
    if (moved)
      frameDone_ = hint == 0;
    if (inputEnds && in == inEnd && !moved)
      return frameDone_ ? Result::kEnd : Result::kCutShort;
    return Result::kProgress;
  }

 private:
  ZSTD_DStream* stream_;
  bool frameDone_ = false;
};

}  // namespace

std::unique_ptr<Decompressor> MakeZstdDecompressor() {
  return std::make_unique<ZstdDecompressor>();
}

}  // namespace skerrivel
