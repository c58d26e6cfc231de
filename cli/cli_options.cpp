// Parsing skerrivel-cli's arguments with getopt_long.
#include "cli/cli_options.h"

#include <getopt.h>

#include <algorithm>
#include <cstring>

#include "engine/rule/conditions.h"
#include "engine/table/result_table.h"

namespace skerrivel::cli {
namespace {

// Turns the argument list into one Request, or into the first reason to refuse it. getopt_long
// splits the arguments by the option tables, and the parser takes each option by id, checks its
// value and records it in the request. Operands follow once the options are used up, and last come
// the checks on combinations, which need the whole command line. The parser also remembers which
// output options were typed, since their values alone would not tell. Ids without a letter start
// at 256, so they cannot equal a character that getopt_long returns, such as 'h', ':' or '?'.
enum OptionId : int {
  kHelp = 'h',
  kOutput = 'o',
  kVersion = 256,
  kIni,
  kEqual,
  kNotEqual,
  kGroup,
  kMinGroup,
  kSort,
  kNoIni,
  kKey,
  kEnd,
  kCodePage,
  kPrintRule,
  kHeader,
  kOutputEncoding,
  kFormat,
  kFollow,
  kInterval,
  kPartial,
  kMerge,
  kCompare,
  kByDifference,
  kRecursive,
  kFilesFrom,
  kNull,
  kProposeRule,
  kRule,
  kListRules,
  kSaveRule,
  kReplace,
  kTimeBucket,
};

// The leading colon makes getopt_long return ':' for a missing value and '?' for other errors,
// which the parse loop tells apart. The colon after o says that -o takes a value.
constexpr const char* kShortOptions = ":ho:";

// With a null flag pointer getopt_long returns the last field, so --help and -h arrive as the same
// id. The all-zero row ends the table for getopt_long, and loops over the table must skip its null
// name. An option added here also needs a case in Parser::Take, or it is refused as unknown.
const option kLongOptions[] = {
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {"ini", required_argument, nullptr, kIni},
    {"output", required_argument, nullptr, kOutput},
    {"eq", required_argument, nullptr, kEqual},
    {"ne", required_argument, nullptr, kNotEqual},
    {"group", required_argument, nullptr, kGroup},
    {"min-group", required_argument, nullptr, kMinGroup},
    {"sort", required_argument, nullptr, kSort},
    {"no-ini", no_argument, nullptr, kNoIni},
    {"key", required_argument, nullptr, kKey},
    {"end", required_argument, nullptr, kEnd},
    {"code-page", required_argument, nullptr, kCodePage},
    {"print-rule", no_argument, nullptr, kPrintRule},
    {"header", no_argument, nullptr, kHeader},
    {"output-encoding", required_argument, nullptr, kOutputEncoding},
    {"format", required_argument, nullptr, kFormat},
    {"follow", no_argument, nullptr, kFollow},
    {"interval", required_argument, nullptr, kInterval},
    {"partial", no_argument, nullptr, kPartial},
    {"merge", no_argument, nullptr, kMerge},
    {"compare", no_argument, nullptr, kCompare},
    {"by-difference", no_argument, nullptr, kByDifference},
    {"recursive", no_argument, nullptr, kRecursive},
    {"files-from", required_argument, nullptr, kFilesFrom},
    {"null", no_argument, nullptr, kNull},
    {"propose-rule", required_argument, nullptr, kProposeRule},
    {"rule", required_argument, nullptr, kRule},
    {"list-rules", no_argument, nullptr, kListRules},
    {"save-rule", required_argument, nullptr, kSaveRule},
    {"replace", no_argument, nullptr, kReplace},
    {"time-bucket", required_argument, nullptr, kTimeBucket},
    {nullptr, 0, nullptr, 0},
};

// Falls back to "-" and the character when no long option has the id, which is the case for an
// unknown letter: 'x' gives "-x".
std::string OptionName(int id) {
  for (const option& o : kLongOptions) {
    if (o.name != nullptr && o.val == id)
      return std::string("--") + o.name;
  }
  return std::string("-") + static_cast<char>(id);
}

// The long options that begin with typed (without its "--" and any "=value").
std::vector<std::string> LongOptionsStartingWith(const std::string& typed) {
  // Matches come in table order, and an empty prefix matches them all.
  std::vector<std::string> names;
  for (const option& o : kLongOptions) {
    if (o.name != nullptr && std::strncmp(o.name, typed.c_str(), typed.size()) == 0)
      names.push_back(std::string("--") + o.name);
  }
  return names;
}

// How the option with this id was typed: its long name when typed long, else its letter.
std::string TypedName(const std::string& typed, int id) {
  // A shortened name is spelled out from the table: "--int" at the end of the line is reported as
  // --interval. An option typed as a letter keeps it, so -o is not reported as --output.
  if (typed.rfind("--", 0) == 0)
    return OptionName(id);
  return std::string("-") + static_cast<char>(id);
}

// Why getopt_long refused the argument it just read ('?'); optionCode is getopt's optopt.
Refusal RefusedOption(const std::string& typed, int optionCode, const Messages& m) {
  const bool typedLong = typed.rfind("--", 0) == 0;
  // Cuts off any value: "--help=1" leaves "--help". For a short option the name stays empty.
  const std::string name = typedLong ? typed.substr(0, typed.find('=')) : std::string();
  // A value given to an option that takes none comes with that option's id: "--head=1" matches
  // --header and is reported as "--header takes no value". The prefix test is needed because typed
  // can be the argument before the refused one: in "--format=csv -xh" the letter x is refused
  // while typed is still "--format=csv", and "-x" does not begin with "--format".
  if (optionCode != 0 && typedLong && typed.find('=') != std::string::npos &&
      OptionName(optionCode).rfind(name, 0) == 0) {
    const std::string full = OptionName(optionCode);
    return m.Refuse(full + " takes no value", full + " は値を取りません");
  }
  // Any other nonzero code is the letter that getopt_long did not know.
  if (optionCode != 0) {
    const std::string letter = std::string("-") + static_cast<char>(optionCode);
    return m.Refuse("unknown option " + letter, "不明なオプションです: " + letter);
  }
  // Code 0 is left for a long name that fits no option or several, so name holds at least the two
  // dashes that substr(2) skips.
  const std::vector<std::string> candidates = LongOptionsStartingWith(name.substr(2));
  // The same prefix search tells the two cases apart: "--re" finds --recursive and --replace and
  // is called ambiguous, while a name with no match is unknown.
  if (candidates.size() > 1) {
    std::string list;
    for (const std::string& c : candidates)
      list += (list.empty() ? "" : ", ") + c;
    return m.Refuse("option " + name + " is ambiguous: " + list, name + " はあいまいです: " + list);
  }
  return m.Refuse("unknown option " + name, "不明なオプションです: " + name);
}

// A word accepted on the command line and the value it stands for, as searched by TakeChoice.
template <typename Value>
struct Choice {
  const char* name;
  Value value;
};

// The order here is also the order in which a refusal lists the names.
const Choice<OutputEncoding> kEncodings[] = {
    {"rule", OutputEncoding::kRule},         {"utf-8", OutputEncoding::kUtf8},
    {"utf-8-bom", OutputEncoding::kUtf8Bom}, {"cp932", OutputEncoding::kCp932},
    {"euc-jp", OutputEncoding::kEucJp},
};

const Choice<ReportFormat> kFormats[] = {
    {"csv", ReportFormat::kCsv},
    {"tsv", ReportFormat::kTsv},
    {"json-lines", ReportFormat::kJsonLines},
    {"json", ReportFormat::kJson},
};

// Accepts ASCII digits alone, so signs, spaces and an empty text (with a minLength of 1) fail. The
// upper length also bounds the number, which keeps a later std::stoll from overflowing.
bool AllDigits(const std::string& text, std::size_t minLength, std::size_t maxLength) {
  if (text.size() < minLength || text.size() > maxLength)
    return false;
  for (char c : text) {
    if (c < '0' || c > '9')
      return false;
  }
  return true;
}

// Takes exactly one digit from 1 to kKeyCount, so "03" and "12" give nullopt. Comparing a single
// character works while kKeyCount is at most 9.
std::optional<KeyNumber> ParseKeyNumber(const std::string& text) {
  if (text.size() != 1 || text[0] < '1' || text[0] > '0' + kKeyCount)
    return std::nullopt;
  return KeyNumber{text[0] - '0'};
}

// The state of one parse: what the options asked for so far.
class Parser {
 public:
  // Keeps a reference, so the messages must outlive the parser.
  explicit Parser(const Messages& messages) : m_(messages) {}

