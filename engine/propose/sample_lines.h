// A sample cut into lines, and the line break it mostly uses.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace skerrivel {

struct SampleLine {
  std::string_view text;  // without its line break
  std::size_t start = 0;  // where it starts in the sample
};

struct SampleLines {
  std::vector<SampleLine> lines;
  // The bytes of the line break most lines end with: CR LF, LF or CR; LF when none ends.
  std::string lineBreak = "\n";
  std::size_t end = 0;  // where the last line taken ends, its line break included
};

// The first lines of text, at most mostLines of them.
SampleLines SplitLines(std::string_view text, std::size_t mostLines);

}  // namespace skerrivel
