// Building the clipboard text of selected rows.
#include "view/row_copy.h"

#include <algorithm>

namespace skerrivel {
namespace {

// Turns ranges of rows into one text, cell by cell, for pasting elsewhere. The ranges are sorted
// first, and a running next row keeps overlaps from being written twice. The caller is asked at
// intervals whether to go on; a refusal drops the text built so far.
constexpr std::size_t kRowsBetweenLooks = 4096;

QString CellText(const ResultTable& table, std::size_t row, int column) {
  QString text = QString::fromStdString(table.columns().codePage().ToUtf8(table.Cell(row, column)));
  for (QChar& c : text) {
    // A tab left in a value would start a new column when pasted, and a line break a new row.
    if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
      c = QLatin1Char(' ');
  }
  return text;
}

}  // namespace

std::optional<QString> RowsAsTabSeparatedText(const ResultTable& table, RowRanges ranges,
                                              const KeepGoing& keepGoing) {
  std::sort(ranges.begin(), ranges.end());
  QString text;
  std::size_t next = 0;  // the first row not yet written
  std::size_t sinceCheck = 0;
  for (const auto& [first, last] : ranges) {
    // Ranges 2 to 5 and 4 to 7 write 2 to 5, then 6 to 7. A range reaching past the table ends at
    // its last row.
    for (std::size_t row = std::max(first, next); row <= last && row < table.RowCount(); ++row) {
      // The first question comes at row 4096, so shorter copies run through unasked.
      if (++sinceCheck == kRowsBetweenLooks) {
        sinceCheck = 0;
        if (!GoesOn(keepGoing))
          return std::nullopt;
      }
      for (int column = 0; column < table.columns().ColumnCount(); ++column) {
        if (column > 0)
          text += QLatin1Char('\t');
        text += CellText(table, row, column);
      }
      text += QLatin1Char('\n');
      next = row + 1;
    }
  }
  return text;
}

}  // namespace skerrivel
