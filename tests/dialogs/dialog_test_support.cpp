// The shared test pieces of the dialog tests.
#include "tests/dialogs/dialog_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <fstream>
#include <iterator>
#include <memory>

#include "engine/profile/kep_keys.h"

namespace skerrivel::testing {

// folder_ is declared before profile_ and so is built first; with the members swapped, path()
// would be called on a folder_ not yet constructed.
TempProfile::TempProfile()
    : profile_(std::filesystem::path(folder_.path().toStdString()) / "kep.ini") {}

void TempProfile::WriteBytes(std::string_view bytes) {
  // Binary mode keeps line ends and lone bytes exactly as given, and trunc drops what an earlier
  // call wrote.
  std::ofstream file(profile_.path(), std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempProfile::ReadBytes() const {
  std::ifstream file(profile_.path(), std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string TempProfile::Rule(std::string_view key) const {
  return profile_.ReadString(kep::kRuleSection, key, kAbsent, 1000);
}

void WarningCapture::Warn(QWidget*, const QString& text) {
  messages_.push_back(text);
}

void TypeText(QWidget* widget, const QString& text) {
  // toUcs4 gives whole code points, so a character beyond the BMP such as 😀 arrives as one key
  // press carrying both its UTF-16 units, not as two halves.
  for (const char32_t character : text.toUcs4()) {
    const QString typed = QString::fromUcs4(&character, 1);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, typed);
    QApplication::sendEvent(widget, &release);
  }
}

}  // namespace skerrivel::testing
