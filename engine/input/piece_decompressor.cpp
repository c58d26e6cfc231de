// The compressed bytes are read ahead into a window and cut into pieces of whole members where a
// member may start; the crew decodes the pieces while the reader hands out those done, in order.
// Where no piece starts, or a piece does not prove whole (damage, a cut, a start that was none),
// the reader decodes on with one decoder, as if alone, and takes the pieces again at the first
// member boundary where one starts: the text and its damage are that decoder's.
#include "engine/input/piece_decompressor.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/thread_safety.h"
#include "engine/input/compressed_window.h"
#include "engine/input/decode_crew.h"

namespace skerrivel {
namespace {

// Compressed bytes taken from the caller at a time.
constexpr std::size_t kTakeBytes = std::size_t{256} << 10;
// Where a decoder is given no bytes.
constexpr char kNoBytes[1] = {};

// Decoders that ended between members, kept for the next pieces: a new one would take fresh
// memory for its window, which costs more than the decoding on some machines.
class SpareDecoders {
 public:
  explicit SpareDecoders(std::unique_ptr<Decompressor> (*makeOne)()) : makeOne_(makeOne) {}

  std::unique_ptr<Decompressor> Get() {
    {
      MutexLock lock(mutex_);
      if (!spares_.empty()) {
        std::unique_ptr<Decompressor> decoder = std::move(spares_.back());
        spares_.pop_back();
        return decoder;
      }
    }
    return makeOne_();
  }
  // decoder has ended between members: it takes the next member as a new one would.
  void Keep(std::unique_ptr<Decompressor> decoder) {
    MutexLock lock(mutex_);
    spares_.push_back(std::move(decoder));
  }

 private:
  std::unique_ptr<Decompressor> (*const makeOne_)();
  Mutex mutex_;
  std::vector<std::unique_ptr<Decompressor>> spares_ GUARDED_BY(mutex_);
};

// The text of bytes, decoded alone by one of decoders into piece's memory (grown within the
// budget's bounds); whole when they are whole members.
DecodedPiece DecodePiece(SpareDecoders& decoders, std::string_view bytes, std::size_t textMost,
                         DecodedPiece piece, TextBudget& budget, const std::atomic<bool>& stop) {
  piece.size = 0;
  piece.whole = false;
  std::unique_ptr<Decompressor> decoder = decoders.Get();
  const char* in = bytes.data();
  const char* const inEnd = in + bytes.size();
  for (;;) {
    if (stop.load(std::memory_order_relaxed))
      return piece;
    // Too large, or no memory for it now: not a piece.
    if (piece.size == piece.capacity && !GrowText(piece, bytes.size() * 8, textMost, &budget))
      return piece;
    const char* const inBefore = in;
    char* out = piece.bytes.get() + piece.size;
    char* const outBefore = out;
    const Decompressor::Result result =
        decoder->Decode(in, inEnd, out, piece.bytes.get() + piece.capacity, true);
    piece.size = static_cast<std::size_t>(out - piece.bytes.get());
    if (result == Decompressor::Result::kEnd) {
      piece.whole = in == inEnd;
      if (piece.whole)
        decoders.Keep(std::move(decoder));
      return piece;
    }
    if (result != Decompressor::Result::kProgress || (in == inBefore && out == outBefore))
      return piece;
  }
}

class PieceDecompressor : public Decompressor {
 public:
  PieceDecompressor(std::unique_ptr<Decompressor> (*makeOne)(),
                    std::unique_ptr<MemberStarts> starts, unsigned threads, PieceSizes sizes)
      : makeOne_(makeOne),
        starts_(std::move(starts)),
        sizes_(sizes),
        piecesAhead_(threads + 2),
        windowMost_(piecesAhead_ * 2 * sizes.bytes + sizes.bytesMost),
        spares_(piecesAhead_),
        decoders_(makeOne),
        crew_(threads) {}

