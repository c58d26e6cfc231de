// The record scanner's state machine: cuts text into records at key 1's begin string and takes
// each key's value. Fed the text in windows by the pick-up; internal to the engine.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/rule/conditions.h"
#include "engine/rule/rule.h"
#include "engine/rule/value_set.h"
#include "engine/scan/candidate_filter.h"
#include "engine/table/group_count_queue.h"
#include "engine/table/table_filler.h"
#include "engine/text/code_page.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace skerrivel {
namespace internal {

// A begin or end string with its first bytes as one word, so that most matches are decided by a
// single 8-byte comparison instead of a call to memcmp.
struct Pattern {
  std::string text;
  std::uint64_t head = 0;  // the first min(8, size) bytes
  std::uint64_t headMask = 0;

  explicit Pattern(const std::string& bytes) : text(bytes) {
    const std::size_t n = std::min<std::size_t>(8, text.size());
    std::memcpy(&head, text.data(), n);
    std::array<unsigned char, 8> maskBytes{};
    std::fill_n(maskBytes.begin(), n, 0xFF);
    std::memcpy(&headMask, maskBytes.data(), 8);
  }
  bool empty() const { return text.empty(); }

  // Length matched at data[pos]: the whole pattern, or the part before the end of the text
  // (available) when the text ends inside it.
  std::size_t MatchAt(const char* data, std::size_t pos, std::size_t available) const {
    const std::size_t room = available - pos;
    if (room >= 8) {
      std::uint64_t word;
      std::memcpy(&word, data + pos, 8);
      if (((word ^ head) & headMask) != 0)
        return 0;
      if (text.size() <= 8)
        return text.size();
    }
    const std::size_t n = std::min(text.size(), room);
    return std::memcmp(data + pos, text.data(), n) == 0 ? n : 0;
  }
};

#if defined(__SSE2__)
// SSE2 is part of every x86-64 processor: 16 bytes compared at once.
inline unsigned EqualMask(const char* at, __m128i byte) {
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, byte)));
}
#endif

// A byte to search for, ready in every lane of a vector.
struct WantedByte {
  char byte = 0;
#if defined(__SSE2__)
  __m128i lanes = _mm_setzero_si128();
#endif
  WantedByte() = default;
  explicit WantedByte(char b) : byte(b) {
#if defined(__SSE2__)
    lanes = _mm_set1_epi8(b);
#endif
  }
};

// The first position in [pos, limit) holding wanted, or limit. Reads no further than available.
inline std::size_t FindByte(const char* data, std::size_t pos, std::size_t limit,
                            std::size_t available, const WantedByte& wanted) {
  const char byte = wanted.byte;
#if defined(__SSE2__)
  // Values are short: look at the next 64 bytes inline before paying for a call.
  for (int block = 0; block < 4 && pos + 16 <= available && pos < limit; ++block) {
    if (const unsigned bits = EqualMask(data + pos, wanted.lanes))
      return std::min(limit, pos + static_cast<std::size_t>(__builtin_ctz(bits)));
    pos += 16;
  }
#else
  (void)available;
#endif
  if (pos >= limit)
    return limit;
  const void* hit = std::memchr(data + pos, byte, limit - pos);
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - data) : limit;
}

}  // namespace internal

// Positions in Scan are relative to the window it is given; SetWindowStart says where that window
// begins in the text, for the record start that a mid-text scanner reports.
class RecordScanner {
 public:
  // A scanner that starts in the middle of the text (midText) cannot know what came before: it
  // keeps nothing until key 1's begin string first matches, and notes where that was.
  RecordScanner(const Rule& rule, const SearchConditions& conditions, const CodePage& codePage,
                ResultTable& table, bool midText = false)
      : conditions_(conditions),
        codePage_(codePage),
        filler_(table),
        filter_(BeginStringsOf(rule)),
        wide_(filterWidthForNewScanners.load() == FilterWidth::kWidest && Avx2Available()),
        beforeFirstRecord_(midText),
        groupCounts_(filler_) {
    for (int k = 0; k < kKeyCount; ++k) {
      const std::string& begin = rule.keys[KeyIndex{k}].beginText;
      const std::string& end = rule.keys[KeyIndex{k}].endText;
      begins_.emplace_back(begin);
      ends_.emplace_back(end);
      longestPattern_ = std::max({longestPattern_, begin.size(), end.size()});
      if (!end.empty())
        endFirst_[k] = internal::WantedByte(end.front());
      if (begin.empty())
        continue;
      const auto first = static_cast<unsigned char>(begin.front());
      beginFirst_[k] = first;
      if (!isFirstByte_[first])
        ++distinctFirstBytes_;
      isFirstByte_[first] = true;
    }
    for (int k = 0; k < kKeyCount; ++k) {
      if (codePage.id() == CodePageId::kEucJp && beginFirst_[k] != kNoBegin &&
          InCharacterRun(static_cast<unsigned char>(beginFirst_[k])))
        alignBegins_ = true;
    }
    for (int k = 0; k < kKeyCount; ++k) {
      // Where begin strings must start a character, only the idle scan, which checks it, takes
      // them.
      firstOfItsByte_[k] = !alignBegins_ && beginFirst_[k] != kNoBegin &&
                           std::find(beginFirst_.begin(), beginFirst_.begin() + k,
                                     beginFirst_[k]) == beginFirst_.begin() + k;
    }
    for (const KeyIndex key : kKeyIndexes) {
      bool& keep = keep_[static_cast<std::size_t>(key.value())];
      keep = table.columns().ShowsKey(key);
      for (const ConditionSlot slot : kConditionSlots) {
        if (!conditions.Value(key, slot).empty()) {
          filtering_ = true;
          keep = true;
        }
      }
    }
    grouping_ = table.columns().grouping();
  }

