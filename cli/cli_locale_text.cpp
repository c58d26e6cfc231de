// Converting the messages with iconv, one character at a time where it refuses.
#include "cli/cli_locale_text.h"

#include <iconv.h>

#include <cerrno>

#include "cli/cli_locale.h"

namespace skerrivel::cli {
namespace {

// The length of the UTF-8 character at the start of text, or 0 when it does not start with one
// (a stray or missing continuation byte, an overlong form, a surrogate, past U+10FFFF).
std::size_t Utf8Length(std::string_view text) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80)
    return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  }
  if (length == 0 || text.size() < length || byte(1) < low || byte(1) > high)
    return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80)
      return 0;
  }
  return length;
}

// How many bytes at the end of text are the start of a UTF-8 character still to come.
std::size_t CutCharacter(std::string_view text) {
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if ((byte & 0xC0) == 0x80)
      continue;
    const std::size_t wanted = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return wanted > back ? back : 0;
  }
  return 0;
}

}  // namespace

std::string InCharset(std::string_view utf8, const std::string& charset) {
  if (IsUtf8Charset(charset))
    return std::string(utf8);
  const iconv_t converter = ::iconv_open(charset.c_str(), "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1))
    return std::string(utf8);  // a character set iconv does not know: the text as it is
  std::string out;
  char buffer[4096];
  while (!utf8.empty()) {
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* to = buffer;
    std::size_t toLeft = sizeof buffer;
    const std::size_t result = ::iconv(converter, &in, &inLeft, &to, &toLeft);
    const int error = errno;
    out.append(buffer, static_cast<std::size_t>(to - buffer));
    utf8.remove_prefix(utf8.size() - inLeft);
    if (result != static_cast<std::size_t>(-1) || error == E2BIG)
      continue;
    // A character charset cannot hold, or bytes that are not UTF-8: one at a time.
    const std::size_t length = Utf8Length(utf8);
    if (length == 0) {
      out += utf8[0];
      utf8.remove_prefix(1);
    } else {
      out += '?';
      utf8.remove_prefix(length);
    }
    ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
  }
  // The shift back to the initial state, for the character sets that have one.
  char* to = buffer;
  std::size_t toLeft = sizeof buffer;
  ::iconv(converter, nullptr, nullptr, &to, &toLeft);
  out.append(buffer, static_cast<std::size_t>(to - buffer));
  ::iconv_close(converter);
  return out;
}

CharsetConvertingBuffer::CharsetConvertingBuffer(std::ostream& into, std::string charset)
    : into_(into), charset_(std::move(charset)) {}

CharsetConvertingBuffer::~CharsetConvertingBuffer() {
  // What is left, cut characters included: nothing is held back for good.
  into_ << InCharset(pending_, charset_) << std::flush;
}

CharsetConvertingBuffer::int_type CharsetConvertingBuffer::overflow(int_type c) {
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    pending_ += traits_type::to_char_type(c);
    if (traits_type::to_char_type(c) == '\n')
      sync();
  }
  return traits_type::not_eof(c);
}

std::streamsize CharsetConvertingBuffer::xsputn(const char* text, std::streamsize count) {
  pending_.append(text, static_cast<std::size_t>(count));
  // A message goes out with its line end, as it would on an unbuffered stream.
  if (std::string_view(text, static_cast<std::size_t>(count)).find('\n') != std::string_view::npos)
    sync();
  return count;
}

int CharsetConvertingBuffer::sync() {
  const std::size_t cut = CutCharacter(pending_);
  into_ << InCharset(std::string_view(pending_).substr(0, pending_.size() - cut), charset_)
        << std::flush;
  pending_.erase(0, pending_.size() - cut);
  return into_ ? 0 : -1;
}

}  // namespace skerrivel::cli