  Result Decode(const char*& in, const char* inEnd, char*& out, char* outEnd,
                bool inputEnds) override {
    if (first_)
      return DecodeFirst(in, inEnd, out, outEnd, inputEnds);
    for (;;) {
      Take(in, inEnd);
      const bool ended = inputEnds && in == inEnd;
      if (ended && !lastCut_) {
        lastCut_ = true;
        // A last piece with none before it to overlap would only keep the reader waiting.
        Cut(window_.End(), !pieces_.empty());
      }
      if (own_) {
        bool toPieces = false;
        const Result result = DecodeOnOwn(out, outEnd, ended, toPieces);
        if (!toPieces)
          return result;
        continue;
      }
      if (pieces_.empty() || pieces_.front().start != pos_) {
        // The piece here is still being read in, and there is room for more.
        if (pieces_.empty() && open_.start == pos_ && !open_.tooLarge && !ended && in == inEnd)
          return Result::kProgress;
        // All the text is out, in whole pieces.
        if (ended && pos_ == window_.End() && pos_ > 0)
          return Result::kEnd;
        own_ = makeOne_();
        continue;
      }
      Piece& piece = pieces_.front();
      if (piece.ticket) {
        piece.text = piece.ticket->Take();
        piece.ticket.reset();
      }
      if (!piece.text.whole) {
        own_ = makeOne_();
        continue;
      }
      const std::size_t n =
          std::min(static_cast<std::size_t>(outEnd - out), piece.text.size - piece.given);
      std::memcpy(out, piece.text.bytes.get() + piece.given, n);
      out += n;
      piece.given += n;
      if (piece.given == piece.text.size) {
        pos_ = piece.end;
        window_.DropBefore(pos_);
        DropFront();
      }
      if (out == outEnd)
        return Result::kProgress;
    }
  }

 private:
  struct Piece {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::shared_ptr<DecodeCrew::Ticket> ticket;  // until its text is taken
    DecodedPiece text;
    std::size_t given = 0;  // of its text
  };
  // The piece being read in: from start to the window's end.
  struct OpenPiece {
    std::uint64_t start = 0;
    std::string bytes;
    bool tooLarge = false;
  };

  // The first member is decoded straight from the caller's bytes, as by its decoder alone: a
  // file of one member (most are) costs nothing more. Past it the bytes go through the window.
  Result DecodeFirst(const char*& in, const char* inEnd, char*& out, char* outEnd, bool inputEnds) {
    const char* const inBefore = in;
    const Result result = first_->Decode(in, inEnd, out, outEnd, inputEnds);
    pos_ += static_cast<std::size_t>(in - inBefore);
    if (result == Result::kProgress && first_->BetweenMembers()) {
      own_ = std::move(first_);
      window_ = CompressedWindow(pos_);
      open_ = OpenPiece{pos_, {}, false};
    }
    return result;
  }

  // Takes the caller's bytes into the window and the pieces while the pieces ahead are few.
  void Take(const char*& in, const char* inEnd) {
    while (in < inEnd && pieces_.size() < piecesAhead_ && window_.Size() < WindowMost()) {
      const std::string_view bytes(in, std::min(static_cast<std::size_t>(inEnd - in), kTakeBytes));
      const std::uint64_t offset = window_.End();
      window_.Append(bytes);
      found_.clear();
      starts_->Look(bytes, offset, found_);
      std::size_t from = 0;
      for (const std::uint64_t start : found_) {
        if (start < open_.start + sizes_.bytes)
          continue;
        if (start < offset) {
          // A start found only with these bytes, in those before them: the open piece ends
          // there, and its last bytes begin the next.
          const std::string next = window_.Copy(start, offset);
          if (!open_.tooLarge)
            open_.bytes.resize(open_.bytes.size() - next.size());
          Cut(start, true);
          Grow(next);
          continue;
        }
        const auto upTo = static_cast<std::size_t>(start - offset);
        Grow(bytes.substr(from, upTo - from));
        from = upTo;
        Cut(start, true);
      }
      Grow(bytes.substr(from));
      in += bytes.size();
    }
  }

  void Grow(std::string_view bytes) {
    if (open_.tooLarge)
      return;
    if (open_.bytes.size() + bytes.size() > sizes_.bytesMost) {
      open_.tooLarge = true;
      std::string().swap(open_.bytes);
      return;
    }
    open_.bytes.append(bytes);
  }

