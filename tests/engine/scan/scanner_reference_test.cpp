// The fast scanner and group index against a direct, byte-by-byte pick-up with a linear group
// search, on generated texts read in pieces of every size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/scan/candidate_filter.h"
#include "engine/scan/pick_up.h"
#include "engine/text/mbcs_compare.h"
#include "tests/kit/memory_source.h"
#include "tests/kit/rows.h"
#include "tests/kit/scan.h"

namespace skerrivel {
namespace {

// ThreadSanitizer makes each parted run (threads, mappings) very slow; there the split points of
// log-like records step three times as far, which still covers every kind of split many times.
#if defined(__SANITIZE_THREAD__)
constexpr std::size_t kSplitStride = 3;
#else
constexpr std::size_t kSplitStride = 1;
#endif

struct ReferenceRow {
  std::vector<std::string> cells;  // the shown keys' values
  std::uint64_t count = 1;
};

// The pick-up written the obvious way: one byte at a time, every begin string tried at every idle
// position (in EUC-JP, only where a character starts), and each record's group searched for from
// the last row back.
class ReferencePickUp {
 public:
  ReferencePickUp(const Rule& rule, const SearchConditions& conditions, const CodePage& codePage)
      : rule_(rule), conditions_(conditions), codePage_(codePage) {
    grouping_ =
        std::any_of(conditions.group.begin(), conditions.group.end(), [](int g) { return g != 0; });
    for (int k = 0; k < kKeyCount; ++k) {
      if (rule.keys[KeyIndex{k}].Used() && (!grouping_ || conditions.group[KeyIndex{k}] != 0))
        shown_.push_back(k);
    }
  }

  std::vector<ReferenceRow> Run(const std::string& text) {
    int state = -1;
    std::size_t pos = 0;
    std::size_t lastBeginEnd = 0;
    std::size_t recordStart = 0;
    const bool key1AtLineStart = rule_.keys[KeyIndex{0}].beginsAtLineStart;
    while (pos < text.size()) {
      if (state >= 0) {
        const std::string& end = rule_.keys[KeyIndex{state}].endText;
        if (const std::size_t n = end.empty() ? 0 : MatchAt(end, text, pos)) {
          state = -1;
          pos += n;
        } else {
          if (values_[state].size() < kValueMax)
            values_[state] += text[pos];
          ++pos;
        }
        continue;
      }
      if (key1AtLineStart && LineStartsAt(text, pos)) {
        CompleteRecord(text, recordStart, pos);
        recordStart = lastBeginEnd = pos;
        state = 0;
        continue;
      }
      if (codePage_.id() == CodePageId::kEucJp && !StartsACharacter(text, lastBeginEnd, pos)) {
        ++pos;
        continue;
      }
      int matched = -1;
      std::size_t n = 0;
      for (int k = 0; k < kKeyCount && matched < 0; ++k) {
        const RuleKey& key = rule_.keys[KeyIndex{k}];
        if (!key.beginsAtLineStart && !key.beginText.empty() &&
            (n = MatchAt(key.beginText, text, pos)) > 0)
          matched = k;
      }
      if (matched < 0) {
        ++pos;
        continue;
      }
      if (matched == 0) {
        CompleteRecord(text, recordStart, pos);
        recordStart = pos;
      }
      pos += n;
      lastBeginEnd = pos;
      state = matched;
    }
    CompleteRecord(text, recordStart, text.size());
    if (grouping_ && !conditions_.minGroup.empty()) {
      const long minimum = std::atol(conditions_.minGroup.c_str());
      std::erase_if(
          rows_, [&](const ReferenceRow& row) { return static_cast<long>(row.count) < minimum; });
    }
    return rows_;
  }

