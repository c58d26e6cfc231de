// skerrivel-cli's arguments: conditions, grouping and sorting change the report as the window's
// search would; bad usage is refused with exit code 2 and a reason, before any file is read.
#include "tests/cli/cli_fixture.h"

namespace skerrivel::cli::test {
namespace {

struct ReportCase {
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

class ReportTable : public CliTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(ReportTable, ShapesTheReport) {
  std::vector<std::string> args = GetParam().args;
  args.push_back(people_.string());
  const RunResult result = RunCli(args);
  EXPECT_EQ(result.exitCode, kExitOk) << result.err;
  EXPECT_EQ(result.out, GetParam().report);
}

INSTANTIATE_TEST_SUITE_P(Cli, ReportTable, ::testing::ValuesIn(kReportCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct UsageCase {
  const char* name;
  std::vector<std::string> args;  // "FILE" stands for the people file
  std::string reason;
};

const UsageCase kUsageCases[] = {
    {"NoFile", {}, "no FILE given"},
    {"TwoFiles", {"FILE", "FILE"}, "only one FILE can be picked up"},
    {"UnknownOption", {"--bogus", "FILE"}, "unknown option --bogus"},
    {"KeyOutOfRange", {"--eq", "6=x", "FILE"}, "--eq 6=x: the key must be 1 to 5, as K=TEXT"},
    {"ConditionWithoutEquals", {"--ne", "1x", "FILE"}, "--ne 1x: the key must be 1 to 5"},
    {"EqualAndNotEqualOnOneKey",
     {"--eq", "1=a", "--ne", "1=b", "FILE"},
     "key 1 takes --eq or --ne, not both"},
    {"FourValuesOnOneKey",
     {"--eq", "3=a", "--eq", "3=b", "--eq", "3=c", "--eq", "3=d", "FILE"},
     "key 3 takes at most three values"},
    {"ConditionTooLong", {"--eq", "1=" + std::string(100, 'x'), "FILE"}, "longer than 99 bytes"},
    {"ConditionOutsideTheCodePage", {"--eq", "1=\xF0\x9F\x98\x80", "FILE"}, "cannot be written"},
    {"GroupKeyOutOfRange", {"--group", "0", "FILE"}, "--group needs a key from 1 to 5"},
    {"MinGroupNotDigits", {"--min-group", "2x", "FILE"}, "--min-group needs 1 to 5 digits"},
    {"MinGroupTooLong", {"--min-group", "123456", "FILE"}, "--min-group needs 1 to 5 digits"},
    {"SortColumnOutOfRange", {"--sort", "7", "FILE"}, "--sort 7: the column must be 1 to 6"},
    {"SortDirectionUnknown", {"--sort", "1:up", "FILE"}, "the direction must be asc or desc"},
    {"SortColumnNotInTheList", {"--sort", "3", "FILE"}, "--sort 3: the list has 2 value columns"},
    {"OutputWithoutPath", {"FILE", "-o"}, "-o needs a path"},
};

void PrintTo(const UsageCase& testCase, std::ostream* out) {
  *out << testCase.name;
}

class UsageTable : public CliTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageTable, RefusedWithAReason) {
  std::vector<std::string> args = GetParam().args;
  for (std::string& arg : args) {
    if (arg == "FILE")
      arg = people_.string();
  }
  const RunResult result = RunCli(args);
  EXPECT_EQ(result.exitCode, kExitUsage);
  EXPECT_EQ(result.err.rfind("skerrivel-cli: ", 0), 0u) << result.err;
  EXPECT_NE(result.err.find(GetParam().reason), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("skerrivel-cli [--ini PATH]"), std::string::npos) << "usage shown";
  EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(Cli, UsageTable, ::testing::ValuesIn(kUsageCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(CliTest, SettingsFileWithoutARuleIsBadUsage) {
  WriteBytes(ini_, "[RULE]\nCSV1=1\n");
  const RunResult result = RunCli({people_.string()});
  EXPECT_EQ(result.exitCode, kExitUsage);
  EXPECT_NE(result.err.find("ルールが設定されていません (" + ini_.string() + ")"),
            std::string::npos)
      << result.err;
}

TEST_F(CliTest, MissingSettingsFileIsAFileError) {
  std::filesystem::remove(ini_);
  const RunResult result = RunCli({people_.string()});
  EXPECT_EQ(result.exitCode, kExitFileError);
  EXPECT_EQ(result.err, "skerrivel-cli: " + ini_.string() + " が見つかりませんでした。\n");
}

TEST_F(CliTest, HelpAndVersionSucceedWithoutAFile) {
  const RunResult help = RunCli({"--help"});
  EXPECT_EQ(help.exitCode, kExitOk);
  EXPECT_NE(help.out.find("skerrivel-cli [--ini PATH]"), std::string::npos);
  const RunResult version = RunCli({"--version"});
  EXPECT_EQ(version.exitCode, kExitOk);
  EXPECT_EQ(version.out.rfind("skerrivel-cli 1.", 0), 0u) << version.out;
  EXPECT_EQ(help.err + version.err, "");
}

}  // namespace
}  // namespace skerrivel::cli::test
