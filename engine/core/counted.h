// A number that says what it counts, so that one kind of number cannot be passed for another.
#pragma once

#include <array>
#include <compare>
#include <cstddef>

namespace skerrivel {

// Made only explicitly, read with value(), compared only with its own kind: a key number where a
// key index is wanted, or a row position where an itemData is, does not compile.
template <typename Tag, typename T>
class Counted {
 public:
  using Value = T;
  constexpr Counted() = default;
  constexpr explicit Counted(T value) : value_(value) {}
  constexpr T value() const { return value_; }
  friend constexpr auto operator<=>(const Counted&, const Counted&) = default;

 private:
  T value_{};
};

// The indexes 0..Count-1 of one kind, in order, to loop over with a range-for.
template <typename Index, std::size_t Count>
constexpr std::array<Index, Count> EveryIndex() {
  std::array<Index, Count> indexes{};
  for (std::size_t i = 0; i < Count; ++i)
    indexes[i] = Index{static_cast<typename Index::Value>(i)};
  return indexes;
}

// A fixed array indexed only by its own kind of index (0-based), never by a plain number.
template <typename Index, typename T, std::size_t Count>
struct IndexedArray {
  std::array<T, Count> items;

  constexpr T& operator[](Index i) { return items[static_cast<std::size_t>(i.value())]; }
  constexpr const T& operator[](Index i) const {
    return items[static_cast<std::size_t>(i.value())];
  }
  static constexpr std::size_t size() { return Count; }
  // The elements in index order, for loops that need no index.
  constexpr auto begin() { return items.begin(); }
  constexpr auto end() { return items.end(); }
  constexpr auto begin() const { return items.begin(); }
  constexpr auto end() const { return items.end(); }
  friend constexpr bool operator==(const IndexedArray&, const IndexedArray&) = default;
};

}  // namespace skerrivel
