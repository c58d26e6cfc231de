// skerrivel-cli --compare A B: each group's count on both sides, the difference and the ratio,
// the groups of one side marked, from partial reports or from files read with the rule.
#include <filesystem>

#include "tests/cli/cli_fixture.h"

namespace skerrivel::cli::test {
namespace {

class CliCompareTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    // Ages 30 twice, 25 and 41 in people; 25 twice, 30 and 52 in later.
    later_ = folder() / "later.txt";
    WriteBytes(later_, "name:a\nage:25\nname:b\nage:52\nname:c\nage:25\nname:d\nage:30\n");
  }

  std::string Partial(const std::filesystem::path& log, const std::string& name,
                      std::vector<std::string> options = {"--group", "2"}) const {
    const std::string out = (folder() / name).string();
    options.insert(options.end(), {"--partial", "-o", out, log.string()});
    EXPECT_EQ(RunCli(options).exitCode, kExitOk);
    return out;
  }

  std::filesystem::path later_;
};

TEST_F(CliCompareTest, GroupsOfBothSidesWithTheirDifferenceAndRatio) {
  const std::string before = Partial(people_, "before");
  const std::string after = Partial(later_, "after");
  const std::string expected =
      "\"No\",\"age:\",\"A\",\"B\",\"difference\",\"ratio\",\"only in\"\r\n"
      "1,\"30\",\"2\",\"1\",\"-1\",\"0.50\",\"\"\r\n"
      "2,\"25\",\"1\",\"2\",\"1\",\"2.00\",\"\"\r\n"
      "3,\"41\",\"1\",\"0\",\"-1\",\"0.00\",\"A\"\r\n"
      "4,\"52\",\"0\",\"1\",\"1\",\"\",\"B\"\r\n";
  const RunResult partials = RunBare({"--compare", "--header", before, after});
  EXPECT_EQ(partials.exitCode, kExitOk) << partials.err;
  EXPECT_EQ(partials.out, expected);
  // A side read from its file with the command line's rule gives the same.
  EXPECT_EQ(RunCli({"--group", "2", "--compare", "--header", before, later_.string()}).out,
            expected);
  EXPECT_EQ(
      RunCli({"--group", "2", "--compare", "--header", people_.string(), later_.string()}).out,
      expected);
  // By the difference, the largest rise first, equal ones in their order.
  EXPECT_EQ(RunBare({"--compare", "--by-difference", before, after}).out,
            "1,\"25\",\"1\",\"2\",\"1\",\"2.00\",\"\"\r\n"
            "2,\"52\",\"0\",\"1\",\"1\",\"\",\"B\"\r\n"
            "3,\"30\",\"2\",\"1\",\"-1\",\"0.50\",\"\"\r\n"
            "4,\"41\",\"1\",\"0\",\"-1\",\"0.00\",\"A\"\r\n");
}

TEST_F(CliCompareTest, SidesOfAnotherRuleAreRefused) {
  const std::string byAge = Partial(people_, "by-age");
  const std::string byName = Partial(later_, "by-name", {"--group", "1"});
  const RunResult partials = RunBare({"--compare", byAge, byName});
  EXPECT_EQ(partials.exitCode, kExitFileError);
  EXPECT_EQ(partials.err, "skerrivel-cli: " + byName +
                              ": made by another rule or conditions than " + byAge +
                              ": grouped 1 here, grouped 2 there\n");
  const RunResult againstFile = RunCli({"--group", "1", "--compare", people_.string(), byAge});
  EXPECT_EQ(againstFile.exitCode, kExitFileError);
  EXPECT_EQ(againstFile.err, "skerrivel-cli: " + byAge +
                                 ": made by another rule or conditions than the command line's "
                                 "rule: grouped 2 here, grouped 1 there\n");
  EXPECT_EQ(againstFile.out, "");
}

// Two days of the rotated example, as the README shows them.
TEST_F(CliCompareTest, TwoDaysOfTheRotatedExample) {
  const std::filesystem::path rotated = SKERRIVEL_SOURCE_DIR "/examples/rotated";
  const std::filesystem::path ini = SKERRIVEL_SOURCE_DIR "/examples/rotated.ini";
  const RunResult result =
      RunBare({"--ini", ini.string(), "--group", "3", "--compare", "--header", "--by-difference",
               (rotated / "app.log.1").string(), (rotated / "app.log").string()});
  EXPECT_EQ(result.exitCode, kExitOk) << result.err;
  EXPECT_EQ(result.out,
            "\"No\",\"user=\",\"A\",\"B\",\"difference\",\"ratio\",\"only in\"\r\n"
            "1,\"bob\",\"0\",\"2\",\"2\",\"\",\"B\"\r\n"
            "2,\"alice\",\"2\",\"3\",\"1\",\"1.50\",\"\"\r\n"
            "3,\"daichi\",\"2\",\"2\",\"0\",\"1.00\",\"\"\r\n"
            "4,\"chika\",\"4\",\"1\",\"-3\",\"0.25\",\"\"\r\n");
}

}  // namespace
}  // namespace skerrivel::cli::test
