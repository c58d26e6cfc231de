// Loading and saving the column-width slots.
#include "engine/column_widths.h"

#include <string>
#include <utility>

#include "settings/kep_keys.h"
#include "settings/profile_file.h"

namespace skerrivel {

// Reads and writes one number per column-width slot, each under its own key. Loading gives 100 as
// the default for a slot without a stored value.
ColumnWidths LoadColumnWidths(const ProfileFile& profile) {
  ColumnWidths widths;
  for (int s = 0; s < kWidthSlots; ++s) {
    widths.slot[s] = ReadLeadingNumber(
        profile.ReadString(kep::kColumnSection, kep::ColumnWidthKey(WidthSlot{s}), "100", 10));
  }
  return widths;
}

FileError SaveColumnWidths(ProfileFile& profile, const ColumnWidths& widths) {
  FileError first;
  for (int s = 0; s < kWidthSlots; ++s) {
    FileError error = profile.WriteString(kep::kColumnSection, kep::ColumnWidthKey(WidthSlot{s}),
                                          std::to_string(widths.slot[s]));
    // Keeps the first error and goes on, so one failed slot does not stop the later ones from
    // being tried.
    if (error && !first) {
      first = std::move(error);
    }
  }
  return first;
}

}  // namespace skerrivel
