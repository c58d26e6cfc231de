// skerrivel-cli's output choices: a header line, UTF-8 with or without a byte-order mark and
// Windows code page 932, TSV and JSON Lines, against hand-checked bytes; JSON Lines read back by
// a JSON parser.
#include <nlohmann/json.hpp>

#include "engine/text/code_page.h"
#include "tests/cli/cli_fixture.h"

namespace skerrivel::cli::test {
namespace {

// report holds every byte expected on stdout, line ends included; the test adds the input file to
// args. name becomes part of the test's name, so it must be unique in the table.
struct OutputCase {
  const char* name;
  std::vector<std::string> args;
  std::string report;
};

// Rows are numbered after filtering: --ne 2=30 leaves alice and dave as 1 and 2. CSV pads its rows
// to five value columns, while TSV and JSON Lines stop at the rule's two. In the case grouped by
// age, column 2 is the count, so 2:desc puts 30 with its 2 records before 25 and 41.
const OutputCase kPeopleCases[] = {
    {"HeaderOfTheCsv",
     {"--header"},
     "\"No\",\"name:\",\"age:\",\"\",\"\",\"\"\r\n" + std::string(kPeopleReport)},
    {"HeaderWhileGrouping",
     {"--header", "--group", "2", "--sort", "2:desc"},
     "\"No\",\"age:\",\"count\",\"\",\"\",\"\"\r\n1,\"30\",\"2\",\"\",\"\",\"\"\r\n"
     "2,\"25\",\"1\",\"\",\"\",\"\"\r\n3,\"41\",\"1\",\"\",\"\",\"\"\r\n"},
    {"RuleEncodingIsTheWindowsBytes", {"--output-encoding", "rule"}, std::string(kPeopleReport)},
    {"Tsv",
     {"--format", "tsv", "--header", "--eq", "2=30"},
     "No\tname:\tage:\n1\tcarol\t30\n2\tbob\t30\n"},
    {"TsvKeepsTheCountColumn",
     {"--format=tsv", "--group", "1", "--group", "2", "--eq", "1=dave"},
     "1\tdave\t41\t1\n"},
    {"JsonLines",
     {"--format", "json-lines", "--header", "--ne", "2=30"},
     "[\"No\",\"name:\",\"age:\"]\n[\"1\",\"alice\",\"25\"]\n[\"2\",\"dave\",\"41\"]\n"},
    {"Utf8BomBeforeTheHeader",
     {"--output-encoding", "utf-8-bom", "--header", "--eq", "1=bob"},
     "\xEF\xBB\xBF\"No\",\"name:\",\"age:\",\"\",\"\",\"\"\r\n1,\"bob\",\"30\",\"\",\"\",\"\"\r\n"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in OutputCase's namespace;
// without it a failing case would be shown as a dump of the object's bytes.
void PrintTo(const OutputCase& testCase, std::ostream* out) {
  *out << testCase.name;
}

class OutputTable : public CliTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(OutputTable, WritesTheseBytes) {
  std::vector<std::string> args = GetParam().args;
  args.push_back(people_.string());
  const RunResult result = RunCli(args);
  EXPECT_EQ(result.exitCode, kExitOk) << result.err;
  EXPECT_EQ(result.out, GetParam().report);
}

INSTANTIATE_TEST_SUITE_P(Cli, OutputTable, ::testing::ValuesIn(kPeopleCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A Shift_JIS sales file with values that need care in every format: a quotation mark, a comma,
// a tab, a backslash, half-width katakana, a character whose second byte is a backslash (ソ is
// 0x83 0x5C) and a line break kept (CSV1=0).
class ShiftJisOutputTest : public CliTest {
 protected:
  // The key strings are converted as well as the input, since they have to match Shift_JIS text.
  // The base SetUp goes first, so the settings written here are the ones that stay. KEY2_=; ends
  // the second value at the semicolon, which is how that value can hold a line break.
  void SetUp() override {
    CliTest::SetUp();
    input_ = folder() / "sales.txt";
    const CodePage sjis(CodePageId::kShiftJis);
    WriteBytes(ini_, "[RULE]\nKEY1=" + *sjis.FromUtf8("得意先：") + "\nKEY1_LIST=3\nKEY2=" +
                         *sjis.FromUtf8("備考：") + "\nKEY2_=;\nCSV1=0\nCSV2=0\n");
    const std::string text =
        "得意先：株式会社 \"山田\"\n備考：ｶﾌﾞ,\t\\xソ\r\ny;"
        "得意先：鈴木\n備考：ok;";
    WriteBytes(input_, *sjis.FromUtf8(text));
  }
  std::filesystem::path input_;
};

TEST_F(ShiftJisOutputTest, CsvInEachEncoding) {
  struct Case {
    std::string encoding;
    std::string report;  // UTF-8 here; converted for cp932 and rule
  };
  // Quotation marks inside a value are doubled, and the CR LF inside the second value is expected
  // as CR CR LF. This rule's report has no number column: the header starts with the first key.
  const std::string csv =
      "\"得意先：\",\"備考：\",\"\",\"\",\"\"\r\n"
      "\"株式会社 \"\"山田\"\"\",\"ｶﾌﾞ,\t\\xソ\r\r\ny\",\"\",\"\",\"\"\r\n"
      "\"鈴木\",\"ok\",\"\",\"\",\"\"\r\n";
  const CodePage sjis(CodePageId::kShiftJis);
  const Case cases[] = {
      {"utf-8-bom", "\xEF\xBB\xBF" + csv}, {"utf-8", csv},
      {"cp932", *sjis.FromUtf8(csv)},      {"euc-jp", *CodePage(CodePageId::kEucJp).FromUtf8(csv)},
      {"rule", *sjis.FromUtf8(csv)},
  };
  for (const Case& c : cases) {
    const RunResult result = RunCli({"--header", "--output-encoding", c.encoding, input_.string()});
    EXPECT_EQ(result.exitCode, kExitOk) << result.err;
    EXPECT_EQ(result.out, c.report) << c.encoding;
  }
}

TEST_F(ShiftJisOutputTest, TsvEscapesWhatItCannotQuote) {
  // Tab, backslash, CR and LF become two-character escapes, while quotation marks and commas stay
  // as they are. In the rule encoding the 0x5C inside ソ must not be doubled, so the escaping has
  // to respect whole characters rather than single bytes.
  const std::string tsv = "株式会社 \"山田\"\tｶﾌﾞ,\\t\\\\xソ\\r\\ny\n鈴木\tok\n";
  const CodePage sjis(CodePageId::kShiftJis);
  for (const std::string encoding : {"utf-8", "rule"}) {
    const RunResult result =
        RunCli({"--format", "tsv", "--output-encoding", encoding, input_.string()});
    EXPECT_EQ(result.exitCode, kExitOk) << result.err;
    EXPECT_EQ(result.out, encoding == "rule" ? *sjis.FromUtf8(tsv) : tsv) << encoding;
  }
}

// Compares parsed values, so how the writer escapes a character does not matter, only that a
// parser gets the original text back, here with a single CR before the LF.
TEST_F(ShiftJisOutputTest, JsonLinesReadBackAsTheValues) {
  const RunResult result = RunCli({"--format", "json-lines", "--header", input_.string()});
  ASSERT_EQ(result.exitCode, kExitOk) << result.err;
  std::vector<nlohmann::json> lines;
  std::size_t from = 0;
  for (std::size_t end = result.out.find('\n'); end != std::string::npos;
       from = end + 1, end = result.out.find('\n', from))
    lines.push_back(nlohmann::json::parse(result.out.substr(from, end - from)));
  EXPECT_EQ(from, result.out.size()) << "every line ends with LF";
  const std::vector<std::vector<std::string>> expected = {
      {"得意先：", "備考："},
      {"株式会社 \"山田\"", "ｶﾌﾞ,\t\\xソ\r\ny"},
      {"鈴木", "ok"},
  };
  ASSERT_EQ(lines.size(), expected.size()) << result.out;
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i].get<std::vector<std::string>>(), expected[i]) << "line " << i;
}

// Long reports are built by two threads in batches: the lines still come in order, after the lead.
TEST_F(CliTest, LongReportsKeepTheirOrder) {
  constexpr int kRecords = 70000;
  std::string many;
  for (int i = 0; i < kRecords; ++i)
    many += "name:n" + std::to_string(i) + "\n";
  for (const std::string format : {"tsv", "json-lines"}) {
    const RunResult result = RunWithInput({"--format", format, "--header"}, many);
    ASSERT_EQ(result.exitCode, kExitOk) << result.err;
    std::string expected = format == "tsv" ? "No\tname:\tage:\n" : "[\"No\",\"name:\",\"age:\"]\n";
    // The records have no age: key, so each row ends with an empty second value: i = 0 gives 1, n0
    // and an empty string.
    for (int i = 0; i < kRecords; ++i) {
      const std::string n = std::to_string(i + 1);
      const std::string v = "n" + std::to_string(i);
      expected += format == "tsv" ? n + "\t" + v + "\t\n" : "[\"" + n + "\",\"" + v + "\",\"\"]\n";
    }
    // EXPECT_TRUE instead of EXPECT_EQ keeps a mismatch from printing two reports of 70000 rows.
    EXPECT_TRUE(result.out == expected) << format << ": " << result.out.size() << " bytes";
  }
}

// Bytes that are not UTF-8 in a UTF-8 input still give valid JSON: each shows as U+FFFD.
TEST_F(CliTest, JsonLinesAreValidUtf8WhateverTheInput) {
  WriteBytes(ini_, std::string(kRuleIni) + "CODEPAGE=65001\n");
  // 0xFF can start no UTF-8 sequence, and 0xC3 needs a continuation byte, which z is not, so each
  // becomes one U+FFFD and z is kept.
  WriteBytes(people_, "name:a\xFF\xC3z\n");
  const RunResult result = RunCli({"--format", "json-lines", people_.string()});
  ASSERT_EQ(result.exitCode, kExitOk) << result.err;
  EXPECT_EQ(nlohmann::json::parse(result.out).get<std::vector<std::string>>(),
            (std::vector<std::string>{"1", "a\uFFFD\uFFFDz", ""}));
}

TEST_F(CliTest, ValueThatTheOutputCodePageCannotHoldIsRefusedBeforeWriting) {
  WriteBytes(ini_, std::string(kRuleIni) + "CODEPAGE=65001\n");
  WriteBytes(people_, "name:ok\nname:smile \xF0\x9F\x98\x80\n");
  const auto report = folder() / "report.csv";
  for (const std::string encoding : {"cp932", "euc-jp"}) {
    // Written anew for each encoding as the earlier report that must survive. Row 1 fits both
    // encodings, so a writer that only noticed the problem on reaching row 2 could already have
    // overwritten this file.
    WriteBytes(report, "old\r\n");
    const RunResult result =
        RunCli({"--output-encoding", encoding, "-o", report.string(), people_.string()});
    EXPECT_EQ(result.exitCode, kExitFileError);
    EXPECT_EQ(result.err, "skerrivel-cli: row 2: \"smile \xF0\x9F\x98\x80\" cannot be written in " +
                              encoding + "\n");
    EXPECT_EQ(ReadBytes(report), "old\r\n");
  }
}

// A Shift_JIS rule's values written as EUC-JP: converted through Unicode, not copied.
TEST_F(CliTest, ShiftJisRuleWrittenAsEucJp) {
  const CodePage sjis(CodePageId::kShiftJis);
  // The last two characters show the conversion best: ｱ is the single byte B1 in Shift_JIS but 8E
  // B1 in EUC-JP, and ① goes from 87 40 to AD A1, so copied bytes could not match.
  WriteBytes(people_, *sjis.FromUtf8("name:山田ｱ①\n"));
  const RunResult result = RunCli({"--output-encoding", "euc-jp", people_.string()});
  EXPECT_EQ(result.exitCode, kExitOk) << result.err;
  EXPECT_EQ(result.out, "1,\"\xBB\xB3\xC5\xC4\x8E\xB1\xAD\xA1\",\"\",\"\",\"\",\"\"\r\n");
}

TEST_F(CliTest, OutputChoicesRefused) {
  struct Case {
    std::vector<std::string> args;
    std::string reason;
  };
  // The fixed encoding of the JSON formats rules out even UTF-8 with a byte-order mark. --header
  // is refused for json but not for json-lines, which writes the names as a first array.
  const Case cases[] = {
      {{"--format", "xml"}, "--format xml: choose one of csv, tsv, json-lines, json"},
      {{"--output-encoding", "latin1"},
       "--output-encoding latin1: choose one of rule, utf-8, utf-8-bom, cp932, euc-jp"},
      {{"--format", "json-lines", "--output-encoding", "cp932"},
       "--format json-lines is always written in utf-8"},
      {{"--format", "json-lines", "--output-encoding", "utf-8-bom"},
       "--format json-lines is always written in utf-8"},
      {{"--format", "json", "--output-encoding", "euc-jp"},
       "--format json is always written in utf-8"},
      {{"--format", "json", "--header"},
       "--format json names the columns in every row: --header is not needed"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back(people_.string());
    const RunResult result = RunCli(args);
    EXPECT_EQ(result.exitCode, kExitUsage);
    EXPECT_EQ(result.err, UsageError(c.reason));
  }
}

}  // namespace
}  // namespace skerrivel::cli::test
