// skerrivel-cli with several FILEs: one report in argument order, standard input among them, and
// the files that fail named one by one while the others still count.
#include <cerrno>

#include "cli/cli_messages.h"
#include "os/file_error.h"
#include "tests/cli/cli_fixture.h"
#include "tests/kit/compress.h"

namespace skerrivel::cli::test {
namespace {

// The people report's lines with their row numbers counted on from first.
std::string NumberedFrom(int first, std::string_view report) {
  // Cuts each line at its first comma and puts the new number before it: with first 5,
  // "1,\"x\"\r\n" becomes "5,\"x\"\r\n". The report must end with CR LF and hold no line break
  // inside a value, as each CR LF counts as the end of a row. An empty report gives an empty
  // string.
  std::string out;
  int number = first;
  for (std::size_t at = 0; at < report.size();) {
    const std::size_t end = report.find("\r\n", at) + 2;
    const std::string_view line = report.substr(at, end - at);
    out += std::to_string(number++) + std::string(line.substr(line.find(',')));
    at = end;
  }
  return out;
}

class CliSeveralFilesTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    // The last record has no line break: the file's end ends it.
    others_ = folder() / "others.txt";
    WriteBytes(others_, "name:erin\nage:25\nname:frank\nage:3");
  }
  std::string Missing() const { return (folder() / "missing.txt").string(); }
  // A path that leads through a file: a folder would stand for its files.
  std::string ThroughAFile() const { return (people_ / "x").string(); }

  std::filesystem::path others_;
  // Numbered from 5, as it follows the four people rows in the joined report. The 3 of the last
  // row shows that a value cut off by the end of the file still counts.
  const std::string othersReport_ =
      "5,\"erin\",\"25\",\"\",\"\",\"\"\r\n6,\"frank\",\"3\",\"\",\"\",\"\"\r\n";
};

TEST_F(CliSeveralFilesTest, FilesAreReadInArgumentOrderIntoOneReport) {
  const RunResult result = RunCli({people_.string(), others_.string()});
  EXPECT_EQ(result.exitCode, kExitOk) << result.err;
  EXPECT_EQ(result.out, std::string(kPeopleReport) + othersReport_);
  EXPECT_EQ(result.err, "");
}

TEST_F(CliSeveralFilesTest, AFileNamedTwiceIsReadTwice) {
  const RunResult result = RunCli({people_.string(), people_.string()});
  EXPECT_EQ(result.exitCode, kExitOk) << result.err;
  // Repeated names are not merged: the second reading gives the same rows again under the numbers
  // 5 to 8.
  EXPECT_EQ(result.out, std::string(kPeopleReport) + NumberedFrom(5, kPeopleReport));
}

TEST_F(CliSeveralFilesTest, StandardInputTakesTheDashsPlace) {
  // Standard input stands between two files, so reading it first or last would change the order of
  // the rows.
  const RunResult result = RunWithInput({others_.string(), "-", others_.string()}, "name:zed\n");
  EXPECT_EQ(result.exitCode, kExitOk) << result.err;
  EXPECT_EQ(result.out,
            "1,\"erin\",\"25\",\"\",\"\",\"\"\r\n2,\"frank\",\"3\",\"\",\"\",\"\"\r\n"
            "3,\"zed\",\"\",\"\",\"\",\"\"\r\n"
            "4,\"erin\",\"25\",\"\",\"\",\"\"\r\n5,\"frank\",\"3\",\"\",\"\",\"\"\r\n");
}

TEST_F(CliSeveralFilesTest, GroupsAndTheMinimumRunAcrossFiles) {
  // Age 30 twice in people, 25 once in each file: 25 reaches the minimum only across both.
  const RunResult result =
      RunCli({"--group", "2", "--min-group", "2", "--header", people_.string(), others_.string()});
  EXPECT_EQ(result.exitCode, kExitOk) << result.err;
  EXPECT_EQ(result.out,
            "\"No\",\"age:\",\"count\",\"\",\"\",\"\"\r\n"
            "1,\"30\",\"2\",\"\",\"\",\"\"\r\n2,\"25\",\"2\",\"\",\"\",\"\"\r\n");
}

