// Merging the groups of several tables on several threads at once
// (TableFiller::AppendRecordsOfAll): a pick-up of millions of distinct values leaves each part of
// the file with its records kept, and one thread looking each of them up in one index of millions
// of groups waited on memory for most of the run.
//
// The elements merged are, table after table, each table's rows (a group with its count) and then
// its kept records (one record each). Each thread owns a share of the hash space (a range of the
// index's buckets) and counts the elements of its share into its own stretch of the index, so that
// no two threads ever look at the same group. Each chunk's elements are sorted by bucket, with
// their hash tags, as their buckets are taken. Where nearly every element starts a group, a thread
// goes bucket by bucket, and through each bucket's elements in order: a bucket's slots are a small
// part of the index that stays in the cache while its elements are counted, where in element order
// every lookup landed anywhere in the index and waited on memory and on address translation. Where
// many elements meet their group again, comparing them reads their cells and their groups': then
// chunk by chunk, so that those reads stay near each other. A group's first element is where its
// row stays. Then the groups are numbered in the order they first appeared: chunk by chunk, each
// element that started a group becomes the next row.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/sort_tasks.h"
#include "engine/table/group_index.h"
#include "engine/table/group_key.h"
#include "engine/table/result_table.h"
#include "engine/table/result_table_storage.h"
#include "engine/table/table_filler.h"

namespace skerrivel {
namespace {
constexpr unsigned kBuckets = GroupIndex::kBuckets;
// Rows handed out at a time, as many as kept records.
constexpr std::uint64_t kRowRun = TableFiller::kKeptRun;
// The stretch's slots touched between looks at whether to go on: 4 MiB of first touches.
constexpr std::size_t kSlotsTouchedAtOnce = (std::size_t{4} << 20) / 8;
// Slots whose items are mapped between looks at whether to go on: a few milliseconds of work.
constexpr std::size_t kSlotsMappedAtOnce = std::size_t{1} << 18;
// Elements counted between looks at whether to go on: well under a millisecond of work.
constexpr std::uint64_t kElementsBetweenLooks = 4096;
// Lookups in flight: enough to hide a trip to memory, few enough to stay in the cache.
constexpr std::size_t kDepth = 32;
// A stretch takes no more entries once this full (in eighths): past that its probes grow long,
// and the rest go to the owner's spilled entries. Only a count far above the estimate gets there.
constexpr std::size_t kFullEighths = 7;

// The distinct hashes among a sample's.
std::uint64_t DistinctHashes(std::vector<std::uint64_t> sample) {
  std::ranges::sort(sample);
  return static_cast<std::uint64_t>(std::unique(sample.begin(), sample.end()) - sample.begin());
}

// How many groups there are: the distinct hashes of bucket 0, a 1/kBuckets sample of them, scaled
// up, with three standard deviations more, and never fewer than the largest table's rows.
std::uint64_t EstimateGroups(std::uint64_t distinct, std::uint64_t atLeast, std::uint64_t atMost) {
  const double estimate = static_cast<double>(distinct) * kBuckets;
  const double margin = 3.0 * std::sqrt(static_cast<double>(kBuckets) * estimate) + kBuckets;
  const auto groups = static_cast<std::uint64_t>(estimate + margin);
  return std::clamp(groups, atLeast, std::max(atLeast, atMost));
}

// The slot count a compact index grows to for groups: what its doubling reaches.
std::size_t SlotsFor(std::uint64_t groups) {
  std::size_t count = std::size_t{1} << 18;
  while (groups * 4 > count * 3)
    count *= 2;
  return count;
}

}  // namespace

class ParallelGroupMerge {
 public:
  ParallelGroupMerge(const std::vector<KeyIndex>& keys, LineEndCrBits lineEndCrCells,
                     const CodePage& codePage, RowArena& arena, unsigned owners)
      : keys_(keys),
        lineEndCrCells_(lineEndCrCells),
        codePage_(codePage),
        arena_(arena),
        owners_(owners) {
    for (unsigned b = 0; b < kBuckets; ++b)
      ownerOfBucket_[b] = static_cast<std::uint8_t>(b * owners / kBuckets);
  }