  // Bytes that must stay in view beyond a chunk's last scanned position for matches to be exact.
  std::size_t Lookahead() const { return longestPattern_; }

  // Scans data[pos, limit), looking at most at data[0, available) to match; at the end of the
  // text limit == available and a pattern cut off by the end counts as found. Returns where it
  // stopped (at or beyond limit). Every record completed so far is in the table when it returns.
  // Kept out of line: inlined into the follower's step, it was compiled into code that scanned
  // slower per byte than the pick-up's call of the same loop. Flattened, as ScanWide is, so
  // that both builds of the steps have the whole loop in one function, as the compiler once chose.
  __attribute__((noinline, flatten)) std::size_t Scan(const char* data, std::size_t pos,
                                                      std::size_t limit, std::size_t available) {
    if (wide_)
      return ScanWide(data, pos, limit, available);
    return ScanSteps<16>(data, pos, limit, available);
  }

  void SetWindowStart(std::uint64_t offset) { windowStart_ = offset; }
  // Between values: where a begin string is looked for.
  bool Idle() const { return state_ == kIdle; }
  // For a mid-text scanner, where in the text key 1's begin string first matched.
  std::optional<std::uint64_t> FirstRecordStart() const { return firstRecordStart_; }
  // A mid-text scanner that has not yet seen key 1's begin string: it keeps nothing yet.
  bool BeforeFirstRecord() const { return beforeFirstRecord_; }
  // Whether key 1's begin string may match where the last Scan stopped: always, unless it starts
  // with an EUC-JP lead byte and that place is the middle of a character.
  bool Key1MayBeginHere() const {
    return !alignBegins_ || beginFirst_[0] == kNoBegin ||
           !InCharacterRun(static_cast<unsigned char>(beginFirst_[0])) || RunAtCharacterStart();
  }

  // The text has ended (or the rest of it is another scanner's): the record being read is done.
  void CompleteLastRecord() {
    CompleteRecord();
    groupCounts_.Flush();
  }
  // How often key 1's begin string matched: the records this scanner saw start, whether or not
  // they passed the conditions.
  std::uint64_t RecordsSeen() const { return recordsSeen_; }

 private:
  static std::vector<std::string> BeginStringsOf(const Rule& rule) {
    std::vector<std::string> begins;
    for (const RuleKey& key : rule.keys) {
      if (!key.beginText.empty())
        begins.push_back(key.beginText);
    }
    return begins;
  }

  // The same steps built for AVX2, where the candidate filter takes 32 bytes in one step.
#if defined(__x86_64__)
  __attribute__((noinline, flatten, target("avx2")))
#else
  __attribute__((noinline, flatten))
#endif
  std::size_t
  ScanWide(const char* data, std::size_t pos, std::size_t limit, std::size_t available) {
    return ScanSteps<CandidateFilter::kWidest>(data, pos, limit, available);
  }

  template <std::size_t Width>
  std::size_t ScanSteps(const char* data, std::size_t pos, std::size_t limit,
                        std::size_t available) {
    run_.at = pos;  // the same place in the text as where the last call stopped
    while (pos < limit) {
      pos = state_ == kIdle ? ScanIdle<Width>(data, pos, limit, available)
                            : ScanValueOf(data, pos, limit, available);
    }
    if (alignBegins_)
      RunUpTo(data, pos);
    groupCounts_.Flush();
    return pos;
  }

