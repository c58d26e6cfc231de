// bzip2 in blocks on several threads. Blocks start at a 48-bit magic, at any bit: each magic found
// ends the block before it, which is made a stream of its own (the block's bits between a header
// and a stream end whose CRC is the block's) and decoded by the crew. The reader takes the blocks
// in order, each where the one before it ended, and checks each stream's combined CRC at its end.
// A block that does not decode whole is tried again up to later magics (a magic that chance put
// inside a block's data); failing that it is damaged, or the file cut short, and from there one
// libbz2 decoder reads on as if it had read from the start: it is given a stream header and a
// small block whose bits end where the block's first bit lies in its byte, then the file's own
// bytes, so that it gives the same text and meets the same damage.
#include <bzlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/input/bzip2_bits.h"
#include "engine/input/compressed_window.h"
#include "engine/input/decode_crew.h"
#include "engine/input/decompressor_formats.h"

namespace skerrivel {
namespace {

using internal::Bzip2Magic;

// Compressed bytes taken from the caller at a time.
constexpr std::size_t kTakeBytes = std::size_t{256} << 10;
// A block's bits are at most about 20 for each of its 900,000 symbols and its tables: a span
// between magics longer than this holds no whole block.
constexpr std::uint64_t kBlockBitsMost = std::uint64_t{4} << 23;
// A block of 900,000 bytes gives at most 51 times that (runs of 255 kept as 5 bytes).
constexpr std::size_t kBlockTextMost = std::size_t{64} << 20;
// Where a decoder is given no bytes.
constexpr char kNoBytes[1] = {};
// A block's magic and CRC.
constexpr std::uint64_t kBlockHeaderBits = 80;

// The text of stream, one block made a stream: whole when it ends exactly with the stream.
DecodedPiece DecodeBlockStream(const std::string& stream, DecodedPiece piece, TextBudget* budget,
                               const std::atomic<bool>* stop) {
  piece.size = 0;
  piece.whole = false;
  bz_stream decoder{};
  if (BZ2_bzDecompressInit(&decoder, 0, 0) != BZ_OK)
    return piece;
  decoder.next_in = const_cast<char*>(stream.data());
  decoder.avail_in = static_cast<unsigned>(stream.size());
  for (;;) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed))
      break;
    if (piece.size == piece.capacity && !GrowText(piece, 1 << 20, kBlockTextMost, budget))
      break;
    decoder.next_out = piece.bytes.get() + piece.size;
    decoder.avail_out =
        static_cast<unsigned>(std::min<std::size_t>(piece.capacity - piece.size, 1u << 30));
    const unsigned before = decoder.avail_out;
    const int status = BZ2_bzDecompress(&decoder);
    piece.size += before - decoder.avail_out;
    if (status == BZ_STREAM_END) {
      piece.whole = decoder.avail_in == 0;
      break;
    }
    if (status != BZ_OK || (decoder.avail_out > 0 && decoder.avail_in == 0))
      break;
  }
  BZ2_bzDecompressEnd(&decoder);
  return piece;
}

class Bzip2BlockDecompressor : public Decompressor {
 public:
  explicit Bzip2BlockDecompressor(unsigned threads)
      : piecesAhead_(2 * threads + 2),
        windowMost_(piecesAhead_ * (std::size_t{1} << 20) + (std::size_t{8} << 20)),
        spares_(piecesAhead_),
        crew_(threads) {}

  Result Decode(const char*& in, const char* inEnd, char*& out, char* outEnd,
                bool inputEnds) override {
    char* const outStart = out;
    for (;;) {
      Take(in, inEnd);
      const bool ended = inputEnds && in == inEnd;
      const bool allTaken = in == inEnd;
      Step step = Step::kGoOn;
      switch (phase_) {
        case Phase::kHeader:
          step = ReadHeader(ended);
          break;
        case Phase::kBlocks:
          step = ReadBlock(out, outEnd, ended);
          break;
        case Phase::kAlone:
          return DecodeAlone(out, outEnd, ended);
      }
      switch (step) {
        case Step::kGoOn:
          if (out == outEnd)
            return Result::kProgress;
          continue;
        case Step::kMoreInput:
          if (allTaken || out != outStart)
            return Result::kProgress;
          // Nowhere to put more input: what is held spans too far to be blocks.
          if (phase_ == Phase::kHeader)
            GoAlone(streamByte_ * 8, false);
          else
            GoAlone(blockBit_, true);
          continue;
        case Step::kEnd:
          return Result::kEnd;
        case Step::kCorrupt:
          return Result::kCorrupt;
        case Step::kCutShort:
          return Result::kCutShort;
      }
    }
  }

