// The program's pictures (icons, toolbar pictures, the hand cursor) and its licence text, compiled
// into the binary.
#pragma once

#include <QCursor>
#include <QIcon>
#include <QString>

namespace skerrivel {

// Registers the compiled-in resources; a static library's resources are not registered on their
// own. Safe to call more than once.
void InitResources();

// Resource paths of the pictures.
inline const QString kProgramIconPath = QStringLiteral(":/skerrivel/icons/program.svg");
inline const QString kOpenIconPath = QStringLiteral(":/skerrivel/icons/open.svg");
inline const QString kCsvOutputIconPath = QStringLiteral(":/skerrivel/icons/csv_output.svg");
inline const QString kRedisplayIconPath = QStringLiteral(":/skerrivel/icons/redisplay.svg");
inline const QString kFollowIconPath = QStringLiteral(":/skerrivel/icons/follow.svg");
inline const QString kSearchIconPath = QStringLiteral(":/skerrivel/icons/search.svg");
inline const QString kSettingsIconPath = QStringLiteral(":/skerrivel/icons/settings.svg");
inline const QString kAboutIconPath = QStringLiteral(":/skerrivel/icons/about.svg");
inline const QString kHandCursorPath = QStringLiteral(":/skerrivel/icons/hand_cursor.svg");
// The licence text, as the LICENSE file at the top of the source holds it.
inline const QString kLicensePath = QStringLiteral(":/skerrivel/LICENSE");

// The pointing hand shown over links: 32 by 32 pixels, hot spot at the tip of the index finger.
QCursor HandCursor();

}  // namespace skerrivel