  // Adds a table's elements after those added so far; its arena goes into the merged one, and its
  // index, which the merge does not use, is freed at once (its memory is soon wanted again).
  void Add(ResultTable::Storage& storage) {
    Source& source = sources_.emplace_back();
    source.storage = &storage;
    source.rowShifts = arena_.Adopt(std::move(storage.arena), /*whole=*/true);
    source.keptShift = arena_.Adopt(std::move(storage.keptRecords), /*whole=*/true).front();
    storage.groups = GroupIndex();
    const std::size_t index = sources_.size() - 1;
    const std::uint64_t rows = storage.rowStart.size();
    source.rowBuckets.resize(rows);
    source.keptBuckets.resize(storage.keptCount);
    for (std::uint64_t first = 0; first < rows; first += kRowRun)
      chunks_.push_back({index, false, first, std::min(kRowRun, rows - first), 0});
    for (std::size_t run = 0; run < storage.keptRunStarts.size(); ++run) {
      const std::uint64_t first = run * TableFiller::kKeptRun;
      chunks_.push_back({index, true, first,
                         std::min(TableFiller::kKeptRun, storage.keptCount - first),
                         storage.keptRunStarts[run] + source.keptShift});
    }
    elementCount_ += rows + storage.keptCount;
    largestTable_ = std::max(largestTable_, rows);
  }

  // Merges into rowStart, counts and groups (all empty), the groups' items left in items to be
  // mapped. False when keepGoing said no.
  bool Run(RegionArray<std::uint64_t>& rowStart, GroupCounts& counts, GroupIndex& groups,
           std::unique_ptr<MergedGroupItems>& items, const KeepGoing& keepGoing) {
    if (!TakeBuckets(keepGoing))
      return false;
    const std::uint64_t sampled = sample_.size();
    const std::uint64_t distinct = DistinctHashes(std::exchange(sample_, {}));
    groups.StartBuilding(SlotsFor(EstimateGroups(distinct, largestTable_, elementCount_)));
    // Where at least three elements in four start a group, bucket by bucket; otherwise the elements
    // met again (whose cells and their groups' are read to compare) would be read in no order.
    byBucket_ = distinct * 4 >= sampled * 3;
    std::vector<Owner> owners(owners_);
    groupsBefore_.assign(chunks_.size() * kBuckets, 0);
    const bool counted =
        RunSortTasks(owners_, keepGoing, [&](std::size_t owner, const KeepGoing& goOn) {
          return CountShare(static_cast<unsigned>(owner), owners[owner], groups, goOn);
        });
    elements_ = RegionArray<Element>();
    chunkFirsts_ = std::vector<std::uint64_t>();
    if (!counted)
      return false;
    // The groups' first elements were wanted only to compare keys with: their memory goes to the
    // merged table's row starts.
    for (Owner& owner : owners) {
      owner.firstElements = RegionArray<std::uint32_t>();
      owner.rows = RegionArray<std::uint64_t>();
    }
    NumberChunks();
    rowStart.Resize(total_);
    counts.Resize(total_);
    std::vector<std::vector<std::pair<std::uint64_t, std::uint64_t>>> wide(chunks_.size());
    const bool numbered =
        RunSortTasks(chunks_.size(), keepGoing, [&](std::size_t c, const KeepGoing&) {
          NumberGroupsOf(c, owners, rowStart, counts, wide[c]);
          return true;
        });
    if (!numbered)
      return false;
    for (const auto& pairs : wide) {
      for (const auto& [item, count] : pairs)
        counts.Set(item, count);
    }
    std::size_t inStretches = 0;
    for (const Owner& owner : owners)
      inStretches += owner.inStretch;
    groups.FinishBuilding(inStretches);
    // The owners' counts are their groups' items now.
    items = std::make_unique<MergedGroupItems>();
    items->ownerOfBucket = ownerOfBucket_;
    for (Owner& owner : owners) {
      items->itemOfGroup.push_back(std::move(owner.counts));
      items->spilled.emplace_back(owner.spilled.begin(), owner.spilled.end());
    }
    return true;
  }