 private:
  // EUC-JP: bytes 0xA1 to 0xFE both start and continue characters. Counted back from pos to the
  // last other byte (or the end of the last begin string, taken as a character's end), the byte
  // at pos starts one when the run before it is even (after 0x8E: odd; after 0x8F: even, not 0).
  static bool StartsACharacter(const std::string& text, std::size_t lastBeginEnd, std::size_t pos) {
    const auto inRun = [](char c) {
      const auto byte = static_cast<unsigned char>(c);
      return byte >= 0xA1 && byte <= 0xFE;
    };
    if (!inRun(text[pos]))
      return true;
    std::size_t q = pos;
    while (q > lastBeginEnd && inRun(text[q - 1]))
      --q;
    const std::size_t run = pos - q;
    const auto before = q > lastBeginEnd ? static_cast<unsigned char>(text[q - 1]) : 0;
    if (before == 0x8E)
      return run % 2 == 1;
    if (before == 0x8F)
      return run > 0 && run % 2 == 0;
    return run % 2 == 0;
  }

  // At the start of the text, after LF, and after a CR that no LF follows.
  static bool LineStartsAt(const std::string& text, std::size_t pos) {
    if (pos == 0 || text[pos - 1] == '\n')
      return true;
    return text[pos - 1] == '\r' && (pos == text.size() || text[pos] != '\n');
  }

  // The value of a key after key 1 that begins at the line start: from the first line start of
  // the record [start, end) up to the key's end or the record's, whichever comes first.
  void TakeLineValue(int k, const std::string& text, std::size_t start, std::size_t end) {
    std::size_t q = start;
    while (q < end && !LineStartsAt(text, q))
      ++q;
    const std::string& endText = rule_.keys[KeyIndex{k}].endText;
    for (; q < end; ++q) {
      if (!endText.empty() && MatchAt(endText, text, q) > 0)
        break;
      if (values_[k].size() < kValueMax)
        values_[k] += text[q];
    }
  }

  static std::size_t MatchAt(const std::string& pattern, const std::string& text, std::size_t pos) {
    std::size_t n = 0;
    while (n < pattern.size() && pos + n < text.size()) {
      if (text[pos + n] != pattern[n])
        return 0;
      ++n;
    }
    return n;
  }

  // A value as its zero-terminated field shows it.
  std::string Field(int k) const { return values_[k].substr(0, values_[k].find('\0')); }

  // A value of key k as it is compared: a key ended at LF leaves out the CR that a CR LF line end
  // leaves in its value, when it is the last byte MbcsCompare reads (and then the character that
  // this cuts off).
  std::string Compared(int k, std::string value) const {
    if (rule_.keys[KeyIndex{k}].endText != "\n")
      return value;
    value.resize(ComparedLength(value, codePage_));
    if (!value.empty() && value.back() == '\r') {
      value.pop_back();
      value.resize(ComparedLength(value, codePage_));
    }
    return value;
  }

  bool Passes() const {
    for (int k = 0; k < kKeyCount; ++k) {
      bool anySet = false;
      bool anyEqual = false;
      for (int slot = 0; slot < kValuesPerKey; ++slot) {
        const std::string& wanted = conditions_.Value(KeyIndex{k}, ConditionSlot{slot});
        if (wanted.empty())
          continue;
        anySet = true;
        const std::string value = Compared(k, Field(k));
        // Looking empty, it equals nothing.
        const bool looksEmpty = value.empty() && rule_.keys[KeyIndex{k}].endText == "\n";
        anyEqual =
            anyEqual || (!looksEmpty && MbcsCompare(value, Compared(k, wanted), codePage_) == 0);
      }
      if (conditions_.notEqual[KeyIndex{k}] != 0 ? anyEqual : (anySet && !anyEqual))
        return false;
    }
    return true;
  }

