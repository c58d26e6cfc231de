// Memory for tables of millions of rows: address space reserved once and committed in large,
// huge-page-backed steps, so growing never copies and costs few page faults. Where address space
// is limited (ulimit -v) or cannot be reserved, an ordinary growing mapping instead. The first few
// kilobytes come from the heap, so that a small table costs no mapping.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

namespace skerrivel {

// Owns its memory. data() may move when the region grows (once it leaves the heap, and where it
// could not reserve address space up front), so pointers into it are valid until the next Commit.
// Not thread-safe.
class GrowableRegion {
 public:
  GrowableRegion() = default;
  ~GrowableRegion();
  GrowableRegion(GrowableRegion&& other) noexcept;
  GrowableRegion& operator=(GrowableRegion&& other) noexcept;
  GrowableRegion(const GrowableRegion&) = delete;
  GrowableRegion& operator=(const GrowableRegion&) = delete;

  char* data() const { return base_; }
  // Bytes usable from data(); they read as zero until written.
  std::size_t committed() const { return committed_; }
  // Makes at least bytes usable; throws std::bad_alloc when the system refuses.
  void Commit(std::size_t bytes) {
    if (bytes > committed_)
      Grow(bytes);
  }
  // From now on grows in ordinary pages, without the huge-page hint: for a region that grows a
  // little at a time for as long as it lives (a followed file's rows), where huge pages save few
  // faults, and where a system hands them out cold each costs dearly (in a virtual machine whose
  // host takes freed memory back, far more than the same memory in ordinary pages).
  void PreferSmallPages() { smallPages_ = true; }

 private:
  void Grow(std::size_t bytes);
  void GrowOnHeap(std::size_t bytes);
  void GrowMapped(std::size_t bytes);
  bool Reserve();
  void GrowMovable(std::size_t target);
  void Release();

  char* base_ = nullptr;
  char* heap_ = nullptr;      // base_ while the region is still small enough for the heap
  std::size_t reserved_ = 0;  // 0 while growing as an ordinary mapping
  std::size_t committed_ = 0;
  void* mapping_ = nullptr;  // the whole reservation, aligned start inside it
  std::size_t mappingBytes_ = 0;
  bool smallPages_ = false;
};

// An append-only array of trivially copyable values in a GrowableRegion.
template <typename T>
class RegionArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  void push_back(const T& value) {
    region_.Commit((size_ + 1) * sizeof(T));
    std::memcpy(region_.data() + size_ * sizeof(T), &value, sizeof(T));
    ++size_;
  }
  // Makes the array n values long (never shorter), the new ones zero, so that several threads
  // can then fill it by position, each its own values.
  void Resize(std::size_t n) {
    if (n <= size_)
      return;
    region_.Commit(n * sizeof(T));
    // Values written before a Clear are still there; fresh memory reads as zero.
    if (size_ < written_)
      std::memset(region_.data() + size_ * sizeof(T), 0,
                  (std::min(n, written_) - size_) * sizeof(T));
    size_ = n;
    written_ = std::max(written_, n);
  }
  // Empties the array but keeps its memory, for a table refilled again and again.
  void Clear() {
    written_ = std::max(written_, size_);
    size_ = 0;
  }
  T& operator[](std::size_t i) { return reinterpret_cast<T*>(region_.data())[i]; }
  const T& operator[](std::size_t i) const { return reinterpret_cast<const T*>(region_.data())[i]; }
  std::size_t size() const { return size_; }
  std::size_t CommittedBytes() const { return region_.committed(); }
  void PreferSmallPages() { region_.PreferSmallPages(); }

 private:
  GrowableRegion region_;
  std::size_t size_ = 0;
  std::size_t written_ = 0;  // values that may hold something other than zero (until Clear)
};

}  // namespace skerrivel