  // An option and its value; a reason when they are refused.
  Refusal Take(int id, const std::string& value) {
    // An empty Refusal means the option was taken. For options that simply store their value a
    // repeat replaces the earlier one, while --eq, --ne and --group add up, and --key, --end and
    // --time-bucket refuse a repeat for the same use.
    switch (id) {
      case kHelp:
        request_.showHelp = true;
        return {};
      case kVersion:
        request_.showVersion = true;
        return {};
      case kIni:
        request_.iniPath = value;
        return {};
      case kOutput:
        // "-" is standard output, as for other filters.
        outputNamed_ = true;
        // Standard output is stored as no path, so a later "-o -" undoes an earlier "-o FILE".
        // outputNamed_ still records that -o was typed.
        request_.outputPath = value == "-" ? std::nullopt : std::optional<std::string>(value);
        return {};
      case kEqual:
      case kNotEqual:
        return TakeCondition(id == kNotEqual, value);
      case kGroup: {
        const auto key = ParseKeyNumber(value);
        if (!key)
          return m_.Refuse("--group needs a key from 1 to 5", "--group には 1〜5 のキーが必要です");
        // Each --group marks one key, so several keys can be grouped and naming a key twice
        // changes nothing.
        request_.group[KeyIndexOf(*key)] = true;
        return {};
      }
      case kMinGroup:
        // The value is checked for form and kept as text: "0" and "007" both pass and are stored
        // as typed.
        if (!AllDigits(value, 1, 5))
          return m_.Refuse("--min-group needs 1 to 5 digits",
                           "--min-group には 1〜5 桁の数字が必要です");
        request_.minGroup = value;
        return {};
      case kSort:
        return TakeSort(value);
      case kNoIni:
        request_.noIni = true;
        return {};
      case kKey:
        return TakeRuleText("--key", value, request_.rule.begins);
      case kEnd:
        return TakeRuleText("--end", value, request_.rule.ends);
      case kCodePage:
        return TakeCodePage(value);
      case kPrintRule:
        request_.printRule = true;
        return {};
      case kHeader:
        // outputAsked_ is set along with the value because FirstClash must know that the option
        // was typed, even when the value equals the default.
        request_.output.header = true;
        outputAsked_ = true;
        return {};
      case kOutputEncoding:
        outputAsked_ = true;
        request_.encodingGiven = true;
        return TakeChoice("--output-encoding", value, kEncodings, request_.output.encoding);
      case kFormat:
        outputAsked_ = true;
        return TakeChoice("--format", value, kFormats, request_.output.format);
      case kFollow:
        request_.follow = true;
        return {};
      case kInterval:
        return TakeInterval(value);
      case kPartial:
        request_.partial = true;
        return {};
      case kMerge:
        request_.merge = true;
        return {};
      case kCompare:
        request_.compare = true;
        return {};
      case kByDifference:
        request_.byDifference = true;
        return {};
      case kRecursive:
        request_.recursive = true;
        return {};
      case kFilesFrom:
        request_.filesFrom = value;
        return {};
      case kNull:
        request_.nullSeparated = true;
        return {};
      case kProposeRule:
        request_.proposeRule = value;
        return {};
      case kRule:
        request_.ruleName = value;
        return {};
      case kListRules:
        request_.listRules = true;
        return {};
      case kSaveRule:
        request_.saveRule = value;
        return {};
      case kReplace:
        request_.replaceRule = true;
        return {};
      case kTimeBucket:
        return TakeTimeBucket(value);
      default:
        // Reached when an id from the table has no case above.
        return m_.Refuse("unknown option", "不明なオプションです");
    }
  }

