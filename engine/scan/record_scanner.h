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
#include "engine/rule/line_end_cr.h"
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
        lineEndCrKeys_(LineEndCrKeys(rule)),
        filler_(table),
        filter_(BeginStringsOf(rule)),
        wide_(filterWidthForNewScanners.load() == FilterWidth::kWidest && Avx2Available()),
        beforeFirstRecord_(midText),
        groupCounts_(filler_) {
    for (int k = 0; k < kKeyCount; ++k) {
      const RuleKey& key = rule.keys[KeyIndex{k}];
      // A key that begins at the line start has no begin string to look for.
      const std::string begin = key.beginsAtLineStart ? std::string() : key.beginText;
      const std::string& end = key.endText;
      if (key.beginsAtLineStart) {
        if (k == 0)
          key1AtLineStart_ = true;
        else
          lineValueKeys_[k] = hasLineValues_ = true;
      }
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
      // Where begin strings must start a character, or key 1 may begin at a line start, only the
      // idle scan, which checks it, takes them.
      firstOfItsByte_[k] = !alignBegins_ && !key1AtLineStart_ && beginFirst_[k] != kNoBegin &&
                           std::find(beginFirst_.begin(), beginFirst_.begin() + k,
                                     beginFirst_[k]) == beginFirst_.begin() + k;
    }
    before_ = midText ? kUnknownByte : kStartOfText;
    if (hasLineValues_ && !midText)
      BeginLineValues(0);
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
  // Line-start values are taken up to where the scan stopped, which may lie a begin string past
  // the chunk's last position, and a line start after CR needs the byte that follows.
  std::size_t Lookahead() const {
    if (hasLineValues_)
      return 2 * longestPattern_ + 1;
    return key1AtLineStart_ ? std::max<std::size_t>(longestPattern_, 1) : longestPattern_;
  }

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

  // For a mid-text scanner that knows the byte before its text: whether its first position
  // starts a line.
  void SetByteBefore(char byte) { before_ = static_cast<unsigned char>(byte); }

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

  // For a text that may still grow, given data[0, available): the bytes from where the last Scan
  // stopped to the end of what is there now. Scans them unless their end cuts a begin or end
  // string short (more text could then change what is found there), and hands the record being
  // read over now if no text to come can change its values; the next record's start or the end
  // of the text then completes it without handing it over again. Returns where it stopped: 0 or
  // available.
  std::size_t ScanUpToNow(const char* data, std::size_t available) {
    std::size_t stop = 0;
    if (available > 0 && !EndCutsAPatternShort(data, available))
      stop = std::min(available, Scan(data, 0, available, available));
    if (ValuesAreFinal()) {
      TakeRecord();
      handedOver_ = true;
      ++recordsHandedOver_;
      groupCounts_.Flush();
    }
    return stop;
  }
  // How often key 1's begin string matched: the records this scanner saw start, whether or not
  // they passed the conditions.
  std::uint64_t RecordsSeen() const { return recordsSeen_; }
  // How many records ScanUpToNow handed over before the next one started, whether or not they
  // passed the conditions.
  std::uint64_t RecordsHandedOver() const { return recordsHandedOver_; }

 private:
  static std::vector<std::string> BeginStringsOf(const Rule& rule) {
    std::vector<std::string> begins;
    for (const RuleKey& key : rule.keys) {
      if (!key.beginsAtLineStart && !key.beginText.empty())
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
    if (hasLineValues_)
      lineFrom_ = pos;
    nextBreakKnown_ = false;  // kept for this call's window and limit only
    while (pos < limit) {
      pos = state_ == kIdle ? ScanIdle<Width>(data, pos, limit, available)
                            : ScanValueOf(data, pos, limit, available);
    }
    if (alignBegins_)
      RunUpTo(data, pos);
    if (hasLineValues_)
      TakeLineValues(data, pos, available);
    if ((key1AtLineStart_ || hasLineValues_) && pos > 0)
      before_ = static_cast<unsigned char>(data[pos - 1]);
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
    if (key1AtLineStart_)
      return ScanIdleAtLineStarts<Width>(data, pos, limit, available);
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
        if (k == 0)
          StartRecord(data, pos, available);
        state_ = k;
        if (alignBegins_)
          run_ = {pos + n, 0, 0};
        return pos + n;
      }
      ++pos;
    }
    return pos;
  }

  // ScanIdle when key 1 begins at the line start: every line start met here starts a record, and
  // begin strings are tried elsewhere.
  template <std::size_t Width>
  std::size_t ScanIdleAtLineStarts(const char* data, std::size_t pos, std::size_t limit,
                                   std::size_t available) {
    while (pos < limit) {
      if (AtLineStart(data, pos, available)) {
        StartRecord(data, pos, available);
        state_ = 0;
        if (alignBegins_)
          run_ = {pos, 0, 0};
        return pos;
      }
      const auto byte = static_cast<unsigned char>(data[pos]);
      if (isFirstByte_[byte]) {
        bool mayBegin = true;
        if (alignBegins_ && InCharacterRun(byte)) {
          RunUpTo(data, pos);
          mayBegin = RunAtCharacterStart();
        }
        for (int k = 1; mayBegin && k < kKeyCount; ++k) {
          if (beginFirst_[k] != byte)
            continue;
          if (const std::size_t n = begins_[k].MatchAt(data, pos, available)) {
            state_ = k;
            if (alignBegins_)
              run_ = {pos + n, 0, 0};
            return pos + n;
          }
        }
      }
      // A line may start right after a line break; other bytes lead to the next candidate.
      pos =
          byte == '\n' || byte == '\r' ? pos + 1 : FindStop<Width>(data, pos + 1, limit, available);
    }
    return pos;
  }

  // The first position in [pos, limit) whose byte may begin some begin string or is a line
  // break, or limit. Begin strings are looked for only up to the next line break, which is kept
  // until the scan passes it.
  template <std::size_t Width>
  std::size_t FindStop(const char* data, std::size_t pos, std::size_t limit,
                       std::size_t available) {
    if (!(nextBreakKnown_ && pos <= nextBreak_)) {
      const auto* lf = static_cast<const char*>(std::memchr(data + pos, '\n', limit - pos));
      const std::size_t lfAt = lf ? static_cast<std::size_t>(lf - data) : limit;
      const auto* cr = static_cast<const char*>(std::memchr(data + pos, '\r', lfAt - pos));
      nextBreak_ = cr ? static_cast<std::size_t>(cr - data) : lfAt;
      nextBreakKnown_ = true;
    }
    if (distinctFirstBytes_ == 0 || pos >= nextBreak_)
      return nextBreak_;
    return FindCandidate<Width>(data, pos, nextBreak_, available);
  }

  // Whether a line starts at pos: at the start of the text, after LF, and after a CR that no LF
  // follows.
  bool AtLineStart(const char* data, std::size_t pos, std::size_t available) const {
    const int before = pos > 0 ? static_cast<unsigned char>(data[pos - 1]) : before_;
    if (before == kStartOfText || before == '\n')
      return true;
    return before == '\r' && (pos >= available || data[pos] != '\n');
  }

  // Key 1 matched at pos (where its begin string starts, or the line start): the record so far is
  // done and a new one starts.
  void StartRecord(const char* data, std::size_t pos, std::size_t available) {
    if (beforeFirstRecord_ && hasLineValues_ && pos == 0 && before_ == kUnknownByte) {
      // Whether this record begins a line cannot be told here: the scan that reaches this place
      // takes it, and this scanner's rows begin at the next record.
      values_.Clear();
      return;
    }
    ++recordsSeen_;
    if (beforeFirstRecord_) {
      // What came before belongs to a record whose start this scanner never saw.
      beforeFirstRecord_ = false;
      firstRecordStart_ = windowStart_ + pos;
      values_.Clear();
    } else {
      if (hasLineValues_)
        TakeLineValues(data, pos, available);
      CompleteRecord();
    }
    if (hasLineValues_)
      BeginLineValues(pos);
  }

  // The values of the keys after key 1 that begin at the line start: from the record's first line
  // start, each to its own end, whatever the begin strings do meanwhile.
  void BeginLineValues(std::size_t recordStart) {
    lineValues_ = LineValues::kWaiting;
    lineFrom_ = recordStart;
  }

  // Takes the line-start values from where they were taken up to to; the bytes up to
  // available may be looked at to match an end.
  void TakeLineValues(const char* data, std::size_t to, std::size_t available) {
    if (lineValues_ == LineValues::kNone || beforeFirstRecord_) {
      lineFrom_ = to;
      return;
    }
    if (lineValues_ == LineValues::kWaiting) {
      std::size_t p = lineFrom_;
      while (p < to && !AtLineStart(data, p, available)) {
        // The nearer line break; the search for CR goes no further than the next LF.
        const auto* lf = static_cast<const char*>(std::memchr(data + p, '\n', to - p));
        const std::size_t lfAt = lf ? static_cast<std::size_t>(lf - data) : to;
        const auto* cr = static_cast<const char*>(std::memchr(data + p, '\r', lfAt - p));
        const std::size_t breakAt = cr ? static_cast<std::size_t>(cr - data) : lfAt;
        p = breakAt < to ? breakAt + 1 : to;
      }
      lineFrom_ = p;
      if (p >= to)
        return;
      lineValues_ = LineValues::kTaking;
      lineOpen_ = lineValueKeys_;
    }
    bool anyOpen = false;
    for (int k = 1; k < kKeyCount; ++k) {
      if (!lineOpen_[k])
        continue;
      // Bytes past the 99th count for nothing: the end is looked for no further.
      const std::size_t room = kValueMax - values_.length[k];
      const std::size_t until = std::min(to, lineFrom_ + room);
      std::size_t stop = until;
      bool ended = false;
      const internal::Pattern& end = ends_[k];
      for (std::size_t q = lineFrom_; !end.empty(); ++q) {
        q = internal::FindByte(data, q, until, available, endFirst_[k]);
        if (q == until)
          break;
        if (end.MatchAt(data, q, available) != 0) {
          stop = q;
          ended = true;
          break;
        }
      }
      AppendTo(k, data + lineFrom_, stop - lineFrom_, available - lineFrom_);
      lineOpen_[k] = !ended && values_.length[k] < kValueMax;
      anyOpen = anyOpen || lineOpen_[k];
    }
    lineFrom_ = to;
    if (!anyOpen)
      lineValues_ = LineValues::kNone;
  }

  void AppendTo(int k, const char* bytes, std::size_t n, std::size_t readable) {
    static_assert(kKeyCount == 5, "one case per key");
    switch (k) {
      case 0:
        return Append<0>(bytes, n, readable);
      case 1:
        return Append<1>(bytes, n, readable);
      case 2:
        return Append<2>(bytes, n, readable);
      case 3:
        return Append<3>(bytes, n, readable);
      default:
        return Append<4>(bytes, n, readable);
    }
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
    if (!handedOver_ && !beforeFirstRecord_ && !values_.AllEmpty())
      TakeRecord();
    handedOver_ = false;
    values_.Clear();
  }

  // The record's values tested and, when they pass, counted into their group or added as a row.
  void TakeRecord() {
    if (!filtering_ || PassesConditions(values_, conditions_, lineEndCrKeys_, codePage_)) {
      if (grouping_) {
        groupCounts_.Count(values_);
      } else {
        filler_.AddRecordRow(values_);
      }
    }
  }

  // Whether data[0, available) ends with the first bytes of a begin or end string but not all
  // of it.
  bool EndCutsAPatternShort(const char* data, std::size_t available) const {
    for (const auto* patterns : {&begins_, &ends_}) {
      for (const internal::Pattern& pattern : *patterns) {
        const std::size_t size = pattern.text.size();
        for (std::size_t n = size == 0 ? 0 : std::min(size - 1, available); n > 0; --n) {
          if (std::memcmp(data + available - n, pattern.text.data(), n) == 0)
            return true;
        }
      }
    }
    return false;
  }

  // Whether no text to come can change the values of the record being read, which has not been
  // handed over. Where key 1 begins at line starts: the scan stopped between values right after
  // LF, so the next byte starts a record (after CR, LF may follow). Otherwise the next record
  // starts only where key 1's begin string comes, and a key found again until then adds to its
  // value: every key that may still be found must add nothing that counts (its value full, or
  // neither shown nor filtered on while the record is not empty), and the line-start values must
  // have ended.
  bool ValuesAreFinal() const {
    if (handedOver_ || beforeFirstRecord_ || state_ != kIdle || values_.AllEmpty())
      return false;
    if (key1AtLineStart_)
      return before_ == '\n';
    if (lineValues_ != LineValues::kNone)
      return false;
    for (int k = 1; k < kKeyCount; ++k) {
      if (beginFirst_[k] != kNoBegin && keep_[k] && values_.length[k] < kValueMax)
        return false;
    }
    return true;
  }

  const SearchConditions& conditions_;
  const CodePage& codePage_;
  const LineEndCrBits lineEndCrKeys_;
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
  // Key 1 begins at every line start met between values.
  bool key1AtLineStart_ = false;
  // Key index -> a key after key 1 that begins at the record's first line start.
  std::array<bool, kKeyCount> lineValueKeys_{};
  bool hasLineValues_ = false;
  // While scanning for line starts: the next line break known, at or after the scan's place.
  bool nextBreakKnown_ = false;
  std::size_t nextBreak_ = 0;
  // The byte before the window's first position, kStartOfText, or kUnknownByte for a mid-text
  // scanner (which then takes its first position for no line start).
  static constexpr int kStartOfText = 256;
  static constexpr int kUnknownByte = 257;
  int before_ = kStartOfText;
  // The line-start values of the record being read: waiting for its first line start, being
  // taken, or all ended.
  enum class LineValues { kNone, kWaiting, kTaking };
  LineValues lineValues_ = LineValues::kNone;
  std::size_t lineFrom_ = 0;  // the window position they were taken up to
  std::array<bool, kKeyCount> lineOpen_{};
  std::optional<std::uint64_t> firstRecordStart_;
  std::uint64_t windowStart_ = 0;
  std::uint64_t recordsSeen_ = 0;
  // The record being read was handed over by ScanUpToNow: its completion adds nothing.
  bool handedOver_ = false;
  std::uint64_t recordsHandedOver_ = 0;
  // Last: its entries are large and seldom used, and the members above are read for every byte.
  GroupCountQueue groupCounts_;
};

}  // namespace skerrivel
