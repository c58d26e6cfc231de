// The status bar's texts for a finished run.
#include "view/run_summary.h"

#include <QLocale>

namespace skerrivel {

QString DoneRunSummary(std::uint64_t rows, bool grouping, std::uint64_t recordsCounted,
                       std::chrono::nanoseconds taken) {
  // Digits grouped in thousands: ten-million-row counts are read at a glance.
  const QLocale locale(QLocale::Japanese);
  const double seconds = std::chrono::duration<double>(taken).count();
  const QString time = locale.toString(seconds, 'f', 2);
  if (grouping) {
    return QStringLiteral("%1 行（%2 件を集計）  %3 秒")
        .arg(locale.toString(static_cast<qulonglong>(rows)),
             locale.toString(static_cast<qulonglong>(recordsCounted)), time);
  }
  return QStringLiteral("%1 行  %2 秒").arg(locale.toString(static_cast<qulonglong>(rows)), time);
}

}  // namespace skerrivel
