// skerrivel-cli --time-bucket: the times of a key replaced by their buckets and counted with
// --group, the other options applied to the buckets, the values that are no time said on
// standard error, a syslog log across a new year, and the refusals.
#include <sys/stat.h>
#include <utime.h>

#include <ctime>

#include "tests/cli/cli_fixture.h"

namespace skerrivel::cli::test {
namespace {

// Key 1 a time, key 2 a status; a line per record.
constexpr std::string_view kTimeIni =
    "[RULE]\nCODEPAGE=65001\nKEY1=t=\nKEY1_=;\nKEY2=s=\nKEY2_LIST=3\nCSV1=1\nCSV2=0\n";
constexpr std::string_view kTimes =
    "t=2026-12-01T09:05:00+09:00;s=ok\n"
    "t=2026/12/01 09:40:10;s=ok\n"
    "t=2026年12月1日 9時59分;s=denied\n"
    "t=01/Dec/2026:10:15:02 +0900;s=ok\n"
    "t=1796119200;s=ok\n"  // 2026-12-01 10:00:00 UTC
    "t=unknown;s=ok\n"
    "t=2026-12-02 00:00:00.5;s=denied\n";

class TimeBucketTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    WriteBytes(ini_, kTimeIni);
    times_ = folder() / "times.log";
    WriteBytes(times_, kTimes);
  }
  std::filesystem::path times_;
};

TEST_F(TimeBucketTest, GroupsCountTheRecordsOfEachBucket) {
  const std::string noTime = "skerrivel-cli: 1 value of key 1 held no time and was left empty\n";
  struct Case {
    std::vector<std::string> args;
    std::string report;
    std::string err;
  };
  const Case cases[] = {
      {{"--time-bucket", "1=hour", "--group", "1", "--group", "2"},
       "\"2026-12-01 09:00\",\"ok\",\"2\",\"\",\"\"\r\n"
       "\"2026-12-01 09:00\",\"denied\",\"1\",\"\",\"\"\r\n"
       "\"2026-12-01 10:00\",\"ok\",\"2\",\"\",\"\"\r\n"
       "\"\",\"ok\",\"1\",\"\",\"\"\r\n"
       "\"2026-12-02 00:00\",\"denied\",\"1\",\"\",\"\"\r\n",
       noTime},
      // The minimum and the sort apply to the buckets' counts; --time-bucket=1=day as well.
      {{"--time-bucket=1=day", "--group", "1", "--min-group", "2", "--sort", "2:desc"},
       "\"2026-12-01\",\"5\",\"\",\"\",\"\"\r\n",
       noTime},
      {{"--time-bucket", "1=month", "--group", "1", "--format", "tsv", "--header"},
       "t=\tcount\n2026-12\t6\n\t1\n",
       noTime},
      // The value that is no time was filtered out with its record.
      {{"--time-bucket", "1=minute", "--group", "1", "--eq", "2=denied"},
       "\"2026-12-01 09:59\",\"1\",\"\",\"\",\"\"\r\n"
       "\"2026-12-02 00:00\",\"1\",\"\",\"\",\"\"\r\n",
       ""},
      // Without grouping every row keeps its place, its time replaced.
      {{"--time-bucket", "1=hour", "--eq", "2=ok"},
       "\"2026-12-01 09:00\",\"ok\",\"\",\"\",\"\"\r\n"
       "\"2026-12-01 09:00\",\"ok\",\"\",\"\",\"\"\r\n"
       "\"2026-12-01 10:00\",\"ok\",\"\",\"\",\"\"\r\n"
       "\"2026-12-01 10:00\",\"ok\",\"\",\"\",\"\"\r\n"
       "\"\",\"ok\",\"\",\"\",\"\"\r\n",
       noTime},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back(times_.string());
    const RunResult result = RunCli(args);
    EXPECT_EQ(result.exitCode, kExitOk) << args[1];
    EXPECT_EQ(result.out, c.report) << args[1];
    EXPECT_EQ(result.err, c.err) << args[1];
  }
}