  // The row of the record's group: every row looked at, from the last one back, until one agrees
  // by MbcsCompare on every shown grouped value, each as compared.
  std::optional<std::size_t> FindGroupRow(const std::vector<std::string>& cells) const {
    for (std::size_t r = rows_.size(); r-- > 0;) {
      bool same = true;
      for (std::size_t c = 0; c < cells.size(); ++c) {
        same = same && MbcsCompare(Compared(shown_[c], rows_[r].cells[c]),
                                   Compared(shown_[c], cells[c]), codePage_) == 0;
      }
      if (same)
        return r;
    }
    return std::nullopt;
  }

  // The record [start, end) of the text is done.
  void CompleteRecord(const std::string& text, std::size_t start, std::size_t end) {
    for (int k = 1; k < kKeyCount; ++k) {
      if (rule_.keys[KeyIndex{k}].beginsAtLineStart)
        TakeLineValue(k, text, start, end);
    }
    const bool allEmpty = std::all_of(values_.begin(), values_.end(), [](const std::string& v) {
      return v.empty() || v[0] == '\0';
    });
    if (!allEmpty && Passes()) {
      std::vector<std::string> cells;
      for (int k : shown_)
        cells.push_back(Field(k));
      const std::optional<std::size_t> group = grouping_ ? FindGroupRow(cells) : std::nullopt;
      if (group)
        ++rows_[*group].count;
      else
        rows_.push_back({cells, 1});
    }
    for (std::string& v : values_)
      v.clear();
  }

  const Rule& rule_;
  const SearchConditions& conditions_;
  const CodePage& codePage_;
  bool grouping_ = false;
  std::vector<int> shown_;
  std::array<std::string, kKeyCount> values_;
  std::vector<ReferenceRow> rows_;
};

// Hands out the text in reads whose sizes cycle through sizes, with or without a size hint, so
// that chunk boundaries fall inside records and inside begin and end strings.
testing::MemorySource OddReadsSource(const std::string& text, std::vector<std::size_t> sizes,
                                     bool hint) {
  return testing::MemorySource::Over(text, {.readSizes = std::move(sizes), .sizeHint = hint});
}

// Short patterns over a small alphabet, so that begin strings share prefixes, begin and end
// strings overlap, and Shift_JIS lead bytes (0x81, 0x9F, 0xE0), EUC-JP's (0xA4, 0xB0, 0x8E, 0x8F)
// and zero bytes take part.
class CaseMaker {
 public:
  explicit CaseMaker(std::uint32_t seed) : random_(seed) {}

  std::string Pattern(std::size_t minLength, std::size_t maxLength) {
    static const std::string alphabet =
        std::string("ab=;\r\n\x81\x9f\xe0\xa4\xb0\xa4\xb0\x8e\x8f", 15) + '\0';
    std::string p;
    const std::size_t length = Pick(minLength, maxLength);
    for (std::size_t i = 0; i < length; ++i)
      p += alphabet[Pick(0, alphabet.size() - 1)];
    return p;
  }

  // longestBegin: up to a rule text's 19 bytes, so that the byte the candidate filter tests beside
  // the first lies far into the begin string.
  Rule MakeRule(std::size_t longestBegin = 3) {
    Rule rule;
    for (const KeyIndex k : kKeyIndexes) {
      if (k > KeyIndex{0} && Pick(0, 4) == 0)
        continue;  // an unused key
      rule.keys[k].beginText = Pattern(1, longestBegin);
      // Some keys begin at the line start, key 1 among them.
      rule.keys[k].beginsAtLineStart = Pick(0, 5) == 0;
      if (rule.keys[k].beginsAtLineStart)
        rule.keys[k].beginText.clear();
      switch (Pick(0, 5)) {
        case 0:
          break;  // no end: the value runs to the end of the text
        case 1:
          rule.keys[k].endText = "\r\n";
          break;
        case 2:
          rule.keys[k].endText = "\n";
          break;
        default:
          rule.keys[k].endText = Pattern(1, 3);
      }
    }
    return rule;
  }

