// Cutting a sample into lines at LF, CR LF and CR.
#include "engine/propose/sample_lines.h"

namespace skerrivel {

// Walks the text once, cutting views into it that stay valid only as long as its bytes, and counts
// each kind of break to choose lineBreak.
SampleLines SplitLines(std::string_view text, std::size_t mostLines) {
  SampleLines split;
  std::size_t crLf = 0;
  std::size_t lf = 0;
  std::size_t cr = 0;
  std::size_t start = 0;
  while (start < text.size() && split.lines.size() < mostLines) {
    const std::size_t at = text.find_first_of("\r\n", start);
    if (at == std::string_view::npos) {
      split.lines.push_back({text.substr(start), start});
      start = text.size();
      break;
    }
    split.lines.push_back({text.substr(start, at - start), start});
    // Taken as one break: "a\r\nb" moves start from 0 to 3, where two breaks would add an empty
    // line.
    if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
      ++crLf;
      start = at + 2;
    } else {
      ++(text[at] == '\n' ? lf : cr);
      start = at + 1;
    }
  }
  split.end = start;
  // CR LF wins ties, and LF wins over CR; with no break counted the default LF stays.
  if (crLf >= lf && crLf >= cr && crLf > 0)
    split.lineBreak = std::string{'\r', '\n'};
  else if (cr > lf)
    split.lineBreak = std::string(1, '\r');
  return split;
}

}  // namespace skerrivel
