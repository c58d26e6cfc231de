// The status bar's pane of often changing text.
#include "app/status_text_pane.h"

#include <QEvent>
#include <QLabel>

namespace skerrivel {

StatusTextPane::StatusTextPane(const QString& text, QWidget* parent)
    : QWidget(parent), label_(new QLabel(text, this)) {
  // File names appear here, and one that looks like markup must not be shown as such.
  label_->setTextFormat(Qt::PlainText);
  setSizePolicy(label_->sizePolicy());
}

QString StatusTextPane::text() const {
  return label_->text();
}

void StatusTextPane::setText(const QString& text) {
  label_->setText(text);
  // At once, not at the label's request: the bar is then laid out before the label is repainted,
  // as it is for a label of its own.
  PassOnNewSize();
}

void StatusTextPane::PassOnNewSize() {
  if (label_->sizeHint() != givenHint_ || label_->minimumSizeHint() != givenMinimumHint_)
    updateGeometry();
}

QSize StatusTextPane::sizeHint() const {
  givenHint_ = label_->sizeHint();
  return givenHint_;
}

QSize StatusTextPane::minimumSizeHint() const {
  givenMinimumHint_ = label_->minimumSizeHint();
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
  QWidget::resizeEvent(event);
}

}  // namespace skerrivel
