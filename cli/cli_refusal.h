// The batch command's two shapes of an answer that may be refused: a check that passes or says why
// not (Refusal), and a value or the reason it could not be had (ValueOrReason).
#pragma once

#include <concepts>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace skerrivel::cli {

// What a check says: nothing when it passes, the message for the user when it refuses.
class Refusal {
 public:
  Refusal() = default;  // passed
  explicit Refusal(std::string message) : refused_(true), message_(std::move(message)) {}

  // true when refused, as FileError is true when something went wrong.
  explicit operator bool() const { return refused_; }
  const std::string& message() const { return message_; }

 private:
  bool refused_ = false;
  std::string message_;
};

// A value, or the reason there is none: a Refusal that refused, a FileError that failed, ...
template <typename T, typename Reason = Refusal>
class ValueOrReason {
 public:
  template <typename U = T>
  requires std::constructible_from<T, U&&> &&
      (!std::same_as<std::remove_cvref_t<U>, Reason>)ValueOrReason(U&& value)
      : held_(std::in_place_index<0>, std::forward<U>(value)) {}
  ValueOrReason(Reason reason) : held_(std::in_place_index<1>, std::move(reason)) {}

  // true when the value is there.
  explicit operator bool() const { return held_.index() == 0; }
  T& operator*() { return std::get<0>(held_); }
  const T& operator*() const { return std::get<0>(held_); }
  T* operator->() { return &std::get<0>(held_); }
  const T* operator->() const { return &std::get<0>(held_); }
  // Only when there is no value.
  const Reason& reason() const { return std::get<1>(held_); }

 private:
  std::variant<T, Reason> held_;
};

}  // namespace skerrivel::cli
