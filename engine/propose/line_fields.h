// What a begin string and an end can take out of one line: labelled values ("name=value",
// "\"key\": \"value\"", "Key : value" at the start of the line) and, where a line has no labels,
// the time at its start, bracketed fields and the text after a marker.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/code_page.h"

namespace skerrivel {

enum class FieldKind { kLabel, kLineStartTime, kBracket, kMarker };

struct LineField {
  FieldKind kind = FieldKind::kLabel;
  std::string begin;        // bytes before the value that a begin string can look for; empty for
                            // the time at the line start
  std::size_t beginAt = 0;  // where in the line the begin string starts
  std::size_t valueStart = 0;
  std::size_t valueEnd = 0;
  std::string closer;  // what follows the value and ends it; empty where the line ends
  // Nothing but spaces, tabs or an opening brace stands before the begin string on its line.
  bool firstOnLine = false;
};

// Finds fields in lines of one code page. Every begin string it gives fits a rule text: at most
// 19 bytes, no "~", no line break, no tab at either end.
class LineFieldFinder {
 public:
  explicit LineFieldFinder(const CodePage& codePage);

  std::vector<LineField> Labelled(std::string_view line) const;
  std::vector<LineField> Unlabelled(std::string_view line) const;

 private:
  // Bytes of the character at line[i].
  std::size_t Step(std::string_view line, std::size_t i) const;
  // The label at the start of the line followed by ":", "：" or " = " and the value to the end.
  bool ColonLabel(std::string_view line, LineField& field) const;
  // A JSON key at the quote at i and its value; where the scan goes on, or i + 1.
  std::size_t JsonField(std::string_view line, std::size_t i, std::vector<LineField>& fields) const;
  // Where a begin string from..to starts once cut to a rule text's 19 bytes, at a character's
  // start; false when it cannot be stored as one.
  bool FitBegin(std::string_view line, std::size_t& from, std::size_t to) const;

  CodePage codePage_;
  std::string fullWidthColon_;
};

}  // namespace skerrivel
