// Stable sorting of rows by MbcsCompare order without pairwise text comparisons: each text maps
// to a byte string whose plain byte order is MbcsCompare's, sorted eight bytes at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/sort_tasks.h"
#include "engine/text/code_page.h"

namespace skerrivel {

struct TextSortEntry {
  std::uint64_t key = 0;     // eight bytes of the ordered form, big-endian, zero-padded
  std::uint32_t item = 0;    // the row's itemData
  std::uint32_t length = 0;  // bytes of the whole ordered form
};

// Room for entries that are written before they are read, taken without being cleared first: at
// ten million entries clearing would take tens of milliseconds on one thread, deaf to a cancel.
class UnclearedEntries {
 public:
  explicit UnclearedEntries(std::size_t size);
  TextSortEntry* data() const { return entries_.get(); }
  std::size_t size() const { return size_; }
  TextSortEntry& operator[](std::size_t i) const { return entries_[i]; }

 private:
  struct Free {
    void operator()(TextSortEntry* entries) const;
  };
  std::unique_ptr<TextSortEntry[], Free> entries_;
  std::size_t size_;
};

// Bytes [depth, depth + 8) of text's ordered form as a big-endian number, zero-padded; length
// receives the form's whole length. The form never holds a zero byte, so padding sorts first.
std::uint64_t OrderedFormKey(std::string_view text, std::size_t depth, const CodePage& codePage,
                             std::uint32_t& length);

// Sorts entries[0, n) by key, keeping the order of equal keys. scratch holds n entries. Once
// keepGoing answers false, returns false and leaves entries in no particular order. A large sort
// spreads its passes over SortWorkers() threads.
bool StableKeySort(TextSortEntry* entries, TextSortEntry* scratch, std::size_t n,
                   const KeepGoing& keepGoing = {});

// Leaves runs of equal texts in the order they were given.
struct KeepTies {
  bool operator()(TextSortEntry*, TextSortEntry*, std::size_t, const KeepGoing&) const {
    return true;
  }
};

namespace internal {

// Entries whose ordered forms are re-read between two looks at whether to go on.
inline constexpr std::size_t kEntriesPerStopCheck = 1 << 16;
// From this many entries on, a sort's pieces are spread over threads.
inline constexpr std::size_t kParallelFrom = 1 << 16;
// The smallest piece of tied runs one thread takes at a time.
inline constexpr std::size_t kEntriesPerTask = 1 << 14;

// Where the cells come from may say how to fetch a cell ahead of its reading.
template <typename CellOf>
concept FetchesAhead = requires(const CellOf& cellOf, std::uint32_t item) {
  cellOf.PrefetchPlace(item);
  cellOf.PrefetchCell(item);
};

// The keys of run[0, size) at depth, the cells read in the run's order. Reads land at random
// places once the run is sorted, so each cell is fetched ahead: where it lies two steps before
// and its bytes one step before it is needed.
template <typename CellOf>
void RefillKeys(TextSortEntry* run, std::size_t size, std::size_t depth, const CellOf& cellOf,
                const CodePage& codePage, bool descending) {
  constexpr std::size_t kAhead = 8;
  for (std::size_t k = 0; k < size; ++k) {
    if constexpr (FetchesAhead<CellOf>) {
      if (k + 2 * kAhead < size)
        cellOf.PrefetchPlace(run[k + 2 * kAhead].item);
      if (k + kAhead < size)
        cellOf.PrefetchCell(run[k + kAhead].item);
    }
    std::uint32_t length = 0;
    const std::uint64_t key = OrderedFormKey(cellOf(run[k].item), depth, codePage, length);
    run[k].key = descending ? ~key : key;
  }
}

template <typename CellOf, typename OrderTies>
struct TextSortJob {
  const CellOf& cellOf;
  const CodePage& codePage;
  bool descending;
  const OrderTies& orderTies;
};

template <typename CellOf, typename OrderTies>
bool SortFrom(const TextSortJob<CellOf, OrderTies>& job, TextSortEntry* entries,
              TextSortEntry* scratch, std::size_t n, std::size_t depth, const KeepGoing& keepGoing,
              std::size_t& sinceCheck);

// Where entries[i] begins a run of equal keys: its end, and whether a text in it goes on past
// these eight bytes (so that equal keys need not be equal texts).
inline std::size_t RunEnd(const TextSortEntry* entries, std::size_t i, std::size_t n,
                          std::size_t depth, bool& longer) {
  std::size_t j = i + 1;
  longer = entries[i].length > depth + 8;
  while (j < n && entries[j].key == entries[i].key) {
    longer = longer || entries[j].length > depth + 8;
    ++j;
  }
  return j;
}

// Sorts each run of equal keys in entries[begin, end) further (or hands it to orderTies when its
// texts are equal), leaving out runs of skipFrom entries or more.
template <typename CellOf, typename OrderTies>
bool SortTies(const TextSortJob<CellOf, OrderTies>& job, TextSortEntry* entries,
              TextSortEntry* scratch, std::size_t begin, std::size_t end, std::size_t depth,
              std::size_t skipFrom, const KeepGoing& keepGoing, std::size_t& sinceCheck) {
  for (std::size_t i = begin; i < end;) {
    bool longer = false;
    const std::size_t j = RunEnd(entries, i, end, depth, longer);
    const std::size_t size = j - i;
    if (size > 1 && size < skipFrom && longer) {
      sinceCheck += size;
      if (sinceCheck >= kEntriesPerStopCheck) {
        sinceCheck = 0;
        if (!GoesOn(keepGoing))
          return false;
      }
      RefillKeys(entries + i, size, depth + 8, job.cellOf, job.codePage, job.descending);
      if (!SortFrom(job, entries + i, scratch + i, size, depth + 8, keepGoing, sinceCheck))
        return false;
    } else if (size > 1 && size < skipFrom &&
               !job.orderTies(entries + i, scratch + i, size, keepGoing)) {
      return false;
    }
    i = j;
  }
  return true;
}

// A large sort's run of equal keys, sorted further with its work spread inside it.
template <typename CellOf, typename OrderTies>
bool SortLargeRun(const TextSortJob<CellOf, OrderTies>& job, TextSortEntry* run,
                  TextSortEntry* scratch, std::size_t size, std::size_t depth, bool longer,
                  const KeepGoing& keepGoing, std::size_t& sinceCheck) {
  if (!longer)
    return job.orderTies(run, scratch, size, keepGoing);
  return RunSortTasksOverSlices(size, kEntriesPerTask, keepGoing,
                                [&](std::size_t begin, std::size_t end) {
                                  RefillKeys(run + begin, end - begin, depth + 8, job.cellOf,
                                             job.codePage, job.descending);
                                }) &&
         SortFrom(job, run, scratch, size, depth + 8, keepGoing, sinceCheck);
}

// SortTies for a large sort: the small runs taken by all the threads in pieces that end where a
// run ends, then each large run on this thread with its work spread inside it. The pieces are
// cut before any run is sorted further, since that changes its keys.
template <typename CellOf, typename OrderTies>
bool SortTiesInParallel(const TextSortJob<CellOf, OrderTies>& job, TextSortEntry* entries,
                        TextSortEntry* scratch, std::size_t n, std::size_t depth,
                        const KeepGoing& keepGoing, std::size_t& sinceCheck) {
  struct LargeRun {
    std::size_t begin, size;
    bool longer;
  };
  // A run too large for one thread to take alone; smaller ones balance out among the threads.
  const std::size_t largeFrom = std::max(kParallelFrom, n / (2 * SortWorkers()));
  std::vector<LargeRun> largeRuns;
  std::vector<std::size_t> pieceStarts{0};
  std::size_t nextCheck = kEntriesPerStopCheck;
  for (std::size_t i = 0; i < n;) {
    if (i >= nextCheck) {
      nextCheck = i + kEntriesPerStopCheck;
      if (!GoesOn(keepGoing))
        return false;
    }
    bool longer = false;
    const std::size_t j = RunEnd(entries, i, n, depth, longer);
    if (j - i >= largeFrom)
      largeRuns.push_back({i, j - i, longer});
    if (j - pieceStarts.back() >= kEntriesPerTask && j < n)
      pieceStarts.push_back(j);
    i = j;
  }
  pieceStarts.push_back(n);
  if (!RunSortTasks(pieceStarts.size() - 1, keepGoing,
                    [&](std::size_t p, const KeepGoing& pieceKeepGoing) {
                      std::size_t sincePieceCheck = 0;
                      return SortTies(job, entries, scratch, pieceStarts[p], pieceStarts[p + 1],
                                      depth, largeFrom, pieceKeepGoing, sincePieceCheck);
                    }))
    return false;
  for (const LargeRun& run : largeRuns) {
    if (!SortLargeRun(job, entries + run.begin, scratch + run.begin, run.size, depth, run.longer,
                      keepGoing, sinceCheck))
      return false;
  }
  return true;
}

template <typename CellOf, typename OrderTies>
bool SortFrom(const TextSortJob<CellOf, OrderTies>& job, TextSortEntry* entries,
              TextSortEntry* scratch, std::size_t n, std::size_t depth, const KeepGoing& keepGoing,
              std::size_t& sinceCheck) {
  if (!StableKeySort(entries, scratch, n, keepGoing))
    return false;
  if (n >= kParallelFrom && SortWorkers() > 1)
    return SortTiesInParallel(job, entries, scratch, n, depth, keepGoing, sinceCheck);
  return SortTies(job, entries, scratch, 0, n, depth, SIZE_MAX, keepGoing, sinceCheck);
}

}  // namespace internal

// Sorts entries (key and length filled at depth 0, inverted keys for descending) fully by the
// ordered forms of cellOf(item), keeping the given order among equal texts: radix passes over
// eight-byte prefixes, the texts re-read only where prefixes tie. Then hands each run of two or
// more equal texts to orderTies(run, scratch, size, keepGoing), which may reorder it and returns
// false to stop. False when keepGoing or orderTies ended it. A large sort spreads its pieces over a
// few threads: cellOf and orderTies are called on any of them, each time for a part of the entries
// no other thread touches then.
template <typename CellOf, typename OrderTies = KeepTies>
bool StableTextSort(TextSortEntry* entries, TextSortEntry* scratch, std::size_t n,
                    const CellOf& cellOf, const CodePage& codePage, bool descending,
                    const KeepGoing& keepGoing = {}, const OrderTies& orderTies = {}) {
  std::size_t sinceCheck = 0;
  const internal::TextSortJob<CellOf, OrderTies> job{cellOf, codePage, descending, orderTies};
  return internal::SortFrom(job, entries, scratch, n, 0, keepGoing, sinceCheck);
}

}  // namespace skerrivel