  std::uint64_t groups() const { return total_; }

 private:
  // A run of one table's rows or of its kept records.
  struct Chunk {
    std::size_t source = 0;
    bool kept = false;
    std::uint64_t first = 0;  // the first row's item, or the first kept record's number
    std::uint64_t count = 0;
    std::uint64_t offset = 0;        // kept: where the first record's cells lie in the merged arena
    std::uint64_t firstElement = 0;  // where its elements start in elements_
  };

  // One table merged.
  struct Source {
    const ResultTable::Storage* storage = nullptr;
    std::vector<std::uint64_t> rowShifts;  // per segment of its arena: to the merged arena's
    std::uint64_t keptShift = 0;
    // Per row and per kept record: the bucket of its key's hash, which tells its owner.
    std::vector<std::uint8_t> rowBuckets;
    std::vector<std::uint8_t> keptBuckets;
  };

  // The groups of one owner's share, numbered as it met them. Each owner's thread writes its
  // fields at every element: on a cache line of their own, away from the other owners'.
  struct alignas(64) Owner {
    // Per group, what its key is compared with: counting by bucket, its first element's place in
    // elements_ (4 bytes, the cells found when a tag matches, which is seldom); otherwise where
    // its row lies in the merged arena.
    RegionArray<std::uint32_t> firstElements;
    RegionArray<std::uint64_t> rows;
    // Per group: its records, up to kWide (the rest in wideCounts); once the groups are put in
    // order, its item.
    RegionArray<std::uint32_t> counts;
    std::unordered_map<std::uint64_t, std::uint64_t> wideCounts;
    // A bit per element of the share, chunk after chunk and by bucket in each: whether its group
    // was first met there.
    RegionArray<std::uint64_t> firsts;
    // Per chunk (and one past the last): the share's elements in the chunks before.
    std::vector<std::uint64_t> elementsBefore;
    // Groups the stretch could not hold (their probe ran to its end, or it was full): tag -> group.
    std::unordered_multimap<std::uint32_t, std::uint64_t> spilled;
    std::size_t inStretch = 0;
    bool full = false;

    static constexpr std::uint32_t kWide = UINT32_MAX;
    void Add(std::uint64_t group, std::uint64_t count) {
      std::uint32_t& narrow = counts[group];
      if (narrow != kWide && count < kWide - narrow)
        narrow += static_cast<std::uint32_t>(count);
      else
        SetWide(group, Count(group) + count);
    }
    void Push(std::uint64_t count) {
      counts.push_back(0);
      if (count < kWide)
        counts[counts.size() - 1] = static_cast<std::uint32_t>(count);
      else
        SetWide(counts.size() - 1, count);
    }
    std::uint64_t Count(std::uint64_t group) const {
      const std::uint32_t narrow = counts[group];
      return narrow != kWide ? narrow : wideCounts.at(group);
    }
    void SetWide(std::uint64_t group, std::uint64_t count) {
      counts[group] = kWide;
      wideCounts[group] = count;
    }
  };

  // One element as its owner counts it: where its cells lie from the chunk's offset (kept records)
  // or its row from the chunk's first (rows), and its hash's tag, so that its cells are read only
  // where a slot's tag matches.
  struct Element {
    std::uint32_t position = 0;
    std::uint32_t tag = 0;
  };

