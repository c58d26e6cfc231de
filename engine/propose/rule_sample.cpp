// Reading a file's first bytes as text and telling their code page.
#include "engine/propose/rule_sample.h"

#include <new>
#include <optional>

#include "engine/input/byte_source.h"
#include "engine/text/encoding_guess.h"

namespace skerrivel {
namespace {

// Without the character that the end of text cuts in two.
void DropCutCharacter(std::string& text, const CodePage& codePage) {
  if (codePage.id() == CodePageId::kUtf8) {
    // At most three bytes of an unfinished sequence.
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
      const auto byte = static_cast<unsigned char>(text[text.size() - back]);
      if (byte < 0x80)
        return;
      if (byte >= 0xC0) {
        if (Utf8SequenceLength(text, text.size() - back) == 0)
          text.erase(text.size() - back);
        return;
      }
    }
    return;
  }
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const std::size_t length = codePage.IsLeadByte(byte) ? codePage.CharacterLength(byte) : 1;
    if (i + length > text.size())
      break;
    i += length;
  }
  text.resize(i);
}

}  // namespace

RuleSample SampleOf(std::string text, bool whole, CodePageId fallback) {
  RuleSample sample;
  if (!whole) {
    // A record cut in two would look like one of another kind.
    const std::size_t lastBreak = text.find_last_of("\r\n");
    if (lastBreak != std::string::npos)
      text.resize(lastBreak + 1);
  }
  const std::optional<TextEncoding> guess = GuessEncoding(text);
  CodePageId id = fallback;
  if (guess) {
    switch (*guess) {
      case TextEncoding::kUtf8:
        id = CodePageId::kUtf8;
        break;
      case TextEncoding::kShiftJis:
        id = CodePageId::kShiftJis;
        break;
      case TextEncoding::kEucJp:
        id = CodePageId::kEucJp;
        break;
      case TextEncoding::kUtf16Le:
      case TextEncoding::kUtf16Be:
      case TextEncoding::kNotText:
        sample.notText = true;
        break;
    }
  }
  sample.codePage = CodePage(id);
  if (!whole)
    DropCutCharacter(text, sample.codePage);
  sample.text = std::move(text);
  return sample;
}

SampleOutcome ReadRuleSample(const std::string& path, CodePageId fallback, std::size_t most) {
  SampleOutcome outcome;
  // UTF-16 with a byte-order mark comes converted to UTF-8, which the guess then tells.
  OpenedSource opened = OpenFileSource(
      path, OpenFileOptions{.regularFilesOnly = true, .codePage = CodePageId::kUtf8});
  if (!opened.source) {
    outcome.error = std::move(opened.error);
    return outcome;
  }
  std::string text;
  bool whole = false;
  try {
    text.resize(most);
    std::size_t got = 0;
    while (got < most) {
      ReadOutcome read = opened.source->Read(text.data() + got, most - got);
      if (read.error) {
        outcome.error = std::move(read.error);
        return outcome;
      }
      if (read.bytes == 0) {
        whole = true;
        break;
      }
      got += read.bytes;
    }
    text.resize(got);
  } catch (const std::bad_alloc&) {
    outcome.error = FileError{FileErrorKind::kOutOfMemory, 0, {}};
    return outcome;
  }
  outcome.sample = SampleOf(std::move(text), whole, fallback);
  return outcome;
}

}  // namespace skerrivel
