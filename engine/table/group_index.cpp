// Growing the group index and entering groups into it: once per group, out of the per-record path.
#include "engine/table/group_index.h"

#include <algorithm>
#include <bit>
#include <new>
#include <utility>

namespace skerrivel {

void GroupIndex::Reserve() {
  if (used_ >= kMostGroups)
    throw std::bad_alloc();
  if (compact_ || used_ + 1 > mostWide_) {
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

// The first time, a fresh region for the wide slots moved in; after that the region doubles in
// place, so that the memory a growth touches for the first time is only the new half: growing
// to the final size by doubling into fresh regions touched twice the final size, and in a
// virtual machine the first touch of a page is most of a growth's time.
void GroupIndex::GrowCompact() {
  const std::size_t count = compact_ ? 2 * compactCount_ : std::bit_ceil((used_ + 1) * 2);
  // Unless the index would be full, a growth may be given up (at millions of groups its first
  // touches take long enough for a cancel to go unseen meanwhile).
  const bool mayGiveUp = keepGoing_ != nullptr && compact_ && (used_ + 1) * 8 <= compactCount_ * 7;
  if (mayGiveUp && !AsksToGoOn())
    return;
  const std::size_t oldBytes = compactCount_ * sizeof(CompactSlot);
  // Committed before anything changes, so that a refusal leaves the index as it was.
  compactRegion_.Commit(count * sizeof(CompactSlot));
  if (!TouchPagesUnlessAbandoned(oldBytes, count * sizeof(CompactSlot), mayGiveUp))
    return;
  // Which old slots hold entries already placed again; allocated before anything changes too.
  std::vector<std::uint64_t> placed((compactCount_ + 63) / 64);
  const std::size_t oldCount = std::exchange(compactCount_, count);
  compactMask_ = count - 1;
  tagShift_ = 32 - std::countr_zero(count);
  compact_ = true;
  if (oldCount > 0)
    RehashInPlace(oldCount, placed, mayGiveUp);
  for (const WideSlot& slot : wide_) {
    if (slot.itemPlusOne != 0)
      PlaceCompact(SlotTag(slot.hash), slot.itemPlusOne);
  }
  std::vector<WideSlot>().swap(wide_);
  wideMask_ = 0;
}

// Every slot of the old half, from the top down, is taken out and placed again by its new home;
// a slot met on the way that still holds an old entry is taken over and that entry placed in
// turn. A placed entry never passes an old one, so once every old entry is out no probe chain
// has a hole. From the top down, most entries land in slots already swept or in the new half.
void GroupIndex::RehashInPlace(std::size_t oldCount, std::vector<std::uint64_t>& placed,
                               bool mayGiveUp) {
  // Slots between looks at whether to go on: about a millisecond of work.
  constexpr std::size_t kSlotsBetweenLooks = std::size_t{1} << 16;
  CompactSlot* slots = compactSlots();
  const auto isOld = [&](std::size_t i) {
    return i < oldCount && slots[i].itemPlusOne != 0 && (placed[i / 64] >> (i % 64) & 1) == 0;
  };
  for (std::size_t swept = 0; swept < oldCount; ++swept) {
    // Once abandoned, entries not yet placed again may be missed by lookups: the table is being
    // thrown away. The index stays sound, and a later growth places every entry by its tag.
    if (swept % kSlotsBetweenLooks == 0 && swept > 0 && mayGiveUp && !AsksToGoOn())
      return;
    const std::size_t from = oldCount - 1 - swept;
    if (!isOld(from))
      continue;
    CompactSlot carried = std::exchange(slots[from], CompactSlot{});
    std::size_t i = CompactHome(carried.tag);
    for (;;) {
      if (slots[i].itemPlusOne != 0 && !isOld(i)) {
        i = (i + 1) & compactMask_;
        continue;
      }
      const bool displaces = slots[i].itemPlusOne != 0;
      std::swap(carried, slots[i]);
      if (i < oldCount)
        placed[i / 64] |= std::uint64_t{1} << (i % 64);
      if (!displaces)
        break;
      i = CompactHome(carried.tag);
    }
  }
}

bool GroupIndex::AsksToGoOn() {
  if (!abandoned_ && keepGoing_ != nullptr && !GoesOn(*keepGoing_))
    abandoned_ = true;
  return !abandoned_;
}

bool GroupIndex::TouchPagesUnlessAbandoned(std::size_t from, std::size_t to, bool mayGiveUp) {
  // A few milliseconds of page faults between looks, at most.
  constexpr std::size_t kSlice = std::size_t{4} << 20;
  constexpr std::size_t kPage = 4096;
  volatile char* data = compactRegion_.data();
  for (std::size_t slice = from; slice < to; slice += kSlice) {
    if (slice > from && mayGiveUp && !AsksToGoOn())
      return false;
    for (std::size_t at = slice; at < std::min(to, slice + kSlice); at += kPage)
      data[at] = 0;
  }
  return true;
}

void GroupIndex::StartBuilding(std::size_t count) {
  wide_ = {};
  wideMask_ = 0;
  // A fresh region: the old entries' slots would otherwise have to be cleared.
  GrowableRegion region;
  region.Commit(count * sizeof(CompactSlot));
  compactRegion_ = std::move(region);
  compactCount_ = count;
  compactMask_ = count - 1;
  tagShift_ = 32 - std::countr_zero(count);
  compact_ = true;
  used_ = 0;
  abandoned_ = false;
}

GroupIndex::Stretch GroupIndex::StretchOfBuckets(unsigned first, unsigned end) {
  const std::size_t slotsPerBucket = compactCount_ / kBuckets;
  return Stretch(compactSlots(), first * slotsPerBucket, end * slotsPerBucket, tagShift_);
}

void GroupIndex::FinishBuilding(std::size_t used) {
  used_ = used;
}

void GroupIndex::InsertTag(std::uint32_t tag, std::uint64_t item) {
  ++used_;
  PlaceCompact(tag, item + 1);
}

void GroupIndex::Clear() {
  if (compact_) {
    const std::size_t mostWide = mostWide_;
    const KeepGoing* keepGoing = keepGoing_;
    *this = GroupIndex();
    mostWide_ = mostWide;
    keepGoing_ = keepGoing;
    return;
  }
  std::fill(wide_.begin(), wide_.end(), WideSlot{});
  used_ = 0;
}

std::size_t GroupIndex::MemoryBytes() const {
  return wide_.capacity() * sizeof(WideSlot) + compactRegion_.committed();
}

}  // namespace skerrivel
