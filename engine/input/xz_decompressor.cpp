// xz through liblzma, its streams one after the other, the blocks of a multi-block stream (xz -T)
// decoded on every core.
#include <lzma.h>

#include <algorithm>
#include <cstdint>
#include <new>

#include "engine/core/usable_cores.h"
#include "engine/input/decompressor_formats.h"

namespace skerrivel {
namespace {

// Far above what xz's presets use (64 MiB for -9), so that only a hostile header is refused.
constexpr std::uint64_t kMemoryLimit = std::uint64_t{1} << 30;
// The threads' blocks in flight take about this at most: liblzma runs fewer threads where blocks
// are so large that more would need more (a stream of one block is decoded on one).
constexpr std::uint64_t kThreadingMemory = std::uint64_t{512} << 20;

class XzDecompressor : public Decompressor {
 public:
  XzDecompressor() {
    const unsigned threads = std::min(UsableCores(), 64u);
    // On one core the threaded decoder's hand-over between its threads costs a few percent.
    if (threads == 1) {
      if (lzma_stream_decoder(&stream_, kMemoryLimit, LZMA_CONCATENATED) != LZMA_OK)
        throw std::bad_alloc();
      return;
    }
    lzma_mt options{};
    options.flags = LZMA_CONCATENATED;
    options.threads = threads;
    // No timeout: every call returns with progress, or having needed more input, as the reader
    // of this decoder expects.
    options.timeout = 0;
    options.memlimit_threading = kThreadingMemory;
    options.memlimit_stop = kMemoryLimit;
    if (lzma_stream_decoder_mt(&stream_, &options) != LZMA_OK)
      throw std::bad_alloc();
  }
  ~XzDecompressor() override { lzma_end(&stream_); }
  XzDecompressor(const XzDecompressor&) = delete;
  XzDecompressor& operator=(const XzDecompressor&) = delete;

  Result Decode(const char*& in, const char* inEnd, char*& out, char* outEnd,
                bool inputEnds) override {
    if (ended_)
      return in == inEnd ? Result::kEnd : Result::kCorrupt;
    stream_.next_in = reinterpret_cast<const std::uint8_t*>(in);
    stream_.avail_in = static_cast<std::size_t>(inEnd - in);
    stream_.next_out = reinterpret_cast<std::uint8_t*>(out);
    stream_.avail_out = static_cast<std::size_t>(outEnd - out);
    // With concatenated streams, only the finish action tells the decoder that no more follow.
    const lzma_ret status = lzma_code(&stream_, inputEnds ? LZMA_FINISH : LZMA_RUN);
    in = reinterpret_cast<const char*>(stream_.next_in);
    out = reinterpret_cast<char*>(stream_.next_out);
    switch (status) {
      case LZMA_OK:
        return Result::kProgress;
      case LZMA_STREAM_END:
        ended_ = true;
        return Result::kEnd;
      case LZMA_BUF_ERROR:
        // No progress was possible: more input is needed, and with none to come it is cut short.
        return inputEnds ? Result::kCutShort : Result::kProgress;
      case LZMA_MEM_ERROR:
      case LZMA_MEMLIMIT_ERROR:
        return Result::kOutOfMemory;
      default:
        return Result::kCorrupt;
    }
  }

 private:
  lzma_stream stream_ = LZMA_STREAM_INIT;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<Decompressor> MakeXzDecompressor() {
  return std::make_unique<XzDecompressor>();
}

}  // namespace skerrivel
