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
  std::vector<std::pair<const char*, const char*>> environment = {};
  // PEOPLE, SALES and INI stand for this test's files; "--ini INI" is not put in front.
  std::vector<std::string> args = {};
  std::optional<std::string> input = {};  // standard input, through a pipe; a terminal when none
  bool outIsTerminal = false;
  bool errIsTerminal = false;
  int exitCode = kExitOk;
  std::string out = {};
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

const std::string kUsageHint = "\nTry 'skerrivel-cli --help' for more information.\n";
const std::string kHintJa = "\n詳しくは 'skerrivel-cli --help' を見てください。\n";

// A run refused as a usage error: nothing written, standard error exactly err.
HabitCase Refused(const char* name, std::vector<std::pair<const char*, const char*>> environment,
                  std::vector<std::string> args, std::string err) {
  return {.name = name,
          .environment = std::move(environment),
          .args = std::move(args),
          .exitCode = kExitUsage,
          .err = std::move(err)};
}

// --group 9 refused, in the language and character set the environment chooses.
HabitCase GroupRefused(const char* name,
                       std::vector<std::pair<const char*, const char*>> environment,
                       std::string err) {
  return Refused(name, std::move(environment), {"--group", "9", "PEOPLE"}, std::move(err));
}
const std::string kGroupRefusedJa = "skerrivel-cli: --group には 1〜5 のキーが必要です" + kHintJa;
const std::string kGroupRefused = "skerrivel-cli: --group needs a key from 1 to 5" + kUsageHint;

// The sales report as a run writes it, to a terminal or not.
HabitCase Sales(const char* name, std::vector<std::pair<const char*, const char*>> environment,
                std::vector<std::string> args, bool outIsTerminal, std::string out) {
  return {.name = name,
          .environment = std::move(environment),
          .args = std::move(args),
          .outIsTerminal = outIsTerminal,
          .out = std::move(out)};
}

// The values sorted by --sort sort, as their TSV report.
HabitCase Sorted(const char* name, std::string sort, const std::vector<std::string>& values) {
  return {
      .name = name, .args = ValuesRun(std::move(sort)), .input = kValues, .out = Numbered(values)};
}

// The people piped in slowly, a terminal or a file as standard error.
HabitCase Progress(const char* name, const char* term, bool errIsTerminal,
                   std::optional<std::string> err, std::vector<std::string> errHas,
                   std::vector<std::string> errLacks) {
  return {.name = name,
          .environment = {{"TERM", term}},
          .args = {"--ini", "INI"},
          .input = std::string(kPeople),
          .errIsTerminal = errIsTerminal,
          .out = std::string(kPeopleReport),
          .err = std::move(err),
          .errHas = std::move(errHas),
          .errLacks = std::move(errLacks),
          .slowInput = true};
}

