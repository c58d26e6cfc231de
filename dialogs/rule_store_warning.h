// What the dialogs that store a rule say when it could not be stored.
#pragma once

class QWidget;

namespace skerrivel {

class Warnings;
struct RuleStoreOutcome;

// Also said before anything is stored, when key 1 is plainly not set.
inline constexpr const char* kKeyNotSetMessage = "キーが未設定です";

// True when the rule was stored; otherwise says why through warnings, over dialog, which then
// stays open with what the user entered.
bool StoredOrSaidWhyNot(const RuleStoreOutcome& stored, QWidget* dialog, Warnings& warnings);

}  // namespace skerrivel
