// The chart panel beside the list: which chart, at which unit, the chart itself, what it leaves
// out, and saving it as PNG, SVG or CSV.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "view/chart_canvas.h"
#include "view/chart_feed.h"
#include "view/user_prompts.h"

class QComboBox;
class QLabel;
class QToolButton;

namespace skerrivel {

// User-interface thread only. Shows the feed's pictures, those made while following at most one a
// second.
class ChartPanel : public QWidget {
 public:
  ChartPanel(ChartFeed& feed, UserPrompts& prompts, QWidget* parent = nullptr);

  ChartCanvas& canvas() const { return *canvas_; }
  // The note under the chart: what it leaves out, where a file went.
  QString note() const;

  // The picture saved whole, the size the chart has on the screen (or a default while hidden).
  std::string PictureBytes(ChartFile file) const;
  void Save(ChartFile file);

  // Live pictures come no closer together than this.
  static constexpr int kLiveGapMs = 1000;

 private:
  void Show(std::shared_ptr<const ChartPicture> picture);
  void OnPicture(std::shared_ptr<const ChartPicture> picture, bool live);
  void ShowNote();
  void UpdateControls();

  ChartFeed& feed_;
  UserPrompts& prompts_;
  QComboBox* view_;
  QComboBox* unit_;
  QToolButton* save_;
  ChartCanvas* canvas_;
  QLabel* note_;
  QString saved_;  // the last file written, for the note
  // The user chose the view: pictures no longer choose it.
  bool viewChosen_ = false;
  QElapsedTimer liveShown_;
  QTimer liveDue_;
  std::shared_ptr<const ChartPicture> waiting_;
};

}  // namespace skerrivel
