// The code page of the settings file's rule texts and of the picked-up values: lead bytes and
// conversion to and from UTF-8 for display and typing.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace skerrivel {

class ProfileFile;

enum class CodePageId : int { kShiftJis = 932, kUtf8 = 65001 };

// Immutable after construction; safe to share between threads.
class CodePage {
 public:
  explicit CodePage(CodePageId id = CodePageId::kShiftJis);

  CodePageId id() const { return id_; }
  bool IsLeadByte(unsigned char byte) const { return leadBytes_[byte]; }

  // Bytes of this code page as UTF-8; a sequence that cannot be converted shows as U+FFFD.
  std::string ToUtf8(std::string_view bytes) const;
  // UTF-8 text as bytes of this code page; nullopt when it holds a character the code page
  // cannot represent (or is not valid UTF-8).
  std::optional<std::string> FromUtf8(std::string_view utf8) const;

  // The stored setting "932" or "65001", read from its leading digits; anything else is 932.
  static CodePage FromSetting(std::string_view stored);
  // The setting text for this code page ("932" or "65001").
  std::string SettingText() const;

 private:
  CodePageId id_;
  std::array<bool, 256> leadBytes_{};
};

// Reads RULE/CODEPAGE from the settings file.
CodePage LoadCodePage(const ProfileFile& profile);

}  // namespace skerrivel
