// The status bar's texts for a finished run.
#include "view/run_summary.h"

#include <QLocale>

namespace skerrivel {

bool ConditionsFilter(const SearchConditions& conditions) {
  // One non-empty value settles it, whichever key it belongs to and whether or not rows are
  // grouped.
  for (const std::string& value : conditions.value) {
    if (!value.empty())
      return true;
  }
  // Tests only that a minimum is set, not how large it is; one set while grouping is off does not
  // count.
  return conditions.Grouping() && conditions.MinimumGroupSize().has_value();
}

QString RowsSummary(std::uint64_t rows, bool grouping, std::uint64_t recordsCounted) {
  // Digits grouped in thousands: ten-million-row counts are read at a glance.
  const QLocale locale(QLocale::Japanese);
  // Without grouping recordsCounted is ignored, so 12345 rows give "12,345 行" whatever it holds.
  if (grouping) {
    return QStringLiteral("%1 行（%2 件を集計）")
        .arg(locale.toString(static_cast<qulonglong>(rows)),
             locale.toString(static_cast<qulonglong>(recordsCounted)));
  }
  return QStringLiteral("%1 行").arg(locale.toString(static_cast<qulonglong>(rows)));
}

QString DoneRunSummary(std::uint64_t rows, bool grouping, std::uint64_t recordsCounted,
                       std::chrono::nanoseconds taken) {
  // Seconds as a double keep the fraction that whole seconds would drop: 1,234,000,000 ns becomes
  // 1.234, shown as "1.23 秒".
  const double seconds = std::chrono::duration<double>(taken).count();
  return QStringLiteral("%1  %2 秒")
      .arg(RowsSummary(rows, grouping, recordsCounted),
           QLocale(QLocale::Japanese).toString(seconds, 'f', 2));
}

}  // namespace skerrivel