  // Calls visit(bucket, offset, count) for each element of the chunk in order: offset where its
  // cells lie in the merged arena, count the records it stands for.
  template <typename Visit>
  [[gnu::always_inline]] void ForEachElement(const Chunk& chunk, const Visit& visit) const {
    const Source& source = sources_[chunk.source];
    const ResultTable::Storage& s = *source.storage;
    const std::uint64_t end = chunk.first + chunk.count;
    if (!chunk.kept) {
      for (std::uint64_t item = chunk.first; item < end; ++item) {
        const std::uint64_t start = s.rowStart[item];
        visit(source.rowBuckets[item], start + source.rowShifts[start >> RowArena::kSegmentShift],
              s.counts[item]);
      }
      return;
    }
    // Kept records lie back to back.
    std::uint64_t offset = chunk.offset;
    const char* row = arena_.At(offset);
    const std::uint8_t* buckets = source.keptBuckets.data();
    for (std::uint64_t k = chunk.first; k < end; ++k) {
      const char* p = row;
      for (std::size_t c = 0; c < keys_.size(); ++c)
        p += 1 + static_cast<unsigned char>(*p);
      visit(buckets[k], offset, std::uint64_t{1});
      offset += static_cast<std::uint64_t>(p - row);
      row = p;
    }
  }

  // Calls visit(tag, offset, count) for each element of the bucket in the chunk, in order.
  template <typename Visit>
  [[gnu::always_inline]] void ForEachOfBucket(std::size_t c, unsigned bucket,
                                              const Visit& visit) const {
    const Chunk& chunk = chunks_[c];
    const std::uint32_t* starts = BucketStarts(c);
    const Element* element = &elements_[chunk.firstElement + starts[bucket]];
    const Element* end = element + (starts[bucket + 1] - starts[bucket]);
    if (chunk.kept) {
      for (; element < end; ++element)
        visit(element->tag, chunk.offset + element->position, std::uint64_t{1});
      return;
    }
    const Source& source = sources_[chunk.source];
    const ResultTable::Storage& s = *source.storage;
    // A bucket's rows lie anywhere among the chunk's: all of them asked for first, so that their
    // trips to memory overlap.
    for (const Element* ahead = element; ahead < end; ++ahead) {
      __builtin_prefetch(&s.rowStart[chunk.first + ahead->position]);
      __builtin_prefetch(s.counts.AddressOf(chunk.first + ahead->position));
    }
    for (; element < end; ++element) {
      const std::uint64_t item = chunk.first + element->position;
      const std::uint64_t start = s.rowStart[item];
      visit(element->tag, start + source.rowShifts[start >> RowArena::kSegmentShift],
            s.counts[item]);
    }
  }

  // Where the cells of the element at index in elements_ lie in the merged arena.
  std::uint64_t OffsetOfElement(std::uint64_t index) const {
    const auto after = std::ranges::upper_bound(chunkFirsts_, index);
    const Chunk& chunk = chunks_[static_cast<std::size_t>(after - chunkFirsts_.begin()) - 1];
    const std::uint32_t position = elements_[index].position;
    if (chunk.kept)
      return chunk.offset + position;
    const Source& source = sources_[chunk.source];
    const std::uint64_t start = source.storage->rowStart[chunk.first + position];
    return start + source.rowShifts[start >> RowArena::kSegmentShift];
  }

  // Where each bucket's elements start among the chunk's, and one past the last.
  const std::uint32_t* BucketStarts(std::size_t c) const {
    return bucketStarts_.data() + c * (kBuckets + 1);
  }
  unsigned FirstBucketOf(unsigned owner) const {
    return (owner * kBuckets + owners_ - 1) / owners_;
  }

