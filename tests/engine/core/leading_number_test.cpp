// How numbers held as text are read.
#include "engine/core/leading_number.h"

#include <gtest/gtest.h>

#include <climits>
#include <string_view>

namespace skerrivel {
namespace {

struct NumberCase {
  std::string_view text;
  int expected;
};

// Whitespace, then at most one sign, may precede the digits, and reading stops at the first
// non-digit: "0x1F" gives 0 because x ends it. Without a digit the result is 0.
const NumberCase kNumberCases[] = {
    {"250", 250},
    {"250px", 250},
    {"px250", 0},
    {"", 0},
    {"abc", 0},
    {" \t\n\v\f\r42", 42},
    {"-12x", -12},
    {"+7", 7},
    {"- 5", 0},
    {"--5", 0},
    {"0x1F", 0},
    {"007", 7},
    {"\xEF\xBC\x91", 0},
    {"2147483647", INT_MAX},
    {"2147483648", INT_MAX},
    {"99999999999999999999999999", INT_MAX},
    {"-2147483648", INT_MIN},
    {"-2147483649", INT_MIN},
    {"-99999999999999999999999999", INT_MIN},
};

// Overflow in atoi is undefined, so values outside int must stop at the nearer limit: 2147483648
// gives INT_MAX.
TEST(ReadLeadingNumber, ReadsLikeAtoiWithoutOverflow) {
  for (const NumberCase& number : kNumberCases) {
    EXPECT_EQ(ReadLeadingNumber(number.text), number.expected) << '"' << number.text << '"';
  }
}

}  // namespace
}  // namespace skerrivel
