// Growing the group index and entering groups into it: once per group, out of the per-record path.
#include "engine/group_index.h"

#include <algorithm>
#include <bit>
#include <new>
#include <utility>

namespace skerrivel {

void GroupIndex::Reserve() {
  if (used_ >= kMostGroups)
    throw std::bad_alloc();
  if (compact_ || used_ + 1 > kMostWideGroups) {
    // Up to three quarters full: 11 to 21 bytes of slots per group.
    if (!compact_ || (used_ + 1) * 4 > compactCount_ * 3)
      GrowCompact();
  } else if ((used_ + 1) * 2 > wide_.size()) {
    GrowWide();
  }
}

void GroupIndex::Insert(const GroupKey& key, std::uint64_t item, std::uint64_t rowOffset) {
  ++used_;
  if (compact_) {
    PlaceCompact(SlotTag(key.hash), item + 1);
    return;
  }
  WideSlot& slot = wide_[FirstEmpty(wide_.data(), wideMask_, key.hash & wideMask_)];
  slot = {key.hash, item + 1, rowOffset};
  if (key.wordCount <= kInlineWords) {
    slot.shape = key.shape;
    slot.inlineWords = key.wordCount;
    std::copy_n(key.words.begin(), key.wordCount, slot.words.begin());
  }
}

void GroupIndex::PlaceCompact(std::uint32_t tag, std::uint64_t itemPlusOne) {
  CompactSlot* slots = compactSlots();
  slots[FirstEmpty(slots, compactMask_, CompactHome(tag))] = {
      tag, static_cast<std::uint32_t>(itemPlusOne)};
}

void GroupIndex::GrowWide() {
  std::vector<WideSlot> old(std::max<std::size_t>(64, wide_.size() * 2));
  old.swap(wide_);
  wideMask_ = wide_.size() - 1;
  for (const WideSlot& slot : old) {
    if (slot.itemPlusOne != 0)
      wide_[FirstEmpty(wide_.data(), wideMask_, slot.hash & wideMask_)] = slot;
  }
}

// Moves the wide slots in the first time.
void GroupIndex::GrowCompact() {
  const std::size_t count =
      std::max<std::size_t>(std::bit_ceil((used_ + 1) * 2), compactCount_ * 2);
  // Fresh pages read as zero: every slot starts empty. Committed before anything changes, so that
  // a refusal leaves the index as it was. Unless the index would be full, a growth may be given
  // up: its first touch of the pages is most of its time in a virtual machine (0.4 s at
  // millions of groups), during which a cancel would go unseen.
  const bool mayGiveUp = keepGoing_ != nullptr && compact_ && (used_ + 1) * 8 <= compactCount_ * 7;
  if (mayGiveUp && !KeepGoing())
    return;
  GrowableRegion grown;
  grown.Commit(count * sizeof(CompactSlot));
  if (mayGiveUp && !TouchPagesUnlessAbandoned(grown, count * sizeof(CompactSlot)))
    return;
  std::swap(grown, compactRegion_);
  const std::size_t oldCount = std::exchange(compactCount_, count);
  compactMask_ = count - 1;
  tagShift_ = 32 - std::countr_zero(count);
  const auto* old = reinterpret_cast<const CompactSlot*>(grown.data());
  for (std::size_t o = 0; o < oldCount; ++o) {
    if (old[o].itemPlusOne != 0)
      PlaceCompact(old[o].tag, old[o].itemPlusOne);
  }
  for (const WideSlot& slot : wide_) {
    if (slot.itemPlusOne != 0)
      PlaceCompact(SlotTag(slot.hash), slot.itemPlusOne);
  }
  std::vector<WideSlot>().swap(wide_);
  wideMask_ = 0;
  compact_ = true;
}

bool GroupIndex::KeepGoing() {
  if (!abandoned_ && keepGoing_ != nullptr && !(*keepGoing_)())
    abandoned_ = true;
  return !abandoned_;
}

bool GroupIndex::TouchPagesUnlessAbandoned(GrowableRegion& region, std::size_t bytes) {
  // A few milliseconds of page faults between looks, at most.
  constexpr std::size_t kSlice = std::size_t{4} << 20;
  constexpr std::size_t kPage = 4096;
  volatile char* data = region.data();
  for (std::size_t from = 0; from < bytes; from += kSlice) {
    if (from > 0 && !KeepGoing())
      return false;
    const std::size_t to = std::min(bytes, from + kSlice);
    for (std::size_t at = from; at < to; at += kPage)
      data[at] = 0;
  }
  return true;
}

std::size_t GroupIndex::MemoryBytes() const {
  return wide_.capacity() * sizeof(WideSlot) + compactRegion_.committed();
}

}  // namespace skerrivel
