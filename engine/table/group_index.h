// Which row holds a group: open addressing from a record's GroupKey to the itemData of the row of
// its group, so that counting a record costs one lookup however many groups there are.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/growable_region.h"
#include "engine/core/keep_going.h"
#include "engine/core/row_arena.h"
#include "engine/table/group_key.h"
#include "engine/text/code_page.h"

namespace skerrivel {

// What the index reads of the table's rows to confirm that a row holds a key: two records share a
// group exactly when they compare equal (RowHoldsKey), whatever their hashes say.
struct GroupRows {
  const RowArena& arena;
  const RegionArray<std::uint64_t>& rowStart;  // itemData -> arena offset of the row
  std::size_t cells;                           // key cells per row
  const CodePage& codePage;

  bool Holds(std::uint64_t rowOffset, const GroupKey& key) const {
    // A row of no key cells may have no storage at all: nothing to read, nothing to differ.
    return cells == 0 || RowHoldsKey(arena.At(rowOffset), key, cells, codePage);
  }
};

// Two forms of slots:
// - while groups are few, wide slots that keep a short key whole (its words and shape), so that
//   most lookups compare it there without reading the row;
// - past kMostWideGroups, compact 8-byte slots (the top half of a mixed hash and the item), so
//   that millions of groups cost little more than their values: a lookup whose half matches
//   compares the stored row itself. The slot's place comes from the top bits of that half, so
//   growing never recomputes a hash. They live in huge pages where the system allows: lookups
//   land anywhere, and each 4 KiB page would cost a miss of its own in address translation.
// Not thread-safe; owned by one ResultTable.
class GroupIndex {
 public:
  static constexpr std::uint64_t kNone = ~std::uint64_t{0};
  static constexpr std::size_t kMostWideGroups = std::size_t{1} << 16;
  // Compact slots hold itemData + 1 in 32 bits.
  static constexpr std::uint64_t kMostGroups = 0xFFFFFFFEu;

  // The itemData of the row holding key's group, or kNone.
  std::uint64_t Find(const GroupKey& key, const GroupRows& rows) const;
  // Hints that key will be looked up soon: fetches the slot where its lookup starts.
  // One prefetch of a chosen address: GCC 12 drops prefetches that stand in both arms of a branch.
  // An empty index asks for address 0, which a prefetch may: it never faults.
  void Prefetch(const GroupKey& key) const {
    const void* slot =
        compact_ ? static_cast<const void*>(compactSlots() + CompactHome(SlotTag(key.hash)))
                 : static_cast<const void*>(wide_.data() + (key.hash & wideMask_));
    __builtin_prefetch(slot);
  }
  // Groups past which the slots turn compact: kMostWideGroups unless told fewer. A table that
  // will most likely be merged rather than read gains little from wide slots, and growing them to
  // kMostWideGroups touches megabytes of fresh memory in each of a file's parts.
  void LimitWideGroups(std::size_t most) { mostWide_ = std::min(most, kMostWideGroups); }
  // Makes room for one more group, switching to compact slots past the wide slots' limit. Throws
  // std::bad_alloc past kMostGroups or when the system refuses memory; the index stays as it was.
  void Reserve();
  // Asked between slices of a long growth (the pages of millions of slots); once it answers
  // false, the index is abandoned: the growth stops and further ones are made only when the index
  // would otherwise fill up, so that the work being cancelled ends promptly. Its lookups may then
  // miss groups, which is fine for a table that is thrown away. Null: never asked. Not owned.
  void SetKeepGoing(const KeepGoing* keepGoing) { keepGoing_ = keepGoing; }
  // Enters a new group: key's row is itemData item, stored at rowOffset. Reserve first.
  void Insert(const GroupKey& key, std::uint64_t item, std::uint64_t rowOffset);

  // Building compact slots on several threads at once (a merge of many groups): a slot's home
  // comes from the top bits of its tag, so the kBuckets buckets of the tags' top eight bits own
  // consecutive stretches of slots, and each thread enters the groups of its own buckets into
  // its own stretch while the others fill theirs.
  static constexpr unsigned kBuckets = 256;
  static std::uint32_t TagOf(std::uint64_t hash) { return SlotTag(hash); }
  static unsigned BucketOfTag(std::uint32_t tag) { return tag >> 24; }
  class Stretch;
  // Drops every entry and gives the index count compact slots (a power of two, at least
  // kBuckets and kMostWideGroups), all empty, committed but not yet touched. Throws
  // std::bad_alloc when the system refuses memory.
  void StartBuilding(std::size_t count);
  // The slots whose homes lie in buckets [first, end), to be filled by one thread.
  Stretch StretchOfBuckets(unsigned first, unsigned end);
  // The building is over: used entries were entered in the stretches. Entries a stretch could not
  // hold are entered after this, each with Reserve and InsertTag.
  void FinishBuilding(std::size_t used);
  // Insert for a compact index, by the key's tag alone.
  void InsertTag(std::uint32_t tag, std::uint64_t item);
  // Replaces the item of every entry in slots [from, to) by map(slot, item); slots of different
  // stretches may be mapped on different threads at once. ahead(slot, item) is called a few
  // entries before map is, to fetch what map will read.
  template <typename Map, typename Ahead>
  void MapItems(std::size_t from, std::size_t to, const Map& map, const Ahead& ahead);

