// A status bar pane for a text that changes often (the counts and the last arrival while a log is
// followed): a new text that needs no other size repaints the pane alone.
#pragma once

#include <QSize>
#include <QWidget>

class QLabel;

namespace skerrivel {

// User-interface thread only. Shows its text as a QLabel in the bar would, the same pixels and the
// same size hints; but a label in the bar, at every new text, had the bar laid out and the window's
// layout activated and the whole bar repainted, its other panes and size grip included. Here the
// label sits in a pane of no layout, which passes a request for a layout on to the bar only when
// the text's size hints have changed.
// A text wider than the pane is cut where the pane ends, with an ellipsis, and shown whole in the
// pane's tip; such a text does not hold the window wider than about 30 characters.
class StatusTextPane : public QWidget {
 public:
  explicit StatusTextPane(const QString& text, QWidget* parent = nullptr);

  // The whole text, whatever part of it shows.
  QString text() const;
  void setText(const QString& text);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Has the bar laid out again if the text's size hints are not those last given to it.
  void PassOnNewSize();
  // The label shows as much of the text as fits, the tip the rest.
  void FitText();
  // The minimum size hint: a label's of the whole text, but not wider than kLeastCharacters.
  QSize LeastSize() const;

  QLabel* label_;
  // The whole text in a label that is never shown: the size hints a label of it would give.
  QLabel* measure_;
  // The hints last given to the bar's layout.
  mutable QSize givenHint_;
  mutable QSize givenMinimumHint_;
};

}  // namespace skerrivel
