// The text of a partial report, line by line, with its checksum at the end.
#include "engine/partial/partial_writer.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "engine/partial/partial_lines.h"

namespace skerrivel {

// Gathers the whole report in one string, making first, then sources, then groups in row order,
// because the closing checksum is taken over all the text built up to that point.
std::string PartialReportText(const PartialMaking& making,
                              const std::vector<PartialSource>& sources,
                              const ResultTable& groups) {
  std::string out = std::string(kPartialMagic) + " " + std::to_string(kPartialFormatVersion) + "\n";
  // These are the same lines DifferenceBetween compares when deciding whether two partials can be
  // summed.
  for (const std::string& line : MakingLines(making))
    out += line + "\n";
  for (const PartialSource& source : sources) {
    out += "source ";
    AppendQuoted(out, source.host);
    out += '\n';
    for (const ReadFileEntry& file : source.files) {
      out += "file ";
      AppendQuoted(out, file.path);
      out += ' ';
      out += std::to_string(file.bytes);
      out += ' ';
      out += std::to_string(file.records);
      out += '\n';
    }
    for (const UnreadFileEntry& file : source.unread) {
      out += "unread ";
      AppendQuoted(out, file.path);
      out += ' ';
      AppendQuoted(out, file.reason);
      out += '\n';
    }
  }
  std::array<std::string_view, kKeyCount> cells;
  for (std::size_t row = 0; row < groups.RowCount(); ++row) {
    out += "group " + std::to_string(groups.Count(row));
    // The array is reused from row to row, so only the first count cells belong to this row.
    const std::size_t count = groups.KeyCells(row, cells);
    for (std::size_t c = 0; c < count; ++c) {
      out += ' ';
      AppendQuoted(out, cells[c]);
    }
    out += '\n';
  }
  // The longest line fits: 4 characters, 20 digits for a 64-bit count, a space, 8 hex digits,
  // newline and terminator make 35.
  char end[48];
  std::snprintf(end, sizeof end, "end %zu %08x\n", groups.RowCount(),
                static_cast<unsigned>(Crc32(0, out)));
  return out + end;
}

}  // namespace skerrivel