 private:
  enum class Phase { kHeader, kBlocks, kAlone };
  enum class Step { kGoOn, kMoreInput, kEnd, kCorrupt, kCutShort };

  struct Piece {
    std::uint64_t from = 0;  // bits
    std::uint64_t to = 0;
    char level = '9';
    std::shared_ptr<DecodeCrew::Ticket> ticket;  // until its text is taken
    DecodedPiece text;
    bool taken = false;
    bool tryAgain = false;      // tried again up to the magics then known, more wanted
    std::uint64_t triedTo = 0;  // the last magic it was tried up to
  };

  std::uint64_t WindowEndBit() const { return window_.End() * 8; }

  void Take(const char*& in, const char* inEnd) {
    while (in < inEnd && pieces_.size() < piecesAhead_ && window_.Size() < windowMost_) {
      const std::string_view bytes(in, std::min(static_cast<std::size_t>(inEnd - in), kTakeBytes));
      window_.Append(bytes);
      in += bytes.size();
      if (phase_ == Phase::kAlone)
        continue;
      found_.clear();
      finder_.Look(bytes, found_);
      for (const Bzip2Magic& magic : found_) {
        // The magic ends the block whose magic came before it.
        if (lastMagic_ && !lastMagic_->streamEnd && lastMagic_->bit >= blockBit_)
          Dispatch(lastMagic_->bit, magic.bit);
        magics_.push_back(magic);
        lastMagic_ = magic;
      }
    }
  }

  void Dispatch(std::uint64_t from, std::uint64_t to) {
    auto bytes = std::make_shared<const std::string>(
        window_.Copy(from / 8, std::min(to / 8 + 1, window_.End())));
    const std::uint64_t base = from / 8 * 8;
    auto memory = std::make_shared<DecodedPiece>(spares_.Take());
    Piece piece;
    piece.from = from;
    piece.to = to;
    piece.level = level_;
    piece.ticket = crew_.Give([bytes, base, from, to, level = level_, memory,
                               &budget = budget_](const std::atomic<bool>& stop) {
      // Too short to hold a block's magic and CRC: no block ends there.
      if (to - from < kBlockHeaderBits)
        return DecodedPiece{};
      const std::string stream =
          internal::Bzip2BlockAsStream(*bytes, from - base, to - base, level);
      return DecodeBlockStream(stream, std::move(*memory), &budget, &stop);
    });
    pieces_.push_back(std::move(piece));
  }

  // A stream's header at streamByte_ and its first magic right after it.
  Step ReadHeader(bool ended) {
    const std::uint64_t start = streamByte_;
    if (ended && window_.End() == start && start > 0)
      return Step::kEnd;
    // The magic after the header is found once six bytes more are seen.
    if (window_.End() < start + 11 && !ended)
      return Step::kMoreInput;
    const std::string header = window_.Copy(start, start + 4);
    DropMagicsBefore(start * 8 + 32);
    const bool valid = header.size() == 4 && header.compare(0, 3, "BZh") == 0 && header[3] >= '1' &&
                       header[3] <= '9' && !magics_.empty() &&
                       magics_.front().bit == start * 8 + 32;
    if (!valid) {
      GoAlone(start * 8, false);
      return Step::kGoOn;
    }
    level_ = header[3];
    combined_ = 0;
    blockBit_ = start * 8 + 32;
    phase_ = Phase::kBlocks;
    return Step::kGoOn;
  }

