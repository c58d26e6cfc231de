// A number that says what it counts, so that one kind of number cannot be passed for another.
#pragma once

#include <compare>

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

}  // namespace skerrivel
