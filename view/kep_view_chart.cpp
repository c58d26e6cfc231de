// CKepView's chart: counted off the window's thread after each run, when shown, and while
// following, and handed to the chart's feed.
#include <ctime>

#include "engine/tally/table_access.h"
#include "os/file_times.h"
#include "view/chart_feed.h"
#include "view/follow_session.h"
#include "view/kep_view.h"
#include "view/result_model.h"

namespace {

const QString kChartCountingLabel = QStringLiteral("グラフを集計しています…");
const QString kChartCancelledMessage = QStringLiteral("グラフの集計をキャンセルしました");
// Below this many rows the chart counts in a blink, on the window's thread.
constexpr std::size_t kRowsCountedInBackground = 200'000;

}  // namespace

skerrivel::TimeReader CKepView::ChartTimeReader() const {
  const std::time_t written =
      skerrivel::os::NewestModificationTime(filePaths_).value_or(std::time(nullptr));
  return skerrivel::TimeReader(codePage_, skerrivel::LocalClockTime(written));
}

skerrivel::ChartLabels CKepView::ChartLabelsOf(const skerrivel::ResultTable& table) const {
  const skerrivel::TableRows rows(table);
  skerrivel::ChartLabels labels{table.columns().codePage(), {}};
  for (int column = 1; column <= rows.KeyColumns(); ++column)
    labels.titles.emplace_back(rows.Title(column));
  return labels;
}

void CKepView::SetChartShown(bool shown) {
  if (shown == chartShown_)
    return;
  chartShown_ = shown;
  if (shown) {
    RecountChart();
    return;
  }
  chartColumns_.reset();
  if (follow_)
    JoinFollowed(follow_->TakeWatchingChart(std::nullopt));
  chartFeed_->Clear();
}

void CKepView::RecountChart() {
  using namespace skerrivel;
  if (!chartShown_)
    return;
  // A run under way ends in a list of its own, counted then.
  if (runner_.IsRunning()) {
    chartRecountDue_ = true;
    return;
  }
  chartRecountDue_ = false;
  const TimeReader reader = ChartTimeReader();
  const ChartColumns columns = FindChartColumns(TableRows(table()), reader);
  // Following, the batches from now on count for these columns; the one that waits joins first.
  if (follow_)
    JoinFollowed(follow_->TakeWatchingChart(columns));
  std::optional<ChartCounts> counts;
  const auto count = [&](const ProgressKeepGoing& progress) {
    counts = CountForChart(TableRows(table()), columns, reader, true,
                           [&] { return !progress || progress(0, std::nullopt); });
  };
  // The worker only reads the table: the runner keeps every command that could change it from
  // starting meanwhile, and following's batches wait for its end.
  bool cancelled = false;
  if (table().RowCount() >= kRowsCountedInBackground) {
    runner_.Run(this, kChartCountingLabel, true, count);
    cancelled = runner_.CancelRequested();
  } else {
    count({});
  }
  if (!counts || cancelled) {
    chartColumns_.reset();
    if (follow_)
      JoinFollowed(follow_->TakeWatchingChart(std::nullopt));
    chartFeed_->Clear();
    ShowNote(kChartCancelledMessage);
    return;
  }
  chartColumns_ = columns;
  chartFeed_->Replace(std::move(*counts), ChartLabelsOf(table()), false);
}
