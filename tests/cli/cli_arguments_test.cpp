// skerrivel-cli's arguments: conditions, grouping and sorting change the report as the window's
// search would; bad usage is refused with exit code 2 and a reason, before any file is read.
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>

#include "cli/cli_locale.h"
#include "cli/cli_messages.h"
#include "cli/cli_options.h"
#include "tests/cli/cli_fixture.h"

namespace skerrivel::cli::test {
namespace {

// One run over the people file and the exact bytes it must print. A report row is its number,
// unquoted, then five quoted columns and CRLF. Without grouping, bob's row is
// 1,"bob","30","","","": the two keys in use, then blanks. With --group 2 the count follows the
// key, as in 1,"30","2" for the two records that hold 30.
struct ReportCase {
  // Doubles as the suffix of the test's name, so it must be unique in its table and hold only
  // letters, digits and underscores, as googletest demands.
  const char* name;
  std::vector<std::string> args;
  std::string report;
};

// The people file holds carol 30, alice 25, bob 30, dave 41, in that order.
const ReportCase kReportCases[] = {
    {"EqualKeepsOnlyThatValue", {"--eq", "1=bob"}, "1,\"bob\",\"30\",\"\",\"\",\"\"\r\n"},
    {"EqualTakesUpToThreeValues",
     {"--eq", "1=bob", "--eq", "1=dave", "--eq", "1=zed"},
     "1,\"bob\",\"30\",\"\",\"\",\"\"\r\n2,\"dave\",\"41\",\"\",\"\",\"\"\r\n"},
    {"NotEqualDropsThatValue",
     {"--ne", "2=30"},
     "1,\"alice\",\"25\",\"\",\"\",\"\"\r\n2,\"dave\",\"41\",\"\",\"\",\"\"\r\n"},
    {"ConditionsOnTwoKeys", {"--eq=2=30", "--ne=1=carol"}, "1,\"bob\",\"30\",\"\",\"\",\"\"\r\n"},
    {"GroupCountsInOrderOfFirstRecord",
     {"--group", "2"},
     "1,\"30\",\"2\",\"\",\"\",\"\"\r\n2,\"25\",\"1\",\"\",\"\",\"\"\r\n"
     "3,\"41\",\"1\",\"\",\"\",\"\"\r\n"},
    {"MinimumGroupSize", {"--group", "2", "--min-group", "2"}, "1,\"30\",\"2\",\"\",\"\",\"\"\r\n"},
    {"GroupOnTwoKeys",
     {"--group", "2", "--group", "1", "--eq", "2=30"},
     "1,\"carol\",\"30\",\"1\",\"\",\"\"\r\n2,\"bob\",\"30\",\"1\",\"\",\"\"\r\n"},
    {"SortAscending",
     {"--sort", "1"},
     "1,\"alice\",\"25\",\"\",\"\",\"\"\r\n2,\"bob\",\"30\",\"\",\"\",\"\"\r\n"
     "3,\"carol\",\"30\",\"\",\"\",\"\"\r\n4,\"dave\",\"41\",\"\",\"\",\"\"\r\n"},
    {"SortDescending",
     {"--sort", "1:desc"},
     "1,\"dave\",\"41\",\"\",\"\",\"\"\r\n2,\"carol\",\"30\",\"\",\"\",\"\"\r\n"
     "3,\"bob\",\"30\",\"\",\"\",\"\"\r\n4,\"alice\",\"25\",\"\",\"\",\"\"\r\n"},
    {"SortKeepsEqualRowsInOrder",
     {"--sort", "2:asc"},
     "1,\"alice\",\"25\",\"\",\"\",\"\"\r\n2,\"carol\",\"30\",\"\",\"\",\"\"\r\n"
     "3,\"bob\",\"30\",\"\",\"\",\"\"\r\n4,\"dave\",\"41\",\"\",\"\",\"\"\r\n"},
    {"SortDescendingKeepsEqualRowsInOrder",
     {"--sort", "2:desc"},
     "1,\"dave\",\"41\",\"\",\"\",\"\"\r\n2,\"carol\",\"30\",\"\",\"\",\"\"\r\n"
     "3,\"bob\",\"30\",\"\",\"\",\"\"\r\n4,\"alice\",\"25\",\"\",\"\",\"\"\r\n"},
    {"SortByCountAsNumber",
     {"--group", "2", "--sort", "2:desc"},
     "1,\"30\",\"2\",\"\",\"\",\"\"\r\n2,\"25\",\"1\",\"\",\"\",\"\"\r\n"
     "3,\"41\",\"1\",\"\",\"\",\"\"\r\n"},
    {"NothingMatchesGivesAnEmptyReport", {"--eq", "1=nobody"}, ""},
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const ReportCase& testCase, std::ostream* out) {
  *out << testCase.name;
}

// CliTest supplies the scratch files and the parameter interface supplies GetParam(); TEST_P needs
// both in one class.
class ReportTable : public CliTest, public ::testing::WithParamInterface<ReportCase> {};

// Appends the people file to the row's arguments, which therefore hold options only.
TEST_P(ReportTable, ShapesTheReport) {
  std::vector<std::string> args = GetParam().args;
  // GetParam() is const, so the path is added to a copy. It is known only at run time and cannot
  // stand in the table.
  args.push_back(people_.string());
  const RunResult result = RunCli(args);
  EXPECT_EQ(result.exitCode, kExitOk) << result.err;
  // Compared whole, so row numbers, order and line ends count too. With --sort 2:desc the rows are
  // dave 41, carol 30, bob 30, alice 25: carol stays before bob as in the file, which reversing
  // the ascending list would not give.
  EXPECT_EQ(result.out, GetParam().report);
}

INSTANTIATE_TEST_SUITE_P(Cli, ReportTable, ::testing::ValuesIn(kReportCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// How the command line is read: options anywhere, "--", attached values, prefixes, standard input.
struct CommandLineCase {
  const char* name;
  std::vector<std::string> args;     // "FILE" stands for the people file, "DASHFILE" for "-people"
  std::optional<std::string> input;  // standard input through a pipe; none: a terminal
  std::string report;
};

// Stays above the table that copies it: objects in one source file are initialized from top to
// bottom, and a table built first would copy a string not yet constructed.
const std::string kBobRow = "1,\"bob\",\"30\",\"\",\"\",\"\"\r\n";

// Most rows spell the same search in different ways and so share one expected row. --mi=2 with
// --gr=2 combines two prefixes with attached values: key 2 is grouped, and only 30, held by two
// records, reaches the minimum of 2. A lone "--" gives neither option nor file, so the whole
// people report comes from standard input.
const CommandLineCase kCommandLineCases[] = {
    {"OptionAfterTheFile", {"FILE", "--eq", "1=bob"}, {}, kBobRow},
    {"ValueAfterAnEqualsSign", {"--eq=1=bob", "FILE"}, {}, kBobRow},
    {"PrefixOfALongOption", {"--eq", "1=bob", "--so", "1:desc", "FILE"}, {}, kBobRow},
    {"PrefixWithAttachedValue",
     {"--mi=2", "--gr=2", "FILE"},
     {},
     "1,\"30\",\"2\",\"\",\"\",\"\"\r\n"},
    {"DoubleDashEndsTheOptions", {"--eq", "1=bob", "--", "DASHFILE"}, {}, kBobRow},
    {"DashReadsStandardInput", {"-", "--eq", "1=bob"}, std::string(kPeople), kBobRow},
    {"NoFileReadsStandardInputFromAPipe", {"--eq", "1=bob"}, std::string(kPeople), kBobRow},
    {"DoubleDashAloneReadsStandardInput", {"--"}, std::string(kPeople), std::string(kPeopleReport)},
};

// Must stay in the namespace of its parameter type, where googletest finds it by
// argument-dependent lookup.
void PrintTo(const CommandLineCase& testCase, std::ostream* out) {
  *out << testCase.name;
}

class CommandLineTable : public CliTest, public ::testing::WithParamInterface<CommandLineCase> {};

// Swaps the placeholders for real names, runs the command inside the scratch folder and expects
// success without a word on standard error.
TEST_P(CommandLineTable, ReadsTheArgumentsAsGetoptDoes) {
  const auto dashFile = folder() / "-people";
  // Same bytes as the people file, so both files lead to the same expected row.
  WriteBytes(dashFile, kPeople);
  std::vector<std::string> args = GetParam().args;
  for (std::string& arg : args) {
    if (arg == "FILE")
      arg = people_.string();
    // Passed as a bare name on purpose: a full path would not begin with a dash, and the case for
    // "--" would then prove nothing.
    if (arg == "DASHFILE")
      arg = "-people";
  }
  // The file named "-people" is named relative to the scratch folder.
  const auto previous = std::filesystem::current_path();
  // The working directory belongs to the whole process, so it is changed just around the run and
  // put back before the checks.
  std::filesystem::current_path(folder());
  // The choice rests on whether input is set, not on its content: an empty string would still go
  // in through the pipe.
  const RunResult result = GetParam().input ? RunWithInput(args, *GetParam().input) : RunCli(args);
  std::filesystem::current_path(previous);
  EXPECT_EQ(result.exitCode, kExitOk) << result.err;
  EXPECT_EQ(result.out, GetParam().report);
  EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(Cli, CommandLineTable, ::testing::ValuesIn(kCommandLineCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// "-o" and the path form a single argument. The report must land in that file with the bytes
// standard output would otherwise carry, and standard output must stay empty.
TEST_F(CliTest, OutputPathAttachedToTheShortOption) {
  const auto report = folder() / "report.csv";
  const RunResult result = RunCli({"-o" + report.string(), people_.string()});
  EXPECT_EQ(result.exitCode, kExitOk) << result.err;
  EXPECT_EQ(ReadBytes(report), kPeopleReport);
  EXPECT_EQ(result.out, "");
}

// A command line that must be refused, with the reason the user is told.
struct UsageCase {
  const char* name;
  std::vector<std::string> args;  // "FILE" stands for the people file
  std::string reason;             // the whole first line after "skerrivel-cli: "
};

// Several rows sit one step past a limit: key 6 of 5, a 100-byte text where 99 fit, six digits
// where five fit, column 7 of 6. --sort 3 is within 1 to 6 but beyond the two value columns of
// this list. --output is a complete name and wins although --output-encoding begins with it, while
// --outp fits both and is ambiguous. A reason gives the full name for a prefix, so --vers=1 is
// answered with --version.
const UsageCase kUsageCases[] = {
    {"NoFileOnATerminal", {}, "no FILE given"},
    {"StandardInputTwice", {"-", "FILE", "-"}, "- (standard input) can be named only once"},
    {"UnknownLongOption", {"--bogus", "FILE"}, "unknown option --bogus"},
    {"UnknownLongOptionWithValue", {"--bogus=1", "FILE"}, "unknown option --bogus"},
    {"UnknownShortOption", {"-x", "FILE"}, "unknown option -x"},
    {"ValueForAnOptionWithout", {"--help=yes"}, "--help takes no value"},
    {"ValueForAPrefixWithout", {"--vers=1"}, "--version takes no value"},
    {"KeyOutOfRange", {"--eq", "6=x", "FILE"}, "--eq 6=x: the key must be 1 to 5, as K=TEXT"},
    {"ConditionWithoutEquals",
     {"--ne", "1x", "FILE"},
     "--ne 1x: the key must be 1 to 5, as K=TEXT"},
    {"EqualAndNotEqualOnOneKey",
     {"--eq", "1=a", "--ne", "1=b", "FILE"},
     "key 1 takes --eq or --ne, not both"},
    {"FourValuesOnOneKey",
     {"--eq", "3=a", "--eq", "3=b", "--eq", "3=c", "--eq", "3=d", "FILE"},
     "key 3 takes at most three values"},
    {"ConditionTooLong",
     {"--eq", "1=" + std::string(100, 'x'), "FILE"},
     "\"" + std::string(100, 'x') + "\" is longer than 99 bytes"},
    {"ConditionOutsideTheCodePage",
     {"--eq", "1=\xF0\x9F\x98\x80", "FILE"},
     "\"\xF0\x9F\x98\x80\" cannot be written in the rule's code page"},
    {"GroupKeyOutOfRange", {"--group", "0", "FILE"}, "--group needs a key from 1 to 5"},
    {"MinGroupNotDigits", {"--min-group", "2x", "FILE"}, "--min-group needs 1 to 5 digits"},
    {"MinGroupTooLong", {"--min-group", "123456", "FILE"}, "--min-group needs 1 to 5 digits"},
    {"SortColumnOutOfRange", {"--sort", "7", "FILE"}, "--sort 7: the column must be 1 to 6"},
    {"SortDirectionUnknown",
     {"--sort", "1:up", "FILE"},
     "--sort 1:up: after the column come :asc or :desc, and :num"},
    {"SortBothDirections",
     {"--sort", "1:asc:num:desc", "FILE"},
     "--sort 1:asc:num:desc: after the column come :asc or :desc, and :num"},
    {"SortNumericTwice",
     {"--sort", "1:num:num", "FILE"},
     "--sort 1:num:num: after the column come :asc or :desc, and :num"},
    {"SortEmptyModifier",
     {"--sort", "1:", "FILE"},
     "--sort 1:: after the column come :asc or :desc, and :num"},

    {"SortColumnNotInTheList", {"--sort", "3", "FILE"}, "--sort 3: the list has 2 value columns"},
    {"ShortOptionWithoutValue", {"FILE", "-o"}, "-o needs a value"},
    {"LongOptionWithoutValue", {"FILE", "--ini"}, "--ini needs a value"},
    {"ExactNameWinsOverLongerOnes", {"FILE", "--output"}, "--output needs a value"},
    {"PrefixOfTwoOptions",
     {"--outp", "x", "FILE"},
     "option --outp is ambiguous: --output, --output-encoding"},
};

void PrintTo(const UsageCase& testCase, std::ostream* out) {
  *out << testCase.name;
}

class UsageTable : public CliTest, public ::testing::WithParamInterface<UsageCase> {};

// Expects the usage exit code, the one reason with its hint, and no report.
TEST_P(UsageTable, RefusedInOneLineWithAHint) {
  std::vector<std::string> args = GetParam().args;
  for (std::string& arg : args) {
    // The file named here is a real one, so a refusal comes from the options and not from a
    // missing file.
    if (arg == "FILE")
      arg = people_.string();
  }
  const RunResult result = RunCli(args);
  EXPECT_EQ(result.exitCode, kExitUsage);
  // The whole of standard error is compared, so a second complaint after the first would fail the
  // test.
  EXPECT_EQ(result.err, UsageError(GetParam().reason));
  EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(Cli, UsageTable, ::testing::ValuesIn(kUsageCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The settings file exists and can be read, yet gives key 1 no begin string; this counts as bad
// usage, not as a file error.
TEST_F(CliTest, SettingsFileWithoutARuleIsBadUsage) {
  WriteBytes(ini_, "[RULE]\nCSV1=1\n");
  const RunResult result = RunCli({people_.string()});
  EXPECT_EQ(result.exitCode, kExitUsage);
  // Cuts at the first line end, leaving the hint after it out of the comparison.
  EXPECT_EQ(result.err.substr(0, result.err.find('\n')),
            "skerrivel-cli: no rule is set: key 1 has no begin string in " + ini_.string());
}

// In contrast to a file without a rule, an absent one gives the file error code and a single line,
// with no hint to read the help.
TEST_F(CliTest, MissingSettingsFileIsAFileError) {
  std::filesystem::remove(ini_);
  const RunResult result = RunCli({people_.string()});
  EXPECT_EQ(result.exitCode, kExitFileError);
  EXPECT_EQ(result.err, "skerrivel-cli: " + ini_.string() + ": No such file or directory\n");
}

// Every message follows the locale, usage errors and file errors alike; the system's reason is
// kept in both.
TEST_F(CliTest, MessagesFollowTheLocale) {
  struct Case {
    const char* lang;
    std::vector<std::string> args;
    std::string err;
  };
  // Never created, so opening it fails with ENOENT.
  const std::string missing = (folder() / "missing.txt").string();
  // Uses the people file as if it were a folder, which fails with ENOTDIR.
  const std::string throughAFile = (people_ / "x").string();
  // In Japanese a file error has its own wording with the system's reason in parentheses; in the C
  // locale the system's reason stands alone. The last row names a file x besides the bad key 9,
  // and only the key is reported.
  const Case cases[] = {
      {"ja_JP.UTF-8",
       {"--bogus"},
       "skerrivel-cli: 不明なオプションです: --bogus\n"
       "詳しくは 'skerrivel-cli --help' を見てください。\n"},
      {"ja_JP.UTF-8",
       {missing},
       "skerrivel-cli: " + missing + ": 見つかりません (" + std::strerror(ENOENT) + ")\n"},
      {"ja_JP.UTF-8",
       {throughAFile},
       "skerrivel-cli: " + throughAFile + ": 無効なパスです (" + std::strerror(ENOTDIR) + ")\n"},
      {"C.UTF-8",
       {throughAFile},
       "skerrivel-cli: " + throughAFile + ": " + std::strerror(ENOTDIR) + "\n"},
      {"en_GB.UTF-8",
       {"--group", "9", "x"},
       "skerrivel-cli: --group needs a key from 1 to 5\n"
       "Try 'skerrivel-cli --help' for more information.\n"},
  };
  for (const Case& c : cases) {
    // Must be in place before the run below, and lasts until the end of this pass.
    const LocaleEnvironment locale(c.lang);
    const RunResult result = RunCli(c.args);
    EXPECT_EQ(result.err, c.err) << c.lang;
  }
}

// Calls LocaleFromEnvironment directly, without running the command. LC_ALL=C outranks Japanese in
// both other variables, and a Japanese LC_MESSAGES outranks LANG=C. ja_JP.eucJP counts as Japanese
// too, so the choice does not hang on UTF-8.
TEST_F(CliTest, LocaleVariablesAreTakenInOrder) {
  struct Case {
    const char* all;
    const char* messages;
    const char* lang;
    bool japanese;
  };
  const Case cases[] = {
      {"C", "ja_JP.UTF-8", "ja_JP.UTF-8", false},
      {"", "ja_JP.UTF-8", "C", true},
      {"", "", "ja_JP.eucJP", true},
      {"", "", "", false},
  };
  for (const Case& c : cases) {
    // Comes before the setenv calls, so that their values are the ones in force when the locale is
    // read.
    const LocaleEnvironment locale("");
    ::setenv("LC_ALL", c.all, 1);
    ::setenv("LC_MESSAGES", c.messages, 1);
    ::setenv("LANG", c.lang, 1);
    EXPECT_EQ(LocaleFromEnvironment().japanese, c.japanese)
        << c.all << "/" << c.messages << "/" << c.lang;
  }
}

// Whether text holds option, not only as the start of a longer option's name.
bool NamesWhole(std::string_view text, const std::string& option) {
  // Goes on after a rejected hit, since the option may stand alone further on. For --output in
  // "--output-encoding --output" the first hit is followed by a dash and skipped; the second ends
  // the text and counts.
  for (std::size_t at = text.find(option); at != std::string_view::npos;
       at = text.find(option, at + 1)) {
    const std::size_t after = at + option.size();
    // The end of the text is tested first, so text[after] is not read past it. The cast matters
    // for the bytes of Japanese text: isalnum is undefined for a negative char.
    if (after == text.size() ||
        !(std::isalnum(static_cast<unsigned char>(text[after])) || text[after] == '-'))
      return true;
  }
  return false;
}

// The help in both languages, both manual pages (in their "\-\-" spelling) and both shell
// completions name every option the command takes.
TEST_F(CliTest, HelpManualPagesAndCompletionNameEveryOption) {
  // Declared outside the blocks below, each of which ends one locale before the next begins.
  std::string english;
  std::string japanese;
  {
    const LocaleEnvironment locale("C.UTF-8");
    english = RunCli({"--help"}).out;
  }
  {
    const LocaleEnvironment locale("ja_JP.UTF-8");
    japanese = RunCli({"--help"}).out;
  }
  // Read from the source tree, so an installed copy of the pages plays no part.
  const std::filesystem::path man = SKERRIVEL_SOURCE_DIR "/packaging/man";
  const std::string manEnglish = ReadBytes(man / "skerrivel-cli.1");
  const std::string manJapanese = ReadBytes(man / "ja" / "skerrivel-cli.1");
  const std::filesystem::path completion = SKERRIVEL_SOURCE_DIR "/packaging/completion";
  const std::string bash = ReadBytes(completion / "skerrivel-cli.bash");
  const std::string zsh = ReadBytes(completion / "_skerrivel-cli");
  // Stops here on an empty page or script, which would otherwise fail again for each option.
  ASSERT_FALSE(manEnglish.empty() || manJapanese.empty() || bash.empty() || zsh.empty());
  // rfind from position 0 can match only at the start. The two different openings also show that
  // the help really came out in both languages.
  EXPECT_EQ(english.rfind("Usage: ", 0), 0u);
  EXPECT_EQ(japanese.rfind("使い方: ", 0), 0u);
  // The names come from the command's own list, so an option added there fails this test until
  // both helps, both manual pages and both completions name it.
  for (const std::string& name : LongOptionNames()) {
    EXPECT_TRUE(NamesWhole(english, "--" + name)) << name;
    EXPECT_TRUE(NamesWhole(japanese, "--" + name)) << name;
    EXPECT_TRUE(NamesWhole(bash, "--" + name)) << name;
    EXPECT_TRUE(NamesWhole(zsh, "--" + name)) << name;
    // Each dash in the name is escaped as well: output-encoding is looked up as
    // \-\-output\-encoding.
    std::string troff = "\\-\\-";
    for (const char c : name)
      troff += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_TRUE(NamesWhole(manEnglish, troff)) << troff;
    EXPECT_TRUE(NamesWhole(manJapanese, troff)) << troff;
  }
}

// Neither option needs a file to succeed, and --version is given by a prefix.
TEST_F(CliTest, HelpAndVersionSucceedWithoutAFile) {
  const RunResult help = RunCli({"--help"});
  EXPECT_EQ(help.exitCode, kExitOk);
  EXPECT_EQ(help.out.rfind("Usage: skerrivel-cli [--ini PATH | --no-ini]", 0), 0u) << help.out;
  const RunResult version = RunCli({"--vers"});
  EXPECT_EQ(version.exitCode, kExitOk);
  // Fixes only the major version, so a new minor version leaves the test as it is.
  EXPECT_EQ(version.out.rfind("skerrivel-cli 1.", 0), 0u) << version.out;
  // Joined, the two are empty only if both runs left standard error empty.
  EXPECT_EQ(help.err + version.err, "");
}

}  // namespace
}  // namespace skerrivel::cli::test