  SearchConditions MakeConditions() {
    SearchConditions conditions;
    if (Pick(0, 1) == 0) {
      for (const KeyIndex k : kKeyIndexes)
        conditions.group[k] = Pick(0, 2) == 0 ? 1 : 0;
      if (Pick(0, 3) == 0)
        conditions.minGroup = std::to_string(Pick(0, 3));
    }
    if (Pick(0, 3) == 0) {
      const KeyIndex k{static_cast<int>(Pick(0, kKeyCount - 1))};
      std::string wanted = Pattern(1, 2);
      std::erase(wanted, '\0');  // a condition value is a zero-terminated field
      conditions.Value(k, ConditionSlot{0}) = wanted.empty() ? "a" : wanted;
      conditions.notEqual[k] = static_cast<int>(Pick(0, 1));
    }
    return conditions;
  }

  // Rule strings, their pieces, random bytes and long runs (for the 99-byte cap), at random.
  std::string MakeText(const Rule& rule, std::size_t pieces) {
    std::string text;
    for (std::size_t i = 0; i < pieces; ++i) {
      const RuleKey& key = rule.keys[KeyIndex{static_cast<int>(Pick(0, kKeyCount - 1))}];
      switch (Pick(0, 7)) {
        case 0:
        case 1:
          text += key.beginText;
          break;
        case 2:
          text += key.endText;
          break;
        case 3:
          text += key.beginText.substr(0, Pick(0, key.beginText.size()));
          break;
        case 4:
          text += std::string(Pick(90, 130), static_cast<char>('c' + Pick(0, 2)));
          break;
        default:
          text += Pattern(1, 6);
      }
    }
    return text;
  }

  std::size_t Pick(std::size_t low, std::size_t high) {
    return std::uniform_int_distribution<std::size_t>(low, high)(random_);
  }

