// What the dialog tests share: a kep.ini of their own, the warnings shown, and typing into boxes.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/warnings.h"
#include "settings/profile_file.h"

class QWidget;

namespace skerrivel::testing {

// A kep.ini in a folder of its own, removed with the object.
class TempProfile {
 public:
  TempProfile();

  ProfileFile& profile() { return profile_; }
  void WriteBytes(std::string_view bytes);
  std::string ReadBytes() const;  // empty when the file does not exist
  // A RULE value read whole, or "<absent>" when the key is missing.
  std::string Rule(std::string_view key) const;

 private:
  QTemporaryDir folder_;
  ProfileFile profile_;
};

inline constexpr std::string_view kAbsent = "<absent>";

// Collects the warnings of the dialogs it is handed to, instead of showing modal boxes.
class WarningCapture : public Warnings {
 public:
  void Warn(QWidget* parent, const QString& text) override;

  const std::vector<QString>& messages() const { return messages_; }

 private:
  std::vector<QString> messages_;
};

// Sends one key press and release per character, as typing on a keyboard does (QTest::keyClicks
// only knows Latin-1 characters).
void TypeText(QWidget* widget, const QString& text);

}  // namespace skerrivel::testing
