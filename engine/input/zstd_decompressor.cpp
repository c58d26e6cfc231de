// zstd through its own streaming decoder, frame after frame; skippable frames skipped.
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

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
    // Text left in the decoder by a call whose output filled up goes out first, in calls with no
    // input: a failing call reports none of what it wrote, so a damaged block in the same call
    // would take that text along, or not, as the buffers happened to split the text.
    if (flushing_) {
      const char* none = in;
      bool moved = false;
      if (const std::optional<Result> failed = Step(none, 0, out, outEnd, moved))
        return *failed;
      if (moved)
        return Result::kProgress;
    }
    // No more than the decoder asks for (the next block and the header after it): a damaged
    // block is then found in a call of its own, the blocks before it already out. Only a damaged
    // block header takes the block before it along.
    const std::size_t offered = std::min(static_cast<std::size_t>(inEnd - in), wanted_);
    bool moved = false;
    if (const std::optional<Result> failed = Step(in, offered, out, outEnd, moved))
      return *failed;
    if (inputEnds && in == inEnd && !moved)
      return frameDone_ ? Result::kEnd : Result::kCutShort;
    return Result::kProgress;
  }

  bool BetweenMembers() const override { return frameDone_ && !flushing_; }

 private:
  // One call of the decoder on offered bytes from in; the damage it found, if any.
  std::optional<Result> Step(const char*& in, std::size_t offered, char*& out, char* outEnd,
                             bool& moved) {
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
    flushing_ = output.pos == output.size;
    // The next block and the next block's header; 0 at a frame's end, and then a header.
    wanted_ = hint != 0 ? hint : kFrameHeaderStart;
    moved = input.pos > 0 || output.pos > 0;
    // 0: a frame is complete and all of it is out. (A call that moves nothing after that asks
    // for the next frame's header, which says nothing about the last one.)
    if (moved)
      frameDone_ = hint == 0;
    if (moved && frameDone_) {
      if (!frame_.GaveItsSize())
        return Result::kCorrupt;
      frame_ = {};
    }
    return std::nullopt;
  }

  // The bytes a frame header is told by at first; the decoder asks for the rest.
  static constexpr std::size_t kFrameHeaderStart = 5;

  ZSTD_DStream* stream_;
  std::size_t wanted_ = kFrameHeaderStart;  // input the decoder asks for next
  bool frameDone_ = false;
  bool flushing_ = false;  // the last call filled the output: text may wait inside
  FrameSizeCheck frame_;
};

// Walks the frames by their headers and their blocks' headers, skipping what lies between, so
// that every frame's start is known without decoding. Anything not a frame stops the walk: the
// frames from there are decoded one after the other.
class ZstdFrameStarts : public MemberStarts {
 public:
  void Look(std::string_view bytes, std::uint64_t offset,
            std::vector<std::uint64_t>& starts) override {
    std::size_t at = 0;
    while (at < bytes.size() && step_ != Step::kLost) {
      if (step_ == Step::kMagic && got_ == 0 && skip_ == 0 && !reported_) {
        starts.push_back(offset + at);
        reported_ = true;
      }
      if (skip_ > 0) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(skip_, bytes.size() - at));
        at += n;
        skip_ -= n;
        continue;
      }
      const std::size_t n = std::min(wanted_ - got_, bytes.size() - at);
      std::memcpy(header_ + got_, bytes.data() + at, n);
      got_ += n;
      at += n;
      if (got_ < wanted_)
        break;
      got_ = 0;
      Next();
    }
  }

 private:
  enum class Step { kMagic, kSkippableSize, kDescriptor, kHeaderRest, kBlockHeader, kLost };

  // The header bytes wanted are in; what they say, and what is wanted next.
  void Next() {
    const auto byte = [this](std::size_t i) { return static_cast<std::uint32_t>(header_[i]); };
    switch (step_) {
      case Step::kMagic: {
        reported_ = false;
        const std::uint32_t magic = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
        if ((magic & 0xFFFFFFF0u) == 0x184D2A50u)
          return Want(Step::kSkippableSize, 4);
        if (magic == 0xFD2FB528u)
          return Want(Step::kDescriptor, 1);
        step_ = Step::kLost;
        return;
      }
      case Step::kSkippableSize:
        skip_ = byte(0) | byte(1) << 8 | byte(2) << 16 | std::uint64_t{byte(3)} << 24;
        return Want(Step::kMagic, 4);
      case Step::kDescriptor: {
        const std::uint32_t descriptor = byte(0);
        const bool singleSegment = (descriptor >> 5 & 1) != 0;
        checksum_ = (descriptor >> 2 & 1) != 0;
        static constexpr std::size_t kDictionaryIdBytes[] = {0, 1, 2, 4};
        static constexpr std::size_t kContentSizeBytes[] = {0, 2, 4, 8};
        const std::size_t contentSizeFlag = descriptor >> 6;
        std::size_t rest =
            (singleSegment ? 0 : 1) + kDictionaryIdBytes[descriptor & 3] +
            (contentSizeFlag == 0 && singleSegment ? 1 : kContentSizeBytes[contentSizeFlag]);
        if ((descriptor & 0x08) != 0) {  // reserved
          step_ = Step::kLost;
          return;
        }
        if (rest == 0)
          return Want(Step::kBlockHeader, 3);
        return Want(Step::kHeaderRest, rest);
      }
      case Step::kHeaderRest:
        return Want(Step::kBlockHeader, 3);
      case Step::kBlockHeader: {
        const std::uint32_t header = byte(0) | byte(1) << 8 | byte(2) << 16;
        const bool last = (header & 1) != 0;
        const std::uint32_t type = header >> 1 & 3;
        const std::uint32_t size = header >> 3;
        if (type == 3) {
          step_ = Step::kLost;
          return;
        }
        skip_ = type == 1 ? 1 : size;
        if (!last)
          return Want(Step::kBlockHeader, 3);
        if (checksum_)
          skip_ += 4;
        return Want(Step::kMagic, 4);
      }
      case Step::kLost:
        return;
    }
  }

  void Want(Step step, std::size_t bytes) {
    step_ = step;
    wanted_ = bytes;
  }

  Step step_ = Step::kMagic;
  std::size_t wanted_ = 4;  // header bytes wanted for step_
  std::size_t got_ = 0;
  unsigned char header_[8] = {};
  std::uint64_t skip_ = 0;  // bytes to pass before those
  bool checksum_ = false;
  bool reported_ = false;  // the start of the frame whose magic is wanted
};

}  // namespace

std::unique_ptr<Decompressor> MakeZstdDecompressor() {
  return std::make_unique<ZstdDecompressor>();
}

std::unique_ptr<MemberStarts> MakeZstdFrameStarts() {
  return std::make_unique<ZstdFrameStarts>();
}

}  // namespace skerrivel