  Refusal TakeOperand(const std::string& operand) {
    // Standard input is read once: a second "-" would find it at its end.
    if (operand == "-" && std::ranges::find(request_.inputPaths, "-") != request_.inputPaths.end())
      return m_.Refuse("- (standard input) can be named only once",
                       "- (標準入力) は 1 回だけ指定できます");
    // Other names may repeat and are kept in the order typed, which matters to --compare with its
    // A and B.
    request_.inputPaths.push_back(operand);
    return {};
  }

  // Options that only make sense together, once all are read.
  Refusal Finish() {
    // Checked here and not on reading, since the two options can come in either order.
    if (request_.noIni && request_.iniPath)
      return m_.Refuse("--ini and --no-ini exclude each other",
                       "--ini と --no-ini は同時に指定できません");
    const OutputArgs& output = request_.output;
    const std::string format = output.format == ReportFormat::kJson ? "json" : "json-lines";
    // An encoding of "rule" passes along with "utf-8", whereas "utf-8-bom", "cp932" and "euc-jp"
    // are refused for both JSON formats.
    if (IsJson(output.format) && output.encoding != OutputEncoding::kRule &&
        output.encoding != OutputEncoding::kUtf8)
      return m_.Refuse("--format " + format + " is always written in utf-8",
                       "--format " + format + " は常に utf-8 で書き出します");
    // ReportAsked must be worked out after the operands are in, because a FILE name alone counts
    // as asking for a report.
    return FirstClash(Asked{request_, outputAsked_, ReportAsked()});
  }