  // The bucket of every element's key, each chunk's elements sorted by bucket, and a sample of
  // their hashes: those of bucket 0.
  bool TakeBuckets(const KeepGoing& keepGoing) {
    std::vector<std::vector<std::uint64_t>> samples(chunks_.size());
    std::uint64_t elements = 0;
    for (Chunk& chunk : chunks_) {
      chunk.firstElement = elements;
      chunkFirsts_.push_back(elements);
      elements += chunk.count;
    }
    elements_.Resize(elements);
    bucketStarts_.assign(chunks_.size() * (kBuckets + 1), 0);
    const bool done = RunSortTasks(chunks_.size(), keepGoing, [&](std::size_t c, const KeepGoing&) {
      const Chunk& chunk = chunks_[c];
      Source& source = sources_[chunk.source];
      std::uint8_t* buckets = chunk.kept ? source.keptBuckets.data() : source.rowBuckets.data();
      std::vector<Element> inOrder(chunk.count);
      std::uint32_t* starts = bucketStarts_.data() + c * (kBuckets + 1);
      GroupKey key;
      std::uint64_t k = chunk.first;
      ForEachElement(chunk, [&](unsigned, std::uint64_t offset, std::uint64_t) {
        MakeGroupKeyOfRow(arena_.At(offset), keys_.size(), lineEndCrCells_, codePage_, key);
        const std::uint32_t tag = GroupIndex::TagOf(key.hash);
        const unsigned bucket = GroupIndex::BucketOfTag(tag);
        inOrder[k - chunk.first] = {
            static_cast<std::uint32_t>(chunk.kept ? offset - chunk.offset : k - chunk.first), tag};
        buckets[k++] = static_cast<std::uint8_t>(bucket);
        ++starts[bucket + 1];
        if (bucket == 0)
          samples[c].push_back(key.hash);
      });
      for (unsigned b = 0; b < kBuckets; ++b)
        starts[b + 1] += starts[b];
      std::array<std::uint32_t, kBuckets> next;
      std::copy_n(starts, kBuckets, next.begin());
      Element* sorted = &elements_[chunk.firstElement];
      for (std::uint64_t e = 0; e < chunk.count; ++e)
        sorted[next[buckets[chunk.first + e]]++] = inOrder[e];
      return true;
    });
    for (const std::vector<std::uint64_t>& s : samples)
      sample_.insert(sample_.end(), s.begin(), s.end());
    return done;
  }

