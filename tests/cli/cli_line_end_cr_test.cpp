// skerrivel-cli on logs with CR LF line ends read by a rule whose values end at LF: each value
// keeps the line end's CR, which no report shows, so values that look the same group, match, sort,
// merge and compare as one; the kept bytes still come out where line breaks are written as they
// are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"

namespace skerrivel::cli::test {
namespace {

// An Apache error log's time and message, the message ending at LF.
constexpr std::string_view kErrorLogRule =
    "[RULE]\nKEY1=[\nKEY1_=]~[\nKEY2=error]~\nKEY2_LIST=3\nCSV1=1\nCSV2=1\n";
constexpr std::string_view kWorkerError = "mod_jk child workerEnv in error state 6";
constexpr std::string_view kNoSuchFile =
    "[client 10.0.0.7] File does not exist: /var/www/html/favicon.ico";

// Lines of the log written by a server on Windows (CR LF), then by one on Linux (LF).
std::string ErrorLog(std::string_view lineEnd, int firstSecond) {
  std::string log;
  const auto line = [&](std::string_view message) {
    log += "[Sun Dec 04 04:47:" + std::to_string(firstSecond++) + " 2005] [error] ";
    log += message;
    log += lineEnd;
  };
  line(kWorkerError);
  line(kNoSuchFile);
  line(kWorkerError);
  return log;
}

class CliLineEndCrTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    WriteBytes(ini_, kErrorLogRule);
    crLf_ = (folder() / "windows.log").string();
    lf_ = (folder() / "linux.log").string();
    mixed_ = (folder() / "mixed.log").string();
    WriteBytes(crLf_, ErrorLog("\r\n", 10));
    WriteBytes(lf_, ErrorLog("\n", 20));
    WriteBytes(mixed_, ErrorLog("\r\n", 30) + ErrorLog("\n", 40) + ErrorLog("\r\n", 50));
  }

  std::string crLf_;
  std::string lf_;
  std::string mixed_;
};

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

TEST_F(CliLineEndCrTest, ValuesThatLookTheSameAreOneGroup) {
  const std::string twoGroups = "1," + Quoted(kWorkerError) + ",\"6\",\"\",\"\",\"\"\r\n" + "2," +
                                Quoted(kNoSuchFile) + ",\"3\",\"\",\"\",\"\"\r\n";
  // A mixed file, begun with either kind of line end, and two files of either kind.
  EXPECT_EQ(RunCli({"--group", "2", mixed_}).out, twoGroups);
  EXPECT_EQ(RunCli({"--group", "2", lf_, crLf_, lf_}).out, twoGroups);
  // Grouped on both keys, the times tell every line apart.
  const RunResult byBoth = RunCli({"--group", "1", "--group", "2", "--min-group", "2", mixed_});
  EXPECT_EQ(byBoth.exitCode, kExitOk) << byBoth.err;
  EXPECT_EQ(byBoth.out, "");
}

TEST_F(CliLineEndCrTest, ConditionsMatchWhatTheReportShows) {
  const std::string worker = "2=" + std::string(kWorkerError);
  EXPECT_EQ(RunCli({"--group", "2", "--eq", worker, mixed_}).out,
            "1," + Quoted(kWorkerError) + ",\"6\",\"\",\"\",\"\"\r\n");
  EXPECT_EQ(RunCli({"--group", "2", "--ne", worker, mixed_}).out,
            "1," + Quoted(kNoSuchFile) + ",\"3\",\"\",\"\",\"\"\r\n");
  // A condition value that carries the CR itself (copied from a report that keeps line breaks)
  // matches the same lines.
  EXPECT_EQ(RunCli({"--group", "2", "--eq", worker + "\r", mixed_}).out,
            "1," + Quoted(kWorkerError) + ",\"6\",\"\",\"\",\"\"\r\n");
  // Records, not groups: every line of the message, whatever its line end.
  const RunResult records = RunCli({"--eq", worker, "--format", "tsv", mixed_});
  EXPECT_EQ(records.out,
            "1\tSun Dec 04 04:47:30 2005\tmod_jk child workerEnv in error state 6\n"
            "2\tSun Dec 04 04:47:32 2005\tmod_jk child workerEnv in error state 6\n"
            "3\tSun Dec 04 04:47:40 2005\tmod_jk child workerEnv in error state 6\n"
            "4\tSun Dec 04 04:47:42 2005\tmod_jk child workerEnv in error state 6\n"
            "5\tSun Dec 04 04:47:50 2005\tmod_jk child workerEnv in error state 6\n"
            "6\tSun Dec 04 04:47:52 2005\tmod_jk child workerEnv in error state 6\n");
}