 private:
  std::mt19937 random_;
};

void ExpectSameRows(const ResultTable& table, const std::vector<ReferenceRow>& expected,
                    const std::string& context) {
  ASSERT_EQ(table.RowCount(), expected.size()) << context;
  const int keyColumns = table.columns().grouping() ? table.columns().valueColumns() - 1
                                                    : table.columns().valueColumns();
  for (std::size_t r = 0; r < expected.size(); ++r) {
    ASSERT_EQ(static_cast<std::size_t>(keyColumns), expected[r].cells.size()) << context;
    for (int c = 1; c <= keyColumns; ++c) {
      ASSERT_EQ(table.KeyCell(r, c), expected[r].cells[static_cast<std::size_t>(c - 1)])
          << context << " row " << r << " column " << c;
    }
    if (table.columns().grouping()) {
      ASSERT_EQ(table.Count(r), expected[r].count) << context << " row " << r;
    }
  }
}

std::string Describe(const Rule& rule, const std::string& text, std::uint32_t seed) {
  std::string d = "seed " + std::to_string(seed) + ", keys:";
  for (const RuleKey& key : rule.keys)
    d += " [" + (key.beginsAtLineStart ? "^" : key.beginText) + "|" + key.endText + "]";
  return d + ", text of " + std::to_string(text.size()) + " bytes";
}

// A generated rule, conditions, code page and text with the reference's rows for them.
struct GeneratedCase {
  Rule rule;
  SearchConditions conditions;
  CodePage codePage;
  std::string text;
  std::vector<ReferenceRow> expected;
};

GeneratedCase MakeCase(std::uint32_t seed, std::size_t mostPieces, std::size_t longestBegin = 3) {
  CaseMaker maker(seed);
  GeneratedCase c;
  c.rule = maker.MakeRule(longestBegin);
  c.conditions = maker.MakeConditions();
  constexpr CodePageId kCodePages[] = {CodePageId::kShiftJis, CodePageId::kUtf8,
                                       CodePageId::kEucJp};
  c.codePage = CodePage(kCodePages[seed % 3]);
  c.text = maker.MakeText(c.rule, maker.Pick(0, mostPieces));
  c.expected = ReferencePickUp(c.rule, c.conditions, c.codePage).Run(c.text);
  return c;
}

// The scanners made while it lives use the given candidate filter.
class FilterWidthForTheTest {
 public:
  explicit FilterWidthForTheTest(FilterWidth width) { filterWidthForNewScanners = width; }
  ~FilterWidthForTheTest() { filterWidthForNewScanners = FilterWidth::kWidest; }
  FilterWidthForTheTest(const FilterWidthForTheTest&) = delete;
  FilterWidthForTheTest& operator=(const FilterWidthForTheTest&) = delete;
};

std::string NameOf(FilterWidth width) {
  return width == FilterWidth::kSse2 ? "SSE2 filter" : "widest filter";
}

// Through the widest filter the processor has (AVX2 where it has it) and through SSE2, with
// begin strings of up to 3 bytes (many shared first bytes) and of up to 19.
TEST(ScannerReference, GeneratedTextsReadInPiecesOfEverySize) {
  const std::vector<std::vector<std::size_t>> readSizes = {
      {SIZE_MAX}, {1}, {2}, {3}, {7, 1, 16, 5}, {64, 17}, {4096, 1, 33}};
  for (const FilterWidth width : {FilterWidth::kWidest, FilterWidth::kSse2}) {
    const FilterWidthForTheTest filter(width);
    for (const std::size_t longestBegin : {3u, 19u}) {
      for (std::uint32_t seed = 1; seed <= 600; ++seed) {
        const auto [rule, conditions, codePage, text, expected] = MakeCase(seed, 120, longestBegin);
        for (std::size_t s = 0; s < readSizes.size(); ++s) {
          ResultTable table(TableColumns(rule, conditions, codePage));
          testing::MemorySource source = OddReadsSource(text, readSizes[s], s % 2 == 0);
          ScanRecords(source, rule, conditions, codePage, table);
          ExpectSameRows(table, expected,
                         Describe(rule, text, seed) + ", read sizes #" + std::to_string(s) + ", " +
                             NameOf(width));
          if (HasFatalFailure())
            return;
        }
      }
    }
  }
}

// A text cut in two and scanned from both ends at once gives the rows of one pass, wherever the
// cut falls: inside a record, a value, a begin or an end string, before the first record or
// after the last.
TEST(ScannerReference, TwoPartsGiveTheRowsOfOnePassWhereverTheTextIsCut) {
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    const auto [rule, conditions, codePage, text, expected] = MakeCase(seed, 30);
    const std::vector<std::size_t> readSizes = {seed % 3 == 0 ? SIZE_MAX : seed % 7 + 1};
    // Every point of a short text; about a hundred of a longer one, starting where the seed says.
    const std::size_t step = 1 + text.size() / 100;
    for (std::size_t split = seed % step; split <= text.size() + 1; split += step) {
      ResultTable table(TableColumns(rule, conditions, codePage));
      testing::MemorySource source = OddReadsSource(text, readSizes, true);
      const PickUpOutcome outcome =
          ScanRecordsInParts(source, rule, conditions, codePage, table, {split}, 2);
      const std::string context = Describe(rule, text, seed) + ", split at " +
                                  std::to_string(split) + ", read size " +
                                  std::to_string(readSizes[0]);
      ASSERT_EQ(outcome.status, RunStatus::kDone) << context;
      EXPECT_EQ(outcome.bytesRead, text.size()) << context;
      ExpectSameRows(table, expected, context);
      if (HasFatalFailure())
        return;
    }
  }
}

// Several cuts anywhere (at the same point, at the text's ends), scanned by fewer threads than
// parts, so that a scan takes over the parts nobody started, and by a thread per part, so that
// each part's rows join on from the part before in a chain.
TEST(ScannerReference, ManyPartsGiveTheRowsOfOnePass) {
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    const auto [rule, conditions, codePage, text, expected] = MakeCase(seed, 40);
    CaseMaker picker(seed + 1000);
    for (int run = 0; run < 24; ++run) {
      std::vector<std::uint64_t> cuts(picker.Pick(2, 6));
      for (std::uint64_t& cut : cuts)
        cut = picker.Pick(0, text.size() + 1);
      const auto threads =
          static_cast<unsigned>(run % 2 == 0 ? cuts.size() + 1 : picker.Pick(1, 3));
      const std::vector<std::size_t> readSizes = {run % 3 == 0 ? SIZE_MAX : picker.Pick(1, 9)};
      ResultTable table(TableColumns(rule, conditions, codePage));
      testing::MemorySource source = OddReadsSource(text, readSizes, true);
      const PickUpOutcome outcome =
          ScanRecordsInParts(source, rule, conditions, codePage, table, cuts, threads);
      std::string context = Describe(rule, text, seed) + ", " + std::to_string(threads) +
                            " threads, read size " + std::to_string(readSizes[0]) + ", cuts";
      for (const std::uint64_t cut : cuts)
        context += " " + std::to_string(cut);
      ASSERT_EQ(outcome.status, RunStatus::kDone) << context;
      EXPECT_EQ(outcome.bytesRead, text.size()) << context;
      ExpectSameRows(table, expected, context);
      if (HasFatalFailure())
        return;
    }
  }
}

