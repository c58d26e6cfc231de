// Messages, written in UTF-8, put into the locale's character set on their way out.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace skerrivel::cli {

// utf8 in charset (an iconv name): a character charset cannot hold becomes "?", and bytes that are
// not UTF-8 (a file name in another encoding) pass as they are.
std::string InCharset(std::string_view utf8, const std::string& charset);

// A stream buffer that writes into another stream what it is given, converted into charset at
// every line end and flush; a character cut there waits for its other bytes.
class CharsetConvertingBuffer : public std::streambuf {
 public:
  CharsetConvertingBuffer(std::ostream& into, std::string charset);
  ~CharsetConvertingBuffer() override;
  CharsetConvertingBuffer(const CharsetConvertingBuffer&) = delete;
  CharsetConvertingBuffer& operator=(const CharsetConvertingBuffer&) = delete;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  std::ostream& into_;
  std::string charset_;
  std::string pending_;
};

}  // namespace skerrivel::cli