  // The first position in [pos, limit) where some begin string may start, or limit: the filter's
  // candidate, then byte by byte where it cannot look (the last bytes in view).
  template <std::size_t Width>
  std::size_t FindCandidate(const char* data, std::size_t pos, std::size_t limit,
                            std::size_t available) const {
    pos = filter_.Skip<Width>(data, pos, limit, available);
    while (pos < limit && !isFirstByte_[static_cast<unsigned char>(data[pos])])
      ++pos;
    return pos;
  }

  template <std::size_t Width>
  std::size_t ScanIdle(const char* data, std::size_t pos, std::size_t limit,
                       std::size_t available) {
    if (distinctFirstBytes_ == 0)
      return limit;
    while (pos < limit) {
      // Begin strings mostly follow right after the previous value's end: try here first.
      if (!isFirstByte_[static_cast<unsigned char>(data[pos])]) {
        pos = FindCandidate<Width>(data, pos + 1, limit, available);
        if (pos == limit)
          return limit;
      }
      const int byte = static_cast<unsigned char>(data[pos]);
      if (alignBegins_ && InCharacterRun(static_cast<unsigned char>(byte))) {
        RunUpTo(data, pos);
        if (!RunAtCharacterStart()) {
          ++pos;
          continue;
        }
      }
      for (int k = 0; k < kKeyCount; ++k) {
        if (beginFirst_[k] != byte)
          continue;
        const std::size_t n = begins_[k].MatchAt(data, pos, available);
        if (n == 0)
          continue;
        if (k == 0) {
          ++recordsSeen_;
          if (beforeFirstRecord_) {
            // What came before belongs to a record whose start this scanner never saw.
            beforeFirstRecord_ = false;
            firstRecordStart_ = windowStart_ + pos;
            values_.Clear();
          } else {
            CompleteRecord();
          }
        }
        state_ = k;
        if (alignBegins_)
          run_ = {pos + n, 0, 0};
        return pos + n;
      }
      ++pos;
    }
    return pos;
  }

  // ScanValue for the key being read, made for each key so that everything it indexes by the key
  // is at a fixed place.
  std::size_t ScanValueOf(const char* data, std::size_t pos, std::size_t limit,
                          std::size_t available) {
    static_assert(kKeyCount == 5, "one case per key");
    switch (state_) {
      case 0:
        return ScanValue<0>(data, pos, limit, available);
      case 1:
        return ScanValue<1>(data, pos, limit, available);
      case 2:
        return ScanValue<2>(data, pos, limit, available);
      case 3:
        return ScanValue<3>(data, pos, limit, available);
      default:
        return ScanValue<4>(data, pos, limit, available);
    }
  }

  template <int K>
  std::size_t ScanValue(const char* data, std::size_t pos, std::size_t limit,
                        std::size_t available) {
    const internal::Pattern& end = ends_[K];
    if (end.empty()) {
      Append<K>(data + pos, limit - pos, available - pos);
      return limit;
    }
    for (std::size_t q = pos;; ++q) {
      q = internal::FindByte(data, q, limit, available, endFirst_[K]);
      if (q == limit)
        break;
      // The search found the first byte, which is all of a one-byte end string.
      if (const std::size_t n = end.text.size() == 1 ? 1 : end.MatchAt(data, q, available)) {
        Append<K>(data + pos, q - pos, available - pos);
        state_ = kIdle;
        return BeginOfNextKey<K>(data, q + n, limit, available);
      }
    }
    Append<K>(data + pos, limit - pos, available - pos);
    return limit;
  }

  // Where scanning goes on after key K's value ended at pos. Mostly key K + 1's begin string
  // follows at once: when no earlier key's begin string starts with the same byte, that is what
  // the idle scan would find there, so it is taken here, in code made for the key.
  template <int K>
  std::size_t BeginOfNextKey(const char* data, std::size_t pos, std::size_t limit,
                             std::size_t available) {
    if constexpr (K + 1 < kKeyCount) {
      if (firstOfItsByte_[K + 1] && pos < limit &&
          beginFirst_[K + 1] == static_cast<unsigned char>(data[pos])) {
        if (const std::size_t n = begins_[K + 1].MatchAt(data, pos, available)) {
          state_ = K + 1;
          if (alignBegins_)
            run_ = {pos + n, 0, 0};
          return pos + n;
        }
      }
    }
    return pos;
  }

