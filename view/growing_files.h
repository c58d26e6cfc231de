// Which of the open files cannot grow as following reads them, and why: told by their first bytes.
#pragma once

#include <QString>
#include <optional>
#include <string>

namespace skerrivel {

// Why the file at path cannot be followed: compressed (and how), or UTF-16, whose text grows only
// when decoded from its start. nullopt when it can be, or when it cannot be read now: following
// then says what became of it.
std::optional<QString> WhyNotFollowable(const std::string& path);

// The line that says following does not start for it: "PATH は WHY ため追跡できません".
QString NotFollowedMessage(const std::string& path, const QString& why);

}  // namespace skerrivel
