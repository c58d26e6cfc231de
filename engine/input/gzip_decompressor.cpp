// gzip through ISA-L's inflate, member after member. Each member's header is read here as its
// bytes come, never held whole: a stored name or comment may be longer than any read (gzip -dc
// reads them), and ISA-L's own header reader, resumed in the middle of a header, failed at random
// here. Inflate gets the deflate data and checks the trailer.
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/decompressor_formats.h"

namespace skerrivel {
namespace {

// One member's header: the fixed ten bytes, then FEXTRA, FNAME, FCOMMENT and FHCRC as its flags
// say, each skipped as it comes; the header's CRC is checked when it has one.
class GzipHeaderReader {
 public:
  enum class Status { kMore, kDone, kCorrupt };

  void Start() { *this = GzipHeaderReader(); }
  // Takes header bytes from [in, end), moving in on past them; kDone once the header has ended
  // (in then at the deflate data), kMore while it goes on past end.
  Status Read(const char*& in, const char* end) {
    while (in < end && part_ != Part::kDone) {
      if (!ReadPart(in, end))
        return Status::kCorrupt;
    }
    return part_ == Part::kDone ? Status::kDone : Status::kMore;
  }

 private:
  enum class Part { kFixed, kExtraLength, kExtra, kName, kComment, kHeaderCrc, kDone };
  static constexpr std::size_t kFixedBytes = 10;
  static constexpr unsigned kExtraFlag = 0x04, kNameFlag = 0x08, kCommentFlag = 0x10,
                            kHeaderCrcFlag = 0x02, kReservedFlags = 0xE0;

  // Reads what it can of the current part; false when the header is not gzip's.
  bool ReadPart(const char*& in, const char* end) {
    const auto available = static_cast<std::size_t>(end - in);
    switch (part_) {
      case Part::kFixed:
      case Part::kExtraLength:
      case Part::kHeaderCrc: {
        const std::size_t wanted = part_ == Part::kFixed ? kFixedBytes : 2;
        const std::size_t n = std::min(wanted - got_, available);
        std::memcpy(bytes_ + got_, in, n);
        if (part_ != Part::kHeaderCrc)
          Checksum(in, n);
        in += n;
        got_ += n;
        if (part_ == Part::kFixed && !FixedSoFarValid())
          return false;
        if (got_ < wanted)
          return true;
        if (part_ == Part::kFixed)
          flags_ = bytes_[3];
        else if (part_ == Part::kExtraLength)
          left_ = bytes_[0] | std::size_t{bytes_[1]} << 8;
        else if ((bytes_[0] | unsigned{bytes_[1]} << 8) != (crc_ & 0xFFFF))
          return false;
        got_ = 0;
        part_ = part_ == Part::kExtraLength ? Part::kExtra : After(part_);
        return true;
      }
      case Part::kExtra: {
        const std::size_t n = std::min(left_, available);
        Checksum(in, n);
        in += n;
        left_ -= n;
        if (left_ == 0)
          part_ = After(Part::kExtra);
        return true;
      }
      case Part::kName:
      case Part::kComment: {
        // Up to and with its zero byte.
        const void* zero = std::memchr(in, '\0', available);
        const std::size_t n =
            zero == nullptr ? available
                            : static_cast<std::size_t>(static_cast<const char*>(zero) - in) + 1;
        Checksum(in, n);
        in += n;
        if (zero != nullptr)
          part_ = After(part_);
        return true;
      }
      case Part::kDone:
        break;
    }
    return true;
  }

  // The magic, deflate (the only method the format defines) and no reserved flag, as far as the
  // fixed bytes have come.
  bool FixedSoFarValid() const {
    static constexpr unsigned char kStart[] = {0x1f, 0x8b, 0x08};
    for (std::size_t i = 0; i < std::min(got_, sizeof kStart); ++i) {
      if (bytes_[i] != kStart[i])
        return false;
    }
    return got_ < 4 || (bytes_[3] & kReservedFlags) == 0;
  }

  // The part after part that the flags say is there.
  Part After(Part part) const {
    struct Field {
      Part part;
      unsigned flag;
    };
    static constexpr Field kOrder[] = {{Part::kExtraLength, kExtraFlag},
                                       {Part::kName, kNameFlag},
                                       {Part::kComment, kCommentFlag},
                                       {Part::kHeaderCrc, kHeaderCrcFlag}};
    // The extra field's bytes come after its length.
    const Part from = part == Part::kExtra ? Part::kExtraLength : part;
    bool passed = from == Part::kFixed;
    for (const Field& field : kOrder) {
      if (passed && (flags_ & field.flag) != 0)
        return field.part;
      passed = passed || field.part == from;
    }
    return Part::kDone;
  }

  void Checksum(const char* bytes, std::size_t size) {
    crc_ = crc32_gzip_refl(crc_, reinterpret_cast<const unsigned char*>(bytes), size);
  }