  // The block, or the stream end, at blockBit_.
  Step ReadBlock(char*& out, char* outEnd, bool ended) {
    DropMagicsBefore(blockBit_);
    DropPiecesBefore(blockBit_);
    if (magics_.empty() || magics_.front().bit != blockBit_)
      return Lost();
    if (magics_.front().streamEnd) {
      if (WindowEndBit() < blockBit_ + 80)
        return ended ? Step::kCutShort : Step::kMoreInput;
      if (Bits(blockBit_ + 48, 32) != combined_)
        return Step::kCorrupt;
      streamByte_ = (blockBit_ + 80 + 7) / 8;
      window_.DropBefore(streamByte_);
      phase_ = Phase::kHeader;
      return Step::kGoOn;
    }
    if (pieces_.empty() || pieces_.front().from != blockBit_) {
      // Its end not yet seen.
      if (!ended && window_.Size() < windowMost_)
        return Step::kMoreInput;
      GoAlone(blockBit_, true);
      return Step::kGoOn;
    }
    Piece& piece = pieces_.front();
    if (!piece.taken) {
      if (piece.ticket) {
        piece.text = piece.ticket->Take();
        piece.ticket.reset();
        piece.tryAgain = !piece.text.whole || piece.level != level_;
      }
      if (piece.tryAgain) {
        const Step retried = TryAgain(piece, ended);
        if (retried != Step::kGoOn || phase_ == Phase::kAlone)
          return retried;
      }
      piece.taken = true;
      combined_ =
          (combined_ << 1 | combined_ >> 31) ^ static_cast<std::uint32_t>(Bits(blockBit_ + 48, 32));
    }
    const std::size_t n =
        std::min(static_cast<std::size_t>(outEnd - out), piece.text.size - given_);
    std::memcpy(out, piece.text.bytes.get() + given_, n);
    out += n;
    given_ += n;
    if (given_ == piece.text.size) {
      given_ = 0;
      blockBit_ = piece.to;
      window_.DropBefore(blockBit_ / 8);
      DropFront();
    }
    return Step::kGoOn;
  }

  // The piece at blockBit_ did not decode whole (or was made for another level): the block from
  // there up to each later magic, in turn, decoded here; piece then holds the one that proved
  // whole, or the reader decodes on alone.
  Step TryAgain(Piece& piece, bool ended) {
    for (const Bzip2Magic& magic : magics_) {
      if (magic.bit < blockBit_ + kBlockHeaderBits || magic.bit <= piece.triedTo)
        continue;
      if (magic.bit - blockBit_ > kBlockBitsMost)
        break;
      piece.triedTo = magic.bit;
      const std::string stream =
          internal::Bzip2BlockAsStream(window_.Copy(blockBit_ / 8, magic.bit / 8 + 1),
                                       blockBit_ % 8, magic.bit - blockBit_ / 8 * 8, level_);
      piece.text = DecodeBlockStream(stream, std::move(piece.text), nullptr, nullptr);
      if (piece.text.whole) {
        piece.to = magic.bit;
        piece.tryAgain = false;
        return Step::kGoOn;
      }
    }
    // More magics may come: try again with them.
    if (!ended && WindowEndBit() - blockBit_ <= kBlockBitsMost && window_.Size() < windowMost_)
      return Step::kMoreInput;
    GoAlone(blockBit_, true);
    return Step::kGoOn;
  }

  // Where the bits at blockBit_ are no magic: only damage could do that (a block that proved
  // whole ends at a magic); the decoder alone says what it is.
  Step Lost() {
    GoAlone(blockBit_, true);
    return Step::kGoOn;
  }

  // From bit on, one decoder decodes the rest; inStream: bit lies inside a stream (its header
  // read), so that the decoder is led there by a header and a small block.
  void GoAlone(std::uint64_t bit, bool inStream) {
    phase_ = Phase::kAlone;
    alone_ = MakeBzip2Decompressor();
    aloneByte_ = bit / 8;
    if (inStream) {
      internal::Bzip2Lead lead = internal::Bzip2LeadFor(static_cast<unsigned>(bit % 8), level_);
      if (bit % 8 != 0) {
        const unsigned keep = (1u << (8 - bit % 8)) - 1;
        lead.bytes.back() = static_cast<char>(
            static_cast<unsigned char>(lead.bytes.back()) |
            (static_cast<unsigned char>(window_.Copy(aloneByte_, aloneByte_ + 1)[0]) & keep));
        ++aloneByte_;
      }
      lead_ = std::move(lead.bytes);
      skip_ = lead.textBytes;
    }
    // The pieces ahead are of no more use.
    while (!pieces_.empty())
      DropFront();
  }

