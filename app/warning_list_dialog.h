// The list of every file the status bar warns of, opened from the bar.
#pragma once

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;

namespace skerrivel {

// User-interface thread only. One message a line, to read and copy; it does not block the window.
class WarningListDialog : public QDialog {
 public:
  explicit WarningListDialog(QWidget* parent = nullptr);

  void SetWarnings(const QStringList& warnings);

 private:
  QPlainTextEdit* text_;
};

}  // namespace skerrivel
