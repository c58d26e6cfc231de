// The chart panel's controls, its pictures' pace, and saving.
#include "view/chart_panel.h"

#include <QBuffer>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QSvgGenerator>
#include <QToolButton>
#include <QVBoxLayout>

#include "engine/time/time_reader.h"
#include "view/file_names.h"

namespace skerrivel {
namespace {

const QString kOverTimeText = QStringLiteral("時間ごと");
const QString kLargestText = QStringLiteral("多い順");
const QString kAutomaticText = QStringLiteral("自動");
// In the order of TimeUnit's values: ShowNote indexes this by the unit, and the unit box turns an
// entry's position back into one.
const QString kUnitTexts[] = {QStringLiteral("分"), QStringLiteral("時"), QStringLiteral("日"),
                              QStringLiteral("月")};
const QString kSaveText = QStringLiteral("保存");
const QString kSavePngText = QStringLiteral("PNG で保存(&P)...");
const QString kSaveSvgText = QStringLiteral("SVG で保存(&S)...");
const QString kSaveCsvText = QStringLiteral("CSV で保存(&C)...");
const QString kAutomaticNote = QStringLiteral("単位: %1 (自動)");
const QString kNotTimesNote = QStringLiteral("時刻でない値: %1 件");
const QString kZoneNote = QStringLiteral("時刻は %1 のまま");
const QString kZonesNote = QStringLiteral("時刻の時間帯はまちまち (換算なし)");
const QString kSavedNote = QStringLiteral("保存しました: %1");
const QString kRestName = QStringLiteral("その他");
// The size of a saved picture while the canvas is not visible and its own size may mean nothing.
const QSize kHiddenSize(800, 480);

}  // namespace

ChartPanel::ChartPanel(ChartFeed& feed, UserPrompts& prompts, QWidget* parent)
    : QWidget(parent),
      feed_(feed),
      prompts_(prompts),
      view_(new QComboBox(this)),
      unit_(new QComboBox(this)),
      save_(new QToolButton(this)),
      canvas_(new ChartCanvas(this)),
      note_(new QLabel(this)) {
  view_->addItems({kOverTimeText, kLargestText});
  unit_->addItem(kAutomaticText);
  for (const QString& unit : kUnitTexts)
    unit_->addItem(unit);
  save_->setText(kSaveText);
  save_->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(save_);
  menu->addAction(kSavePngText, this, [this] { Save(ChartFile::kPng); });
  menu->addAction(kSaveSvgText, this, [this] { Save(ChartFile::kSvg); });
  menu->addAction(kSaveCsvText, this, [this] { Save(ChartFile::kCsv); });
  save_->setMenu(menu);
  note_->setTextFormat(Qt::PlainText);
  note_->setWordWrap(true);

  auto* controls = new QHBoxLayout;
  controls->addWidget(view_);
  controls->addWidget(unit_);
  controls->addStretch(1);
  controls->addWidget(save_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(controls);
  layout->addWidget(canvas_, 1);
  layout->addWidget(note_);

  // activated comes only from the user's choice, not from setCurrentIndex; Show sets the index
  // itself, and with a signal for every change it would mark the view as chosen by the user.
  connect(view_, &QComboBox::activated, this, [this](int index) {
    viewChosen_ = true;
    canvas_->SetView(index == 0 ? ChartView::kOverTime : ChartView::kLargest);
    UpdateControls();
    ShowNote();
  });
  // Entry 0 is automatic and the units follow it: entry 3 is the TimeUnit of value 2, the third
  // text of kUnitTexts. Nothing on the canvas changes until the feed sends the picture drawn at
  // that unit.
  connect(unit_, &QComboBox::activated, this, [this](int index) {
    feed_.SetUnit(index == 0 ? std::nullopt
                             : std::optional<TimeUnit>(static_cast<TimeUnit>(index - 1)));
  });
  connect(&feed_, &ChartFeed::pictureReady, this, &ChartPanel::OnPicture);
  connect(&feed_, &ChartFeed::fileWritten, this,
          [this](const QString& path, const QString& failure) {
            // A failure leaves saved_ alone, so the note goes on naming the last file that was
            // written.
            if (!failure.isEmpty()) {
              prompts_.Warn(this, failure);
              return;
            }
            saved_ = QFileInfo(path).fileName();
            ShowNote();
          });
  liveDue_.setSingleShot(true);
  // A coarse timer may fire a little early.
  liveDue_.setTimerType(Qt::PreciseTimer);
  connect(&liveDue_, &QTimer::timeout, this, [this] {
    // Fired after 998 ms, say, it starts again for the 2 ms left, so the gap is kept whatever the
    // timer does.
    if (const qint64 since = liveShown_.elapsed(); since < kLiveGapMs) {
      liveDue_.start(static_cast<int>(kLiveGapMs - since));
      return;
    }
    if (waiting_)
      Show(std::exchange(waiting_, nullptr));
  });
  UpdateControls();
  ShowNote();
}

// A live picture is shown at once if the gap has passed, else it waits in waiting_ for liveDue_.
// One that comes 300 ms after the last shown starts the timer for 700 ms; another at 600 ms takes
// its place without starting the timer again, and is shown at 1000 ms.
void ChartPanel::OnPicture(std::shared_ptr<const ChartPicture> picture, bool live) {
  if (!live) {
    // Pictures come in the order they were drawn, so the one waiting is older than this one; left
    // there, the timer would put it over the newer.
    liveDue_.stop();
    waiting_.reset();
    Show(std::move(picture));
    return;
  }
  // Before the first picture the clock is not running, which counts as a gap already passed.
  const qint64 since = liveShown_.isValid() ? liveShown_.elapsed() : kLiveGapMs;
  if (since >= kLiveGapMs && !liveDue_.isActive()) {
    Show(std::move(picture));
    return;
  }
  // The newest waits for its second; those before it are never shown.
  waiting_ = std::move(picture);
  // An idle timer here means that since is below kLiveGapMs, as the test above would have shown
  // the picture otherwise; the wait is thus above zero.
  if (!liveDue_.isActive())
    liveDue_.start(static_cast<int>(kLiveGapMs - since));
}

void ChartPanel::Show(std::shared_ptr<const ChartPicture> picture) {
  // Started for every picture, live or not, so a live one also keeps its distance from one shown
  // at the user's wish.
  liveShown_.start();
  if (!viewChosen_) {
    // Until the user chooses, the view follows the columns: the largest groups only when the list
    // is grouped and has no time column, otherwise over time.
    const bool overTime = picture->columns.time || !picture->columns.grouping;
    view_->setCurrentIndex(overTime ? 0 : 1);
    canvas_->SetView(overTime ? ChartView::kOverTime : ChartView::kLargest);
  }
  // The canvas takes the picture before the two calls below, which read it back from there;
  // picture itself is empty after the move.
  canvas_->SetPicture(std::move(picture));
  UpdateControls();
  ShowNote();
}

void ChartPanel::UpdateControls() {
  const bool overTime = canvas_->view() == ChartView::kOverTime;
  // The unit bears only on the chart over time, so its box is off for the largest groups.
  unit_->setEnabled(overTime);
  save_->setEnabled(canvas_->Missing().isEmpty());
}

QString ChartPanel::note() const {
  return note_->text();
}

void ChartPanel::ShowNote() {
  QStringList parts;
  const std::shared_ptr<const ChartPicture>& picture = canvas_->picture();
  if (picture && canvas_->view() == ChartView::kOverTime && picture->columns.time) {
    const QLocale locale = QLocale::system();
    // Said only when no unit was asked for and there is a series to which the unit applies.
    if (!picture->unitAsked && picture->series)
      parts << kAutomaticNote.arg(kUnitTexts[static_cast<int>(picture->unit)]);
    if (picture->notTimes > 0)
      parts << kNotTimesNote.arg(locale.toString(static_cast<qulonglong>(picture->notTimes)));
    if (picture->series) {
      const ZonesSeen& zones = picture->series->zones;
      // One zone for all the times is named; otherwise, if some carried a zone, the note says that
      // they are mixed and not converted. With no zone seen, nothing is said.
      if (const std::optional<int> zone = zones.OnlyZone())
        parts << kZoneNote.arg(QString::fromStdString(ZoneText(*zone)));
      else if (zones.withZone)
        parts << kZonesNote;
    }
  }
  // Outside the test above, so the saved file is named in either view.
  if (!saved_.isEmpty())
    parts << kSavedNote.arg(saved_);
  note_->setText(parts.join(QStringLiteral("  ")));
}

std::string ChartPanel::PictureBytes(ChartFile file) const {
  const QSize size = canvas_->isVisible() ? canvas_->size() : kHiddenSize;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (file == ChartFile::kSvg) {
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(QStringLiteral("Skerrivel"));
    // Declared after svg, so it is destroyed first and ends its painting while the generator is
    // still there; both are gone before bytes is read.
    QPainter painter(&svg);
    canvas_->Paint(painter, QRect(QPoint(0, 0), size));
  } else {
    QImage image(size, QImage::Format_RGB32);
    {
      // The inner block ends the painter before the image is saved.
      QPainter painter(&image);
      canvas_->Paint(painter, image.rect());
    }
    image.save(&buffer, "PNG");
  }
  return bytes.toStdString();
}

// A picture is painted here, on the user-interface thread, and the feed only writes its bytes; for
// a CSV the feed also makes the text, from its own counts.
void ChartPanel::Save(ChartFile file) {
  // The button is off in this case, but Save can be called directly as well.
  if (!canvas_->Missing().isEmpty())
    return;
  const std::optional<QString> target = prompts_.ChooseChartTarget(this, file);
  if (!target)
    return;
  std::string path = ToFileSystemPath(*target);
  if (file != ChartFile::kCsv) {
    feed_.WriteBytes(std::move(path), PictureBytes(file));
    return;
  }
  const ChartPicture& picture = *canvas_->picture();
  const bool overTime = canvas_->view() == ChartView::kOverTime;
  // The rest's name goes into the list's code page, as the CSV holds the list's own bytes; where
  // it cannot be converted, the plain "other" stands in.
  feed_.WriteData(std::move(path),
                  overTime ? ChartFeed::Data::kOverTime : ChartFeed::Data::kLargest,
                  picture.labels.codePage.FromUtf8(kRestName.toStdString()).value_or("other"));
}

}  // namespace skerrivel
