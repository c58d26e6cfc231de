// zstd through its own streaming decoder, frame after frame; skippable frames skipped.
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "engine/input/decompressor_formats.h"

namespace skerrivel {
namespace {

// The largest window a frame may ask for: 1 GiB, what zstd --long=30 writes, far past the
// library's default of 128 MiB. The decoder holds the whole window (less when the frame says its
// text is smaller), so this bounds what one hostile header can make it ask for; it is xz's limit
// too. Where the system refuses that much (ulimit -v), the file is out of memory, not damaged.
constexpr int kWindowLogMost = 30;

// The size a frame's header declares, against the text it gave. The library checks it only on
// some paths (not after an empty last block read in pieces), so whether a wrong size is found
// would depend on how the reads split the frame.
class FrameSizeCheck {
 public:
  // The decoder consumed `consumed` bytes from in and gave `decoded` bytes of this frame.
  void Consumed(const char* in, std::size_t consumed, std::size_t decoded) {
    const std::size_t kept = std::min(consumed, sizeof header_ - headerBytes_);
    std::memcpy(header_ + headerBytes_, in, kept);
    headerBytes_ += kept;
    decoded_ += decoded;
  }
  // At the frame's end: whether it gave what its header says (skippable frames give nothing).
  bool GaveItsSize() const {
    const unsigned long long declared = ZSTD_getFrameContentSize(header_, headerBytes_);
    return declared == ZSTD_CONTENTSIZE_UNKNOWN || declared == ZSTD_CONTENTSIZE_ERROR ||
           declared == decoded_;
  }

 private:
  char header_[18] = {};  // a frame header's most bytes
  std::size_t headerBytes_ = 0;
  std::uint64_t decoded_ = 0;
};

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
    // No more than the decoder asks for (the next block and the header after it): a failing call
    // reports none of what it wrote, so a damaged block is then found in a call of its own, the
    // blocks before it already out. Only a damaged block header takes the block before it along.
    const std::size_t offered = std::min(static_cast<std::size_t>(inEnd - in), wanted_);
    ZSTD_inBuffer input{in, offered, 0};
    ZSTD_outBuffer output{out, static_cast<std::size_t>(outEnd - out), 0};
    const std::size_t hint = ZSTD_decompressStream(stream_, &output, &input);
    frame_.Consumed(in, input.pos, output.pos);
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
    // The next block and the next block's header; 0 at a frame's end, and then a header.
    wanted_ = hint != 0 ? hint : kFrameHeaderStart;
    const bool moved = input.pos > 0 || output.pos > 0;
    // 0: a frame is complete and all of it is out. (A call that moves nothing after that asks
    // for the next frame's header, which says nothing about the last one.)
    if (moved)
      frameDone_ = hint == 0;
    if (moved && frameDone_) {
      if (!frame_.GaveItsSize())
        return Result::kCorrupt;
      frame_ = {};
    }
    if (inputEnds && in == inEnd && !moved)
      return frameDone_ ? Result::kEnd : Result::kCutShort;
    return Result::kProgress;
  }

 private:
  // The bytes a frame header is told by at first; the decoder asks for the rest.
  static constexpr std::size_t kFrameHeaderStart = 5;

  ZSTD_DStream* stream_;
  std::size_t wanted_ = kFrameHeaderStart;  // input the decoder asks for next
  bool frameDone_ = false;
  FrameSizeCheck frame_;
};

}  // namespace

std::unique_ptr<Decompressor> MakeZstdDecompressor() {
  return std::make_unique<ZstdDecompressor>();
}

}  // namespace skerrivel
