// The rule, its code page and the CSV options as kep.ini's section RULE holds them.
#pragma once

#include <string_view>

#include "engine/report/csv_report.h"
#include "engine/rule/rule.h"
#include "engine/text/code_page.h"

namespace skerrivel {

class ProfileFile;

// The rule as the settings file holds it now (section RULE), read from one version of the file;
// missing values give empty texts.
Rule LoadRule(const ProfileFile& profile);
// Whether a stored KEYn_BOL value says the key begins at the line start: its first character is
// "1".
bool LineStartFromStored(std::string_view stored);
// Whether key 1 has a begin string or begins at the line start: what opening a file asks first.
bool RuleIsSet(const ProfileFile& profile);
// Reads RULE/CODEPAGE from the settings file.
CodePage LoadCodePage(const ProfileFile& profile);
// Reads CSV1 and CSV2 (default "1", first character only; present but empty is off).
CsvOptions LoadCsvOptions(const ProfileFile& profile);

}  // namespace skerrivel