  // One owner's share: every element of its buckets counted into its groups, which it numbers as
  // it meets them. By bucket, each bucket's elements in order (chunk by chunk); otherwise chunk by
  // chunk, and in each chunk bucket by bucket. Either way a group's elements are met in order.
  bool CountShare(unsigned owner, Owner& own, GroupIndex& groups, const KeepGoing& keepGoing) {
    const unsigned firstBucket = FirstBucketOf(owner);
    const unsigned endBucket = FirstBucketOf(owner + 1);
    GroupIndex::Stretch stretch = groups.StretchOfBuckets(firstBucket, endBucket);
    for (std::size_t from = stretch.begin(); from < stretch.end(); from += kSlotsTouchedAtOnce) {
      if (!GoesOn(keepGoing))
        return false;
      stretch.TouchPages(from, std::min(stretch.end(), from + kSlotsTouchedAtOnce));
    }
    own.elementsBefore.assign(chunks_.size() + 1, 0);
    for (std::size_t c = 0; c < chunks_.size(); ++c) {
      const std::uint32_t* starts = BucketStarts(c);
      own.elementsBefore[c + 1] = own.elementsBefore[c] + starts[endBucket] - starts[firstBucket];
    }
    own.firsts.Resize((own.elementsBefore.back() + 63) / 64);
    const std::size_t mostInStretch = stretch.SlotCount() * kFullEighths / 8;
    // Elements whose slots are being fetched, oldest first: each is counted once kDepth others
    // have come after it, so that the trips to memory overlap.
    struct Pending {
      std::uint32_t tag = 0;
      std::uint64_t offset = 0;
      std::uint64_t count = 0;
      std::uint64_t element = 0;         // its place in the share, for firsts
      std::uint32_t at = 0;              // its place in elements_
      std::uint32_t* started = nullptr;  // the groups its chunk and bucket started
    };
    std::array<Pending, kDepth> pending;
    std::size_t oldest = 0;
    std::size_t waiting = 0;
    GroupKey key;
    const auto countOldest = [&] {
      const Pending& p = pending[oldest];
      oldest = (oldest + 1) % kDepth;
      --waiting;
      // The key's words are wanted only where a tag matches: made then.
      bool keyMade = false;
      const auto holds = [&](std::uint64_t group) {
        if (!keyMade) {
          MakeGroupKeyOfRow(arena_.At(p.offset), keys_.size(), lineEndCrCells_, codePage_, key);
          keyMade = true;
        }
        const std::uint64_t row =
            byBucket_ ? OffsetOfElement(own.firstElements[group]) : own.rows[group];
        return RowHoldsKey(arena_.At(row), key, keys_.size(), codePage_);
      };
      std::uint64_t group = stretch.Find(p.tag, holds);
      if (group == GroupIndex::Stretch::kPastEnd || (group == GroupIndex::kNone && own.full)) {
        group = GroupIndex::kNone;
        const auto [begin, end] = own.spilled.equal_range(p.tag);
        for (auto it = begin; it != end; ++it) {
          if (holds(it->second)) {
            group = it->second;
            break;
          }
        }
      }
      if (group != GroupIndex::kNone) {
        own.Add(group, p.count);
        return;
      }
      if (byBucket_) {
        group = own.firstElements.size();
        own.firstElements.push_back(p.at);
      } else {
        group = own.rows.size();
        own.rows.push_back(p.offset);
      }
      own.Push(p.count);
      own.firsts[p.element / 64] |= std::uint64_t{1} << (p.element % 64);
      ++*p.started;
      if (!own.full && stretch.Insert(p.tag, group))
        own.full = ++own.inStretch >= mostInStretch;
      else
        own.spilled.emplace(p.tag, group);
    };
    std::uint64_t sinceLook = 0;
    // The bucket's elements in the chunk, in order; false when keepGoing said no.
    const auto countList = [&](std::size_t c, unsigned b) {
      const std::uint32_t* starts = BucketStarts(c);
      if (starts[b] == starts[b + 1])
        return true;
      // A bucket's elements in a chunk are few: keepGoing is asked every so many elements.
      if (sinceLook >= kElementsBetweenLooks) {
        sinceLook = 0;
        if (!GoesOn(keepGoing))
          return false;
      }
      sinceLook += starts[b + 1] - starts[b];
      std::uint64_t element = own.elementsBefore[c] + (starts[b] - starts[firstBucket]);
      auto at = static_cast<std::uint32_t>(chunks_[c].firstElement + starts[b]);
      std::uint32_t* started = &groupsBefore_[c * kBuckets + b];
      ForEachOfBucket(c, b, [&](std::uint32_t tag, std::uint64_t offset, std::uint64_t count) {
        if (waiting == kDepth)
          countOldest();
        pending[(oldest + waiting++) % kDepth] = {tag, offset, count, element++, at++, started};
        stretch.Prefetch(tag);
        // Chunk by chunk, most elements meet their group again: their cells will be compared.
        if (!byBucket_)
          __builtin_prefetch(arena_.At(offset));
      });
      return true;
    };
    for (std::size_t outer = 0; outer < (byBucket_ ? endBucket - firstBucket : chunks_.size());
         ++outer) {
      for (std::size_t inner = 0; inner < (byBucket_ ? chunks_.size() : endBucket - firstBucket);
           ++inner) {
        const std::size_t c = byBucket_ ? inner : outer;
        const auto b = static_cast<unsigned>(firstBucket + (byBucket_ ? outer : inner));
        if (!countList(c, b))
          return false;
      }
    }
    while (waiting > 0)
      countOldest();
    return true;
  }

