// Loading and saving the column-width slots.
#include "engine/column_widths.h"

#include "settings/kep_keys.h"
#include "settings/profile_file.h"

namespace skerrivel {

ColumnWidths LoadColumnWidths(const ProfileFile& profile) {
  ColumnWidths widths;
  for (int s = 0; s < kWidthSlots; ++s) {
    widths.slot[s] = ReadLeadingNumber(
        profile.ReadString(kep::kColumnSection, kep::ColumnWidthKey(WidthSlot{s}), "100", 10));
  }
  return widths;
}

bool SaveColumnWidths(ProfileFile& profile, const ColumnWidths& widths) {
  bool ok = true;
  for (int s = 0; s < kWidthSlots; ++s) {
    ok = profile.WriteString(kep::kColumnSection, kep::ColumnWidthKey(WidthSlot{s}),
                             std::to_string(widths.slot[s])) &&
         ok;
  }
  return ok;
}

}  // namespace skerrivel
