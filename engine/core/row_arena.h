// Append-only byte storage for table rows: one growing region, so growing never copies old rows.
// Another arena's regions can be taken over whole, so that rows filled elsewhere join without
// being copied. A row is its cells back to back, each a length byte and that many bytes; every
// row may be read kReadablePastRow bytes past its end (storage_layout.h, promise 3).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/core/growable_region.h"
#include "engine/core/storage_layout.h"

namespace skerrivel {

static_assert(kValueMax <= 0xFF, "a cell's length is one byte");

class RowArena {
 public:
  // Room for bytes; offset receives its address as a 64-bit offset for At().
  char* Allocate(std::size_t bytes, std::uint64_t& offset) {
    region_.Commit(used_ + bytes + kReadablePastRow);
    offset = used_;
    char* p = region_.data() + used_;
    used_ += bytes;
    return p;
  }
  const char* At(std::uint64_t offset) const {
    const std::uint64_t segment = offset >> kSegmentShift;
    const char* base = segment == 0 ? region_.data() : adopted_[segment - 1].region.data();
    return base + (offset & kLocalMask);
  }
  // Takes over other's memory (its own and what it adopted) and returns, for each of other's
  // segments (an offset's bits from kSegmentShift up), what to add to an offset other handed out
  // to address the same bytes here. Once many regions are held, small ones are copied instead: a
  // table fed small batches without end (a followed file) would otherwise keep a region for each,
  // and each region holds address space and at least one committed step of its own.
  // With whole, every region is taken over whole, however many are held (a merge of a file's
  // parts, whose offsets are worked out before any row is read).
  std::vector<std::uint64_t> Adopt(RowArena&& other, bool whole = false) {
    std::vector<std::uint64_t> shifts;
    if (used_ == 0 && adopted_.empty()) {
      std::swap(region_, other.region_);
      std::swap(adopted_, other.adopted_);
      used_ = std::exchange(other.used_, 0);
      shifts.assign(adopted_.size() + 1, 0);
      return shifts;
    }
    shifts.push_back(Take(other.region_, other.used_, 0, whole));
    for (std::size_t i = 0; i < other.adopted_.size(); ++i)
      shifts.push_back(Take(other.adopted_[i].region, other.adopted_[i].used, i + 1, whole));
    other.adopted_.clear();
    other.used_ = 0;
    return shifts;
  }
  // Copies other's rows in after this arena's, into this arena's own region; returns what Adopt
  // would. Other is left as it was.
  std::vector<std::uint64_t> CopyIn(const RowArena& other) {
    std::vector<std::uint64_t> shifts;
    shifts.push_back(Copy(other.region_, other.used_, 0));
    for (std::size_t i = 0; i < other.adopted_.size(); ++i)
      shifts.push_back(Copy(other.adopted_[i].region, other.adopted_[i].used, i + 1));
    return shifts;
  }
  // Forgets every row but keeps the own region's memory, for rows taken away again and again:
  // refilling touched pages costs less than the fresh pages of a new arena.
  void Clear() {
    adopted_.clear();
    used_ = 0;
  }
  // The own region grows in ordinary pages from now on (GrowableRegion::PreferSmallPages).
  void PreferSmallPages() { region_.PreferSmallPages(); }
  std::size_t CapacityBytes() const {
    std::size_t bytes = region_.committed();
    for (const Segment& segment : adopted_)
      bytes += segment.region.committed();
    return bytes;
  }

  // Offsets below 2^48 address one region; the bits above say which.
  static constexpr int kSegmentShift = 48;
  static constexpr std::uint64_t kLocalMask = (std::uint64_t{1} << kSegmentShift) - 1;
  // Regions taken over whole before small ones are copied: more than a pick-up has parts, so that
  // one file's parts join without copying.
  static constexpr std::size_t kRegionsKeptWhole = 64;
  // Regions up to this much in use are copied, once kRegionsKeptWhole are held.
  static constexpr std::size_t kCopiedUpTo = std::size_t{16} << 20;

 private:
  struct Segment {
    GrowableRegion region;
    std::size_t used = 0;
  };

  // Copies or keeps one of another arena's regions, its segment there given; what to add to that
  // arena's offsets into it (unsigned arithmetic: may wrap).
  std::uint64_t Take(GrowableRegion& region, std::size_t used, std::uint64_t segment, bool whole) {
    const std::uint64_t from = segment << kSegmentShift;
    if (used == 0)
      return 0;  // nothing in it is addressed
    if (!whole && adopted_.size() >= kRegionsKeptWhole && used <= kCopiedUpTo)
      return Copy(region, used, segment);
    adopted_.push_back({std::move(region), used});
    return (static_cast<std::uint64_t>(adopted_.size()) << kSegmentShift) - from;
  }
  // Copies the used bytes of one of another arena's regions, its segment there given, to the end
  // of this arena's own region; what to add to that arena's offsets into it.
  std::uint64_t Copy(const GrowableRegion& region, std::size_t used, std::uint64_t segment) {
    if (used == 0)
      return 0;  // nothing in it is addressed
    std::uint64_t offset = 0;
    std::memcpy(Allocate(used, offset), region.data(), used);
    return offset - (segment << kSegmentShift);
  }

  GrowableRegion region_;
  std::size_t used_ = 0;
  std::vector<Segment> adopted_;
};

}  // namespace skerrivel