  // A mutable reference, so that ParseArguments can move the finished request out. It is complete
  // and consistent only after Finish returned no refusal.
  Request& request() { return request_; }

 private:
  // Anything that makes or shapes a report.
  bool ReportAsked() const {
    // --interval, --by-difference and --null are left out: without --follow, --compare or
    // --files-from, which do count, they are refused by clashes of their own. Comparing group with
    // a value-initialized array asks whether any key is grouped.
    const Request& r = request_;
    return !r.inputPaths.empty() || outputNamed_ || outputAsked_ || !r.conditions.empty() ||
           r.minGroup || r.sort || r.group != KeyArray<bool>{} || r.follow || r.partial ||
           r.merge || r.compare || r.filesFrom || r.recursive || r.timeBucket;
  }

  // What the options that do not go together are checked against.
  struct Asked {
    // Refers to the parser's request without copying it, so an Asked must not outlive the parser.
    const Request& r;
    bool output;  // --header, --format or --output-encoding
    bool report;  // ReportAsked
    bool grouped() const { return r.group != KeyArray<bool>{}; }
    // The rule, the conditions or the groups, on the command line or from a settings file.
    bool rule() const {
      return r.iniPath || r.noIni || !r.rule.empty() || !r.conditions.empty() || grouped();
    }
    // Looks at the operands alone; a "-" given to --files-from is compared with this by its own
    // clash.
    bool standardInput() const {
      return std::ranges::find(r.inputPaths, "-") != r.inputPaths.end();
    }
  };
  struct Clash {
    // A plain function pointer, so the tests must be lambdas that capture nothing and read all
    // they need from Asked. That lets the table be a constexpr constant.
    bool (*found)(const Asked&);
    const char* english;
    const char* japanese;
  };
  // In the order they are checked: the first found is said.
  static constexpr Clash kClashes[] = {
      {[](const Asked& a) { return a.r.output.format == ReportFormat::kJson && a.r.output.header; },
       "--format json names the columns in every row: --header is not needed",
       "--format json は各行に列名を書くので --header は要りません"},
      {[](const Asked& a) { return a.r.printRule && a.report; },
       "--print-rule takes only --ini, --no-ini, --key, --end and --code-page",
       "--print-rule と一緒に使えるのは --ini、--no-ini、--key、--end、--code-page だけです"},
      // What partial reports, their sums and comparisons take and what they do not.
      {[](const Asked& a) { return a.r.nullSeparated && !a.r.filesFrom; },
       "--null is for --files-from", "--null は --files-from と一緒に指定します"},
      {[](const Asked& a) { return a.r.filesFrom && *a.r.filesFrom == "-" && a.standardInput(); },
       "--files-from - and FILE - both want standard input",
       "--files-from - と FILE - の両方に標準入力は使えません"},
      {[](const Asked& a) { return a.r.byDifference && !a.r.compare; },
       "--by-difference is for --compare", "--by-difference は --compare と一緒に指定します"},
      {[](const Asked& a) { return a.r.merge && a.r.compare; },
       "--merge and --compare exclude each other", "--merge と --compare は同時に指定できません"},
      {[](const Asked& a) { return (a.r.partial || a.r.merge || a.r.compare) && a.r.follow; },
       "--follow does not go with --partial, --merge or --compare",
       "--follow は --partial、--merge、--compare と一緒に使えません"},
      {[](const Asked& a) { return a.r.compare && a.r.partial; },
       "--compare writes no partial report", "--compare は部分レポートを書きません"},
      {[](const Asked& a) { return a.r.partial && (a.r.minGroup || a.r.sort); },
       "--partial writes every group in the order it first appeared: --min-group and --sort "
       "are for the --merge that sums the partials",
       "--partial はすべてのグループを最初に現れた順に書きます: --min-group と --sort は "
       "部分レポートを合計する --merge に指定します"},
      {[](const Asked& a) { return a.r.partial && a.output; },
       "--partial writes a partial report: --header, --format and --output-encoding are for "
       "reports",
       "--partial は部分レポートを書きます: --header、--format、--output-encoding "
       "はレポート用です"},
      {[](const Asked& a) { return a.r.partial && !a.r.merge && !a.grouped(); },
       "--partial needs --group: a partial report holds groups and their counts",
       "--partial には --group が必要です: 部分レポートはグループと件数を持ちます"},
      {[](const Asked& a) { return a.r.merge && a.rule(); },
       "--merge takes the rule, the conditions and the groups from the partial reports: --ini, "
       "--no-ini, --key, --end, --code-page, --eq, --ne and --group do not go with it",
       "--merge はルール、条件、グループを部分レポートから取ります: --ini、--no-ini、--key、"
       "--end、--code-page、--eq、--ne、--group は使えません"},
      {[](const Asked& a) { return a.r.merge && (a.r.recursive || a.r.filesFrom); },
       "--merge takes PARTIAL files by name: --recursive and --files-from are for FILEs read "
       "with the rule",
       "--merge には部分レポートを名前で指定します: --recursive と --files-from はルールで読む "
       "FILE 用です"},
      {[](const Asked& a) { return a.r.merge && a.r.inputPaths.empty(); },
       "--merge needs PARTIAL files (- for standard input)",
       "--merge には部分レポートのファイルが必要です (- は標準入力)"},
      {[](const Asked& a) {
         // A folder or a list of names could yield any number of files, so exactly two operands
         // must be typed, and --recursive and --files-from are refused even beside two.
         return a.r.compare && (a.r.inputPaths.size() != 2 || a.r.recursive || a.r.filesFrom);
       },
       "--compare needs two operands, A and B: partial reports or FILEs",
       "--compare には A と B の 2 つ (部分レポートか FILE) が必要です"},
      {[](const Asked& a) { return a.r.compare && (a.r.minGroup || a.r.sort); },
       "--compare writes every group: --min-group and --sort do not go with it "
       "(--by-difference sorts)",
       "--compare はすべてのグループを書きます: --min-group と --sort は使えません "
       "(並べ替えは --by-difference)"},
      {[](const Asked& a) {
         return a.r.compare && (a.r.output.format == ReportFormat::kJsonLines ||
                                a.r.output.encoding == OutputEncoding::kCp932 ||
                                a.r.output.encoding == OutputEncoding::kEucJp);
       },
       "--compare writes csv or tsv, in the rule's code page or utf-8",
       "--compare が書くのは csv か tsv で、ルールの文字コードか utf-8 です"},
      // The rules kept in the settings file.
      {[](const Asked& a) { return a.r.ruleName && a.r.noIni; },
       "--rule and --no-ini exclude each other", "--rule と --no-ini は同時に指定できません"},
      {[](const Asked& a) {
         // --save-rule is left out of this test because a proposed rule may be stored;
         // --list-rules together with --propose-rule is caught by the next entry.
         return a.r.proposeRule && (a.report || a.r.printRule || !a.r.rule.empty() || a.r.ruleName);
       },
       "--propose-rule takes only --ini, --no-ini and --save-rule",
       "--propose-rule と一緒に使えるのは --ini、--no-ini、--save-rule だけです"},
      {[](const Asked& a) {
         // --replace needs no mention here: without --save-rule it is refused further down, and
         // with it this test already fires.
         return a.r.listRules && (a.report || a.r.printRule || !a.r.rule.empty() || a.r.ruleName ||
                                  a.r.proposeRule || a.r.saveRule || a.r.noIni);
       },
       "--list-rules takes only --ini", "--list-rules と一緒に使えるのは --ini だけです"},
      {[](const Asked& a) { return a.r.saveRule && a.report; },
       "--save-rule takes only the rule's options, --print-rule and --replace",
       "--save-rule と一緒に使えるのはルールのオプション、--print-rule、--replace だけです"},
      {[](const Asked& a) { return a.r.replaceRule && !a.r.saveRule; },
       "--replace is for --save-rule", "--replace は --save-rule と一緒に指定します"},
      // Following writes rows as their records complete, before any bucket could be counted; a
      // partial report keeps the groups as they were counted, for sums that must equal one run's.
      {[](const Asked& a) { return a.r.timeBucket && a.r.follow; },
       "--time-bucket does not go with --follow", "--time-bucket は --follow と一緒には使えません"},
      {[](const Asked& a) { return a.r.timeBucket && (a.r.partial || a.r.merge || a.r.compare); },
       "--time-bucket does not go with --partial, --merge or --compare",
       "--time-bucket は --partial、--merge、--compare と一緒には使えません"},
      {[](const Asked& a) { return a.r.interval && !a.r.follow; }, "--interval is for --follow",
       "--interval は --follow と一緒に指定します"},
      // Standard input has no name to follow through renames: it is read to its end as it is.
      {[](const Asked& a) { return a.r.follow && (a.r.inputPaths.empty() || a.standardInput()); },
       "--follow needs FILE names, not standard input",
       "--follow には標準入力ではなく FILE の名前が必要です"},
  };

