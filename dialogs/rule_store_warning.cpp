// The rule store's refusals as the dialogs say them.
#include "dialogs/rule_store_warning.h"

#include <QString>

#include "dialogs/warnings.h"
#include "engine/profile/rule_form_profile.h"

namespace skerrivel {

// Turns the outcome of a store into at most one warning and a yes or no for the caller. A failed
// write adds the file error's own message on a second line; success shows nothing.
bool StoredOrSaidWhyNot(const RuleStoreOutcome& stored, QWidget* dialog, Warnings& warnings) {
  switch (stored.result) {
    case RuleStoreResult::kWriteFailed:
      warnings.Warn(dialog, QStringLiteral("設定を保存できませんでした。\n") +
                                QString::fromStdString(FileErrorMessage(stored.writeError)));
      return false;
    case RuleStoreResult::kKeyNotSet:
      warnings.Warn(dialog, QString::fromUtf8(kKeyNotSetMessage));
      return false;
    case RuleStoreResult::kTildeRefused:
      warnings.Warn(dialog, QStringLiteral("~は入力できません"));
      return false;
    case RuleStoreResult::kStored:
      return true;
  }
  // Reached only for a result outside the named cases, which counts as not stored.
  return false;
}

}  // namespace skerrivel
