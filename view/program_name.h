// The program's name as the user sees it: window title and message-box caption.
#pragma once

#include <QString>

namespace skerrivel {

inline const QString kProgramName = QStringLiteral("Skerrivel");

}  // namespace skerrivel