  // One refusal is given even when several clashes apply, so the table's order decides the
  // message: "--merge --compare --sort 1 a b" is told that --merge and --compare exclude each
  // other, and --sort is not mentioned. Put a new entry before the ones whose message would
  // mislead.
  Refusal FirstClash(const Asked& asked) const {
    for (const Clash& clash : kClashes) {
      if (clash.found(asked))
        return m_.Refuse(clash.english, clash.japanese);
    }
    return {};
  }

  Refusal TakeCondition(bool notEqual, const std::string& value) {
    const std::string option = notEqual ? "--ne" : "--eq";
    // Splits at the first "=", so the text may hold more of them or be empty: "3=a=b" is key 3
    // with the text "a=b", and "3=" is key 3 with an empty text.
    const auto eq = value.find('=');
    const auto key = eq == std::string::npos ? std::nullopt : ParseKeyNumber(value.substr(0, eq));
    if (!key)
      return m_.Refuse(option + " " + value + ": the key must be 1 to 5, as K=TEXT",
                       option + " " + value + ": キーは 1〜5 で、K=TEXT の形で指定します");
    const int wanted = notEqual ? 2 : 1;
    // A reference into the array, so the assignment below fixes the key's comparison for the rest
    // of the parse: after "--eq 2=a", "--ne 2=b" is refused, while "--ne 3=b" is fine.
    int& current = comparison_[KeyIndexOf(*key)];
    const std::string keyText = std::to_string(key->value());
    if (current != 0 && current != wanted)
      return m_.Refuse("key " + keyText + " takes --eq or --ne, not both",
                       "キー " + keyText + " には --eq か --ne の一方だけを指定できます");
    current = wanted;
    // Counts each value as it arrives, repeats of the same text included, and refuses the one that
    // goes past kValuesPerKey.
    if (++valuesPerKey_[KeyIndexOf(*key)] > kValuesPerKey)
      return m_.Refuse("key " + keyText + " takes at most three values",
                       "キー " + keyText + " の値は 3 つまでです");
    request_.conditions.push_back({*key, notEqual, value.substr(eq + 1)});
    return {};
  }

