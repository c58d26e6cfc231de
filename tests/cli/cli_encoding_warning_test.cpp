// skerrivel-cli's warning on standard error for an input the rule could not read: named per file,
// with the encoding the file seems to be in, the status still 0 for a run without rows.
#include "tests/cli/cli_fixture.h"
#include "tests/kit/compress.h"

namespace skerrivel::cli::test {
namespace {

// 日本語のログ
const std::string kUtf8Japanese =
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\xAD"
    "\xE3\x82\xB0";
const std::string kEucJpJapanese = "\xC6\xFC\xCB\xDC\xB8\xEC\xA4\xCE\xA5\xED\xA5\xB0";

std::string Utf16LeOf(std::string_view ascii) {
  std::string out;
  for (const char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

TEST_F(CliTest, AnInputTheRuleCannotReadIsNamedOnStandardError) {
  struct Case {
    const char* name;
    std::string bytes;    // the second input's; the first is the people file
    std::string warning;  // after "skerrivel-cli: PATH"; empty: none
    std::string report;   // the second input's rows
  };
  const std::string plain = "name:zed\nage:9\n";
  const std::string zedReport = "5,\"zed\",\"9\",\"\",\"\",\"\"\r\n";
  const Case cases[] = {
      {"ReadAsTheRuleExpects", plain, "", zedReport},
      {"KeyOneNeverFound", "user:zed\n", ": key 1's begin string was not found", ""},
      {"Utf8WithoutKeyOne", kUtf8Japanese + "\n",
       ": key 1's begin string was not found; it seems to be in UTF-8", ""},
      // Its byte-order mark is skipped before the scan; the text behind it is still UTF-8.
      {"Utf8WithAMark", "\xEF\xBB\xBF" + kUtf8Japanese + "\n",
       ": key 1's begin string was not found; it seems to be in UTF-8", ""},
      // Rows found, but bytes Shift_JIS does not have (0xFE): said all the same.
      {"EucJpWithRows", "name:" + kEucJpJapanese + "\xB0\xFE\n",
       ": holds bytes that are not valid Shift_JIS; it seems to be in EUC-JP",
       "5,\"\xC6\xFC\xCB\xDC\xB8\xEC\xA4\xCE\xA5\xED\xA5\xB0\xB0\xFE\",\"\",\"\",\"\",\"\"\r\n"},
      {"Utf16WithoutAMark", Utf16LeOf(plain),
       ": key 1's begin string was not found; it seems to be in UTF-16LE", ""},
      // Told from the decompressed text, not the compressed bytes.
      {"GzipOfUtf8", testing::Compressed(Compression::kGzip, kUtf8Japanese + "\n"),
       ": key 1's begin string was not found; it seems to be in UTF-8", ""},
      {"GzipReadAsTheRuleExpects", testing::Compressed(Compression::kGzip, plain), "", zedReport},
      {"Empty", "", "", ""},
  };
  for (const Case& c : cases) {
    const std::filesystem::path second = folder() / (std::string(c.name) + ".log");
    WriteBytes(second, c.bytes);
    const RunResult result = RunCli({people_.string(), second.string()});
    EXPECT_EQ(result.exitCode, kExitOk) << c.name << ": " << result.err;
    EXPECT_EQ(result.out, std::string(kPeopleReport) + c.report) << c.name;
    const std::string expected =
        c.warning.empty() ? "" : "skerrivel-cli: " + second.string() + c.warning + "\n";
    EXPECT_EQ(result.err, expected) << c.name;
  }
}

TEST_F(CliTest, ARunWithoutRowsWarnsForEachInputAndStillSucceeds) {
  const std::filesystem::path first = folder() / "first.log";
  const std::filesystem::path missing = folder() / "missing.log";
  const std::filesystem::path last = folder() / "last.log";
  WriteBytes(first, kUtf8Japanese);
  WriteBytes(last, "nothing to see\n");
  const LocaleEnvironment japanese("ja_JP.UTF-8");
  const RunResult result = RunCli({first.string(), missing.string(), last.string()});
  // The missing file is named with its failure alone; the status says a file was not read.
  EXPECT_EQ(result.exitCode, kExitFileError);
  EXPECT_EQ(result.out, "");
  const std::size_t missingAt = result.err.find(missing.string());
  ASSERT_NE(missingAt, std::string::npos) << result.err;
  EXPECT_EQ(result.err.find(missing.string(), missingAt + 1), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("skerrivel-cli: " + first.string() +
                            " にはキー 1 の検索開始文字列が見つかりません。文字コードは UTF-8 "
                            "のようです。\n"),
            0u)
      << result.err;
  EXPECT_NE(result.err.find("skerrivel-cli: " + last.string() +
                            " にはキー 1 の検索開始文字列が見つかりません。\n"),
            std::string::npos)
      << result.err;

  // Without the failing file the same run is a success.
  EXPECT_EQ(RunCli({first.string(), last.string()}).exitCode, kExitOk);
}

TEST_F(CliTest, StandardInputIsWarnedAboutByItsName) {
  const RunResult result = RunWithInput({}, "user:zed\n");
  EXPECT_EQ(result.exitCode, kExitOk) << result.err;
  EXPECT_EQ(result.err, "skerrivel-cli: standard input: key 1's begin string was not found\n");
}

}  // namespace
}  // namespace skerrivel::cli::test