  std::size_t size() const { return used_; }
  // No groups again. A wide index keeps its slots, emptied; a compact one (many groups: rarely
  // worth keeping) is let go.
  void Clear();
  bool compact() const { return compact_; }
  std::size_t MemoryBytes() const;
  // Where a lookup of hash starts, among SlotCount() slots: for tests of the probe.
  std::size_t HomeSlot(std::uint64_t hash) const {
    return compact_ ? CompactHome(SlotTag(hash)) : hash & wideMask_;
  }
  std::size_t SlotCount() const { return compact_ ? compactCount_ : wide_.size(); }

 private:
  static constexpr std::size_t kInlineWords = 4;
  static constexpr std::size_t kNotInline = ~std::size_t{0};
  struct WideSlot {
    std::uint64_t hash = 0;
    std::uint64_t itemPlusOne = 0;  // 0: empty
    std::uint64_t rowOffset = 0;    // kept here to save a look at rowStart per record
    std::uint64_t shape = 0;
    std::size_t inlineWords = kNotInline;
    std::array<std::uint64_t, kInlineWords> words{};
  };
  struct CompactSlot {
    std::uint32_t tag = 0;          // SlotTag of the hash
    std::uint32_t itemPlusOne = 0;  // 0: empty
  };

  // The top bits of a product with an odd constant depend on every bit of the hash, so that slots
  // placed by them spread evenly however the hash's own top bits fall.
  static std::uint32_t SlotTag(std::uint64_t hash) {
    return static_cast<std::uint32_t>((hash * 0x9E3779B97F4A7C15ull) >> 32);
  }
  std::size_t CompactHome(std::uint32_t tag) const { return tag >> tagShift_; }

  // The one probe loop of both forms: from slot i on, wrapping round, the first slot that is empty
  // or that ends(slot) accepts. Tables are never full, so it always ends.
  template <typename Slot, typename Ends>
  [[gnu::always_inline]] static std::size_t Probe(const Slot* slots, std::size_t mask,
                                                  std::size_t i, const Ends& ends) {
    while (slots[i].itemPlusOne != 0 && !ends(slots[i]))
      i = (i + 1) & mask;
    return i;
  }
  template <typename Slot>
  static std::size_t FirstEmpty(const Slot* slots, std::size_t mask, std::size_t i) {
    return Probe(slots, mask, i, [](const Slot&) { return false; });
  }

  CompactSlot* compactSlots() { return reinterpret_cast<CompactSlot*>(compactRegion_.data()); }
  const CompactSlot* compactSlots() const {
    return reinterpret_cast<const CompactSlot*>(compactRegion_.data());
  }
  void PlaceCompact(std::uint32_t tag, std::uint64_t itemPlusOne);
  void GrowWide();
  void GrowCompact();
  // Places the entries of the first oldCount slots by their homes in the doubled slots; placed
  // has a bit per old slot, all clear.
  void RehashInPlace(std::size_t oldCount, std::vector<std::uint64_t>& placed, bool mayGiveUp);
  // Whether to go on with a growth; false from the first no on.
  bool AsksToGoOn();
  // Writes to each page of the index's bytes from..to (fresh, reading as zero) before anything
  // reads them: a page read first is mapped to the shared zero page, and the write after it
  // replaces that mapping, which every other core of the process must be told of (an interrupt
  // each). Asks KeepGoing between slices when mayGiveUp; whether it did them all.
  bool TouchPagesUnlessAbandoned(std::size_t from, std::size_t to, bool mayGiveUp);

  const KeepGoing* keepGoing_ = nullptr;
  bool abandoned_ = false;
  std::size_t mostWide_ = kMostWideGroups;
  std::size_t used_ = 0;
  bool compact_ = false;
  std::vector<WideSlot> wide_;
  std::size_t wideMask_ = 0;  // wide_.size() - 1, kept to spare a division per lookup
  GrowableRegion compactRegion_;
  std::size_t compactCount_ = 0;
  std::size_t compactMask_ = 0;
  int tagShift_ = 32;  // a tag's home slot: tag >> tagShift_
};

// A stretch of a compact index's slots (the homes of a range of buckets), filled by one thread
// while others fill the other stretches: its probes never leave it, and one that would run past
// its end stops there instead. Valid until the index changes otherwise.
class GroupIndex::Stretch {
 public:
  // What Find returns when the probe reached the stretch's end without meeting an empty slot.
  static constexpr std::uint64_t kPastEnd = kNone - 1;