  // The caller passes the list to fill, the begins for --key or the ends for --end. Each list is
  // searched for repeats on its own, so "--key 1=A --end 1=B" is accepted and a second "--key 1=C"
  // is not.
  Refusal TakeRuleText(const std::string& option, const std::string& value,
                       std::vector<RuleTextArg>& into) {
    const auto eq = value.find('=');
    const auto key = eq == std::string::npos ? std::nullopt : ParseKeyNumber(value.substr(0, eq));
    if (!key)
      return m_.Refuse(option + " " + value + ": the key must be 1 to 5, as N=TEXT",
                       option + " " + value + ": キーは 1〜5 で、N=TEXT の形で指定します");
    for (const RuleTextArg& earlier : into) {
      if (earlier.key == *key) {
        const std::string keyText = std::to_string(key->value());
        return m_.Refuse(option + " " + keyText + " is given twice",
                         option + " " + keyText + " が 2 回指定されています");
      }
    }
    into.push_back({*key, value.substr(eq + 1)});
    return {};
  }

  // The array is taken by reference so that its length is deduced and the loop covers the whole
  // table. Names must match exactly, case included, and into is left alone when none does.
  template <typename Value, std::size_t N>
  Refusal TakeChoice(const std::string& option, const std::string& value,
                     const Choice<Value> (&choices)[N], Value& into) {
    std::string names;
    for (const Choice<Value>& choice : choices) {
      if (value == choice.name) {
        into = choice.value;
        return {};
      }
      // Collects the names passed over, so the list is complete when the loop ends without a
      // match: "--format xml" is answered with "csv, tsv, json-lines, json".
      names += (names.empty() ? "" : ", ") + std::string(choice.name);
    }
    return m_.Refuse(option + " " + value + ": choose one of " + names,
                     option + " " + value + ": 次のどれかを指定します: " + names);
  }