// The text written in pieces of the sizes picker gives and scanned as the follower scans a
// growing file (testing::ScanAsItGrows): after every piece the rows are the first of the whole
// text's, each count at most its final one; at the end they are the whole text's. Returns how
// many rows came at the end of what was written, before the text went on.
std::size_t ExpectGrowingTextGivesRowsOnce(const Rule& rule, const SearchConditions& conditions,
                                           const CodePage& codePage, const std::string& text,
                                           const std::vector<ReferenceRow>& expected,
                                           CaseMaker& picker, const std::string& context) {
  ResultTable table(TableColumns(rule, conditions, codePage));
  const int keyColumns = table.columns().grouping() ? table.columns().valueColumns() - 1
                                                    : table.columns().valueColumns();
  std::vector<std::size_t> pieces(61);
  for (std::size_t& piece : pieces)
    piece = picker.Pick(1, 40);
  const auto check = [&](std::size_t written) {
    if (::testing::Test::HasFailure())
      return;
    const std::string where = context + ", " + std::to_string(written) + " bytes written";
    EXPECT_LE(table.RowCount(), expected.size()) << where;
    for (std::size_t r = 0; r < std::min(table.RowCount(), expected.size()); ++r) {
      for (int c = 1; c <= keyColumns; ++c) {
        EXPECT_EQ(table.KeyCell(r, c), expected[r].cells[static_cast<std::size_t>(c - 1)])
            << where << " row " << r << " column " << c;
      }
      if (table.columns().grouping()) {
        EXPECT_LE(table.Count(r), expected[r].count) << where << " row " << r;
      }
    }
  };
  const std::size_t early =
      testing::ScanAsItGrows(rule, conditions, codePage, text, pieces, table, check);
  ExpectSameRows(table, expected, context + ", at its end");
  return early;
}

TEST(ScannerReference, GrowingTextGivesEachRowOnceAndUnchanged) {
  for (std::uint32_t seed = 1; seed <= 600; ++seed) {
    auto [rule, conditions, codePage, text, expected] = MakeCase(seed, 80);
    // Following never applies the minimum group size: its table holds every group.
    conditions.minGroup.clear();
    expected = ReferencePickUp(rule, conditions, codePage).Run(text);
    CaseMaker picker(seed + 5000);
    ExpectGrowingTextGivesRowsOnce(rule, conditions, codePage, text, expected, picker,
                                   Describe(rule, text, seed));
    if (HasFailure())
      return;
  }
}