TEST_F(CliLineEndCrTest, ValuesThatLookTheSameSortTogetherInFileOrder) {
  // The messages tie, so each keeps the order of its lines (their times) in both directions.
  const std::string ascending = "1\tSun Dec 04 04:47:31 2005\t" + std::string(kNoSuchFile) + "\n" +
                                "2\tSun Dec 04 04:47:41 2005\t" + std::string(kNoSuchFile) + "\n" +
                                "3\tSun Dec 04 04:47:51 2005\t" + std::string(kNoSuchFile) + "\n" +
                                "4\tSun Dec 04 04:47:30 2005\t" + std::string(kWorkerError) + "\n" +
                                "5\tSun Dec 04 04:47:32 2005\t" + std::string(kWorkerError) + "\n" +
                                "6\tSun Dec 04 04:47:40 2005\t" + std::string(kWorkerError) + "\n" +
                                "7\tSun Dec 04 04:47:42 2005\t" + std::string(kWorkerError) + "\n" +
                                "8\tSun Dec 04 04:47:50 2005\t" + std::string(kWorkerError) + "\n" +
                                "9\tSun Dec 04 04:47:52 2005\t" + std::string(kWorkerError) + "\n";
  EXPECT_EQ(RunCli({"--sort", "2", "--format", "tsv", mixed_}).out, ascending);
  const std::string descending =
      "1\tSun Dec 04 04:47:30 2005\t" + std::string(kWorkerError) + "\n" +
      "2\tSun Dec 04 04:47:32 2005\t" + std::string(kWorkerError) + "\n" +
      "3\tSun Dec 04 04:47:40 2005\t" + std::string(kWorkerError) + "\n" +
      "4\tSun Dec 04 04:47:42 2005\t" + std::string(kWorkerError) + "\n" +
      "5\tSun Dec 04 04:47:50 2005\t" + std::string(kWorkerError) + "\n" +
      "6\tSun Dec 04 04:47:52 2005\t" + std::string(kWorkerError) + "\n" +
      "7\tSun Dec 04 04:47:31 2005\t" + std::string(kNoSuchFile) + "\n" +
      "8\tSun Dec 04 04:47:41 2005\t" + std::string(kNoSuchFile) + "\n" +
      "9\tSun Dec 04 04:47:51 2005\t" + std::string(kNoSuchFile) + "\n";
  EXPECT_EQ(RunCli({"--sort", "2:desc", "--format", "tsv", mixed_}).out, descending);
}

TEST_F(CliLineEndCrTest, NumbersBeforeALineEndCrSortAsNumbers) {
  const std::string sizes = (folder() / "sizes.log").string();
  WriteBytes(sizes,
             "GET /a bytes=512\r\nGET /b bytes=64\nGET /c bytes=1,024\r\nGET /d bytes=-\r\n");
  EXPECT_EQ(RunBare({"--no-ini", "--key", "1=bytes=", "--end", "1=lf", "--sort", "1:num",
                     "--format", "tsv", sizes})
                .out,
            "1\t64\n2\t512\n3\t1,024\n4\t-\n");
}

TEST_F(CliLineEndCrTest, PartialsOfEitherLineEndMergeAndCompareAsOne) {
  const auto partial = [&](const std::string& input, const std::string& name) {
    const std::string out = (folder() / name).string();
    const RunResult result = RunCli({"--group", "2", "--partial", "-o", out, input});
    EXPECT_EQ(result.exitCode, kExitOk) << result.err;
    return out;
  };
  const std::string windows = partial(crLf_, "windows.partial");
  const std::string linux = partial(lf_, "linux.partial");
  const RunResult merged = RunBare({"--merge", windows, linux});
  EXPECT_EQ(merged.exitCode, kExitOk) << merged.err;
  EXPECT_EQ(merged.out, "1," + Quoted(kWorkerError) + ",\"4\",\"\",\"\",\"\"\r\n" + "2," +
                            Quoted(kNoSuchFile) + ",\"2\",\"\",\"\",\"\"\r\n");
  // Both sides hold every group: none is only in A or only in B.
  const std::string same = "1," + Quoted(kWorkerError) + ",\"2\",\"2\",\"0\",\"1.00\",\"\"\r\n" +
                           "2," + Quoted(kNoSuchFile) + ",\"1\",\"1\",\"0\",\"1.00\",\"\"\r\n";
  EXPECT_EQ(RunBare({"--compare", windows, linux}).out, same);
  EXPECT_EQ(RunCli({"--group", "2", "--compare", crLf_, lf_}).out, same);
}

TEST_F(CliLineEndCrTest, AGroupKeepsTheBytesOfItsFirstRecord) {
  // With CSV1 off line breaks are written as they are: the group's value is its first record's,
  // CR included when that record's line ended in CR LF.
  WriteBytes(ini_, "[RULE]\nKEY1=[\nKEY1_=]~[\nKEY2=error]~\nKEY2_LIST=3\nCSV1=0\nCSV2=1\n");
  EXPECT_EQ(RunCli({"--group", "2", mixed_}).out,
            "1," + Quoted(std::string(kWorkerError) + "\r") + ",\"6\",\"\",\"\",\"\"\r\n" + "2," +
                Quoted(std::string(kNoSuchFile) + "\r") + ",\"3\",\"\",\"\",\"\"\r\n");
  EXPECT_EQ(RunCli({"--group", "2", lf_, crLf_}).out,
            "1," + Quoted(kWorkerError) + ",\"4\",\"\",\"\",\"\"\r\n" + "2," + Quoted(kNoSuchFile) +
                ",\"2\",\"\",\"\",\"\"\r\n");
}

}  // namespace
}  // namespace skerrivel::cli::test
