// The first bytes of a file as plain text, for proposing a rule from: decompressed and decoded,
// in the code page they seem to be in, and never more than a few megabytes whatever the file.
#pragma once

#include <cstddef>
#include <string>

#include "engine/text/code_page.h"
#include "os/file_error.h"

namespace skerrivel {

inline constexpr std::size_t kSampleBytes = std::size_t{4} << 20;

struct RuleSample {
  std::string text;  // bytes of codePage, ending where a line ends unless one line fills it
  CodePage codePage;
  bool notText = false;  // the bytes are no text (binary, or UTF-16 without a byte-order mark)
};

// The sample of a file, or why the file could not be read (error set). Reads at most `most` bytes
// of text and writes nothing. fallback is the code page of a text that any of them reads alike
// (ASCII).
struct SampleOutcome {
  RuleSample sample;
  FileError error;
};
SampleOutcome ReadRuleSample(const std::string& path, CodePageId fallback,
                             std::size_t most = kSampleBytes);

// The sample of text already read: whole says whether it is all of the text (else its last,
// unfinished line goes).
RuleSample SampleOf(std::string text, bool whole, CodePageId fallback);

}  // namespace skerrivel
