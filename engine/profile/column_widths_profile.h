// The seven column-width slots as kep.ini's section COL holds them.
#pragma once

#include "engine/profile/column_widths.h"
#include "os/file_error.h"

namespace skerrivel {

class ProfileFile;

// Slots "0".."6" with default "100", each read from its leading digits (none gives 0).
ColumnWidths LoadColumnWidths(const ProfileFile& profile);
// Writes the slots "0".."6" in this order as plain decimal, each even after a failed one; the
// first failure.
FileError SaveColumnWidths(ProfileFile& profile, const ColumnWidths& widths);

}  // namespace skerrivel