// Log-like records cut at many points, read in small pieces so that the first part really stops
// early and the later parts' rows (and group counts) are the ones used: one cut, and four close
// together with a thread each, so that the rows of one part join on from another in a chain.
void ExpectLogLikeRecordsJoin(const Rule& rule, const std::string& text,
                              const std::array<int, 2>& groupedKeys) {
  for (int grouped = 0; grouped <= 1; ++grouped) {
    SearchConditions conditions;
    if (grouped) {
      for (const int k : groupedKeys)
        conditions.group[KeyIndex{k}] = 1;
      conditions.minGroup = "3";
    }
    const CodePage codePage;
    const std::vector<ReferenceRow> expected =
        ReferencePickUp(rule, conditions, codePage).Run(text);
    ASSERT_GT(expected.size(), 10u);
    for (const std::size_t cutCount : {1u, 4u}) {
      std::size_t joins = 0;
      std::size_t splits = 0;
      for (std::size_t split = 0; split < text.size(); split += (1 + split % 37) * kSplitStride) {
        std::vector<std::uint64_t> cuts;
        for (std::size_t i = 0; i < cutCount; ++i)
          cuts.push_back(split + i * 250);
        ResultTable table(TableColumns(rule, conditions, codePage));
        testing::MemorySource source = OddReadsSource(text, {61}, true);
        ScanRecordsInParts(source, rule, conditions, codePage, table, cuts,
                           static_cast<unsigned>(cutCount + 1));
        ExpectSameRows(table, expected,
                       std::to_string(cutCount) + " cuts from " + std::to_string(split));
        if (::testing::Test::HasFatalFailure())
          return;
        ++splits;
        joins += source.offset() < text.size() ? 1 : 0;
      }
      // Every split before the last record's start can join; a few near the end cannot.
      EXPECT_GT(joins * 10, splits * 9) << joins << " of " << splits << ", " << cutCount << " cuts";
    }
  }
}

TEST(ScannerReference, TwoPartsJoinOnLogLikeRecords) {
  Rule rule;
  rule.keys[KeyIndex{0}] = {"[", "] "};
  rule.keys[KeyIndex{1}] = {"user=", " "};
  rule.keys[KeyIndex{2}] = {"host=", " "};
  rule.keys[KeyIndex{3}] = {"status=", "\r\n"};
  CaseMaker maker(7);
  std::string text = "preamble user=nobody\r\n";
  for (int r = 0; r < 400; ++r) {
    text += "[2026-12-01 10:00:" + std::to_string(r % 60) + "] user=u" +
            std::to_string(maker.Pick(0, 30)) + " host=h" + std::to_string(maker.Pick(0, 3)) +
            " status=" + std::to_string(maker.Pick(200, 204)) + "\r\n";
  }
  ExpectLogLikeRecordsJoin(rule, text, {2, 3});
}

// Lines without labels: key 1 takes the time at each line start, key 3 the line's head up to its
// level from the record's first line start; lines end in LF, CR LF or CR, and some records run
// over two lines.
Rule LineStartRule() {
  Rule rule;
  rule.keys[KeyIndex{0}] = {"", " ", true};
  rule.keys[KeyIndex{1}] = {"[", "]"};
  rule.keys[KeyIndex{2}] = {"", "]", true};
  rule.keys[KeyIndex{3}] = {"user=", " "};
  rule.keys[KeyIndex{4}] = {" - ", "\n"};
  return rule;
}
std::string LineStartText() {
  CaseMaker maker(11);
  const char* const breaks[] = {"\n", "\r\n", "\r"};
  std::string text;
  for (int r = 0; r < 400; ++r) {
    text += "10:00:" + std::to_string(r % 60) + " [" + (maker.Pick(0, 3) == 0 ? "WARN" : "INFO") +
            "] user=u" + std::to_string(maker.Pick(0, 30)) + " - step " +
            std::to_string(maker.Pick(0, 5)) + breaks[maker.Pick(0, 9) == 0 ? maker.Pick(1, 2) : 0];
    if (maker.Pick(0, 9) == 0)
      text += "  at " + std::string(maker.Pick(0, 120), 'x') + "\n";
  }
  return text;
}

