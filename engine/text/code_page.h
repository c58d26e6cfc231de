// The code page of the settings file's rule texts and of the picked-up values: lead bytes and
// conversion to and from UTF-8 for display and typing.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace skerrivel {

enum class CodePageId : int { kShiftJis = 932, kUtf8 = 65001, kEucJp = 51932 };

// Immutable after construction; safe to share between threads.
class CodePage {
 public:
  explicit CodePage(CodePageId id = CodePageId::kShiftJis);

  CodePageId id() const { return id_; }
  // Whether the byte begins a character of more than one byte. In EUC-JP, 0x8F begins one of
  // three bytes (CharacterLength says how long); every other lead byte one of two.
  bool IsLeadByte(unsigned char byte) const { return leadBytes_[byte]; }
  // Bytes of the character that a lead byte begins: 2, or 3 for EUC-JP's 0x8F.
  std::size_t CharacterLength(unsigned char lead) const {
    return id_ == CodePageId::kEucJp && lead == 0x8F ? 3 : 2;
  }

  // Bytes of this code page as UTF-8; a sequence that cannot be converted shows as U+FFFD.
  std::string ToUtf8(std::string_view bytes) const;
  // UTF-8 text as bytes of this code page; nullopt when it holds a character the code page
  // cannot represent (or is not valid UTF-8).
  std::optional<std::string> FromUtf8(std::string_view utf8) const;

  // The stored setting "932", "65001" or "51932", read from its leading digits; anything else is
  // 932.
  static CodePage FromSetting(std::string_view stored);
  // The name users know it by: "Shift_JIS", "UTF-8" or "EUC-JP".
  std::string_view Name() const;
  // The setting text for this code page ("932", "65001" or "51932").
  std::string SettingText() const;

 private:
  CodePageId id_;
  std::array<bool, 256> leadBytes_{};
};

// Length of the valid UTF-8 sequence starting at text[i], or 0 when it is not valid (also when
// it is cut off by the end of text).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i);

}  // namespace skerrivel
