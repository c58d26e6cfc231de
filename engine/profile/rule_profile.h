// The rule, its code page and the CSV options as kep.ini's section RULE holds them.
#pragma once

#include "engine/report/csv_report.h"
#include "engine/rule/rule.h"
#include "engine/text/code_page.h"

namespace skerrivel {

class ProfileFile;

// The rule as the settings file holds it now (section RULE), read from one version of the file;
// missing values give empty texts.
Rule LoadRule(const ProfileFile& profile);
// Reads RULE/CODEPAGE from the settings file.
CodePage LoadCodePage(const ProfileFile& profile);
// Reads CSV1 and CSV2 (default "1", first character only; present but empty is off).
CsvOptions LoadCsvOptions(const ProfileFile& profile);

}  // namespace skerrivel
