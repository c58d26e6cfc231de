// gzip through ISA-L's inflate, member after member.
#include <isa-l/igzip_lib.h>

#include <new>

#include "engine/input/decompressor_formats.h"

namespace skerrivel {
namespace {

// Whether [in, end) holds a member's whole header, or bytes that are no gzip header at all (for
// inflate to refuse). Inflate is handed a header only whole: resumed in the middle of a header
// (a file name cut by a pipe's read) it failed at random here.
bool HeaderReady(const char* in, const char* end) {
  const auto size = static_cast<std::size_t>(end - in);
  const auto byte = [in](std::size_t i) { return static_cast<unsigned char>(in[i]); };
  if ((size >= 1 && byte(0) != 0x1f) || (size >= 2 && byte(1) != 0x8b))
    return true;
  if (size < 10)
    return false;
  const unsigned flags = byte(3);
  std::size_t pos = 10;
  if ((flags & 0x04) != 0) {  // FEXTRA: its length, then its bytes
    if (pos + 2 > size)
      return false;
    pos += 2 + (byte(pos) | byte(pos + 1) << 8);
  }
  for (const unsigned text : {0x08u, 0x10u}) {  // FNAME, FCOMMENT: up to a zero byte
    if ((flags & text) == 0)
      continue;
    while (pos < size && byte(pos) != 0)
      ++pos;
    if (pos >= size)
      return false;
    ++pos;
  }
  if ((flags & 0x02) != 0)  // FHCRC
    pos += 2;
  return pos <= size;
}

class GzipDecompressor : public Decompressor {
 public:
  GzipDecompressor() : state_(std::make_unique<inflate_state>()) { StartMember(); }

  Result Decode(const char*& in, const char* inEnd, char*& out, char* outEnd,
                bool inputEnds) override {
    if (memberDone_) {
      if (in == inEnd)
        return inputEnds ? Result::kEnd : Result::kProgress;
      // More follows a whole member: it must be another (its header is checked by inflate).
      StartMember();
    }
    if (headerPending_) {
      if (!HeaderReady(in, inEnd))
        return inputEnds ? Result::kCutShort : Result::kProgress;  // kProgress: more input first
      headerPending_ = false;
    }
    state_->next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(in));
    state_->avail_in = static_cast<std::uint32_t>(inEnd - in);
    state_->next_out = reinterpret_cast<std::uint8_t*>(out);
    state_->avail_out = static_cast<std::uint32_t>(outEnd - out);
    const int status = isal_inflate(state_.get());
    in = reinterpret_cast<const char*>(state_->next_in);
    out = reinterpret_cast<char*>(state_->next_out);
    // ISAL_NEED_DICT too: a gzip member never refers to a preset dictionary.
    if (status != ISAL_DECOMP_OK && status != ISAL_END_INPUT && status != ISAL_OUT_OVERFLOW)
      return Result::kCorrupt;
    if (state_->block_state == ISAL_BLOCK_FINISH)
      memberDone_ = true;
    return Result::kProgress;
  }

 private:
  void StartMember() {
    isal_inflate_init(state_.get());
    state_->crc_flag = ISAL_GZIP;
    memberDone_ = false;
    headerPending_ = true;
  }

  std::unique_ptr<inflate_state> state_;  // large: kept off the stack
  bool memberDone_ = false;
  bool headerPending_ = true;
};

}  // namespace

std::unique_ptr<Decompressor> MakeGzipDecompressor() {
  return std::make_unique<GzipDecompressor>();
}

}  // namespace skerrivel
