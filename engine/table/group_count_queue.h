// Counting a scanner's records into a table's groups a few records late once the groups are many:
// each record's index slot is fetched when the record arrives and looked up when it is the oldest
// of kDepth, so that the trips to memory of several lookups overlap instead of following each
// other. Internal to the engine's scanning.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>

#include "engine/rule/value_set.h"
#include "engine/table/group_key.h"
#include "engine/table/table_filler.h"

namespace skerrivel {

// Records are counted in the order they arrive; Flush counts those still waiting. The table holds
// every record given to Count once Flush has returned. Not thread-safe, like the table.
class GroupCountQueue {
 public:
  explicit GroupCountQueue(TableFiller filler) : filler_(filler) {}
  GroupCountQueue(const GroupCountQueue&) = delete;
  GroupCountQueue& operator=(const GroupCountQueue&) = delete;

  void Count(const ValueSet& values) {
    // While the index is small its slots stay in the cache: nothing to wait for.
    if (waiting_ == 0 && !filler_.GroupsAreMany()) {
      filler_.CountIntoGroup(values);
      return;
    }
    Entry& entry = entries_[(oldest_ + waiting_) % kDepth];
    CopyKeptValues(values, entry.values);
    filler_.MakeKeyAndPrefetch(entry.values, entry.key);
    if (++waiting_ == kDepth)
      CountOldest();
  }

  void Flush() {
    while (waiting_ > 0)
      CountOldest();
  }

 private:
  // Enough lookups in flight to hide a trip to memory (16 did better than 8), few enough for the
  // entries (about 19 KB) to stay in the cache.
  static constexpr std::size_t kDepth = 16;
  struct Entry {
    ValueSet values;
    GroupKey key;
  };

  void CountOldest() {
    const Entry& entry = entries_[oldest_];
    filler_.CountIntoGroup(entry.values, entry.key);
    oldest_ = (oldest_ + 1) % kDepth;
    --waiting_;
  }

  // Only the grouped keys' values are read later (the others are not shown while grouping).
  void CopyKeptValues(const ValueSet& from, ValueSet& to) const {
    to.length = from.length;
    for (const KeyIndex key : filler_.columns().shownKeys()) {
      const auto k = static_cast<std::size_t>(key.value());
      std::memcpy(to.bytes[k].data(), from.bytes[k].data(), kValueMax);
    }
  }

  TableFiller filler_;  // a copy of the handle, not a reference to one: a load less per record
  std::array<Entry, kDepth> entries_;
  std::size_t oldest_ = 0;
  std::size_t waiting_ = 0;
};

}  // namespace skerrivel
