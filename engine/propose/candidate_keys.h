// The keys that a sample's lines suggest, each with the values it should take where it occurs,
// and the record starts to try for key 1.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/propose/line_fields.h"
#include "engine/propose/sample_lines.h"
#include "engine/rule/rule.h"
#include "engine/text/code_page.h"

namespace skerrivel {

struct CandidateKey {
  RuleKey key;
  FieldKind kind = FieldKind::kLabel;
  // In text order: the line of each occurrence and the value the key should take there (at most
  // 99 bytes, as the scan keeps it).
  std::vector<std::size_t> lines;
  std::vector<std::string> expected;
  std::size_t linesWithMore = 0;  // lines where it occurs more than once
  std::size_t firstOnLine = 0;    // lines where nothing but indentation stands before it
};

struct SampleCandidates {
  // Labelled values ("name=", "\"key\": ", "Key : "), then brackets and markers, each begin
  // string once, in the order first seen.
  std::vector<CandidateKey> keys;
  // Key 1 choices in the order to try them: a label that starts most lines or most blocks, or
  // the line start ended after the time or the first word.
  std::vector<CandidateKey> recordStarts;
  std::size_t nonEmptyLines = 0;
};

// Gathers from the sample's lines (bytes of codePage).
SampleCandidates GatherCandidates(const SampleLines& lines, const CodePage& codePage);

}  // namespace skerrivel
