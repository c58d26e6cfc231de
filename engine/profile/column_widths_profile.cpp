// Loading and saving the column-width slots.
#include "engine/profile/column_widths_profile.h"

#include <string>
#include <utility>

#include "engine/core/leading_number.h"
#include "engine/profile/kep_keys.h"
#include "settings/profile_file.h"

namespace skerrivel {

ColumnWidths LoadColumnWidths(const ProfileFile& file) {
  // The seven slots from one read of the file, not one each.
  const ProfileFile profile = file.Snapshot();
  ColumnWidths widths;
  for (const WidthSlot s : kWidthSlotIndexes) {
    widths.slot[s] = ReadLeadingNumber(
        profile.ReadString(kep::kColumnSection, kep::ColumnWidthKey(s), "100", 10));
  }
  return widths;
}

FileError SaveColumnWidths(ProfileFile& profile, const ColumnWidths& widths) {
  FileError first;
  for (const WidthSlot s : kWidthSlotIndexes) {
    FileError error = profile.WriteString(kep::kColumnSection, kep::ColumnWidthKey(s),
                                          std::to_string(widths.slot[s]));
    if (error && !first) {
      first = std::move(error);
    }
  }
  return first;
}

}  // namespace skerrivel
