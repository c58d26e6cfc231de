// A rule given with --key, --end and --code-page: the same report as the settings file that says
// the same, never written to any file, refused when kep.ini could not hold it, and printed back
// by --print-rule as a section the settings reader turns into the same rule.
#include <cstdint>

#include "engine/profile/rule_profile.h"
#include "engine/report/csv_report.h"
#include "engine/rule/rule.h"
#include "engine/text/code_page.h"
#include "settings/profile_file.h"
#include "tests/cli/cli_fixture.h"

namespace skerrivel::cli::test {
namespace {

// One key of a generated rule, as typed on the command line and as the rule dialog stores it.
struct KeyChoice {
  // Empty in every kEnds entry; Generate fills it in after copying the entry.
  std::string begin;     // UTF-8
  std::string endArg;    // what --end is given
  std::string endKind;   // KEYn_LIST
  std::string endText;   // KEYn_, UTF-8, spaces as typed
  std::string endBytes;  // what ends the value in the input
};

// Six distinct begins for at most five keys, so Generate can draw without repeats and its pool
// never runs empty. Some hold leading or trailing spaces, and one has different bytes in code
// pages 932 and 65001, so both space storage and conversion are exercised.
const std::string kBegins[] = {"id=", "user ", " at ", "名前：", "k", "x-y:"};
// The words lf, crlf and cr select the line break kinds 3, 1 and 2 and leave the stored text
// empty. Other texts are kind 0. The "text:" prefix forces kind 0, so "text:lf" ends a value at
// the two letters "lf", and a bare "text:" stores an empty end and puts nothing after the value.
const KeyChoice kEnds[] = {
    {"", "lf", "3", "", "\n"},   {"", "CRLF", "1", "", "\r\n"},    {"", "cr", "2", "", "\r"},
    {"", ";", "0", ";", ";"},    {"", "text:lf", "0", "lf", "lf"}, {"", " ", "0", " ", " "},
    {"", "、", "0", "、", "、"}, {"", "text:", "0", "", ""},
};

struct GeneratedRule {
  std::string codePage;  // "932" or "65001"
  std::vector<KeyChoice> keys;
};

// A small fixed generator, so that a failing case can be named by its seed.
GeneratedRule Generate(std::uint32_t seed) {
  // Unsigned 32-bit arithmetic wraps by definition, so a seed gives the same rule on every
  // platform. Seed 0 starts at 12345; its first two draws give code page 932 and two keys.
  std::uint32_t state = seed * 2654435761u + 12345u;
  const auto next = [&](std::uint32_t below) {
    state = state * 1664525u + 1013904223u;
    // The low bits of such a generator repeat quickly: with an odd multiplier and increment, bit 0
    // simply alternates. Dropping eight bits keeps small ranges such as next(2) from following
    // that pattern.
    return (state >> 8) % below;
  };
  GeneratedRule rule;
  // Each draw advances the shared state, so adding or reordering draws changes the rule that every
  // seed stands for.
  rule.codePage = next(2) == 0 ? "932" : "65001";
  const std::uint32_t keyCount = 1 + next(5);
  std::vector<std::string> begins(std::begin(kBegins), std::end(kBegins));
  for (std::uint32_t k = 0; k < keyCount; ++k) {
    const std::size_t pick = next(static_cast<std::uint32_t>(begins.size()));
    // Ends are drawn with repeats, so two keys may share one; the entry is copied so that the
    // table keeps its empty begin.
    KeyChoice key = kEnds[next(std::size(kEnds))];
    key.begin = begins[pick];
    // Removing the drawn begin keeps the begins of one rule distinct.
    begins.erase(begins.begin() + static_cast<std::ptrdiff_t>(pick));
    rule.keys.push_back(key);
  }
  return rule;
}

std::string InCodePage(const std::string& utf8, const std::string& codePage) {
  // Both results are dereferenced unchecked: the setting must be a known code page and the text
  // must be representable in it.
  return *CodePage::FromSetting(codePage).FromUtf8(utf8);
}

// Conversion comes before the encoding, so EncodeRuleText works on bytes of the rule's own code
// page. A space is stored as "~": "user " becomes "user~".
std::string Stored(const std::string& utf8, const std::string& codePage) {
  return *EncodeRuleText(InCodePage(utf8, codePage));
}

// The settings file the rule dialog would have written for the rule.
std::string IniFor(const GeneratedRule& rule) {
  // Keys are numbered from 1. A first key "k" ended by ";" gives KEY1=k, KEY1_=; and KEY1_LIST=0.
  // START and the CSV options are left out, so their defaults apply, as they do for the command
  // line rule.
  std::string ini = "[RULE]\n";
  for (std::size_t k = 0; k < rule.keys.size(); ++k) {
    const KeyChoice& key = rule.keys[k];
    const std::string n = std::to_string(k + 1);
    ini += "KEY" + n + "=" + Stored(key.begin, rule.codePage) + "\n";
    ini += "KEY" + n + "_=" + Stored(key.endText, rule.codePage) + "\n";
    ini += "KEY" + n + "_LIST=" + key.endKind + "\n";
  }
  return ini + "CODEPAGE=" + rule.codePage + "\n";
}

// The arguments stay UTF-8 even when the rule's code page is 932, so the run itself must convert
// them. With --no-ini no settings file can supply part of the rule and hide a missing argument.
std::vector<std::string> ArgsFor(const GeneratedRule& rule) {
  std::vector<std::string> args = {"--no-ini", "--code-page", rule.codePage};
  for (std::size_t k = 0; k < rule.keys.size(); ++k) {
    const std::string n = std::to_string(k + 1);
    // One option takes its value as a separate argument and the other after "=", so both spellings
    // are covered.
    args.insert(args.end(),
                {"--key", n + "=" + rule.keys[k].begin, "--end=" + n + "=" + rule.keys[k].endArg});
  }
  return args;
}

// Three records in which every key has a value ended by its end.
std::string InputFor(const GeneratedRule& rule) {
  std::string text;
  for (int record = 0; record < 3; ++record) {
    // Keys appear in rule order, and each value is "v", the record and the zero-based key: "v01"
    // for the second key of the first record. Such a value contains none of the begins or ends, so
    // it cannot be cut short by accident.
    for (std::size_t k = 0; k < rule.keys.size(); ++k)
      text += rule.keys[k].begin + "v" + std::to_string(record) + std::to_string(k) +
              rule.keys[k].endBytes;
    text += "\n";
  }
  // Converted once as a whole, so begins, ends and values share the code page in which the rule is
  // stored.
  return InCodePage(text, rule.codePage);
}

class CliRuleTest : public CliTest {
 protected:
  // The report for the rule given on the command line, and for the same rule in a file.
  std::pair<RunResult, RunResult> BothWays(const GeneratedRule& rule) {
    // Both files are overwritten on each call, so a test may call this in a loop, one rule after
    // another.
    WriteBytes(input_, InputFor(rule));
    WriteBytes(ini_, IniFor(rule));
    std::vector<std::string> args = ArgsFor(rule);
    args.push_back(input_.string());
    // A braced list is evaluated left to right: the typed rule runs first and is the pair's first
    // member. RunBare adds no settings file of its own, which --no-ini would refuse.
    return {RunBare(args), RunBare({"--ini", ini_.string(), input_.string()})};
  }

