// Lead bytes and UTF-8 conversion for code page 932 and EUC-JP (through iconv) and for UTF-8.
#include "engine/text/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "engine/core/leading_number.h"

namespace skerrivel {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool IsAscii(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80)
      return false;
  }
  return true;
}

// One iconv conversion handle per thread and direction: iconv_t must not be shared.
class Converter {
 public:
  Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  ~Converter() {
    if (handle_ != reinterpret_cast<iconv_t>(-1))
      iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts text; on a sequence it cannot convert, calls onInvalid(out) and skips one byte, or
  // gives up when onInvalid is null.
  template <typename OnInvalid>
  bool Convert(std::string_view text, std::string& out, OnInvalid onInvalid) {
    if (handle_ == reinterpret_cast<iconv_t>(-1))
      return false;
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char buffer[1024];
    while (inLeft > 0) {
      char* outPtr = buffer;
      std::size_t outLeft = sizeof buffer;
      const std::size_t result = iconv(handle_, &in, &inLeft, &outPtr, &outLeft);
      out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
      if (result != static_cast<std::size_t>(-1))
        continue;
      if (errno == E2BIG)
        continue;
      if (!onInvalid(out))
        return false;
      ++in;
      --inLeft;
      iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    }
    return true;
  }

 private:
  iconv_t handle_;
};

// iconv's name for the code page. EUC-JP as written by systems that also speak CP932: with the NEC
// special characters (circled digits, Roman numerals, ㈱) and the IBM extension kanji (髙, 﨑),
// which logs of Japanese names and addresses hold and plain "EUC-JP" shows as U+FFFD. Its mapping
// of 〜, －, ∥ and ￢ is also CP932's, and it takes both wave dashes when typed.
const char* IconvName(CodePageId id) {
  return id == CodePageId::kEucJp ? "EUC-JP-MS" : "CP932";
}

Converter& ToUtf8From(CodePageId id) {
  thread_local Converter cp932("UTF-8", IconvName(CodePageId::kShiftJis));
  thread_local Converter eucJp("UTF-8", IconvName(CodePageId::kEucJp));
  return id == CodePageId::kEucJp ? eucJp : cp932;
}
Converter& FromUtf8To(CodePageId id) {
  thread_local Converter cp932(IconvName(CodePageId::kShiftJis), "UTF-8");
  thread_local Converter eucJp(IconvName(CodePageId::kEucJp), "UTF-8");
  return id == CodePageId::kEucJp ? eucJp : cp932;
}

}  // namespace

std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  std::uint32_t minimum = 0;
  std::uint32_t codePoint = 0;
  if (lead < 0x80)
    return 1;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, minimum = 0x80, codePoint = lead & 0x1Fu;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, minimum = 0x800, codePoint = lead & 0x0Fu;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, minimum = 0x10000, codePoint = lead & 0x07u;
  } else {
    return 0;
  }
  if (i + length > text.size())
    return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80)
      return 0;
    codePoint = (codePoint << 6) | (byte(k) & 0x3Fu);
  }
  if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
    return 0;
  return length;
}

CodePage::CodePage(CodePageId id) : id_(id) {
  const auto lead = [this](int from, int to) {
    for (int b = from; b <= to; ++b)
      leadBytes_[static_cast<std::size_t>(b)] = true;
  };
  if (id_ == CodePageId::kShiftJis) {
    lead(0x81, 0x9F);
    lead(0xE0, 0xFC);
  } else if (id_ == CodePageId::kEucJp) {
    lead(0x8E, 0x8F);  // half-width kana; JIS X 0212 in three bytes
    lead(0xA1, 0xFE);
  }
}

std::string CodePage::ToUtf8(std::string_view bytes) const {
  if (IsAscii(bytes))
    return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  if (id_ == CodePageId::kUtf8) {
    for (std::size_t i = 0; i < bytes.size();) {
      const std::size_t length = Utf8SequenceLength(bytes, i);
      if (length == 0) {
        out += kReplacement;
        ++i;
      } else {
        out.append(bytes.substr(i, length));
        i += length;
      }
    }
    return out;
  }
  ToUtf8From(id_).Convert(bytes, out, [](std::string& o) {
    o += kReplacement;
    return true;
  });
  return out;
}

std::optional<std::string> CodePage::FromUtf8(std::string_view utf8) const {
  if (IsAscii(utf8))
    return std::string(utf8);
  if (id_ == CodePageId::kUtf8) {
    for (std::size_t i = 0; i < utf8.size();) {
      const std::size_t length = Utf8SequenceLength(utf8, i);
      if (length == 0)
        return std::nullopt;
      i += length;
    }
    return std::string(utf8);
  }
  std::string out;
  if (!FromUtf8To(id_).Convert(utf8, out, [](std::string&) { return false; }))
    return std::nullopt;
  return out;
}

CodePage CodePage::FromSetting(std::string_view stored) {
  switch (ReadLeadingNumber(stored)) {
    case static_cast<int>(CodePageId::kUtf8):
      return CodePage(CodePageId::kUtf8);
    case static_cast<int>(CodePageId::kEucJp):
      return CodePage(CodePageId::kEucJp);
    default:
      return CodePage(CodePageId::kShiftJis);
  }
}

std::string_view CodePage::Name() const {
  switch (id_) {
    case CodePageId::kUtf8:
      return "UTF-8";
    case CodePageId::kEucJp:
      return "EUC-JP";
    default:
      return "Shift_JIS";
  }
}

std::string CodePage::SettingText() const {
  return std::to_string(static_cast<int>(id_));
}

}  // namespace skerrivel
