// The candidate filter never passes over a place where a begin string starts, at either width,
// wherever the text and its window end.
#include "engine/scan/candidate_filter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace skerrivel {
namespace {

// Whether pattern matches at pos as the scanner matches it: whole, or cut off by the end of the
// text.
bool MatchesAt(const std::string& pattern, const std::string& text, std::size_t pos) {
  for (std::size_t n = 0; n < pattern.size() && pos + n < text.size(); ++n) {
    if (text[pos + n] != pattern[n])
      return false;
  }
  return true;
}

struct FilterCase {
  const char* name;
  std::vector<std::string> patterns;
};

std::vector<FilterCase> FilterCases() {
  return {
      {"SpacesFirst", {"sshd[", " rhost=", " user=", " from ", " port "}},
      {"OwnFirstBytes", {"user=", "host=", "status=", "path=", "took="}},
      {"OneByteAndEqualPairs", {"a", "ab", "ab", "b", "a"}},
      {"NineteenBytes", {"x", std::string(18, 'x') + "=", "=" + std::string(18, ' ')}},
      {"ZeroAndHighBytes", {std::string("\0=", 2), "\x81\x40", "\xa4\xa2\xa4", "\x8e"}},
  };
}

void PrintTo(const FilterCase& c, std::ostream* os) {
  *os << c.name;
}

class CandidateFilterTest : public ::testing::TestWithParam<FilterCase> {};

// Texts of the patterns' pieces and spaces, each searched from every position with the window
// ending at the text's end and short of it, at 16 and 32 bytes a step: the position the filter
// stops at is at most the window's end, and no pattern starts before it.
TEST_P(CandidateFilterTest, StopsAtOrBeforeEveryPlaceAPatternStarts) {
  const std::vector<std::string>& patterns = GetParam().patterns;
  const CandidateFilter filter(patterns);
  std::mt19937 random(7);
  const auto pick = [&random](std::size_t low, std::size_t high) {
    return std::uniform_int_distribution<std::size_t>(low, high)(random);
  };
  for (int round = 0; round < 40; ++round) {
    std::string text;
    while (text.size() < 600) {
      const std::string& pattern = patterns[pick(0, patterns.size() - 1)];
      switch (pick(0, 3)) {
        case 0:
          text += pattern;
          break;
        case 1:
          text += pattern.substr(0, pick(0, pattern.size()));
          break;
        default:
          text += std::string(pick(0, 40), pick(0, 1) == 0 ? ' ' : 'x');
      }
    }
    for (const std::size_t windowEnd : {text.size(), text.size() - pick(1, 60)}) {
      for (std::size_t pos = 0; pos < windowEnd; ++pos) {
        const std::size_t narrow = filter.Skip<16>(text.data(), pos, windowEnd, text.size());
        const std::size_t wide = filter.Skip<32>(text.data(), pos, windowEnd, text.size());
        for (const std::size_t stop : {narrow, wide}) {
          ASSERT_GE(stop, pos);
          ASSERT_LE(stop, windowEnd);
          for (std::size_t q = pos; q < stop; ++q) {
            for (const std::string& pattern : patterns)
              ASSERT_FALSE(MatchesAt(pattern, text, q))
                  << "passed over \"" << pattern << "\" at " << q << " from " << pos << " to "
                  << stop << " in round " << round;
          }
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Patterns, CandidateFilterTest, ::testing::ValuesIn(FilterCases()),
                         [](const auto& param) { return std::string(param.param.name); });

// Begin strings that start with bytes of their own, none a space, are told apart by their first
// bytes alone; a shared first byte or a space needs two more bytes of each.
TEST(CandidateFilter, FirstBytesAloneWhereTheyTellTheBeginStringsApart) {
  EXPECT_TRUE(CandidateFilter({"user=", "host=", "status="}).FirstBytesAlone());
  EXPECT_FALSE(CandidateFilter({"user=", " host="}).FirstBytesAlone());
  EXPECT_FALSE(CandidateFilter({"user=", "us"}).FirstBytesAlone());
  EXPECT_EQ(internal::RarestOffset(" user="), 5u);
  EXPECT_EQ(internal::RarestOffset(" user=", 5), 1u);
  EXPECT_EQ(internal::RarestOffset(" from "), 1u);
  EXPECT_EQ(internal::RarestOffset(" from ", 1), 4u);
  EXPECT_EQ(internal::RarestOffset("a"), 0u);
  EXPECT_EQ(internal::RarestOffset("ab", 1), 0u);
}

// Words of an ssh server's log that share a begin string's first and rarest bytes but not a
// third: the filter passes over them, at either width, to the begin string after them.
TEST(CandidateFilter, PassesOverWordsThatShareTwoBytesOfABeginString) {
  const CandidateFilter filter({"sshd[", " rhost=", " user=", " from ", " port "});
  const std::string words = "x for the password: euid=0 ruser= publickey failure; ";
  const std::string text = words + " rhost=" + std::string(64, 'x');
  EXPECT_EQ(filter.Skip<16>(text.data(), 0, text.size(), text.size()), words.size());
  EXPECT_EQ(filter.Skip<32>(text.data(), 0, text.size(), text.size()), words.size());
}

}  // namespace
}  // namespace skerrivel
