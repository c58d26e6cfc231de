// skerrivel-cli's habits of a Unix filter, each a table of runs: "-o -" and "--ini -" name the
// standard streams, a terminal sees the report in its own encoding, no escape sequences where
// they would show, LANGUAGE and the locale's character set, numeric sorting, JSON objects, and
// a help that fits in 80 columns.
#include <langinfo.h>
#include <locale.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cwchar>
#include <utility>

#include "cli/cli_locale.h"
#include "engine/text/code_page.h"
#include "tests/cli/cli_fixture.h"

namespace skerrivel::cli::test {
namespace {

std::string Sjis(const std::string& utf8) {
  return *CodePage(CodePageId::kShiftJis).FromUtf8(utf8);
}
std::string Euc(const std::string& utf8) {
  return *CodePage(CodePageId::kEucJp).FromUtf8(utf8);
}

// Puts an environment variable back as it was when the test ends.
class VariableScope {
 public:
  VariableScope(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name))
      old_ = old;
    if (value != nullptr)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~VariableScope() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  VariableScope(const VariableScope&) = delete;
  VariableScope& operator=(const VariableScope&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

struct HabitCase {
  const char* name;
  // Locale variables beyond LANG=C.UTF-8 (which LANG here replaces), and TERM.
  std::vector<std::pair<const char*, const char*>> environment;
  // PEOPLE, SALES and INI stand for this test's files; "--ini INI" is not put in front.
  std::vector<std::string> args;
  std::optional<std::string> input;  // standard input, through a pipe; a terminal when none
  bool outIsTerminal = false;
  bool errIsTerminal = false;
  int exitCode = kExitOk;
  std::string out;
  std::optional<std::string> err = std::string();  // exactly, when given
  std::vector<std::string> errHas = {};            // pieces that must be in it
  std::vector<std::string> errLacks = {};          // and that must not
  // The input comes in two halves a second apart, so that the progress line shows.
  bool slowInput = false;
};

void PrintTo(const HabitCase& testCase, std::ostream* out) {
  *out << testCase.name;
}

// The sales file: Shift_JIS, a customer and an amount per record.
const std::string kSalesIni = "[RULE]\nKEY1=" + Sjis("得意先：") +
                              "\nKEY1_LIST=3\nKEY2=" + Sjis("金額：") +
                              "\nKEY2_LIST=3\nCSV1=1\nCSV2=0\n";
const std::string kSales =
    Sjis("得意先：山田商事\n金額：9,900\n得意先：ｶﾌﾞｼｷｶﾞｲｼｬ\n金額：24,500\n");
const std::string kSalesReport =
    "\"山田商事\",\"9,900\",\"\",\"\",\"\"\r\n"
    "\"ｶﾌﾞｼｷｶﾞｲｼｬ\",\"24,500\",\"\",\"\",\"\"\r\n";
// A column of values, some of them numbers: --no-ini, one key "v:" to the line's end.
const std::vector<std::string> kValuesRule = {
    "--no-ini", "--code-page", "65001", "--key", "1=v:", "--end", "1=lf", "--format", "tsv"};
const std::string kValues = "v:9,900\nv:abc\nv:24,500\nv:100\nv:-5\nv:-\nv:3.5\nv:0100\nv:Abc\n";

// The TSV report of these values, each numbered as CSV2 (on unless the rule says no) numbers it.
std::string Numbered(const std::vector<std::string>& values) {
  std::string report;
  for (std::size_t i = 0; i < values.size(); ++i)
    report += std::to_string(i + 1) + "\t" + values[i] + "\n";
  return report;
}

std::vector<std::string> ValuesRun(std::string sort) {
  std::vector<std::string> args = kValuesRule;
  args.insert(args.end(), {"--sort", std::move(sort)});
  return args;
}

std::vector<HabitCase> Cases() {
  const std::string usageHint = "\nTry 'skerrivel-cli --help' for more information.\n";
  const std::string hintJa = "\n詳しくは 'skerrivel-cli --help' を見てください。\n";
  return {
      // -o - is standard output.
      {"DashOutputIsStandardOutput",
       {},
       {"--ini", "INI", "-o", "-", "PEOPLE"},
       {},
       false,
       false,
       kExitOk,
       std::string(kPeopleReport)},
      {"DashOutputInOneWord",
       {},
       {"--ini", "INI", "--output=-", "PEOPLE"},
       {},
       false,
       false,
       kExitOk,
       std::string(kPeopleReport)},
      {"DashOutputIsStillAnOutputForPrintRule",
       {},
       {"--ini", "INI", "-o", "-", "--print-rule"},
       {},
       false,
       false,
       kExitUsage,
       "",
       "skerrivel-cli: --print-rule takes only --ini, --no-ini, --key, --end and --code-page" +
           usageHint},

      // --ini - reads the rule from standard input.
      {"RuleFromStandardInput",
       {},
       {"--ini", "-", "PEOPLE"},
       std::string(kRuleIni),
       false,
       false,
       kExitOk,
       std::string(kPeopleReport)},
      {"RuleFromStandardInputNeedsAFile",
       {},
       {"--ini", "-"},
       std::string(kRuleIni),
       false,
       false,
       kExitUsage,
       "",
       "skerrivel-cli: --ini - reads the rule from standard input: name the FILEs to read" +
           usageHint},
      {"RuleAndInputCannotBothBeStandardInput",
       {},
       {"--ini", "-", "PEOPLE", "-"},
       std::string(kRuleIni),
       false,
       false,
       kExitUsage,
       "",
       "skerrivel-cli: --ini - reads the rule from standard input: name the FILEs to read" +
           usageHint},
      {"NoRuleOnStandardInput",
       {},
       {"--ini", "-", "PEOPLE"},
       std::string(),
       false,
       false,
       kExitUsage,
       "",
       "skerrivel-cli: no rule is set: key 1 has no begin string in standard input" + usageHint},

      // A terminal sees the report in the locale's encoding; files and pipes get the rule's.
      {"TerminalSeesUtf8",
       {},
       {"--ini", "SALES_INI", "SALES"},
       {},
       true,
       false,
       kExitOk,
       kSalesReport},
      {"PipeKeepsTheRulesBytes",
       {},
       {"--ini", "SALES_INI", "SALES"},
       {},
       false,
       false,
       kExitOk,
       Sjis(kSalesReport)},
      {"DashOutputToATerminalToo",
       {},
       {"--ini", "SALES_INI", "-o", "-", "SALES"},
       {},
       true,
       false,
       kExitOk,
       kSalesReport},
      {"OutputEncodingGivenDecides",
       {},
       {"--ini", "SALES_INI", "--output-encoding", "rule", "SALES"},
       {},
       true,
       false,
       kExitOk,
       Sjis(kSalesReport)},
      {"EucJpTerminal",
       {{"LANG", "ja_JP.eucJP"}},
       {"--ini", "SALES_INI", "SALES"},
       {},
       true,
       false,
       kExitOk,
       Euc(kSalesReport)},
      {"ShiftJisTerminalKeepsShiftJis",
       {{"LC_ALL", "ja_JP.SJIS"}},
       {"--ini", "SALES_INI", "SALES"},
       {},
       true,
       false,
       kExitOk,
       Sjis(kSalesReport)},
      {"AsciiTerminalGetsTheBytesAsTheyAre",
       {{"LANG", "C"}},
       {"--ini", "SALES_INI", "SALES"},
       {},
       true,
       false,
       kExitOk,
       Sjis(kSalesReport)},
      {"Utf8RuleOnAShiftJisTerminal",
       {{"LANG", "ja_JP.SJIS"}},
       {"--no-ini", "--code-page", "65001", "--key", "1=v:", "--end", "1=lf", "--format", "tsv"},
       std::string("v:ソ\n"),
       true,
       false,
       kExitOk,
       Sjis("1\tソ\n")},

      // Progress on standard error: with escape sequences only where they work.
      {"ProgressOnATerminal",
       {{"TERM", "xterm"}},
       {"--ini", "INI"},
       std::string(kPeople),
       false,
       true,
       kExitOk,
       std::string(kPeopleReport),
       std::nullopt,
       {"\r", "\033[K"},
       {},
       true},
      {"ProgressOnADumbTerminal",
       {{"TERM", "dumb"}},
       {"--ini", "INI"},
       std::string(kPeople),
       false,
       true,
       kExitOk,
       std::string(kPeopleReport),
       std::nullopt,
       {"\r"},
       {"\033"},
       true},
      {"NoProgressIntoAFile",
       {{"TERM", "xterm"}},
       {"--ini", "INI"},
       std::string(kPeople),
       false,
       false,
       kExitOk,
       std::string(kPeopleReport),
       "",
       {},
       {},
       true},

      // LANGUAGE chooses among the languages there are, unless the locale is C; messages come in
      // the locale's character set.
      {"LanguageBeforeTheLocale",
       {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "ja"}},
       {"--group", "9", "PEOPLE"},
       {},
       false,
       false,
       kExitUsage,
       "",
       "skerrivel-cli: --group には 1〜5 のキーが必要です" + hintJa},
      {"LanguageEnglishOverAJapaneseLocale",
       {{"LANG", "ja_JP.UTF-8"}, {"LANGUAGE", "en_GB"}},
       {"--group", "9", "PEOPLE"},
       {},
       false,
       false,
       kExitUsage,
       "",
       "skerrivel-cli: --group needs a key from 1 to 5" + usageHint},
      {"LanguageWithoutMessagesIsPassedOver",
       {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "fr:de:ja:en"}},
       {"--group", "9", "PEOPLE"},
       {},
       false,
       false,
       kExitUsage,
       "",
       "skerrivel-cli: --group には 1〜5 のキーが必要です" + hintJa},
      {"NoLanguageOfTheListLeavesTheLocales",
       {{"LANG", "ja_JP.UTF-8"}, {"LANGUAGE", "fr"}},
       {"--group", "9", "PEOPLE"},
       {},
       false,
       false,
       kExitUsage,
       "",
       "skerrivel-cli: --group には 1〜5 のキーが必要です" + hintJa},
      {"LanguageIsIgnoredInTheCLocale",
       {{"LANG", "C"}, {"LANGUAGE", "ja"}},
       {"--group", "9", "PEOPLE"},
       {},
       false,
       false,
       kExitUsage,
       "",
       "skerrivel-cli: --group needs a key from 1 to 5" + usageHint},
      {"MessagesInEucJp",
       {{"LANG", "ja_JP.eucJP"}},
       {"--group", "9", "PEOPLE"},
       {},
       false,
       false,
       kExitUsage,
       "",
       Euc("skerrivel-cli: --group には 1〜5 のキーが必要です" + hintJa)},
      {"MessagesInShiftJis",
       {{"LC_ALL", "ja_JP.SJIS"}},
       {"--group", "9", "PEOPLE"},
       {},
       false,
       false,
       kExitUsage,
       "",
       Sjis("skerrivel-cli: --group には 1〜5 のキーが必要です" + hintJa)},
      {"AFileNameInTheLocalesBytesStaysAsItIs",
       {{"LANG", "ja_JP.eucJP"}},
       {"--ini", "INI", "/nonexistent/" + Euc("ログ")},
       {},
       false,
       false,
       kExitFileError,
       "",
       "skerrivel-cli: /nonexistent/" + Euc("ログ") + Euc(": 見つかりません (") +
           "No such file or directory)\n"},

      // --sort C:num: numbers by value, then the rest in text order.
      {"TextOrderForContrast",
       {},
       ValuesRun("1"),
       kValues,
       false,
       false,
       kExitOk,
       Numbered({"-", "-5", "0100", "100", "24,500", "3.5", "9,900", "Abc", "abc"})},
      {"NumericOrder",
       {},
       ValuesRun("1:num"),
       kValues,
       false,
       false,
       kExitOk,
       Numbered({"-5", "3.5", "0100", "100", "9,900", "24,500", "-", "Abc", "abc"})},
      // Equal numbers, and the values that are not numbers, in the reversed text order.
      {"NumericOrderDescending",
       {},
       ValuesRun("1:num:desc"),
       kValues,
       false,
       false,
       kExitOk,
       Numbered({"24,500", "9,900", "100", "0100", "3.5", "-5", "abc", "Abc", "-"})},
      {"NumericDescendingEitherWay",
       {},
       ValuesRun("1:desc:num"),
       kValues,
       false,
       false,
       kExitOk,
       Numbered({"24,500", "9,900", "100", "0100", "3.5", "-5", "abc", "Abc", "-"})},

      // --format json: one object a row, keyed by the column titles, the counts as numbers.
      {"JsonObjects",
       {},
       {"--ini", "INI", "--format", "json", "--eq", "2=30", "PEOPLE"},
       {},
       false,
       false,
       kExitOk,
       "{\"No\":1,\"name:\":\"carol\",\"age:\":\"30\"}\n"
       "{\"No\":2,\"name:\":\"bob\",\"age:\":\"30\"}\n"},
      {"JsonCountsAreNumbers",
       {},
       {"--ini", "INI", "--format", "json", "--group", "2", "--sort", "2:desc", "PEOPLE"},
       {},
       false,
       false,
       kExitOk,
       "{\"No\":1,\"age:\":\"30\",\"count\":2}\n{\"No\":2,\"age:\":\"25\",\"count\":1}\n"
       "{\"No\":3,\"age:\":\"41\",\"count\":1}\n"},
      {"JsonFromShiftJisWithoutRowNumbers",
       {},
       {"--ini", "SALES_INI", "--format=json", "SALES"},
       {},
       false,
       false,
       kExitOk,
       "{\"得意先：\":\"山田商事\",\"金額：\":\"9,900\"}\n"
       "{\"得意先：\":\"ｶﾌﾞｼｷｶﾞｲｼｬ\",\"金額：\":\"24,500\"}\n"},
      // Key 2's begin string is key 1's: each "x=" starts a record, and the keys stay apart.
      {"JsonTitlesTwiceAreTold",
       {},
       {"--no-ini", "--code-page", "65001", "--key", "1=x=", "--end", "1=;", "--key",
        "2=x=", "--end", "2=lf", "--format", "json"},
       std::string("x=\"a\";x=b\\\n"),
       false,
       false,
       kExitOk,
       "{\"No\":1,\"x=\":\"\\\"a\\\"\",\"x= (2)\":\"\"}\n"
       "{\"No\":2,\"x=\":\"b\\\\\",\"x= (2)\":\"\"}\n"},
  };
}

class FilterHabits : public CliTest, public ::testing::WithParamInterface<HabitCase> {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    salesIni_ = folder() / "sales.ini";
    sales_ = folder() / "sales.txt";
    WriteBytes(salesIni_, kSalesIni);
    WriteBytes(sales_, kSales);
  }

