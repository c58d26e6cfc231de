// zstd through its own streaming decoder, frame after frame.
#include <zstd.h>
#include <zstd_errors.h>

#include <new>

#include "engine/input/decompressor_formats.h"

namespace skerrivel {
namespace {

class ZstdDecompressor : public Decompressor {
 public:
  ZstdDecompressor() : stream_(ZSTD_createDStream()) {
    if (stream_ == nullptr)
      throw std::bad_alloc();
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
      return ZSTD_getErrorCode(hint) == ZSTD_error_memory_allocation ? Result::kOutOfMemory
                                                                     : Result::kCorrupt;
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
