// Rules from the file itself and named rules from the command line: --propose-rule's section read
// back with --ini, --save-rule, --list-rules and --rule across separate runs, and every refusal
// with its message.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"

namespace skerrivel::cli::test {
namespace {

namespace fs = std::filesystem;

// Cuts at the first LF only, so a report line that ends in CR LF keeps its CR and the expected
// strings end in \r. Text without an LF comes back whole, since substr then gets npos as its
// length.
std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

std::size_t Lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

class CliNamedRulesTest : public CliTest {
 protected:
  fs::path Example(const std::string& path) const {
    return fs::path(SKERRIVEL_SOURCE_DIR) / "examples" / path;
  }
  // Only builds the path and creates nothing, so a test can take a missing folder here as proof
  // that no rule was saved.
  fs::path rules() const { return folder() / "rules"; }
};

// The proposed section, saved as a settings file, picks the file up with as many rows as the
// example's own rule and the same record starts.
TEST_F(CliNamedRulesTest, ProposedRuleReadBackWithIniGivesRows) {
  for (const std::string example : {"access/access.log", "sales/sales-slips.txt"}) {
    SCOPED_TRACE(example);
    // RunBare is for command lines that choose their own settings with --no-ini or --ini; here no
    // existing rule may take part in the proposal.
    const RunResult proposed = RunBare({"--no-ini", "--propose-rule", Example(example).string()});
    ASSERT_EQ(proposed.exitCode, kExitOk) << proposed.err;
    // Starting rfind at 0 leaves position 0 as the only possible match, which makes this a
    // starts-with check.
    EXPECT_EQ(proposed.out.rfind("[RULE]\nKEY1=", 0), 0u) << proposed.out;
    const fs::path written = folder() / "proposed.ini";
    WriteBytes(written, proposed.out);
    // Grouping by column 1 reduces each report to its distinct first values and their counts, so
    // the two rules may differ in their other columns and still agree here.
    const RunResult rows =
        RunBare({"--ini", written.string(), "--group", "1", Example(example).string()});
    ASSERT_EQ(rows.exitCode, kExitOk) << rows.err;
    const fs::path own = Example(example).parent_path() / "kep.ini";
    const RunResult ownRows =
        RunBare({"--ini", own.string(), "--group", "1", Example(example).string()});
    ASSERT_EQ(ownRows.exitCode, kExitOk) << ownRows.err;
    // Two empty reports would also be equal, so the comparison below means something only with
    // rows to compare.
    EXPECT_GT(Lines(rows.out), 5u);
    EXPECT_EQ(rows.out, ownRows.out);
  }
  EXPECT_FALSE(fs::exists(rules()));
}

TEST_F(CliNamedRulesTest, NothingProposableSaysWhyAndWritesNothing) {
  WriteBytes(folder() / "empty.log", "");
  // The literal is split after \x7f because the E of ELF is a hex digit and would join the escape.
  // The length 16 is needed because without it the string would stop at the first NUL, after 7
  // bytes.
  WriteBytes(folder() / "data.bin", std::string("\x7f"
                                                "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0",
                                                16));
  struct Case {
    std::string file;
    std::string message;
  };
  const Case cases[] = {
      {"empty.log", "no rule could be proposed for %: it holds no text"},
      {"data.bin", "no rule could be proposed for %: it is not text"},
      {"missing.log", "%: No such file or directory"},
  };
  for (const Case& c : cases) {
    const std::string path = (folder() / c.file).string();
    const RunResult result = RunCli({"--propose-rule", path, "--save-rule", "x"});
    EXPECT_EQ(result.exitCode, kExitFileError) << c.file;
    std::string message = c.message;
    message.replace(message.find('%'), 1, path);
    EXPECT_EQ(result.err, "skerrivel-cli: " + message + "\n");
    EXPECT_EQ(result.out, "");
  }
  EXPECT_FALSE(fs::exists(rules()));
}

// Saved in one run, listed and used in the next ones; replaced only when asked.
TEST_F(CliNamedRulesTest, SavedRulesAreListedAndUsedByLaterRuns) {
  const RunResult proposed =
      RunCli({"--propose-rule", Example("access/access.log").string(), "--save-rule", "web"});
  ASSERT_EQ(proposed.exitCode, kExitOk) << proposed.err;
  // Saved after web but listed before it, so the list follows the names and not the order of
  // saving.
  ASSERT_EQ(RunCli({"--key", "1=age:", "--save-rule", "ages"}).exitCode, kExitOk);
  EXPECT_EQ(RunCli({"--list-rules"}).out, "ages\nweb\n");
  EXPECT_TRUE(fs::exists(rules() / "web.ini"));

  const RunResult web = RunCli({"--rule", "web", Example("access/access.log").string()});
  ASSERT_EQ(web.exitCode, kExitOk) << web.err;
  EXPECT_EQ(FirstLine(web.out),
            "1,\"2024-04-10T09:15:02+09:00\",\"203.0.113.5\",\"GET\",\"200\",\"12\"\r");
  // The rule was saved from --key 1=age: alone, so age is the first column and the four after it
  // stay empty.
  const RunResult ages = RunCli({"--rule", "ages", people_.string()});
  EXPECT_EQ(FirstLine(ages.out), "1,\"30\",\"\",\"\",\"\",\"\"\r");
  // The settings file's own rule is untouched by all of it.
  EXPECT_EQ(ReadBytes(ini_), kRuleIni);
  EXPECT_EQ(RunCli({people_.string()}).out, kPeopleReport);

  // With no --key, what is saved is the rule of the settings file. The plain save must fail
  // because ages exists; after --replace, the same name gives kPeopleReport instead of the lone
  // age column.
  const RunResult again = RunCli({"--save-rule", "ages"});
  EXPECT_EQ(again.exitCode, kExitUsage);
  EXPECT_EQ(FirstLine(again.err),
            "skerrivel-cli: --save-rule: a rule named ages already exists (--replace replaces it)");
  ASSERT_EQ(RunCli({"--save-rule", "ages", "--replace"}).exitCode, kExitOk);
  EXPECT_EQ(RunCli({"--rule", "ages", people_.string()}).out, kPeopleReport);
}

// A file of the library that holds no rule is named; the others are listed; the status says the
// list is not all of the library.
TEST_F(CliNamedRulesTest, BrokenRuleFileIsNamedAndTheOthersListed) {
  ASSERT_EQ(RunCli({"--save-rule", "people"}).exitCode, kExitOk);
  // The section is there but sets KEY2 without a KEY1, which is expected to count as no rule at
  // all.
  WriteBytes(rules() / "broken.ini", "[RULE]\nKEY2=only\n");
  const RunResult listed = RunCli({"--list-rules"});
  EXPECT_EQ(listed.exitCode, kExitFileError);
  EXPECT_EQ(listed.out, "people\n");
  EXPECT_EQ(listed.err, "skerrivel-cli: " + (rules() / "broken.ini").string() + " holds no rule\n");
  const RunResult used = RunCli({"--rule", "broken", people_.string()});
  EXPECT_EQ(used.exitCode, kExitUsage);
  EXPECT_EQ(FirstLine(used.err), "skerrivel-cli: --rule: the rule file of broken holds no rule");
}

// name becomes the last part of the test's name, so it must be unique and hold only letters,
// digits or underscores. An argument that is exactly FILE is replaced by the people file's path at
// run time.
struct Refused {
  const char* name;
  std::vector<std::string> args;
  std::string reason;
};

// 65 is the shortest length past the limit of 64. The name ../kep breaks both the separator rule
// and the dots rule, and the separator is the one expected in the message.
const Refused kRefusals[] = {
    {"EmptyName", {"--save-rule", ""}, "--save-rule: the rule has no name"},
    {"LongName",
     {"--save-rule", std::string(65, 'n')},
     "--save-rule: the rule's name is longer than 64 bytes"},
    {"Separator",
     {"--save-rule", "a/b"},
     "--save-rule: a rule's name cannot hold \"/\" or \"\\\": a/b"},
    {"DotDot",
     {"--save-rule", ".."},
     "--save-rule: a rule's name cannot hold \"..\" or start with \".\": .."},
    {"Control",
     {"--save-rule", "a\tb"},
     "--save-rule: a rule's name cannot hold control characters"},
    {"UnknownRule", {"--rule", "nothing", "FILE"}, "--rule: there is no rule named nothing"},
    {"RuleNameWithDots",
     {"--rule", "../kep", "FILE"},
     "--rule: a rule's name cannot hold \"/\" or \"\\\": ../kep"},
    {"NothingToSave", {"--no-ini", "--save-rule", "x"}, "--save-rule x: no rule is set to save"},
    {"ProposeWithAFile",
     {"--propose-rule", "FILE", "FILE"},
     "--propose-rule takes only --ini, --no-ini and --save-rule"},
    {"ListWithAKey", {"--list-rules", "--key", "1=a"}, "--list-rules takes only --ini"},
    {"SaveWithAReport",
     {"--save-rule", "x", "FILE"},
     "--save-rule takes only the rule's options, --print-rule and --replace"},
    {"ReplaceAlone", {"--replace", "FILE"}, "--replace is for --save-rule"},
};

class CliNamedRuleRefusals : public CliNamedRulesTest,
                             public ::testing::WithParamInterface<Refused> {};

TEST_P(CliNamedRuleRefusals, RefusedWithItsMessageAndNothingWritten) {
  std::vector<std::string> args = GetParam().args;
  for (std::string& arg : args) {
    if (arg == "FILE")
      arg = people_.string();
  }
  // The --no-ini case needs RunBare: RunCli's settings file holds a rule that could be saved, and
  // the case expects that there is none.
  const RunResult result =
      std::find(args.begin(), args.end(), "--no-ini") != args.end() ? RunBare(args) : RunCli(args);
  EXPECT_EQ(result.exitCode, kExitUsage);
  EXPECT_EQ(result.err, UsageError(GetParam().reason));
  EXPECT_EQ(result.out, "");
  // A refusal must come before any write: neither the rule library's folder nor a change to the
  // settings file may be left behind.
  EXPECT_FALSE(fs::exists(rules()));
  EXPECT_EQ(ReadBytes(ini_), kRuleIni);
}

INSTANTIATE_TEST_SUITE_P(Cli, CliNamedRuleRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Messages in Japanese where the locale says so.
TEST_F(CliNamedRulesTest, RefusalsInJapanese) {
  const LocaleEnvironment japanese("ja_JP.UTF-8");
  ASSERT_EQ(RunCli({"--save-rule", "p"}).exitCode, kExitOk);
  EXPECT_EQ(FirstLine(RunCli({"--save-rule", "p"}).err),
            "skerrivel-cli: --save-rule: ルール「p」はもうあります (--replace で置き換えます)");
  EXPECT_EQ(FirstLine(RunCli({"--rule", "q", people_.string()}).err),
            "skerrivel-cli: --rule: ルール「q」はありません");
  WriteBytes(folder() / "empty.log", "");
  // The whole of stderr is compared here, as this file error is one line; the usage errors above
  // are cut to their first line.
  EXPECT_EQ(RunCli({"--propose-rule", (folder() / "empty.log").string()}).err,
            "skerrivel-cli: " + (folder() / "empty.log").string() +
                " からはルールを提案できません: テキストがありません\n");
}

}  // namespace
}  // namespace skerrivel::cli::test
