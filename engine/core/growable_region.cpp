// Reserving address space with mmap and committing it in steps with huge pages where allowed.
#include "engine/core/growable_region.h"

#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace skerrivel {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// A region's first bytes come from the heap, in steps of kHeapStep up to kHeapMost: the table of a
// small file among thousands then costs no mapping, page faults or unmapping of its own, each of
// which takes the process's memory-map lock and, on many cores, interrupts the others.
constexpr std::size_t kHeapMost = std::size_t{64} << 10;
constexpr std::size_t kHeapStep = std::size_t{4} << 10;
constexpr std::size_t kLargestStep = std::size_t{32} << 20;
// The most memory whose pages one call frees.
constexpr std::size_t kFreeSlice = std::size_t{32} << 20;

#if defined(__SANITIZE_THREAD__)
#define SKERRIVEL_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SKERRIVEL_THREAD_SANITIZER 1
#endif
#endif

// ThreadSanitizer allows a program only a few fixed terabytes and ends it when a mapping lands
// anywhere else, which the kernel does once those are full; and at every map and unmap it clears
// its own records for the whole range, reserved or not. There regions grow as ordinary mappings.
// It does not see mremap: a mapping moved by it leaves the old range's records behind, and a
// region of another thread later moved into that range was reported as racing with the reads
// made there before. There a region grows by a new mapping and a copy instead.
#ifdef SKERRIVEL_THREAD_SANITIZER
constexpr bool kReserveAddressSpace = false;
constexpr bool kMoveMappings = false;
#else
constexpr bool kReserveAddressSpace = true;
constexpr bool kMoveMappings = true;
#endif

std::size_t RoundUp(std::size_t n, std::size_t unit) {
  return (n + unit - 1) / unit * unit;
}

}  // namespace

GrowableRegion::~GrowableRegion() {
  Release();
}

GrowableRegion::GrowableRegion(GrowableRegion&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)),
      heap_(std::exchange(other.heap_, nullptr)),
      reserved_(std::exchange(other.reserved_, 0)),
      committed_(std::exchange(other.committed_, 0)),
      mapping_(std::exchange(other.mapping_, nullptr)),
      mappingBytes_(std::exchange(other.mappingBytes_, 0)),
      smallPages_(std::exchange(other.smallPages_, false)) {}

GrowableRegion& GrowableRegion::operator=(GrowableRegion&& other) noexcept {
  if (this != &other) {
    Release();
    base_ = std::exchange(other.base_, nullptr);
    heap_ = std::exchange(other.heap_, nullptr);
    reserved_ = std::exchange(other.reserved_, 0);
    committed_ = std::exchange(other.committed_, 0);
    mapping_ = std::exchange(other.mapping_, nullptr);
    mappingBytes_ = std::exchange(other.mappingBytes_, 0);
    smallPages_ = std::exchange(other.smallPages_, false);
  }
  return *this;
}

void GrowableRegion::Release() {
  // Freeing the pages holds the process's memory-map lock, and every thread's mmap, brk or new
  // thread waits for it meanwhile (the window's too): the used part's pages a slice at a time,
  // then the mapping, by then without pages, at once. Never unmapped in pieces: another thread
  // could be given a hole in the middle, which the last unmap would take from it.
  if (mapping_ != nullptr) {
    for (std::size_t end = committed_; end > 0;) {
      const std::size_t from = end > kFreeSlice ? end - kFreeSlice : 0;
      ::madvise(base_ + from, end - from, MADV_DONTNEED);
      end = from;
    }
    ::munmap(mapping_, mappingBytes_);
  }
  std::free(heap_);
  heap_ = nullptr;
  mapping_ = nullptr;
  base_ = nullptr;
  reserved_ = committed_ = mappingBytes_ = 0;
}