  // Ends the open piece at end and hands it to the crew (when worth it, large enough, and not
  // passed already by the reader's own decoder); the next starts there.
  void Cut(std::uint64_t end, bool worthIt) {
    if (worthIt && !open_.tooLarge && end - open_.start >= sizes_.bytes && open_.start >= pos_) {
      auto bytes = std::make_shared<const std::string>(std::move(open_.bytes));
      auto memory = std::make_shared<DecodedPiece>(spares_.Take());
      Piece piece;
      piece.start = open_.start;
      piece.end = end;
      piece.ticket = crew_.Give([&decoders = decoders_, bytes, textMost = sizes_.textMost, memory,
                                 &budget = budget_](const std::atomic<bool>& stop) {
        return DecodePiece(decoders, *bytes, textMost, std::move(*memory), budget, stop);
      });
      pieces_.push_back(std::move(piece));
    }
    open_ = OpenPiece{end, {}, false};
  }

  // Decodes with a decoder of its own from pos_ on, until it stands between members where a
  // piece starts (toPieces then true).
  Result DecodeOnOwn(char*& out, char* outEnd, bool ended, bool& toPieces) {
    for (;;) {
      while (!pieces_.empty() && pieces_.front().start < pos_)
        DropFront();
      if (own_->BetweenMembers() && PieceStartsAt(pos_)) {
        own_.reset();
        toPieces = true;
        return Result::kProgress;
      }
      const std::string_view bytes = window_.From(pos_);
      const bool last = ended && pos_ + bytes.size() == window_.End();
      // Never a null pointer, even with no bytes: the decoders copy from it.
      const char* in = bytes.empty() ? kNoBytes : bytes.data();
      char* const outBefore = out;
      const char* const inBefore = in;
      const Result result = own_->Decode(in, inBefore + bytes.size(), out, outEnd, last);
      const auto used = static_cast<std::size_t>(in - inBefore);
      pos_ += used;
      window_.DropBefore(pos_);
      if (result != Result::kProgress || out == outEnd || (used == 0 && out == outBefore) ||
          bytes.empty())
        return result;
    }
  }

  // The compressed bytes read ahead: while no piece is being decoded, no more than it takes to
  // find the next one (so that a single member is read little ahead of its decoding).
  std::size_t WindowMost() const {
    return pieces_.empty() ? sizes_.bytesMost + kTakeBytes : windowMost_;
  }

  bool PieceStartsAt(std::uint64_t offset) const {
    if (!pieces_.empty())
      return pieces_.front().start == offset;
    return open_.start == offset && !open_.tooLarge && offset < window_.End();
  }

  // Drops the first piece, keeping its memory for a later one. One still being decoded is waited
  // for (rare: the reader passes a piece only where its start was none).
  void DropFront() {
    Piece& piece = pieces_.front();
    spares_.PutBack(piece.ticket, piece.text, &budget_);
    pieces_.pop_front();
  }

  std::unique_ptr<Decompressor> (*const makeOne_)();
  const std::unique_ptr<MemberStarts> starts_;
  const PieceSizes sizes_;
  const std::size_t piecesAhead_;
  const std::size_t windowMost_;

  CompressedWindow window_;  // from pos_ on
  std::uint64_t pos_ = 0;    // where the text handed out has reached in the compressed bytes
  std::deque<Piece> pieces_;
  OpenPiece open_;
  bool lastCut_ = false;
  std::vector<std::uint64_t> found_;
  SpareTexts spares_;
  TextBudget budget_;
  SpareDecoders decoders_;
  // Decoding from pos_ with a decoder of its own, where no piece is to be had.
  std::unique_ptr<Decompressor> own_;
  // Decoding the first member, until it ends.
  std::unique_ptr<Decompressor> first_ = makeOne_();
  // Last: its threads end before the rest goes.
  DecodeCrew crew_;
};

}  // namespace

std::unique_ptr<Decompressor> MakePieceDecompressor(std::unique_ptr<Decompressor> (*makeOne)(),
                                                    std::unique_ptr<MemberStarts> starts,
                                                    unsigned threads, PieceSizes sizes) {
  return std::make_unique<PieceDecompressor>(makeOne, std::move(starts), threads, sizes);
}

}  // namespace skerrivel
