// The batch command's command line: parsed into a request, or refused with a reason.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace skerrivel::cli {

struct ConditionArg {
  int key = 0;  // 1..5
  bool notEqual = false;
  std::string text;  // UTF-8 as typed
};

struct SortArg {
  int column = 0;  // 1..valueColumns
  bool descending = false;
};

struct Request {
  std::optional<std::string> iniPath;
  std::vector<ConditionArg> conditions;
  std::array<bool, 5> group{};
  std::optional<std::string> minGroup;
  std::optional<SortArg> sort;
  std::optional<std::string> outputPath;
  std::string inputPath;  // "-" for standard input
  bool showHelp = false;
  bool showVersion = false;
};

struct ParseResult {
  std::optional<Request> request;
  std::string error;  // one line, when request is empty
};

ParseResult ParseArguments(const std::vector<std::string>& args);

// Japanese when the locale environment asks for it, else English.
bool JapaneseLocale();
std::string UsageText(bool japanese);

}  // namespace skerrivel::cli