TEST_F(TimeBucketTest, SaysInJapaneseHowManyValuesHeldNoTime) {
  const LocaleEnvironment japanese("ja_JP.UTF-8");
  WriteBytes(times_, std::string(kTimes) + "t=;s=ok\n");
  const RunResult result =
      RunCli({"--time-bucket", "1=day", "--group", "2", "--group", "1", times_.string()});
  EXPECT_EQ(result.exitCode, kExitOk);
  EXPECT_EQ(result.err, "skerrivel-cli: キー 1 の 2 件の値は時刻でないため空にしました\n");
}

TEST_F(TimeBucketTest, TakesSyslogYearsFromTheFileSteppingBackAcrossTheNewYear) {
  // The time between the priority and the host.
  WriteBytes(ini_, "[RULE]\nKEY1=>\nKEY1_=~host\nCSV2=0\n");
  const std::filesystem::path syslog = folder() / "syslog";
  WriteBytes(syslog,
             "<30>Dec 31 23:59:58 host cron\n"
             "<30>Dec 31 23:59:59 host sshd\n"
             "<30>Jan  1 00:00:01 host sshd\n"
             "<30>Jan  2 11:00:00 host cron\n");
  // Written last on 2 January 2027 at noon (local time).
  std::tm noon{};
  noon.tm_year = 2027 - 1900;
  noon.tm_mon = 0;
  noon.tm_mday = 2;
  noon.tm_hour = 12;
  noon.tm_isdst = -1;
  const utimbuf times{std::mktime(&noon), std::mktime(&noon)};
  ASSERT_EQ(::utime(syslog.c_str(), &times), 0);
  const RunResult result =
      RunCli({"--time-bucket", "1=day", "--group", "1", "--format", "tsv", syslog.string()});
  EXPECT_EQ(result.exitCode, kExitOk) << result.err;
  EXPECT_EQ(result.out, "2026-12-31\t2\n2027-01-01\t1\n2027-01-02\t1\n");
  EXPECT_EQ(result.err, "");
}

TEST_F(TimeBucketTest, RefusesWhatItCannotBucket) {
  const std::string file = times_.string();
  struct Case {
    std::vector<std::string> args;
    std::string reason;
  };
  const Case cases[] = {
      {{"--time-bucket", "6=hour"},
       "--time-bucket 6=hour: give N=UNIT, N a key from 1 to 5 and UNIT minute, hour, day or "
       "month"},
      {{"--time-bucket", "1=second"},
       "--time-bucket 1=second: give N=UNIT, N a key from 1 to 5 and UNIT minute, hour, day or "
       "month"},
      {{"--time-bucket", "1"},
       "--time-bucket 1: give N=UNIT, N a key from 1 to 5 and UNIT minute, hour, day or month"},
      {{"--time-bucket", "1=day", "--time-bucket", "2=day"}, "--time-bucket is given twice"},
      {{"--time-bucket", "1=day", "--follow"}, "--time-bucket does not go with --follow"},
      {{"--time-bucket", "1=day", "--group", "1", "--partial"},
       "--time-bucket does not go with --partial, --merge or --compare"},
      // Grouping on key 2 alone leaves key 1 without a column.
      {{"--time-bucket", "1=day", "--group", "2"},
       "--time-bucket 1: key 1 has no column in the list"},
      {{"--time-bucket", "4=day"}, "--time-bucket 4: key 4 has no column in the list"},
      {{"--print-rule", "--time-bucket", "1=day"},
       "--print-rule takes only --ini, --no-ini, --key, --end and --code-page"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back(file);
    const RunResult result = RunCli(args);
    EXPECT_EQ(result.exitCode, kExitUsage) << c.reason;
    EXPECT_EQ(result.err, UsageError(c.reason));
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
}  // namespace skerrivel::cli::test