TEST_F(CliSeveralFilesTest, FailedFilesAreNamedAndTheOthersReported) {
  struct Case {
    const char* lang;
    std::string count;
  };
  const Case cases[] = {
      {"C.UTF-8", "skerrivel-cli: 2 of 4 files could not be read\n"},
      {"ja_JP.UTF-8", "skerrivel-cli: 4 個のファイルのうち 2 個を読み込めませんでした\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    const LocaleEnvironment locale(c.lang);
    const RunResult result =
        RunCli({people_.string(), Missing(), ThroughAFile(), others_.string()});
    // Written all the same, but not a success: the report lacks what was asked for.
    EXPECT_EQ(result.exitCode, kExitFileError);
    EXPECT_EQ(result.out, std::string(kPeopleReport) + othersReport_);
    const Messages m(c.lang[0] == 'j');
    EXPECT_EQ(result.err,
              "skerrivel-cli: " + m.FileFailure(FileErrorFromErrno(ENOENT, Missing(), false)) +
                  "\nskerrivel-cli: " +
                  m.FileFailure(FileErrorFromErrno(ENOTDIR, ThroughAFile(), false)) + "\n" +
                  c.count);
  }
}

// A damaged file is read as gzip -dc reads it: its rows up to the damage are in the report, the
// file is named with what is wrong, and the status is 1 so that a script notices.
TEST_F(CliSeveralFilesTest, DamagedFilesGiveTheirRowsAndExit1) {
  const std::string gzip = testing::Compressed(Compression::kGzip, kPeople);
  std::string utf16be = "\xFE\xFF";
  for (const char c : kPeople)
    utf16be += std::string{'\0', c};
  struct Case {
    const char* name;
    std::string bytes;
    const char* english;
    const char* japanese;
  };
  const Case cases[] = {
      {"gzip cut in its trailer", gzip.substr(0, gzip.size() - 3),
       "cut short; read up to where it ends", "途中で切れています (そこまでを読み込みました)"},
      {"bzip2 with junk after it", testing::Compressed(Compression::kBzip2, kPeople) + "junk",
       "damaged; read up to the damage", "途中から壊れています (その前までを読み込みました)"},
      {"UTF-16BE with a stray byte at its end", utf16be + "x",
       "not valid UTF-16; read up to the fault",
       "途中から UTF-16 として正しくありません (その前までを読み込みました)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string damaged = (folder() / "damaged.txt").string();
    WriteBytes(damaged, c.bytes);
    RunResult result = RunCli({damaged, others_.string()});
    EXPECT_EQ(result.exitCode, kExitFileError);
    EXPECT_EQ(result.out, std::string(kPeopleReport) + NumberedFrom(5, othersReport_));
    EXPECT_EQ(result.err, "skerrivel-cli: " + damaged + ": " + c.english + "\n");
    {
      const LocaleEnvironment locale("ja_JP.UTF-8");
      result = RunCli({damaged});
    }
    EXPECT_EQ(result.exitCode, kExitFileError);
    EXPECT_EQ(result.out, kPeopleReport);
    EXPECT_EQ(result.err, "skerrivel-cli: " + damaged + ": " + c.japanese + "\n");
  }
}

TEST_F(CliSeveralFilesTest, EveryFileFailingWritesNoReport) {
  const auto report = folder() / "report.csv";
  WriteBytes(report, "old report\r\n");
  const RunResult result = RunCli({"-o", report.string(), Missing(), ThroughAFile()});
  EXPECT_EQ(result.exitCode, kExitFileError);
  EXPECT_EQ(result.err, "skerrivel-cli: " + Missing() +
                            ": No such file or directory\n"
                            "skerrivel-cli: " +
                            ThroughAFile() +
                            ": Not a directory\n"
                            "skerrivel-cli: 2 of 2 files could not be read\n");
  EXPECT_EQ(ReadBytes(report), "old report\r\n");
}

TEST_F(CliSeveralFilesTest, OutputOverAnyOfTheInputsIsRefused) {
  // The output is the second input, so a check against the first FILE alone would let it pass. The
  // refusal is a usage error, not a file error, and leaves standard output empty.
  const RunResult result = RunCli({"-o", others_.string(), people_.string(), others_.string()});
  EXPECT_EQ(result.exitCode, kExitUsage);
  EXPECT_EQ(result.err, UsageError("-o " + others_.string() +
                                   ": the report cannot be written over the input "
                                   "file"));
  EXPECT_EQ(result.out, "");
}

}  // namespace
}  // namespace skerrivel::cli::test