  RunResult RunCase(const HabitCase& c) {
    std::vector<std::string> args = c.args;
    for (std::string& arg : args) {
      if (arg == "PEOPLE")
        arg = people_.string();
      else if (arg == "INI")
        arg = ini_.string();
      else if (arg == "SALES")
        arg = sales_.string();
      else if (arg == "SALES_INI")
        arg = salesIni_.string();
    }
    const LocaleEnvironment locale("C.UTF-8");
    std::vector<std::unique_ptr<VariableScope>> variables;
    variables.push_back(std::make_unique<VariableScope>("TERM", nullptr));
    for (const auto& [name, value] : c.environment)
      variables.push_back(std::make_unique<VariableScope>(name, value));

    std::signal(SIGPIPE, SIG_IGN);
    int fds[2] = {-1, -1};
    std::thread writer;
    if (c.input) {
      EXPECT_EQ(::pipe(fds), 0);
      if (c.slowInput) {
        const std::string first = c.input->substr(0, c.input->size() / 2);
        const std::string second = c.input->substr(c.input->size() / 2);
        writer = std::thread([fd = fds[1], first, second] {
          EXPECT_EQ(::write(fd, first.data(), first.size()), static_cast<ssize_t>(first.size()));
          std::this_thread::sleep_for(std::chrono::seconds(1));
          EXPECT_EQ(::write(fd, second.data(), second.size()), static_cast<ssize_t>(second.size()));
          ::close(fd);
        });
      } else {
        writer = WriteAndClose(fds[1], *c.input);
      }
    }
    const std::filesystem::path outPath = folder() / "stdout";
    const int caught = ::open(outPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(caught, 0);
    std::ostringstream err;
    RunResult result;
    result.exitCode =
        cli::Run(args, Streams{fds[0], caught, &err, c.errIsTerminal, !c.input, c.outIsTerminal});
    ::close(caught);
    if (c.input) {
      ::close(fds[0]);
      writer.join();
    }
    result.out = ReadBytes(outPath);
    result.err = err.str();
    return result;
  }

  std::filesystem::path salesIni_;
  std::filesystem::path sales_;
};

TEST_P(FilterHabits, Run) {
  const HabitCase& c = GetParam();
  const RunResult result = RunCase(c);
  EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
  EXPECT_EQ(result.out, c.out);
  if (c.err) {
    EXPECT_EQ(result.err, *c.err);
  }
  for (const std::string& piece : c.errHas)
    EXPECT_NE(result.err.find(piece), std::string::npos) << ::testing::PrintToString(result.err);
  for (const std::string& piece : c.errLacks)
    EXPECT_EQ(result.err.find(piece), std::string::npos) << ::testing::PrintToString(result.err);
}

INSTANTIATE_TEST_SUITE_P(Cli, FilterHabits, ::testing::ValuesIn(Cases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// "-o -" writes no file named "-" where it runs.
TEST_F(CliTest, DashOutputMakesNoFileNamedDash) {
  const std::filesystem::path dash = std::filesystem::current_path() / "-";
  ASSERT_FALSE(std::filesystem::exists(dash)) << "a file named - is in the way";
  const RunResult result = RunCli({"-o", "-", people_.string()});
  EXPECT_EQ(result.exitCode, kExitOk) << result.err;
  EXPECT_FALSE(std::filesystem::exists(dash));
}

// The rule read from standard input is the rule the file gives.
TEST_F(CliTest, RuleFromStandardInputPrintsAsFromItsFile) {
  const RunResult fromFile = RunCli({"--print-rule"});
  ASSERT_EQ(fromFile.exitCode, kExitOk) << fromFile.err;
  const RunResult fromInput = RunWithInput({"--ini", "-", "--print-rule"}, std::string(kRuleIni));
  EXPECT_EQ(fromInput.exitCode, kExitOk) << fromInput.err;
  EXPECT_EQ(fromInput.out, fromFile.out);
  // The --ini in front of RunWithInput's is the last one given, and so the one read.
}

// jq 'select(.count > 1)' keeps only the groups of more than one: counts are numbers.
TEST_F(CliTest, JsonRowsAreObjectsOfNumbersAndStrings) {
  const RunResult result = RunCli({"--format", "json", "--group", "2", people_.string()});
  ASSERT_EQ(result.exitCode, kExitOk) << result.err;
  std::istringstream lines(result.out);
  std::string line;
  std::vector<std::string> kept;
  while (std::getline(lines, line)) {
    const nlohmann::json row = nlohmann::json::parse(line);
    ASSERT_TRUE(row.is_object()) << line;
    ASSERT_TRUE(row["count"].is_number_integer()) << line;
    ASSERT_TRUE(row["age:"].is_string()) << line;
    if (row["count"].get<int>() > 1)
      kept.push_back(row["age:"].get<std::string>());
  }
  EXPECT_EQ(kept, std::vector<std::string>{"30"});
}

// Columns a line takes on a terminal, with wcwidth as a UTF-8 locale gives it.
std::size_t TerminalColumns(const std::string& line) {
  const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  EXPECT_NE(utf8, nullptr);
  const locale_t old = ::uselocale(utf8);
  std::mbstate_t state{};
  std::size_t columns = 0;
  for (std::size_t at = 0; at < line.size();) {
    wchar_t c = 0;
    const std::size_t length = std::mbrtowc(&c, line.data() + at, line.size() - at, &state);
    EXPECT_LT(length, line.size() + 1) << "not UTF-8: " << line;
    if (length == 0 || length > line.size())
      break;
    const int width = ::wcwidth(c);
    columns += width > 0 ? static_cast<std::size_t>(width) : 0;
    at += length;
  }
  ::uselocale(old);
  ::freelocale(utf8);
  return columns;
}

TEST_F(CliTest, HelpFitsInEightyColumns) {
  ASSERT_EQ(TerminalColumns("使い方"), 6u);
  for (const char* lang : {"C.UTF-8", "ja_JP.UTF-8"}) {
    const LocaleEnvironment locale(lang);
    const RunResult result = RunBare({"--help"});
    ASSERT_EQ(result.exitCode, kExitOk) << lang;
    std::istringstream lines(result.out);
    std::string line;
    std::size_t count = 0;
    while (std::getline(lines, line)) {
      ++count;
      EXPECT_LE(TerminalColumns(line), 80u) << lang << ": " << line;
    }
    EXPECT_GT(count, 40u) << lang;
  }
}

// The character set each locale name stands for, where the locale is not installed (or is).
TEST(CliLocaleTest, CharsetOfLocale) {
  const std::pair<const char*, const char*> cases[] = {
      {"ja_JP.UTF-8", "UTF-8"},
      {"ja_JP.utf8", "UTF-8"},
      {"ja_JP.eucJP", "EUC-JP"},
      {"ja_JP.EUC-JP", "EUC-JP"},
      {"ja_JP.ujis", "EUC-JP"},
      {"ja_JP.SJIS", "CP932"},
      {"ja_JP", "EUC-JP"},
      {"C", "ANSI_X3.4-1968"},
      {"", "ANSI_X3.4-1968"},
      {"C.UTF-8", "UTF-8"},
      {"de_DE.ISO-8859-15@euro", "ISO-8859-15"},
  };
  for (const auto& [name, charset] : cases) {
    const std::string found = CharsetOfLocale(name);
    // An installed locale answers with glibc's own spelling of the same set.
    if (std::string_view(charset) == "UTF-8" || std::string_view(charset) == "EUC-JP")
      EXPECT_EQ(CodePageOfCharset(found), CodePageOfCharset(charset)) << name << ": " << found;
    else if (std::string_view(charset) == "CP932")
      EXPECT_EQ(CodePageOfCharset(found), CodePageId::kShiftJis) << name << ": " << found;
    else
      EXPECT_EQ(found, charset) << name;
  }
}

}  // namespace
}  // namespace skerrivel::cli::test