std::vector<HabitCase> Cases() {
  const std::vector<std::string> sales = {"--ini", "SALES_INI", "SALES"};
  const std::vector<std::string> numbersDown = {"24,500", "9,900", "100", "0100", "3.5",
                                                "-5",     "abc",   "Abc", "-"};
  return {
      // -o - is standard output.
      {.name = "DashOutputIsStandardOutput",
       .args = {"--ini", "INI", "-o", "-", "PEOPLE"},
       .out = std::string(kPeopleReport)},
      {.name = "DashOutputInOneWord",
       .args = {"--ini", "INI", "--output=-", "PEOPLE"},
       .out = std::string(kPeopleReport)},
      Refused("DashOutputIsStillAnOutputForPrintRule", {},
              {"--ini", "INI", "-o", "-", "--print-rule"},
              "skerrivel-cli: --print-rule takes only --ini, --no-ini, --key, --end and "
              "--code-page" +
                  kUsageHint),

      // --ini - reads the rule from standard input.
      {.name = "RuleFromStandardInput",
       .args = {"--ini", "-", "PEOPLE"},
       .input = std::string(kRuleIni),
       .out = std::string(kPeopleReport)},
      {.name = "RuleFromStandardInputNeedsAFile",
       .args = {"--ini", "-"},
       .input = std::string(kRuleIni),
       .exitCode = kExitUsage,
       .err = "skerrivel-cli: --ini - reads the rule from standard input: name the FILEs to "
              "read" +
              kUsageHint},
      {.name = "RuleAndInputCannotBothBeStandardInput",
       .args = {"--ini", "-", "PEOPLE", "-"},
       .input = std::string(kRuleIni),
       .exitCode = kExitUsage,
       .err = "skerrivel-cli: --ini - reads the rule from standard input: name the FILEs to "
              "read" +
              kUsageHint},
      {.name = "NoRuleOnStandardInput",
       .args = {"--ini", "-", "PEOPLE"},
       .input = std::string(),
       .exitCode = kExitUsage,
       .err = "skerrivel-cli: no rule is set: key 1 has no begin string in standard input" +
              kUsageHint},

      // A terminal sees the report in the locale's encoding; files and pipes get the rule's.
      Sales("TerminalSeesUtf8", {}, sales, true, kSalesReport),
      Sales("PipeKeepsTheRulesBytes", {}, sales, false, Sjis(kSalesReport)),
      Sales("DashOutputToATerminalToo", {}, {"--ini", "SALES_INI", "-o", "-", "SALES"}, true,
            kSalesReport),
      Sales("OutputEncodingGivenDecides", {},
            {"--ini", "SALES_INI", "--output-encoding", "rule", "SALES"}, true, Sjis(kSalesReport)),
      Sales("EucJpTerminal", {{"LANG", "ja_JP.eucJP"}}, sales, true, Euc(kSalesReport)),
      Sales("ShiftJisTerminalKeepsShiftJis", {{"LC_ALL", "ja_JP.SJIS"}}, sales, true,
            Sjis(kSalesReport)),
      Sales("AsciiTerminalGetsTheBytesAsTheyAre", {{"LANG", "C"}}, sales, true, Sjis(kSalesReport)),
      {.name = "Utf8RuleOnAShiftJisTerminal",
       .environment = {{"LANG", "ja_JP.SJIS"}},
       .args = kValuesRule,
       .input = std::string("v:ソ\n"),
       .outIsTerminal = true,
       .out = Sjis("1\tソ\n")},

      // Progress on standard error: with escape sequences only where they work.
      Progress("ProgressOnATerminal", "xterm", true, std::nullopt, {"\r", "\033[K"}, {}),
      Progress("ProgressOnADumbTerminal", "dumb", true, std::nullopt, {"\r"}, {"\033"}),
      Progress("NoProgressIntoAFile", "xterm", false, "", {}, {}),

      // LANGUAGE chooses among the languages there are, unless the locale is C; messages come in
      // the locale's character set.
      GroupRefused("LanguageBeforeTheLocale", {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "ja"}},
                   kGroupRefusedJa),
      GroupRefused("LanguageEnglishOverAJapaneseLocale",
                   {{"LANG", "ja_JP.UTF-8"}, {"LANGUAGE", "en_GB"}}, kGroupRefused),
      GroupRefused("LanguageWithoutMessagesIsPassedOver",
                   {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "fr:de:ja:en"}}, kGroupRefusedJa),
      GroupRefused("NoLanguageOfTheListLeavesTheLocales",
                   {{"LANG", "ja_JP.UTF-8"}, {"LANGUAGE", "fr"}}, kGroupRefusedJa),
      GroupRefused("LanguageIsIgnoredInTheCLocale", {{"LANG", "C"}, {"LANGUAGE", "ja"}},
                   kGroupRefused),
      GroupRefused("MessagesInEucJp", {{"LANG", "ja_JP.eucJP"}}, Euc(kGroupRefusedJa)),
      GroupRefused("MessagesInShiftJis", {{"LC_ALL", "ja_JP.SJIS"}}, Sjis(kGroupRefusedJa)),
      {.name = "AFileNameInTheLocalesBytesStaysAsItIs",
       .environment = {{"LANG", "ja_JP.eucJP"}},
       .args = {"--ini", "INI", "/nonexistent/" + Euc("ログ")},
       .exitCode = kExitFileError,
       .err = "skerrivel-cli: /nonexistent/" + Euc("ログ") + Euc(": 見つかりません (") +
              "No such file or directory)\n"},

      // --sort C:num: numbers by value, then the rest in text order.
      Sorted("TextOrderForContrast", "1",
             {"-", "-5", "0100", "100", "24,500", "3.5", "9,900", "Abc", "abc"}),
      Sorted("NumericOrder", "1:num",
             {"-5", "3.5", "0100", "100", "9,900", "24,500", "-", "Abc", "abc"}),
      // Equal numbers, and the values that are not numbers, in the reversed text order.
      Sorted("NumericOrderDescending", "1:num:desc", numbersDown),
      Sorted("NumericDescendingEitherWay", "1:desc:num", numbersDown),

      // --format json: one object a row, keyed by the column titles, the counts as numbers.
      {.name = "JsonObjects",
       .args = {"--ini", "INI", "--format", "json", "--eq", "2=30", "PEOPLE"},
       .out = "{\"No\":1,\"name:\":\"carol\",\"age:\":\"30\"}\n"
              "{\"No\":2,\"name:\":\"bob\",\"age:\":\"30\"}\n"},
      {.name = "JsonCountsAreNumbers",
       .args = {"--ini", "INI", "--format", "json", "--group", "2", "--sort", "2:desc", "PEOPLE"},
       .out = "{\"No\":1,\"age:\":\"30\",\"count\":2}\n{\"No\":2,\"age:\":\"25\",\"count\":1}\n"
              "{\"No\":3,\"age:\":\"41\",\"count\":1}\n"},
      {.name = "JsonFromShiftJisWithoutRowNumbers",
       .args = {"--ini", "SALES_INI", "--format=json", "SALES"},
       .out = "{\"得意先：\":\"山田商事\",\"金額：\":\"9,900\"}\n"
              "{\"得意先：\":\"ｶﾌﾞｼｷｶﾞｲｼｬ\",\"金額：\":\"24,500\"}\n"},
      // Key 2's begin string is key 1's: each "x=" starts a record, and the keys stay apart.
      {.name = "JsonTitlesTwiceAreTold",
       .args = {"--no-ini", "--code-page", "65001", "--key", "1=x=", "--end", "1=;", "--key",
                "2=x=", "--end", "2=lf", "--format", "json"},
       .input = std::string("x=\"a\";x=b\\\n"),
       .out = "{\"No\":1,\"x=\":\"\\\"a\\\"\",\"x= (2)\":\"\"}\n"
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
