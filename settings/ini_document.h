// Finding and changing one value in the raw bytes of an INI file, read the way hand-edited files
// are.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace skerrivel {

// How the text is read (the same for finding and for changing a value):
// - Lines end with CR LF, LF or CR alone. A UTF-8 byte-order mark before the first line is skipped.
// - A line whose first non-blank byte is '[' and that holds a ']' starts a section; its name is
//   what lies between the '[' and the last ']', without surrounding blanks.
// - A line whose first non-blank byte is ';' is a comment. Any other line holding '=' is a key:
//   the name is what precedes the first '=', the value what follows it, both without surrounding
//   blanks (spaces and tabs). Keys before the first section belong to no section.
// - Every other line is ignored. NUL and other control bytes are ordinary bytes.
// - Names match without regard to ASCII case. When a section or a key appears twice, the first
//   one counts and the later ones are never seen.

// The value of section/key, or nothing when the section or the key is missing.
std::optional<std::string_view> FindIniValue(std::string_view text, std::string_view section,
                                             std::string_view key);

// Every value of a text, found in one pass, for reading many values of one version of a file: each
// lookup gives what FindIniValue gives, without reading the text again. Holds views into the text,
// which must outlive it.
class IniValues {
 public:
  explicit IniValues(std::string_view text);
  std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;

 private:
  static std::string LowerName(std::string_view name);  // trimmed, ASCII letters in lower case

  // By section and key name, each as LowerName gives it, joined by a line break (which neither
  // can hold).
  std::unordered_map<std::string, std::string_view> values_;
};

// One splice of the text: erase eraseLength bytes at offset, then insert insertion there.
struct IniEdit {
  std::size_t offset = 0;
  std::size_t eraseLength = 0;
  std::string insertion;
};

// The splice that makes section/key hold value. An existing key gets its value replaced in place;
// a new key goes after the last key of its section; a new section goes at the end of the text.
// New lines end like the text's first line (LF when it has none).
IniEdit PlanIniWrite(std::string_view text, std::string_view section, std::string_view key,
                     std::string_view value);

// Whether writing section/key/value keeps the file's structure: no line breaks anywhere, and a key
// that holds no '=' and does not start like a comment or a section header.
bool CanWriteIniValue(std::string_view section, std::string_view key, std::string_view value);

}  // namespace skerrivel