  Part part_ = Part::kFixed;
  unsigned char bytes_[kFixedBytes] = {};  // the fixed bytes, the extra length or the CRC
  std::size_t got_ = 0;                    // of those
  unsigned flags_ = 0;
  std::size_t left_ = 0;  // of the extra field
  std::uint32_t crc_ = 0;
};

class GzipDecompressor : public Decompressor {
 public:
  GzipDecompressor() : state_(std::make_unique<inflate_state>()) { StartMember(); }

  Result Decode(const char*& in, const char* inEnd, char*& out, char* outEnd,
                bool inputEnds) override {
    if (memberDone_) {
      if (in == inEnd)
        return inputEnds ? Result::kEnd : Result::kProgress;
      // More follows a whole member: it must be another.
      StartMember();
    }
    if (headerPending_) {
      switch (header_.Read(in, inEnd)) {
        case GzipHeaderReader::Status::kCorrupt:
          return Result::kCorrupt;
        case GzipHeaderReader::Status::kMore:
          return inputEnds ? Result::kCutShort : Result::kProgress;  // kProgress: more input first
        case GzipHeaderReader::Status::kDone:
          headerPending_ = false;
          break;
      }
    }
    state_->next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(in));
    state_->avail_in = static_cast<std::uint32_t>(inEnd - in);
    state_->next_out = reinterpret_cast<std::uint8_t*>(out);
    state_->avail_out = static_cast<std::uint32_t>(outEnd - out);
    const int status = isal_inflate(state_.get());
    in = reinterpret_cast<const char*>(state_->next_in);
    out = reinterpret_cast<char*>(state_->next_out);
    // ISAL_NEED_DICT too: a gzip member never refers to a preset dictionary. A wrong CRC or size
    // in the trailer is ISAL_INCORRECT_CHECKSUM.
    if (status != ISAL_DECOMP_OK && status != ISAL_END_INPUT && status != ISAL_OUT_OVERFLOW)
      return Result::kCorrupt;
    if (state_->block_state == ISAL_BLOCK_FINISH)
      memberDone_ = true;
    return Result::kProgress;
  }

  bool BetweenMembers() const override { return memberDone_; }

 private:
  void StartMember() {
    isal_inflate_init(state_.get());
    // The header is read here; inflate reads the deflate data and checks the trailer.
    state_->crc_flag = ISAL_GZIP_NO_HDR_VER;
    header_.Start();
    memberDone_ = false;
    headerPending_ = true;
  }

  std::unique_ptr<inflate_state> state_;  // large: kept off the stack
  GzipHeaderReader header_;
  bool memberDone_ = false;
  bool headerPending_ = true;
};

// Where a member may start: its magic, deflate, no reserved flag, and the extra flags and system
// that gzip's writers put there (XFL 0, 2 or 4; a system the format names, or 255, unknown), so
// that the bytes of deflate data are seldom taken for one. A member that another writer marked
// otherwise is decoded all the same, only not apart.
class GzipMemberStarts : public MemberStarts {
 public:
  void Look(std::string_view bytes, std::uint64_t offset,
            std::vector<std::uint64_t>& starts) override {
    // Starts in the last bytes of the previous call, seen now with the first bytes of these.
    if (!carry_.empty()) {
      std::string joined = carry_;
      joined.append(bytes.substr(0, kHeaderBytes - 1));
      for (std::size_t at = 0; at < carry_.size() && at + kHeaderBytes <= joined.size(); ++at) {
        if (IsStart(joined.data() + at))
          starts.push_back(offset - carry_.size() + at);
      }
    }
    for (std::size_t at = 0; at + kHeaderBytes <= bytes.size();) {
      const void* magic =
          std::memchr(bytes.data() + at, 0x1f, bytes.size() - kHeaderBytes + 1 - at);
      if (magic == nullptr)
        break;
      at = static_cast<std::size_t>(static_cast<const char*>(magic) - bytes.data());
      if (IsStart(bytes.data() + at))
        starts.push_back(offset + at);
      ++at;
    }
    const std::size_t kept = std::min(bytes.size(), kHeaderBytes - 1);
    // Fewer bytes than a header: what was carried stays in front of them.
    if (bytes.size() < kHeaderBytes - 1)
      carry_.append(bytes);
    else
      carry_.assign(bytes.substr(bytes.size() - kept));
    if (carry_.size() > kHeaderBytes - 1)
      carry_.erase(0, carry_.size() - (kHeaderBytes - 1));
  }

 private:
  static constexpr std::size_t kHeaderBytes = 10;

  static bool IsStart(const char* header) {
    const auto byte = [header](std::size_t i) { return static_cast<unsigned char>(header[i]); };
    const unsigned xfl = byte(8), os = byte(9);
    return byte(0) == 0x1f && byte(1) == 0x8b && byte(2) == 0x08 && (byte(3) & 0xE0) == 0 &&
           (xfl == 0 || xfl == 2 || xfl == 4) && (os <= 13 || os == 255);
  }

  std::string carry_;  // the last bytes seen, fewer than a header
};

}  // namespace

std::unique_ptr<Decompressor> MakeGzipDecompressor() {
  return std::make_unique<GzipDecompressor>();
}

std::unique_ptr<MemberStarts> MakeGzipMemberStarts() {
  return std::make_unique<GzipMemberStarts>();
}

}  // namespace skerrivel