bool GrowableRegion::Reserve() {
  // Under a limit on address space (ulimit -v) every reservation counts in full: the regions of
  // a run would soon use it up with memory they never touch. Grow as an ordinary array instead.
  if (!kReserveAddressSpace)
    return false;
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    return false;
  // Address space only (no memory yet); the largest size the system grants.
  for (std::size_t want = std::size_t{1} << 40; want >= (std::size_t{1} << 30); want >>= 2) {
    void* p = ::mmap(nullptr, want + kHugePage, PROT_NONE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
      continue;
    mapping_ = p;
    mappingBytes_ = want + kHugePage;
    base_ = reinterpret_cast<char*>(RoundUp(reinterpret_cast<std::size_t>(p), kHugePage));
    reserved_ = want;
    return true;
  }
  return false;
}

// Ordinary growth: a mapping of what is used, moved by the kernel (page tables, not bytes) when
// it cannot grow where it is; data() may change.
void GrowableRegion::GrowMovable(std::size_t target) {
  void* p = MAP_FAILED;
  if (kMoveMappings && mapping_ != nullptr && reserved_ == 0)
    p = ::mremap(mapping_, mappingBytes_, target, MREMAP_MAYMOVE);
  if (p == MAP_FAILED) {
    // No mapping yet, or a reservation that ran out: a new mapping and the bytes copied over.
    p = ::mmap(nullptr, target, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
      throw std::bad_alloc();
    if (committed_ > 0)
      std::memcpy(p, base_, committed_);
    if (mapping_ != nullptr)
      ::munmap(mapping_, mappingBytes_);
  }
  mapping_ = p;
  mappingBytes_ = target;
  base_ = static_cast<char*>(p);
  reserved_ = 0;
  committed_ = target;
  // The whole mapping alike, so that it stays one piece that mremap can move.
  if (smallPages_)
    ::madvise(p, target, MADV_NOHUGEPAGE);
  else if (target >= 2 * kHugePage)
    ::madvise(p, target, MADV_HUGEPAGE);
}

void GrowableRegion::Grow(std::size_t bytes) {
  if (mapping_ == nullptr && bytes <= kHeapMost) {
    GrowOnHeap(bytes);
    return;
  }
  if (heap_ == nullptr) {
    GrowMapped(bytes);
    return;
  }
  // Outgrown the heap: what it holds moves to a mapping, whose fresh bytes read as zero.
  char* const heap = std::exchange(heap_, nullptr);
  const std::size_t kept = std::exchange(committed_, 0);
  base_ = nullptr;
  try {
    GrowMapped(bytes);
  } catch (const std::bad_alloc&) {
    heap_ = base_ = heap;
    committed_ = kept;
    throw;
  }
  std::memcpy(base_, heap, kept);
  std::free(heap);
}

void GrowableRegion::GrowOnHeap(std::size_t bytes) {
  const std::size_t target =
      std::min(kHeapMost, RoundUp(std::max(bytes, 2 * committed_), kHeapStep));
  void* p = std::realloc(heap_, target);
  if (p == nullptr)
    throw std::bad_alloc();
  heap_ = base_ = static_cast<char*>(p);
  std::memset(heap_ + committed_, 0, target - committed_);
  committed_ = target;
}

void GrowableRegion::GrowMapped(std::size_t bytes) {
  if (mapping_ == nullptr && !Reserve()) {
    GrowMovable(RoundUp(std::max(bytes, kHugePage), kHugePage));
    return;
  }
  // Steps grow with the region (up to 32 MiB), so small tables stay small.
  const std::size_t step = std::clamp(committed_, kHugePage, kLargestStep);
  const std::size_t wanted = RoundUp(std::max(bytes, committed_ + step), kHugePage);
  if (wanted > reserved_) {
    // Ordinary growth doubles, so that moving stays rare.
    GrowMovable(RoundUp(std::max(bytes, 2 * committed_), kHugePage));
    return;
  }
  char* from = base_ + committed_;
  const std::size_t n = wanted - committed_;
  if (::mprotect(from, n, PROT_READ | PROT_WRITE) != 0)
    throw std::bad_alloc();
  // Each 4 KiB page fault is costly (very much so in virtual machines); one huge page replaces
  // 512 of them. A hint only, and only for a region that has already outgrown its first step or
  // is made large at once, so small tables stay small. The pages come by faults, not by
  // populating: a fault locks only this mapping, while populating holds the process's memory-map
  // lock, behind which the window's thread then waits in its own mmap and brk.
  if (smallPages_)
    ::madvise(from, n, MADV_NOHUGEPAGE);
  else if (committed_ >= kHugePage || n >= 2 * kHugePage)
    ::madvise(from, n, MADV_HUGEPAGE);
  committed_ = wanted;
}

}  // namespace skerrivel
