// The end kinds by the names the rule dialog's list gives them, which other dialogs show too.
#pragma once

#include <QString>
#include <iterator>

#include "engine/rule/rule.h"

namespace skerrivel {

// In the list's order, which is EndKind's.
inline constexpr const char* kEndKindNames[] = {"テキスト", "CRLF", "CR", "LF"};
static_assert(std::size(kEndKindNames) == static_cast<std::size_t>(EndKind::kLf) + 1);

inline QString EndKindName(EndKind kind) {
  return QString::fromUtf8(kEndKindNames[static_cast<int>(kind)]);
}

}  // namespace skerrivel