  std::size_t begin() const { return begin_; }
  std::size_t end() const { return end_; }
  std::size_t SlotCount() const { return end_ - begin_; }
  // Writes each page of slots [from, to) of the stretch before anything reads it, as a growth does
  // (TouchPagesUnlessAbandoned); to be called for the whole stretch, a slice at a time, first.
  void TouchPages(std::size_t from, std::size_t to) {
    constexpr std::size_t kPage = 4096;
    volatile char* data = reinterpret_cast<char*>(slots_);
    const std::size_t last = to * sizeof(CompactSlot);
    for (std::size_t at = from * sizeof(CompactSlot); at < last; at += kPage)
      data[at] = 0;
  }
  void Prefetch(std::uint32_t tag) const { __builtin_prefetch(slots_ + Home(tag)); }
  // The item of tag's entry that holds(item) accepts (the row holds the key), kNone when the probe
  // met an empty slot first, or kPastEnd.
  template <typename Holds>
  std::uint64_t Find(std::uint32_t tag, const Holds& holds) const {
    for (std::size_t i = Home(tag); i < end_; ++i) {
      const CompactSlot& slot = slots_[i];
      if (slot.itemPlusOne == 0)
        return kNone;
      if (slot.tag == tag && holds(std::uint64_t{slot.itemPlusOne} - 1))
        return slot.itemPlusOne - 1;
    }
    return kPastEnd;
  }
  // Enters item (below kMostGroups); false when every slot from its home to the end is taken.
  bool Insert(std::uint32_t tag, std::uint64_t item) {
    for (std::size_t i = Home(tag); i < end_; ++i) {
      if (slots_[i].itemPlusOne == 0) {
        slots_[i] = {tag, static_cast<std::uint32_t>(item + 1)};
        return true;
      }
    }
    return false;
  }

 private:
  friend class GroupIndex;
  Stretch(CompactSlot* slots, std::size_t begin, std::size_t end, int tagShift)
      : slots_(slots), begin_(begin), end_(end), tagShift_(tagShift) {}
  std::size_t Home(std::uint32_t tag) const { return tag >> tagShift_; }

  CompactSlot* slots_;  // the index's slots, all of them
  std::size_t begin_;
  std::size_t end_;
  int tagShift_;
};

template <typename Map, typename Ahead>
void GroupIndex::MapItems(std::size_t from, std::size_t to, const Map& map, const Ahead& ahead) {
  // Enough slots ahead for the trips to memory of map's reads to overlap.
  constexpr std::size_t kAhead = 32;
  CompactSlot* slots = compactSlots();
  for (std::size_t i = from; i < to; ++i) {
    if (i + kAhead < to && slots[i + kAhead].itemPlusOne != 0)
      ahead(i + kAhead, slots[i + kAhead].itemPlusOne - 1);
    if (slots[i].itemPlusOne != 0)
      slots[i].itemPlusOne = static_cast<std::uint32_t>(map(i, slots[i].itemPlusOne - 1) + 1);
  }
}

// Inline: it runs once per record counted.
[[gnu::always_inline]] inline std::uint64_t GroupIndex::Find(const GroupKey& key,
                                                             const GroupRows& rows) const {
  if (compact_) {
    const std::uint32_t tag = SlotTag(key.hash);
    const CompactSlot* slots = compactSlots();
    const std::size_t i =
        Probe(slots, compactMask_, CompactHome(tag), [&](const CompactSlot& slot) {
          return slot.tag == tag && rows.Holds(rows.rowStart[slot.itemPlusOne - 1], key);
        });
    // An empty slot holds itemPlusOne 0, which gives kNone.
    return std::uint64_t{slots[i].itemPlusOne} - 1;
  }
  if (wide_.empty())
    return kNone;
  const std::size_t i =
      Probe(wide_.data(), wideMask_, key.hash & wideMask_, [&](const WideSlot& slot) {
        if (slot.hash != key.hash)
          return false;
        if (slot.inlineWords != key.wordCount)
          return rows.Holds(slot.rowOffset, key);
        // Equal words and lengths are equal compared parts.
        std::uint64_t difference = slot.shape ^ key.shape;
        for (std::size_t w = 0; w < key.wordCount; ++w)
          difference |= slot.words[w] ^ key.words[w];
        return difference == 0;
      });
  return wide_[i].itemPlusOne - 1;
}

}  // namespace skerrivel
