// The status bar's pane of often changing text.
#include "app/status_text_pane.h"

#include <QEvent>
#include <QLabel>
#include <algorithm>

namespace skerrivel {
namespace {

// The narrowest a long text lets the pane be, in average characters.
constexpr int kLeastCharacters = 30;

}  // namespace

StatusTextPane::StatusTextPane(const QString& text, QWidget* parent)
    : QWidget(parent), label_(new QLabel(text, this)), measure_(new QLabel(text, this)) {
  // File names appear here, and one that looks like markup must not be shown as such.
  for (QLabel* label : {label_, measure_})
    label->setTextFormat(Qt::PlainText);
  measure_->hide();
  setSizePolicy(label_->sizePolicy());
}

QString StatusTextPane::text() const {
  return measure_->text();
}

void StatusTextPane::setText(const QString& text) {
  if (text == measure_->text())
    return;
  measure_->setText(text);
  FitText();
  // At once, not at the label's request: the bar is then laid out before the label is repainted,
  // as it is for a label of its own.
  PassOnNewSize();
}

void StatusTextPane::FitText() {
  const QString& whole = measure_->text();
  const int room = label_->contentsRect().width() - 2 * label_->margin();
  const QString shown =
      label_->fontMetrics().horizontalAdvance(whole) <= room
          ? whole
          : label_->fontMetrics().elidedText(whole, Qt::ElideRight, std::max(room, 0));
  label_->setText(shown);
  setToolTip(shown == whole ? QString() : whole);
}

void StatusTextPane::PassOnNewSize() {
  if (measure_->sizeHint() != givenHint_ || LeastSize() != givenMinimumHint_)
    updateGeometry();
}

QSize StatusTextPane::LeastSize() const {
  QSize least = measure_->minimumSizeHint();
  least.setWidth(std::min(least.width(), kLeastCharacters * fontMetrics().averageCharWidth()));
  return least;
}

QSize StatusTextPane::sizeHint() const {
  givenHint_ = measure_->sizeHint();
  return givenHint_;
}

QSize StatusTextPane::minimumSizeHint() const {
  givenMinimumHint_ = LeastSize();
  return givenMinimumHint_;
}

bool StatusTextPane::event(QEvent* event) {
  // The label asks its parent, having no layout, by this event whenever its text or font changed.
  if (event->type() == QEvent::LayoutRequest)
    PassOnNewSize();
  return QWidget::event(event);
}

void StatusTextPane::resizeEvent(QResizeEvent* event) {
  label_->setGeometry(rect());
  FitText();
  QWidget::resizeEvent(event);
}

}  // namespace skerrivel
