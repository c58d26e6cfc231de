// CDlgItem: shows the five value columns of one row, each with a button that copies it.
#pragma once

#include <QDialog>
#include <array>
#include <string>

#include "engine/text/code_page.h"

class QLineEdit;

// A viewer: the boxes take no keys (typing, Tab, Enter and Esc do nothing while one has the focus)
// but the mouse still selects in them; nothing is read back when it closes.
class CDlgItem : public QDialog {
  Q_OBJECT

 public:
  // texts are the row's value columns 1..5 as bytes of codePage; empty for columns it lacks.
  CDlgItem(const std::array<std::string, 5>& texts, const skerrivel::CodePage& codePage,
           QWidget* parent = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CopyBox(int box);

  std::array<QLineEdit*, 5> boxes_{};
};