  Refusal TakeCodePage(const std::string& value) {
    // The text is compared as typed before CodePage::FromSetting sees it, so "0932" or "utf-8"
    // ends in the refusal below and the conversion gets one of these three values.
    if (value == "932" || value == "65001" || value == "51932") {
      request_.rule.codePage = CodePage::FromSetting(value).id();
      return {};
    }
    return m_.Refuse("--code-page " + value + ": the code page must be 932, 65001 or 51932",
                     "--code-page " + value + ": 文字コードは 932、65001、51932 のどれかです");
  }

  // Seconds, whole or with up to three decimals, from 0.1 to a day.
  Refusal TakeInterval(const std::string& value) {
    // Without a point, find returns npos and substr(0, npos) takes the whole text as the seconds.
    const std::size_t point = value.find('.');
    const std::string whole = value.substr(0, point);
    const std::string fraction = point == std::string::npos ? "" : value.substr(point + 1);
    // Must come before std::stoll, which throws on text without digits. A point needs digits on
    // both sides, so ".5" and "1." are refused.
    const bool wellFormed =
        AllDigits(whole, 1, 5) && (point == std::string::npos || AllDigits(fraction, 1, 3));
    long long milliseconds = 0;
    if (wellFormed) {
      milliseconds = std::stoll(whole) * 1000;
      // Pads the fraction to three digits so that it reads as milliseconds: "1.5" gives "500" and
      // 1500 in all, while "0.05" gives "050", which makes 50 and falls below the minimum of 100.
      if (!fraction.empty())
        milliseconds += std::stoll((fraction + "00").substr(0, 3));
    }
    // The range is tested on the total, so "86400" passes and "86400.001" does not.
    if (!wellFormed || milliseconds < 100 || milliseconds > 86400 * 1000)
      return m_.Refuse("--interval " + value + ": give seconds from 0.1 to 86400",
                       "--interval " + value + ": 0.1〜86400 の秒数を指定します");
    request_.interval = std::chrono::milliseconds(milliseconds);
    return {};
  }

  Refusal TakeTimeBucket(const std::string& value) {
    // One request holds a single time bucket, so a second option is refused even for another key.
    if (request_.timeBucket)
      return m_.Refuse("--time-bucket is given twice", "--time-bucket が 2 回指定されています");
    const auto eq = value.find('=');
    const auto key = eq == std::string::npos ? std::nullopt : ParseKeyNumber(value.substr(0, eq));
    // Key and unit are parsed separately and both must be good: "2=day" gives key 2 and the day
    // unit, while "2=" or "day" is refused.
    const auto unit = eq == std::string::npos ? std::nullopt : TimeUnitNamed(value.substr(eq + 1));
    if (!key || !unit)
      return m_.Refuse("--time-bucket " + value +
                           ": give N=UNIT, N a key from 1 to 5 and UNIT minute, hour, day or month",
                       "--time-bucket " + value +
                           ": N=UNIT の形で、N は 1〜5 のキー、UNIT は minute、hour、day、month "
                           "のどれかです");
    request_.timeBucket = TimeBucketArg{*key, *unit};
    return {};
  }

