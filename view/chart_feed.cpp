// The chart's thread: the counts kept there, merged and drawn up, and the chart's files written.
#include "view/chart_feed.h"

#include "engine/tally/chart_csv.h"
#include "os/output_file.h"
#include "os/thread_priority.h"

namespace skerrivel {
namespace {

// Gives the failure's message, or none once the file is committed. Each step runs only if the one
// before it left no error, so a failed Open or Write never reaches Commit, and the first error is
// the one told.
std::optional<std::string> Written(const std::string& path, const std::string& bytes) {
  OutputFile file{std::filesystem::path(path)};
  FileError error = file.Open();
  if (!error)
    error = file.Write(bytes);
  if (!error)
    error = file.Commit();
  if (error)
    return FileErrorMessage(error);
  return std::nullopt;
}

// Draw and DataCsv both settle the unit here, so that a CSV has the buckets of the chart for the
// same counts and the same unit asked.
TimeUnit ShownUnit(const TimeTally& tally, std::optional<TimeUnit> asked) {
  return asked.value_or(AutomaticUnit(tally, kAutomaticMostBuckets));
}

}  // namespace

// thread_ is declared last in the class, so the mutexes, the condition and the queues are made
// before Run starts to use them. It has to stay last.
ChartFeed::ChartFeed(QObject* parent) : QObject(parent), thread_([this] { Run(); }) {}

ChartFeed::~ChartFeed() {
  {
    const std::lock_guard lock(mutex_);
    // Set under mutex_: Run could otherwise look at the flag just before, then sleep through the
    // notification, and the join would never return.
    ending_ = true;
  }
  handed_.notify_all();
  thread_.join();
}

void ChartFeed::Hand(Job job) {
  {
    const std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  handed_.notify_all();
}

void ChartFeed::Post(std::function<void()> call) {
  {
    const std::lock_guard lock(outboxMutex_);
    outbox_.push_back(std::move(call));
  }
  // Dropped with this object when it is gone before the call comes.
  QMetaObject::invokeMethod(this, &ChartFeed::Deliver, Qt::QueuedConnection);
}

// Takes every call waiting, so one wake may do the work of several and a later one may find the
// outbox empty. The calls run with the lock released, so that the feed's thread can go on posting
// meanwhile.
void ChartFeed::Deliver() {
  std::deque<std::function<void()>> calls;
  {
    const std::lock_guard lock(outboxMutex_);
    calls.swap(outbox_);
  }
  for (const std::function<void()>& call : calls)
    call();
}

void ChartFeed::Replace(ChartCounts counts, ChartLabels labels, bool live) {
  // The job is copied into a std::function: the counts go through a shared pointer.
  auto handed = std::make_shared<ChartCounts>(std::move(counts));
  Hand([handed, labels = std::move(labels), live](State& state) {
    state.hasRows = true;
    // Moving out of the shared counts is right only because Run calls each job once.
    state.counts = std::move(*handed);
    state.labels = labels;
    state.live = live;
    state.changed = true;
  });
}

void ChartFeed::AddTimes(TimeTally added) {
  auto handed = std::make_shared<TimeTally>(std::move(added));
  Hand([handed](State& state) {
    // Without a tally of times there is nothing to merge into; changed stays as it was, so these
    // rows cause no picture.
    if (!state.counts.time)
      return;
    state.hasRows = true;
    state.counts.time->Merge(*handed);
    state.live = true;
    state.changed = true;
  });
}

// The labels and the unit asked for stay, so the unit still holds for the counts handed over next.
void ChartFeed::Clear() {
  Hand([](State& state) {
    state.hasRows = false;
    state.counts = {};
    state.live = false;
    state.changed = true;
  });
}

void ChartFeed::SetUnit(std::optional<TimeUnit> unit) {
  Hand([unit](State& state) {
    state.unit = unit;
    // Not live, so that ChartPanel shows the picture at once instead of holding it to the pace of
    // live ones.
    state.live = false;
    state.changed = true;
  });
}

// Being a job like the others, it writes the counts as the jobs handed over before it left them,
// which may be newer than the picture on the screen.
void ChartFeed::WriteData(std::string path, Data data, std::string restLabel) {
  Hand([this, path = std::move(path), data, restLabel = std::move(restLabel)](State& state) {
    const std::optional<std::string> failure = Written(path, DataCsv(state, data, restLabel));
    Post([this, path, failure] {
      emit fileWritten(QString::fromStdString(path), QString::fromStdString(failure.value_or("")));
    });
  });
}

void ChartFeed::WriteBytes(std::string path, std::string bytes) {
  Hand([this, path = std::move(path), bytes = std::move(bytes)](State&) {
    const std::optional<std::string> failure = Written(path, bytes);
    Post([this, path, failure] {
      emit fileWritten(QString::fromStdString(path), QString::fromStdString(failure.value_or("")));
    });
  });
}

void ChartFeed::Run() {
  RunThisThreadInBackground();
  // Only this thread touches the state, through the jobs and Draw, so it needs no lock.
  State state;
  std::unique_lock lock(mutex_);
  for (;;) {
    handed_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
    // The queue decides, not ending_: jobs handed over before the destructor ran are still done
    // before the thread returns.
    if (jobs_.empty())
      return;
    // Takes the whole queue at once, so that Hand waits for no job, only for this exchange.
    std::deque<Job> jobs = std::exchange(jobs_, {});
    lock.unlock();
    for (const Job& job : jobs)
      job(state);
    // What came meanwhile is drawn together: one picture for a run of changes.
    lock.lock();
    const bool more = !jobs_.empty();
    lock.unlock();
    // With more jobs waiting, changed stays set and the next round draws. Three AddTimes that come
    // while a job runs thus end in one picture holding all three.
    if (state.changed && !more) {
      state.changed = false;
      std::shared_ptr<const ChartPicture> picture = Draw(state);
      const bool live = state.live;
      Post([this, picture, live] { emit pictureReady(picture, live); });
    }
    lock.lock();
  }
}

std::shared_ptr<const ChartPicture> ChartFeed::Draw(const State& state) const {
  auto picture = std::make_shared<ChartPicture>();
  picture->hasRows = state.hasRows;
  picture->columns = state.counts.columns;
  picture->labels = state.labels;
  picture->unitAsked = state.unit;
  picture->largest = state.counts.largest;
  if (state.counts.time) {
    const TimeTally& tally = *state.counts.time;
    picture->unit = ShownUnit(tally, state.unit);
    picture->bucketsSpanned = BucketsSpanned(tally, picture->unit);
    picture->notTimes = tally.notTimes();
    // With no times counted the series stays empty, while notTimes still tells how many values
    // could not be read as times.
    if (tally.times() > 0)
      picture->series = MakeTimeSeries(tally, picture->unit, kMostBuckets);
  }
  return picture;
}

std::string ChartFeed::DataCsv(const State& state, Data data, const std::string& restLabel) const {
  const std::vector<std::string>& titles = state.labels.titles;
  // Columns count from 1 and titles from 0: column 2 is titles[1]. No column, 0, or one beyond the
  // titles gives an empty title.
  const auto title = [&](std::optional<int> column) -> std::string {
    if (!column || *column < 1 || static_cast<std::size_t>(*column) > titles.size())
      return {};
    return titles[static_cast<std::size_t>(*column - 1)];
  };
  if (data == Data::kOverTime && state.counts.time) {
    // Relies on counts that have a tally of times having the time column set too.
    const TimeColumns& columns = *state.counts.columns.time;
    return TimeCountsCsv(*state.counts.time, ShownUnit(*state.counts.time, state.unit),
                         title(columns.time), title(columns.split));
  }
  return LargestGroupsCsv(state.counts.largest, titles, restLabel);
}

}  // namespace skerrivel
