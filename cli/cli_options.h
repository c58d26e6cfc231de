// The batch command's command line: parsed into a request, or refused with a reason.
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_messages.h"
#include "cli/cli_refusal.h"
#include "cli/cli_report.h"
#include "cli/cli_rule.h"
#include "cli/cli_sort.h"
#include "engine/rule/rule.h"
#include "engine/time/time_bucket.h"

namespace skerrivel::cli {

struct ConditionArg {
  KeyNumber key;
  bool notEqual = false;
  std::string text;  // UTF-8 as typed
};

// --time-bucket N=UNIT: key N's times replaced by the start of their bucket.
struct TimeBucketArg {
  KeyNumber key;
  TimeUnit unit = TimeUnit::kHour;
};

struct Request {
  std::optional<std::string> iniPath;  // "-" reads the rule from standard input
  bool noIni = false;                  // the rule comes from the command line alone
  RuleArgs rule;
  bool printRule = false;
  // --propose-rule FILE: the rule proposed from FILE's first bytes is printed.
  std::optional<std::string> proposeRule;
  // --rule NAME: the named rule of the library beside the settings file instead of its own.
  std::optional<std::string> ruleName;
  bool listRules = false;
  // --save-rule NAME: the rule (given, laid over, or proposed) is stored under NAME; an existing
  // one is replaced only with --replace.
  std::optional<std::string> saveRule;
  bool replaceRule = false;
  std::vector<ConditionArg> conditions;
  KeyArray<bool> group{};
  std::optional<std::string> minGroup;
  std::optional<SortArg> sort;
  std::optional<TimeBucketArg> timeBucket;
  std::optional<std::string> outputPath;  // none for standard output ("-o -" included)
  OutputArgs output;
  bool encodingGiven = false;  // --output-encoding was given, "rule" included
  // In the order named, "-" (standard input) at most once; empty when no FILE was named.
  std::vector<std::string> inputPaths;
  // Set once the FILEs named have been listed (folders and --files-from expanded): no FILE then
  // means none, not standard input.
  bool inputsListed = false;
  // A folder among them stands for its files, and with recursive for those of its subfolders.
  bool recursive = false;
  // More FILE names, one a line (NUL-separated with nullSeparated), read from this file or "-".
  std::optional<std::string> filesFrom;
  bool nullSeparated = false;
  // Write the grouped run as a partial report instead of the report.
  bool partial = false;
  // The operands are partial reports to sum into one report (or, with partial, one partial).
  bool merge = false;
  // The two operands, partial reports or FILEs, side by side; sorted by the difference when asked.
  bool compare = false;
  bool byDifference = false;
  // Follow the FILEs as they grow until interrupted; a grouped report is rewritten every interval.
  bool follow = false;
  std::optional<std::chrono::milliseconds> interval;
  bool showHelp = false;
  bool showVersion = false;
};

// The request, or why the command line was refused (one line).
using ParseResult = ValueOrReason<Request>;

// Options and operands in any order, as getopt_long reads them: "--" ends the options, long
// options take "--name=value" or "--name value" and may be shortened to any unambiguous prefix.
ParseResult ParseArguments(const std::vector<std::string>& args, const Messages& messages);

std::string UsageText(const Messages& messages);

// Every long option's name without its "--", for the help and documentation checks.
std::vector<std::string> LongOptionNames();

}  // namespace skerrivel::cli