  // Turns the groups started per chunk and bucket into where each chunk's new groups start: its
  // first item, and per bucket the number its owner gave the first of them (in the order
  // CountShare went through them).
  void NumberChunks() {
    firstItem_.resize(chunks_.size() + 1);
    std::uint64_t item = 0;
    for (std::size_t c = 0; c < chunks_.size(); ++c) {
      firstItem_[c] = item;
      for (unsigned b = 0; b < kBuckets; ++b)
        item += groupsBefore_[c * kBuckets + b];
    }
    firstItem_[chunks_.size()] = item;
    total_ = item;
    for (unsigned o = 0; o < owners_; ++o) {
      const unsigned firstBucket = FirstBucketOf(o);
      const unsigned endBucket = FirstBucketOf(o + 1);
      std::uint32_t group = 0;
      if (byBucket_) {
        for (unsigned b = firstBucket; b < endBucket; ++b) {
          for (std::size_t c = 0; c < chunks_.size(); ++c)
            group += std::exchange(groupsBefore_[c * kBuckets + b], group);
        }
      } else {
        for (std::size_t c = 0; c < chunks_.size(); ++c) {
          for (unsigned b = firstBucket; b < endBucket; ++b)
            group += std::exchange(groupsBefore_[c * kBuckets + b], group);
        }
      }
    }
  }

  // Numbers the groups first met in the chunk, in the order met, and gives each its row and count;
  // counts that need more than 32 bits go to wide. The owners' counts become their items.
  void NumberGroupsOf(std::size_t c, std::vector<Owner>& owners,
                      RegionArray<std::uint64_t>& rowStart, GroupCounts& counts,
                      std::vector<std::pair<std::uint64_t, std::uint64_t>>& wide) {
    const std::uint32_t* starts = BucketStarts(c);
    // Per owner: its first element of the chunk in its share's order, less where that element
    // stands among the chunk's sorted by bucket.
    std::array<std::uint64_t, kBuckets> shareBase{};
    for (unsigned o = 0; o < owners_; ++o)
      shareBase[o] = owners[o].elementsBefore[c] - starts[FirstBucketOf(o)];
    // Per bucket: its elements and new groups met so far in the chunk.
    std::array<std::uint32_t, kBuckets> met{};
    std::array<std::uint32_t, kBuckets> started{};
    std::uint64_t item = firstItem_[c];
    ForEachElement(chunks_[c], [&](unsigned bucket, std::uint64_t offset, std::uint64_t) {
      const unsigned o = ownerOfBucket_[bucket];
      Owner& own = owners[o];
      // Unsigned: shareBase may have wrapped round, the sum does not.
      const std::uint64_t e = shareBase[o] + starts[bucket] + met[bucket]++;
      if ((own.firsts[e / 64] >> (e % 64) & 1) == 0)
        return;
      const std::uint64_t g = groupsBefore_[c * kBuckets + bucket] + started[bucket]++;
      rowStart[item] = offset;
      const std::uint64_t count = own.Count(g);
      if (GroupCounts::FitsNarrow(count))
        counts.SetNarrow(item, count);
      else
        wide.emplace_back(item, count);
      own.counts[g] = static_cast<std::uint32_t>(item++);
    });
  }