  // Adds bytes[0, n) to the value; bytes[0, readable) may be read. Bytes past the 99th of a
  // value are dropped until the value ends.
  template <int K>
  void Append(const char* bytes, std::size_t n, std::size_t readable) {
    std::size_t& length = values_.length[K];
    if (!keep_[K]) {
      // Neither shown nor filtered on: only whether it is empty counts, which its first byte
      // tells.
      if (length == 0 && n > 0)
        values_.bytes[K][0] = bytes[0];
      length = std::min(length + n, kValueMax);
      return;
    }
    char* to = values_.bytes[K].data() + length;
    // A short value is copied as one fixed block instead of by a call: what lands past its end
    // stays inside the field and counts for nothing (storage_layout.h, promise 2).
    if (n <= kBlockBytes && readable >= kBlockBytes && length + kBlockBytes <= kValueMax) {
      std::memcpy(to, bytes, kBlockBytes);
      length += n;
      return;
    }
    const std::size_t take = std::min(n, kValueMax - length);
    std::memcpy(to, bytes, take);
    length += take;
  }

  // EUC-JP's bytes 0xA1 to 0xFE, which both start and continue characters.
  static bool InCharacterRun(unsigned char byte) {
    return byte >= 0xA1 && byte <= 0xFE;
  }

  // Brings run_ up to pos: the bytes 0xA1 to 0xFE just before pos, back to the last other byte
  // or the end of the last begin string, whichever is nearer. Looks at each byte once.
  void RunUpTo(const char* data, std::size_t pos) {
    std::size_t q = pos;
    while (q > run_.at && InCharacterRun(static_cast<unsigned char>(data[q - 1])))
      --q;
    if (q > run_.at) {
      const auto before = static_cast<unsigned char>(data[q - 1]);
      run_.length = pos - q;
      run_.after = before == 0x8E || before == 0x8F ? before : 0;
    } else {
      run_.length += pos - q;
    }
    run_.at = pos;
  }

  // Whether a character starts where run_ stands. In a run after another byte, the end of a begin
  // string or the start of the text, characters start at even offsets; after 0x8E (half-width
  // kana: one more byte) at odd ones; after 0x8F (two more bytes) at even ones from the second.
  bool RunAtCharacterStart() const {
    switch (run_.after) {
      case 0x8E:
        return run_.length % 2 == 1;
      case 0x8F:
        return run_.length >= 2 && run_.length % 2 == 0;
      default:
        return run_.length % 2 == 0;
    }
  }

  void CompleteRecord() {
    if (!beforeFirstRecord_ && !values_.AllEmpty()) {
      if (!filtering_ || PassesConditions(values_, conditions_, codePage_)) {
        if (grouping_) {
          groupCounts_.Count(values_);
        } else {
          filler_.AddRecordRow(values_);
        }
      }
    }
    values_.Clear();
  }

  const SearchConditions& conditions_;
  const CodePage& codePage_;
  TableFiller filler_;
  ValueSet values_;
  // The key index whose value is being read, or kIdle between values.
  static constexpr int kIdle = -1;
  int state_ = kIdle;
  bool filtering_ = false;
  std::array<bool, kKeyCount> keep_{};  // key index -> its value is read after the record
  bool grouping_ = false;
  std::size_t longestPattern_ = 0;
  std::vector<internal::Pattern> begins_;  // key index -> begin string
  std::vector<internal::Pattern> ends_;    // key index -> end string
  std::array<bool, 256> isFirstByte_{};
  int distinctFirstBytes_ = 0;  // of the begin strings
  CandidateFilter filter_;
  bool wide_;  // Scan takes the AVX2 build of its steps
  // Per key index, kept apart from the patterns so that the loop over the keys reads little: the
  // first byte of the begin string (kNoBegin, which no byte equals, for a key without one) and
  // of the end string.
  static constexpr int kNoBegin = 256;
  std::array<int, kKeyCount> beginFirst_{kNoBegin, kNoBegin, kNoBegin, kNoBegin, kNoBegin};
  internal::WantedByte endFirst_[kKeyCount];
  // Key index -> it has a begin string and no earlier key's begin string starts with its byte.
  std::array<bool, kKeyCount> firstOfItsByte_{};
  // EUC-JP with a begin string starting with a byte that also continues characters: a match
  // there counts only where a character starts, which run_ tells.
  bool alignBegins_ = false;
  struct CharacterRun {
    std::size_t at = 0;       // the window position it is known up to
    std::size_t length = 0;   // bytes 0xA1 to 0xFE just before at
    unsigned char after = 0;  // 0x8E or 0x8F when the run follows one, else 0
  };
  CharacterRun run_;
  bool beforeFirstRecord_;
  std::optional<std::uint64_t> firstRecordStart_;
  std::uint64_t windowStart_ = 0;
  std::uint64_t recordsSeen_ = 0;
  // Last: its entries are large and seldom used, and the members above are read for every byte.
  GroupCountQueue groupCounts_;
};

}  // namespace skerrivel
