// Reading a number from the leading digits of a text.
#include "engine/core/leading_number.h"

#include <climits>

namespace skerrivel {

int ReadLeadingNumber(std::string_view text) {
  std::size_t position = 0;
  const auto isSpace = [](char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); };
  while (position < text.size() && isSpace(text[position])) {
    ++position;
  }
  bool negative = false;
  if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
    negative = text[position] == '-';
    ++position;
  }
  // Accumulated as a magnitude beyond INT_MAX, then clamped, so that INT_MIN still reads exactly.
  constexpr long long kLimit = static_cast<long long>(INT_MAX) + 1;
  long long magnitude = 0;
  while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
    magnitude = std::min(magnitude * 10 + (text[position] - '0'), kLimit);
    ++position;
  }
  if (negative) {
    return static_cast<int>(-magnitude);
  }
  return static_cast<int>(std::min(magnitude, kLimit - 1));
}

}  // namespace skerrivel