  const std::vector<KeyIndex>& keys_;
  const LineEndCrBits lineEndCrCells_;
  const CodePage& codePage_;
  RowArena& arena_;
  const unsigned owners_;
  std::array<std::uint8_t, kBuckets> ownerOfBucket_{};
  std::vector<Source> sources_;
  std::vector<Chunk> chunks_;
  std::uint64_t elementCount_ = 0;
  std::uint64_t largestTable_ = 0;
  std::vector<std::uint64_t> sample_;  // the hashes of bucket 0
  // Every chunk's elements sorted by bucket, chunk after chunk, until they are counted.
  RegionArray<Element> elements_;
  std::vector<std::uint64_t> chunkFirsts_;  // per chunk: its firstElement, to search
  // Per chunk: where each bucket's elements start among the chunk's, and one past the last.
  std::vector<std::uint32_t> bucketStarts_;
  // Per chunk and bucket: the groups started there; after NumberChunks, the owner's number for
  // the first of them.
  std::vector<std::uint32_t> groupsBefore_;
  std::vector<std::uint64_t> firstItem_;  // per chunk: the item of its first new group
  bool byBucket_ = true;                  // how CountShare goes through a share
  std::uint64_t total_ = 0;
};

bool TableFiller::CountOwnKeptRecords(const KeepGoing& keepGoing) {
  ResultTable::Storage& s = *table_.storage_;
  s.keepingRecords = false;
  table_.groupsAreMany_ = s.groups.compact();
  if (s.keptCount == 0)
    return true;
  // Counted from the kept records' own storage, which counting no longer adds to.
  if (!CountKeptRecordsOf(table_, keepGoing))
    return false;
  s.keptRecords = RowArena();
  s.keptCount = 0;
  s.keptRunStarts.clear();
  return true;
}

bool TableFiller::MapMergedGroupItems(const KeepGoing* keepGoing) {
  ResultTable::Storage& s = *table_.storage_;
  MergedGroupItems& items = *s.mergedItems;
  const std::size_t slots = s.groups.SlotCount();
  const std::size_t slotsPerBucket = slots / kBuckets;
  const auto itemOf = [&](std::size_t slot, std::uint64_t group) -> const std::uint32_t& {
    return items.itemOfGroup[items.ownerOfBucket[slot / slotsPerBucket]][group];
  };
  while (items.mappedSlots < slots) {
    if (items.mappedSlots > 0 && keepGoing != nullptr && !GoesOn(*keepGoing))
      return false;
    const std::size_t to = std::min(slots, items.mappedSlots + kSlotsMappedAtOnce);
    s.groups.MapItems(items.mappedSlots, to, itemOf, [&](std::size_t slot, std::uint64_t group) {
      __builtin_prefetch(&itemOf(slot, group));
    });
    items.mappedSlots = to;
  }
  for (std::size_t owner = 0; owner < items.spilled.size(); ++owner) {
    auto& spilled = items.spilled[owner];
    // Each taken off once entered: a refused growth leaves the rest to enter.
    while (!spilled.empty()) {
      const auto [tag, group] = spilled.back();
      s.groups.Reserve();
      s.groups.InsertTag(tag, items.itemOfGroup[owner][group]);
      spilled.pop_back();
    }
  }
  s.mergedItems.reset();
  return true;
}

bool TableFiller::AppendRecordsOfAll(std::vector<ResultTable> others, unsigned threads,
                                     const KeepGoing& keepGoing) {
  ResultTable& t = table_;
  const std::vector<KeyIndex>& keys = t.columns_.shownKeys();
  const auto owners = static_cast<unsigned>(
      std::clamp<std::size_t>(std::min<std::size_t>(threads, SortWorkers()), 1, kBuckets));
  std::uint64_t elements = t.storage_->rowStart.size() + t.storage_->keptCount;
  for (const ResultTable& other : others)
    elements += other.storage_->rowStart.size() + other.storage_->keptCount;
  // One thread, nothing to share out, or more groups than items can number: in turn.
  if (!t.columns_.grouping() || keys.empty() || owners == 1 || elements > GroupIndex::kMostGroups ||
      !t.inAppendOrder_) {
    if (t.storage_->mergedItems && !MapMergedGroupItems(&keepGoing))
      return false;
    if (!CountOwnKeptRecords(keepGoing))
      return false;
    for (ResultTable& other : others) {
      if (!AppendRecordsOf(std::move(other), keepGoing))
        return false;
    }
    return true;
  }
  // The merged table is built beside this one, whose storage is the first table merged; whatever
  // ends the merge early leaves this table empty.
  std::unique_ptr<ResultTable::Storage> own = std::move(t.storage_);
  DeleteAllRows();
  auto merged = std::make_unique<ResultTable::Storage>();
  ParallelGroupMerge merge(keys, t.columns_.lineEndCrCells(), t.columns_.codePage(), merged->arena,
                           owners);
  merge.Add(*own);
  for (ResultTable& other : others)
    merge.Add(*other.storage_);
  if (!merge.Run(merged->rowStart, merged->counts, merged->groups, merged->mergedItems, keepGoing))
    return false;
  t.storage_ = std::move(merged);
  t.rowCount_ = merge.groups();
  t.groupsAreMany_ = t.storage_->groups.compact();
  return true;
}

}  // namespace skerrivel
