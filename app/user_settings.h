// The per-user settings store of the program (window placement, home page address).
#pragma once

#include <QSettings>
#include <QString>

namespace skerrivel {

inline const QString kSettingsVendor = QStringLiteral("skerrivel");
inline const QString kSettingsApplication = QStringLiteral("Skerrivel");

// $XDG_CONFIG_HOME/skerrivel/Skerrivel.conf on Linux.
class UserSettings : public QSettings {
 public:
  UserSettings() : QSettings(kSettingsVendor, kSettingsApplication) {}
};

}  // namespace skerrivel
