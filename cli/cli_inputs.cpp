// Expanding folders and --files-from into the list of FILEs.
#include "cli/cli_inputs.h"

#include <utility>

#include "cli/cli_settings.h"
#include "os/file_io.h"
#include "os/input_files.h"

namespace skerrivel::cli {
namespace {

// The names of a list, one a line or NUL-separated; empty names (a blank line, the separator
// at the end) are none.
std::vector<std::string> NamesOf(const std::string& list, char separator) {
  std::vector<std::string> names;
  std::size_t at = 0;
  while (at < list.size()) {
    std::size_t end = list.find(separator, at);
    if (end == std::string::npos)
      end = list.size();
    if (end > at)
      names.push_back(list.substr(at, end - at));
    at = end + 1;
  }
  return names;
}

// Appends path, or the files of the folder it names.
void Append(const std::string& path, Subfolders subfolders, std::vector<std::string>& paths) {
  if (path == "-" || !IsFolder(path)) {
    paths.push_back(path);
    return;
  }
  for (std::string& file : ListInputFiles({path}, subfolders))
    paths.push_back(std::move(file));
}

}  // namespace

ValueOrReason<std::vector<std::string>, FileError> ListRunInputs(const Request& request, int in,
                                                                 const Messages& m) {
  const Subfolders subfolders = request.recursive ? Subfolders::kIncluded : Subfolders::kLeftOut;
  std::vector<std::string> paths;
  for (const std::string& operand : request.inputPaths)
    Append(operand, subfolders, paths);
  if (!request.filesFrom)
    return paths;
  std::string list;
  if (*request.filesFrom == "-") {
    if (const int error = os::ReadToEnd(in, list, 0))
      return FileErrorFromErrno(error, m.StandardInputName(), false);
  } else {
    ValueOrReason<std::string, FileError> read = ReadSettingsOnce(*request.filesFrom, true);
    if (!read)
      return read.reason();
    list = std::move(*read);
  }
  for (const std::string& name : NamesOf(list, request.nullSeparated ? '\0' : '\n'))
    Append(name, subfolders, paths);
  return paths;
}

}  // namespace skerrivel::cli