  Result DecodeAlone(char*& out, char* outEnd, bool ended) {
    for (;;) {
      const bool fromLead = leadUsed_ < lead_.size();
      const std::string_view bytes =
          fromLead ? std::string_view(lead_).substr(leadUsed_) : window_.From(aloneByte_);
      const bool last = ended && (fromLead ? window_.End() == aloneByte_
                                           : aloneByte_ + bytes.size() == window_.End());
      // Never a null pointer, even with no bytes: the decoders copy from it.
      const char* in = bytes.empty() ? kNoBytes : bytes.data();
      const char* const inBefore = in;
      char* const outBefore = out;
      const Result result = alone_->Decode(in, inBefore + bytes.size(), out, outEnd, last);
      const auto used = static_cast<std::size_t>(in - inBefore);
      if (fromLead) {
        leadUsed_ += used;
      } else {
        aloneByte_ += used;
        window_.DropBefore(aloneByte_);
      }
      // The small block's text is not the file's.
      if (skip_ > 0 && out > outBefore) {
        const std::size_t n = std::min(skip_, static_cast<std::size_t>(out - outBefore));
        std::memmove(outBefore, outBefore + n, static_cast<std::size_t>(out - outBefore) - n);
        out -= n;
        skip_ -= n;
      }
      if (result != Result::kProgress || out == outEnd)
        return result;
      if ((used == 0 && out == outBefore) || (!fromLead && bytes.empty()))
        return result;  // more input wanted
    }
  }

  std::uint64_t Bits(std::uint64_t bit, unsigned count) const {
    const std::string bytes = window_.Copy(bit / 8, (bit + count + 7) / 8);
    return internal::Bzip2Bits(bytes, bit % 8, count);
  }

  void DropMagicsBefore(std::uint64_t bit) {
    while (!magics_.empty() && magics_.front().bit < bit)
      magics_.pop_front();
  }

  void DropPiecesBefore(std::uint64_t bit) {
    while (!pieces_.empty() && pieces_.front().from < bit)
      DropFront();
  }

  void DropFront() {
    Piece& piece = pieces_.front();
    spares_.PutBack(piece.ticket, piece.text, &budget_);
    pieces_.pop_front();
  }

  const std::size_t piecesAhead_;
  const std::size_t windowMost_;

  CompressedWindow window_;
  internal::Bzip2MagicFinder finder_;
  std::vector<Bzip2Magic> found_;
  std::deque<Bzip2Magic> magics_;  // from blockBit_ on
  std::optional<Bzip2Magic> lastMagic_;
  std::deque<Piece> pieces_;
  SpareTexts spares_;
  TextBudget budget_;

  Phase phase_ = Phase::kHeader;
  std::uint64_t streamByte_ = 0;  // where the stream being read starts
  char level_ = '9';              // its block size
  std::uint32_t combined_ = 0;    // its blocks' CRCs so far
  std::uint64_t blockBit_ = 0;    // where its next block starts
  std::size_t given_ = 0;         // of that block's text

  // Decoding alone from aloneByte_, led there by lead_.
  std::unique_ptr<Decompressor> alone_;
  std::uint64_t aloneByte_ = 0;
  std::string lead_;
  std::size_t leadUsed_ = 0;
  std::size_t skip_ = 0;  // of its text, the small block's

  // Last: its threads end before the rest goes.
  DecodeCrew crew_;
};

}  // namespace

std::unique_ptr<Decompressor> MakeBzip2BlockDecompressor(unsigned threads) {
  return std::make_unique<Bzip2BlockDecompressor>(threads);
}

}  // namespace skerrivel