  // C, then :asc, :desc or :num, each at most once, and not both asc and desc.
  Refusal TakeSort(const std::string& value) {
    const std::size_t colon = value.find(':');
    const std::string column = value.substr(0, colon);
    // The length test runs first, so column[0] is not read from an empty text such as the one
    // before the colon in ":desc".
    if (!AllDigits(column, 1, 1) || column[0] < '1' || column[0] > '0' + kMostValueColumns)
      return m_.Refuse("--sort " + value + ": the column must be 1 to 6",
                       "--sort " + value + ": 列は 1〜6 です");
    SortArg sort;
    sort.column = column[0] - '0';
    // Records that a direction was typed, since sort.descending is false after :asc as well and
    // could not rule out a following :desc.
    bool directed = false;
    // start stands on the colon before the next word, or is npos when no word is left. For
    // "2:desc:num" it is 1, then 6, then npos, and the words are "desc" and "num".
    for (std::size_t start = colon; start != std::string::npos;) {
      const std::size_t end = value.find(':', start + 1);
      // For the last word end is npos and the length comes out huge, which substr cuts to the end
      // of the text. A trailing or doubled colon gives an empty word, which is refused below.
      const std::string word = value.substr(start + 1, end - start - 1);
      start = end;
      if ((word == "asc" || word == "desc") && !directed) {
        directed = true;
        sort.descending = word == "desc";
      } else if (word == "num" && !sort.numeric) {
        sort.numeric = true;
      } else {
        return m_.Refuse("--sort " + value + ": after the column come :asc or :desc, and :num",
                         "--sort " + value + ": 列のあとには :asc か :desc と、:num を指定します");
      }
    }
    // Stored after the whole value has been accepted; a later --sort replaces it.
    request_.sort = sort;
    return {};
  }

  const Messages& m_;
  Request request_;
  // The braces start the counts at zero, which the limit in TakeCondition relies on.
  KeyArray<int> valuesPerKey_{};
  KeyArray<int> comparison_{};  // 0 none, 1 "=", 2 "!="
  // Kept apart from outputNamed_ because --partial refuses the options behind this flag but may be
  // combined with -o. Both count as asking for a report.
  bool outputAsked_ = false;
  bool outputNamed_ = false;  // -o, "-o -" included
};

}  // namespace

ParseResult ParseArguments(const std::vector<std::string>& args, const Messages& messages) {
  // getopt_long reorders argv's pointers, so it gets copies of its own.
  std::vector<std::string> storage;
  storage.reserve(args.size() + 1);
  // getopt_long skips argv[0], so the program name has to fill that place or the first real
  // argument would be lost.
  storage.push_back(kProgramName);
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers are taken once storage is full: adding a string after this could move the others
  // and leave argv dangling.
  for (std::string& s : storage)
    argv.push_back(s.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(storage.size());

  // getopt_long's state is global to the process, so two parses must not run at the same time.
  Parser parser(messages);
  // getopt_long keeps its place in globals: 0 starts a fresh parse, opterr 0 keeps it quiet.
  optind = 0;
  opterr = 0;
  for (;;) {
    const int id = getopt_long(argc, argv.data(), kShortOptions, kLongOptions, nullptr);
    if (id == -1)
      break;
    // The argument last read, used just for error messages. Inside a cluster of letters optind has
    // not moved on yet, so this can be the argument before it, which RefusedOption allows for.
    const std::string typed = optind > 0 && optind <= argc ? argv[optind - 1] : "";
    if (id == ':') {
      const std::string name = TypedName(typed, optopt);
      return messages.Refuse(name + " needs a value", name + " には値が必要です");
    }
    if (id == '?')
      return RefusedOption(typed, optopt, messages);
    // optarg is null for options that take no value, and a std::string must not be built from
    // null. The parse stops at the first refusal, so a --help after a bad option does not help.
    if (Refusal refused = parser.Take(id, optarg != nullptr ? optarg : ""))
      return refused;
  }
  // By now getopt_long has moved the operands behind the options, in the order typed, and optind
  // is the first of them. A lone "-" is an operand too.
  for (int i = optind; i < argc; ++i) {
    if (Refusal refused = parser.TakeOperand(argv[i]))
      return refused;
  }
  // Runs for --help and --version as well, so clashing options are refused beside them too.
  if (Refusal refused = parser.Finish())
    return refused;
  // Moved out, as the parser ends with this function.
  return std::move(parser.request());
}

// Reads the table that getopt_long parses with, so the list cannot differ from what is accepted.
// The check for a null name leaves out the closing row.
std::vector<std::string> LongOptionNames() {
  std::vector<std::string> names;
  for (const option& o : kLongOptions) {
    if (o.name != nullptr)
      names.emplace_back(o.name);
  }
  return names;
}

}  // namespace skerrivel::cli