  void SetUp() override {
    CliTest::SetUp();
    // Only the path is set here; a test that uses it writes the file first.
    input_ = folder() / "input.txt";
  }

  std::filesystem::path input_;
};

TEST_F(CliRuleTest, CommandLineRuleGivesTheBytesOfTheSameRuleInAFile) {
  int rulesWithRows = 0;
  for (std::uint32_t seed = 0; seed < 60; ++seed) {
    const GeneratedRule rule = Generate(seed);
    const auto [typed, filed] = BothWays(rule);
    // The run with the file is checked first, so a generated rule that is itself unusable shows up
    // there and not as a command line failure.
    ASSERT_EQ(filed.exitCode, kExitOk) << "seed " << seed << ": " << filed.err;
    ASSERT_EQ(typed.exitCode, kExitOk) << "seed " << seed << ": " << typed.err;
    ASSERT_EQ(typed.out, filed.out) << "seed " << seed << "\n" << IniFor(rule);
    // Two empty reports would also be equal; counting the non-empty ones proves that the
    // comparison saw rows for all 60 seeds.
    rulesWithRows += typed.out.empty() ? 0 : 1;
  }
  EXPECT_EQ(rulesWithRows, 60);
}

TEST_F(CliRuleTest, PrintedRuleReadsBackAsTheSameRule) {
  for (std::uint32_t seed = 0; seed < 60; ++seed) {
    const GeneratedRule rule = Generate(seed);
    WriteBytes(ini_, IniFor(rule));
    std::vector<std::string> args = ArgsFor(rule);
    // No input file is passed, because --print-rule refuses one.
    args.push_back("--print-rule");
    const RunResult typed = RunBare(args);
    ASSERT_EQ(typed.exitCode, kExitOk) << typed.err;
    const auto printedIni = folder() / "printed.ini";
    WriteBytes(printedIni, typed.out);
    const ProfileFile expected(ini_);
    const ProfileFile actual(printedIni);
    const Rule want = LoadRule(expected);
    const Rule got = LoadRule(actual);
    // All key indexes are compared, not just the generated ones, so the empty KEYn lines printed
    // for unused keys must read back as unset too.
    for (const KeyIndex k : kKeyIndexes) {
      const int number = KeyNumberOf(k).value();
      EXPECT_EQ(got.keys[k].beginText, want.keys[k].beginText)
          << "seed " << seed << " key " << number;
      EXPECT_EQ(got.keys[k].endText, want.keys[k].endText) << "seed " << seed << " key " << number;
    }
    EXPECT_EQ(LoadCodePage(actual).id(), LoadCodePage(expected).id()) << "seed " << seed;
    // Spaces stay "~" in the printed section, as the window stores them.
    EXPECT_EQ(typed.out.find(' '), std::string::npos) << typed.out;
  }
}

TEST_F(CliRuleTest, PrintedRuleKeepsTheSettingsFilesOptions) {
  WriteBytes(ini_,
             "[RULE]\nSTART=go\nKEY1=a~b\nKEY1_=x\nKEY1_LIST=1\nKEY2=c\nKEY2_=~\nCSV1=0\n"
             "CODEPAGE=65001\n[COL]\n0=80\n");
  const RunResult result = RunCli({"--print-rule"});
  EXPECT_EQ(result.exitCode, kExitOk) << result.err;
  // KEY1_=x comes back empty because kind 1 ends the value at a line break and the text plays no
  // part. Missing entries are printed with their defaults, such as KEY2_LIST=0 and CSV2=1, and the
  // [COL] section is not part of the rule.
  EXPECT_EQ(result.out,
            "[RULE]\nSTART=go\nKEY1=a~b\nKEY2=c\nKEY3=\nKEY4=\nKEY5=\nKEY1_=\nKEY2_=~\nKEY3_=\n"
            "KEY4_=\nKEY5_=\nKEY1_LIST=1\nKEY2_LIST=0\nKEY3_LIST=0\nKEY4_LIST=0\nKEY5_LIST=0\n"
            "CSV1=0\nCSV2=1\nCODEPAGE=65001\n");
}

// Keys given on the command line replace the file's keys of the same number; the rest stay.
TEST_F(CliRuleTest, CommandLineKeysReplaceTheFilesKeys) {
  WriteBytes(input_, "name:carol;age:30\nname:bob;age:41\n");
  const std::string before = ReadBytes(ini_);
  struct Case {
    std::vector<std::string> args;
    std::string report;
  };
  // In the first case only key 1's end changes, so "carol" stops at ";" and age still runs to the
  // line feed. In the second, begin "g" matches inside "age:30" and leaves "e:30". In the third,
  // "--key=2=" splits into number 2 and an empty text, which clears key 2 and empties its column.
  const Case cases[] = {
      {{"--end", "1=;"},
       "1,\"carol\",\"30\",\"\",\"\",\"\"\r\n2,\"bob\",\"41\",\"\",\"\",\"\"\r\n"},
      // Key 2 keeps the file's LF end.
      {{"--end", "1=;", "--key", "2=g"},
       "1,\"carol\",\"e:30\",\"\",\"\",\"\"\r\n2,\"bob\",\"e:41\",\"\",\"\",\"\"\r\n"},
      {{"--key=2=", "--end", "1=;"},
       "1,\"carol\",\"\",\"\",\"\",\"\"\r\n2,\"bob\",\"\",\"\",\"\",\"\"\r\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back(input_.string());
    const RunResult result = RunCli(args);
    EXPECT_EQ(result.exitCode, kExitOk) << result.err;
    EXPECT_EQ(result.out, c.report) << ::testing::PrintToString(c.args);
  }
  // The overrides apply to the run alone; the settings file keeps its exact bytes.
  EXPECT_EQ(ReadBytes(ini_), before);
}

// "^" is a begin at the line start, "text:^" the begin string "^"; a key given as a begin
// string on the command line no longer begins at the line start that the file says.
TEST_F(CliRuleTest, CaretIsALineStartAndTextCaretABeginString) {
  WriteBytes(input_, "10:00 [INFO] a\n10:01 [WARN] b\n^x ^y z\n");
  // KEY1 is empty on purpose: KEY1_BOL=1 makes the line start its begin, and "~" is the stored
  // form of a space as its end.
  WriteBytes(ini_, "[RULE]\nKEY1=\nKEY1_BOL=1\nKEY1_=~\nCODEPAGE=65001\n");
  struct Case {
    std::vector<std::string> args;
    std::string report;
  };
  // On the third line key 1 takes "^x" from the line start, and key 3 searches only after that, so
  // it finds "^y" and reports "y", not "x". In the last case "[" replaces the line start of key 1,
  // so the third line, which has no "[", gives no row.
  const Case cases[] = {
      {{"--key", "1=^", "--end", "1= ", "--key", "2=[", "--end", "2=]", "--key", "3=text:^",
        "--end", "3= "},
       "1,\"10:00\",\"INFO\",\"\",\"\",\"\"\r\n2,\"10:01\",\"WARN\",\"\",\"\",\"\"\r\n"
       "3,\"^x\",\"\",\"y\",\"\",\"\"\r\n"},
      // The file's key 1 begins at the line start.
      {{"--key", "2=[", "--end", "2=]"},
       "1,\"10:00\",\"INFO\",\"\",\"\",\"\"\r\n2,\"10:01\",\"WARN\",\"\",\"\",\"\"\r\n"
       "3,\"^x\",\"\",\"\",\"\",\"\"\r\n"},
      {{"--key", "1=[", "--end", "1=]"},
       "1,\"INFO\",\"\",\"\",\"\",\"\"\r\n2,\"WARN\",\"\",\"\",\"\",\"\"\r\n"},
  };
  const std::string before = ReadBytes(ini_);
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back(input_.string());
    const RunResult result = RunCli(args);
    EXPECT_EQ(result.exitCode, kExitOk) << result.err;
    EXPECT_EQ(result.out, c.report) << ::testing::PrintToString(c.args);
  }
  EXPECT_EQ(ReadBytes(ini_), before);
  // A line start key is printed as an empty KEY1 plus KEY1_BOL=1, and the BOL entry is left out
  // for the other keys. With neither a file nor --code-page, the code page is 932.
  const RunResult printed = RunBare({"--no-ini", "--key", "1=^", "--end", "1=lf", "--print-rule"});
  EXPECT_EQ(printed.exitCode, kExitOk) << printed.err;
  EXPECT_EQ(printed.out,
            "[RULE]\nKEY1=\nKEY2=\nKEY3=\nKEY4=\nKEY5=\nKEY1_=\nKEY2_=\nKEY3_=\nKEY4_=\nKEY5_=\n"
            "KEY1_LIST=3\nKEY2_LIST=0\nKEY3_LIST=0\nKEY4_LIST=0\nKEY5_LIST=0\nKEY1_BOL=1\n"
            "CSV1=1\nCSV2=1\nCODEPAGE=932\n");
}

// The file has no CODEPAGE entry, so its rule is read as 932. Unless KEY1 were converted to UTF-8
// along with the code page, its bytes would not match the input and the report would lack both
// names.
TEST_F(CliRuleTest, CodePageChangeConvertsTheFilesRule) {
  // The file's rule is Shift_JIS; the input is UTF-8.
  WriteBytes(ini_, "[RULE]\nKEY1=" + InCodePage("名前：", "932") + "\nKEY1_LIST=3\n");
  WriteBytes(input_, "名前：山田\n名前：鈴木\n");
  const RunResult result = RunCli({"--code-page", "65001", input_.string()});
  EXPECT_EQ(result.exitCode, kExitOk) << result.err;
  EXPECT_EQ(result.out, "1,\"山田\",\"\",\"\",\"\",\"\"\r\n2,\"鈴木\",\"\",\"\",\"\",\"\"\r\n");
}

// An EUC-JP log picked up with the Shift_JIS rule of the settings file: the rule follows the code
// page, and groups and their order are EUC-JP's (half-width kana before kanji, as in Shift_JIS).
TEST_F(CliRuleTest, EucJpCodePageGroupsAndSortsTheLog) {
  WriteBytes(ini_, "[RULE]\nKEY1=" + InCodePage("名前：", "932") + "\nKEY1_LIST=3\n");
  WriteBytes(input_, InCodePage("名前：山田\n名前：ｱｲ\n名前：山田\n名前：髙橋\n", "51932"));
  // UTF-8 output lets the expected report be a plain literal, while matching, grouping and sorting
  // still work on EUC-JP bytes.
  const RunResult result = RunCli({"--code-page", "51932", "--group", "1", "--sort", "1",
                                   "--output-encoding", "utf-8", input_.string()});
  EXPECT_EQ(result.exitCode, kExitOk) << result.err;
  EXPECT_EQ(result.out,
            "1,\"ｱｲ\",\"1\",\"\",\"\",\"\"\r\n2,\"山田\",\"2\",\"\",\"\",\"\"\r\n"
            "3,\"髙橋\",\"1\",\"\",\"\",\"\"\r\n");
  // The printed section must hold the converted begin next to the new CODEPAGE; the old bytes
  // under the new number would read back as another rule.
  const RunResult rule = RunCli({"--code-page", "51932", "--print-rule"});
  EXPECT_EQ(rule.exitCode, kExitOk) << rule.err;
  EXPECT_NE(rule.out.find("KEY1=" + InCodePage("名前：", "51932") + "\n"), std::string::npos)
      << rule.out;
  EXPECT_NE(rule.out.find("CODEPAGE=51932\n"), std::string::npos) << rule.out;
}

struct RefusalCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  std::vector<std::string> args;  // "FILE" stands for the people file
  std::string reason;
};

// RunCli passes --ini itself, which is why IniAndNoIni lists only --no-ini. The length limit
// counts bytes in the rule's code page: ten hiragana take 2 bytes each in Shift_JIS, 20 in all and
// one over the limit of 19.
const RefusalCase kRefusalCases[] = {
    {"KeyOutOfRange", {"--key", "6=x", "FILE"}, "--key 6=x: the key must be 1 to 5, as N=TEXT"},
    {"KeyWithoutEquals", {"--key", "1", "FILE"}, "--key 1: the key must be 1 to 5, as N=TEXT"},
    {"KeyTwice", {"--key", "1=a", "--key", "1=b", "FILE"}, "--key 1 is given twice"},
    {"EndTwice", {"--end", "1=lf", "--end", "1=cr", "FILE"}, "--end 1 is given twice"},
    {"EndWithoutBegin", {"--end", "3=;", "FILE"}, "--end 3: key 3 has no begin string"},
    {"EndOfAClearedKey",
     {"--key", "2=", "--end", "2=;", "FILE"},
     "--end 2: key 2 has no begin string"},
    {"BeginTooLong",
     {"--key", "1=" + std::string(20, 'b'), "FILE"},
     "--key 1: \"" + std::string(20, 'b') + "\" is longer than 19 bytes"},
    {"BeginTooLongInTheCodePage",
     {"--key", "1=あいうえおかきくけこ", "FILE"},
     "--key 1: \"あいうえおかきくけこ\" is longer than 19 bytes"},
    {"Tilde",
     {"--key", "1=a~b", "FILE"},
     "--key 1: \"a~b\" holds a \"~\", which kep.ini keeps for spaces"},
    {"LineBreakInAText",
     {"--end", "1=a\nb", "FILE"},
     "--end 1: \"a\nb\" holds a line break; end at one with lf, crlf or cr"},
    {"TabAtTheEdge",
     {"--key", "1=\tx", "FILE"},
     "--key 1: \"\tx\" begins or ends with a tab, which kep.ini cannot keep"},
    {"NotInShiftJis",
     {"--key", "1=\xF0\x9F\x98\x80", "FILE"},
     "--key 1: \"\xF0\x9F\x98\x80\" cannot be written in the rule's code page"},
    {"OtherCodePage",
     {"--code-page", "1252", "FILE"},
     "--code-page 1252: the code page must be 932, 65001 or 51932"},
    {"IniAndNoIni", {"--no-ini", "--key", "1=a", "FILE"}, "--ini and --no-ini exclude each other"},
    {"PrintRuleWithAFile",
     {"--print-rule", "FILE"},
     "--print-rule takes only --ini, --no-ini, --key, --end and --code-page"},
    {"PrintRuleWithGrouping",
     {"--print-rule", "--group", "1"},
     "--print-rule takes only --ini, --no-ini, --key, --end and --code-page"},
    {"AmbiguousPrefix", {"--n", "FILE"}, "option --n is ambiguous: --ne, --no-ini, --null"},
    {"AmbiguousPrefixWithValue", {"--e=1=x", "FILE"}, "option --e is ambiguous: --eq, --end"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RefusalCase; without it a failure would show the struct as raw bytes.
void PrintTo(const RefusalCase& testCase, std::ostream* out) {
  *out << testCase.name;
}

class RefusalTable : public CliRuleTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTable, RefusedBeforeAnythingIsRead) {
  std::vector<std::string> args = GetParam().args;
  // The people file's path is known only once the fixture has run, so the static table holds a
  // placeholder that is replaced in this copy.
  for (std::string& arg : args) {
    if (arg == "FILE")
      arg = people_.string();
  }
  const std::string before = ReadBytes(ini_);
  const RunResult result = RunCli(args);
  EXPECT_EQ(result.exitCode, kExitUsage);
  // The whole error output is compared, so a second message or a warning would fail the case as
  // well.
  EXPECT_EQ(result.err, UsageError(GetParam().reason));
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(ReadBytes(ini_), before);
}

INSTANTIATE_TEST_SUITE_P(Cli, RefusalTable, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(CliRuleTest, RuleFromTheCommandLineAloneMustHaveAKey) {
  const RunResult result = RunBare({"--no-ini", "--end", "1=lf", people_.string()});
  EXPECT_EQ(result.exitCode, kExitUsage);
  // Only the first line is compared, which leaves the text after it free to change.
  EXPECT_EQ(result.err.substr(0, result.err.find('\n')),
            "skerrivel-cli: --end 1: key 1 has no begin string");
  // With no key option at all there is no argument to blame, so the message names key 1 and the
  // command line as the place where the rule was sought.
  const RunResult empty = RunBare({"--no-ini", people_.string()});
  EXPECT_EQ(empty.exitCode, kExitUsage);
  EXPECT_EQ(empty.err.substr(0, empty.err.find('\n')),
            "skerrivel-cli: no rule is set: key 1 has no begin string in the command line");
}

// The text that cannot be converted comes from the file, so the message names KEY1 of the settings
// file. It is still a usage error, because the same file is valid under its own code page and only
// the option asks for 932.
TEST_F(CliRuleTest, CodePageChangeRefusedWhenTheFilesRuleCannotFollow) {
  WriteBytes(ini_, "[RULE]\nKEY1=\xF0\x9F\x98\x80\nCODEPAGE=65001\n");
  const RunResult result = RunCli({"--code-page", "932", people_.string()});
  EXPECT_EQ(result.exitCode, kExitUsage);
  EXPECT_EQ(result.err.substr(0, result.err.find('\n')),
            "skerrivel-cli: --code-page: KEY1 of the settings file cannot be written in code page "
            "932");
}

}  // namespace
}  // namespace skerrivel::cli::test