TEST(ScannerReference, TwoPartsJoinOnRecordsThatBeginAtLineStarts) {
  ExpectLogLikeRecordsJoin(LineStartRule(), LineStartText(), {1, 3});
}

// Followed, many such records come as soon as their line has ended, before the next begins.
TEST(ScannerReference, GrowingLogOfLineStartRecordsGivesThemAtTheirLinesEnd) {
  const Rule rule = LineStartRule();
  const std::string text = LineStartText();
  for (int grouped = 0; grouped <= 1; ++grouped) {
    SearchConditions conditions;
    conditions.group[KeyIndex{1}] = grouped;
    const CodePage codePage;
    const std::vector<ReferenceRow> expected =
        ReferencePickUp(rule, conditions, codePage).Run(text);
    CaseMaker picker(static_cast<std::uint32_t>(12 + grouped));
    const std::size_t early = ExpectGrowingTextGivesRowsOnce(
        rule, conditions, codePage, text, expected, picker, grouped ? "grouped" : "rows");
    if (!grouped) {
      EXPECT_GT(early, expected.size() / 4) << "of " << expected.size();
    }
  }
}

// Long idle stretches and long values, so the vector searches run across whole blocks and stop
// on candidates near block and chunk ends; begin strings that start with a byte of their own, and
// begin strings that all start with a space amid idle text full of spaces, through both filters.
TEST(ScannerReference, LongTextsWithLogLikeRecords) {
  for (const FilterWidth width : {FilterWidth::kWidest, FilterWidth::kSse2}) {
    const FilterWidthForTheTest filter(width);
    for (const bool spaced : {false, true}) {
      const std::string lead = spaced ? " " : "";
      for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        CaseMaker maker(seed);
        Rule rule;
        rule.keys[KeyIndex{0}] = {lead + "user=", " "};
        rule.keys[KeyIndex{1}] = {lead + "host=", " "};
        rule.keys[KeyIndex{2}] = {lead + "status=", "\r\n"};
        rule.keys[KeyIndex{3}] = {lead + "us", "er"};
        SearchConditions conditions;
        conditions.group[KeyIndex{static_cast<int>(seed % 3)}] = 1;
        const CodePage codePage;
        std::string text;
        for (int r = 0; r < 3000; ++r) {
          for (std::size_t n = maker.Pick(0, 40); n > 0; --n)
            text += spaced && maker.Pick(0, 2) == 0 ? ' ' : 'x';
          text += lead + "user=u" + std::to_string(maker.Pick(0, 9));
          text += maker.Pick(0, 9) == 0 ? std::string(maker.Pick(80, 200), 'v') : "";
          text += " " + lead + "host=h" + std::to_string(maker.Pick(0, 3)) + " " + lead +
                  "status=" + std::to_string(maker.Pick(200, 202)) +
                  (maker.Pick(0, 30) == 0 ? "\r" : "\r\n");
        }
        const std::vector<ReferenceRow> expected =
            ReferencePickUp(rule, conditions, codePage).Run(text);
        ASSERT_GT(expected.size(), 3u);
        for (std::size_t piece : {std::size_t{SIZE_MAX}, std::size_t{4093}, std::size_t{61}}) {
          ResultTable table(TableColumns(rule, conditions, codePage));
          testing::MemorySource source = OddReadsSource(text, {piece}, false);
          ScanRecords(source, rule, conditions, codePage, table);
          ExpectSameRows(table, expected,
                         "seed " + std::to_string(seed) + (spaced ? ", spaced, " : ", ") +
                             NameOf(width) + ", pieces of " + std::to_string(piece));
          if (HasFatalFailure())
            return;
        }
      }
    }
  }
}

}  // namespace
}  // namespace skerrivel
