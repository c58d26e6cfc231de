// The batch command's messages in the user's language: English, or Japanese when the locale says
// so; a failed file is named with the system's own reason.
#pragma once

#include <cstddef>
#include <string>

#include "cli/cli_refusal.h"
#include "os/file_error.h"

namespace skerrivel::cli {

inline constexpr const char* kProgramName = "skerrivel-cli";

// Picks the text of the language in use.
class Messages {
 public:
  explicit Messages(bool japanese) : japanese_(japanese) {}
  bool japanese() const { return japanese_; }
  std::string Pick(const std::string& english, const std::string& japaneseText) const {
    return japanese_ ? japaneseText : english;
  }
  // A refusal with the text of the language in use.
  Refusal Refuse(const std::string& english, const std::string& japaneseText) const {
    return Refusal(Pick(english, japaneseText));
  }
  // "PATH: reason" for a file that could not be opened, read or written.
  std::string FileFailure(const FileError& error) const;
  // How many of the files named could not be read, after their own messages.
  std::string FilesNotRead(std::size_t failed, std::size_t named) const;
  // A value of the report (row is 1-based, 0 for the header) that the output encoding cannot
  // hold.
  std::string Unwritable(std::size_t row, const std::string& utf8,
                         const std::string& encoding) const;
  // The line after a usage error that points to the help.
  std::string HelpHint() const;
  // How standard input and output are named in messages.
  std::string StandardInputName() const { return Pick("standard input", "標準入力"); }
  std::string StandardOutputName() const { return Pick("standard output", "標準出力"); }

 private:
  bool japanese_;
};

}  // namespace skerrivel::cli
