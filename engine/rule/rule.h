// The rule of five keys: where each value begins and where it ends.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/counted.h"
#include "engine/text/code_page.h"

namespace skerrivel {

// A key as the user and the settings file number it, 1..5 ("KEY1"); the program's arrays index
// keys by KeyIndex, 0..4 (KeyNumberOf, KeyIndexOf below).
using KeyNumber = Counted<struct KeyNumberTag, int>;

inline constexpr int kKeyCount = 5;
// A key as the program's arrays order them, 0..4.
using KeyIndex = Counted<struct KeyIndexTag, int>;
inline constexpr auto kKeyIndexes = EveryIndex<KeyIndex, kKeyCount>();
// One T per key, indexed by KeyIndex.
template <typename T>
using KeyArray = IndexedArray<KeyIndex, T, kKeyCount>;
// Key index k is key number k + 1 (1..5, as the user and the settings file see it).
constexpr KeyNumber KeyNumberOf(KeyIndex key) {
  return KeyNumber{key.value() + 1};
}
constexpr KeyIndex KeyIndexOf(KeyNumber key) {
  return KeyIndex{key.value() - 1};
}
inline constexpr std::size_t kRuleTextMax = 19;  // bytes of a rule text (20-byte field)
inline constexpr std::size_t kRuleTextBuffer = kRuleTextMax + 1;

// Stored in KEYn_LIST as the position of the item in the rule dialog's list.
enum class EndKind : int { kText = 0, kCrLf = 1, kCr = 2, kLf = 3 };

struct RuleKey {
  std::string beginText;  // empty: the key begins at the line start, or is not used
  std::string endText;    // end string or the line-break bytes; empty: the value never ends
  // Begins at the start of a line instead of at a begin string (whose text is then not kept).
  // Key 1 so starts a record at every line start met between values; another key's value starts
  // at the record's first line start, beside the values that begin strings open.
  bool beginsAtLineStart = false;

  // Whether the key takes values at all and gets a column.
  bool Used() const { return beginsAtLineStart || !beginText.empty(); }
};

struct Rule {
  std::string startMarker;  // loaded and kept; the scan never reads it
  KeyArray<RuleKey> keys;
};

// A stored rule text back into the text the user typed: every '~' byte becomes a space.
std::string DecodeRuleText(std::string_view stored);
// A typed rule text into its stored form: every space becomes '~'; nullopt when the text holds a
// '~' byte anywhere (also as the second byte of a double-byte character).
std::optional<std::string> EncodeRuleText(std::string_view source);

// The title of a used key's column and search label, bytes of codePage: its begin string, or
// "行頭" for a key that begins at the line start.
std::string KeyTitle(const RuleKey& key, const CodePage& codePage);

// The end kind named by the first character of a stored KEYn_LIST value; anything but 1, 2, 3 is
// text.
EndKind EndKindFromStored(std::string_view stored);
// The bytes a line-break end kind folds into endText; empty for kText.
std::string_view LineBreakBytes(EndKind kind);

}  // namespace skerrivel
