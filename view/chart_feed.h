// The chart's counts, kept and drawn up on a thread of their own: the window's thread hands over
// what it has and gets pictures back, so that nothing that grows with the counts runs there.
#pragma once

#include <QObject>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "engine/tally/chart_counts.h"
#include "view/chart_picture.h"

namespace skerrivel {

// Created and called on the user-interface thread; the work is done on its thread in the order
// handed over, and its signals come on the user-interface thread.
class ChartFeed : public QObject {
  Q_OBJECT

 public:
  explicit ChartFeed(QObject* parent = nullptr);
  // Waits for the work handed over.
  ~ChartFeed() override;
  ChartFeed(const ChartFeed&) = delete;
  ChartFeed& operator=(const ChartFeed&) = delete;

  // The counts of the list as it stands, and the names of its columns. live: the list is being
  // followed, and the picture may wait (ChartPanel shows one a second).
  void Replace(ChartCounts counts, ChartLabels labels, bool live);
  // The records of rows that joined the list while following (a list that does not group).
  void AddTimes(TimeTally added);
  // The list has no rows.
  void Clear();
  // The unit of the chart over time; none: the finest of at most kAutomaticMostBuckets buckets.
  void SetUnit(std::optional<TimeUnit> unit);

  enum class Data { kOverTime, kLargest };
  // The data behind the chart at the unit it shows, as CSV (TimeCountsCsv or LargestGroupsCsv,
  // whose last line names the rest restLabel, bytes of the list's code page), written to path.
  void WriteData(std::string path, Data data, std::string restLabel);
  // Writes bytes (a picture of the chart) to path.
  void WriteBytes(std::string path, std::string bytes);

 signals:
  void pictureReady(std::shared_ptr<const skerrivel::ChartPicture> picture, bool live);
  // After WriteData or WriteBytes: failure empty when the file was written, else its message.
  void fileWritten(const QString& path, const QString& failure);

 private:
  struct State {
    bool hasRows = false;
    ChartCounts counts;
    ChartLabels labels;
    std::optional<TimeUnit> unit;
    bool live = false;
    bool changed = false;
  };
  using Job = std::function<void(State&)>;

  void Hand(Job job);
  void Run();
  std::shared_ptr<const ChartPicture> Draw(const State& state) const;
  std::string DataCsv(const State& state, Data data, const std::string& restLabel) const;
  // Runs call on the user-interface thread, in order: it waits in the outbox, under a lock of our
  // own, and a queued call of Deliver carries nothing across Qt's event queue but the wake.
  void Post(std::function<void()> call);
  void Deliver();

  std::mutex mutex_;
  std::condition_variable handed_;
  std::deque<Job> jobs_;
  bool ending_ = false;
  std::mutex outboxMutex_;
  std::deque<std::function<void()>> outbox_;
  std::thread thread_;
};

}  // namespace skerrivel
