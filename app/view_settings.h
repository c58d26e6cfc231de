// How the user last had the list shown, in the per-user store beside the window placement: group
// View, key countBars, 1 while the count cells show their bars and 0 once turned off.
#pragma once

class QSettings;

namespace skerrivel {

// On when nothing is stored.
bool LoadCountBars(QSettings& settings);
void StoreCountBars(QSettings& settings, bool on);

}  // namespace skerrivel
