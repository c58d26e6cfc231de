// The CSV report's bytes, its options, and replacing the old report only when complete.
#include "engine/report/csv_report.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "engine/profile/rule_profile.h"
#include "engine/table/table_order.h"
#include "settings/profile_file.h"
#include "tests/kit/rows.h"
#include "tests/kit/scan.h"
#include "tests/kit/scratch_folder.h"

namespace skerrivel {
namespace {

using testing::MakeRule;
using testing::Scan;

// Joins the lines in row order on one thread through AppendCsvLine alone, so the tests of
// WriteCsvReport can use its result as the expected content of a whole file.
std::string Report(const ResultTable& table, const CsvOptions& options) {
  std::string out;
  for (std::size_t r = 0; r < table.RowCount(); ++r)
    AppendCsvLine(out, table, r, options);
  return out;
}

TEST(CsvLine, BytesOfTheLine) {
  const ResultTable table = Scan(MakeRule({{"A=", ";"}, {"B=", ";"}}), "A=ABC;B=X Y;");
  // The first option strips line breaks, the second writes line numbers. The number stands without
  // quotes, while the five value fields are quoted even when the rule has only two keys.
  EXPECT_EQ(Report(table, {true, true}), "1,\"ABC\",\"X Y\",\"\",\"\",\"\"\r\n");
  EXPECT_EQ(Report(table, {true, false}), "\"ABC\",\"X Y\",\"\",\"\",\"\"\r\n");
}

TEST(CsvLine, LineBreaksQuotesAndCommas) {
  struct Case {
    std::string value;
    bool strip;
    std::string field;
  };
  // Without stripping, each line feed is written as CR LF and a CR already there stays, so
  // "a\r\nb" comes out with CR CR LF.
  const std::vector<Case> cases = {
      {"a\r\nb", true, "\"ab\""},
      {"a\r\nb", false, "\"a\r\r\nb\""},
      {"say \"hi\"", true, "\"say \"\"hi\"\"\""},
      {"a,b", true, "\"a,b\""},
      {"\x83\x0A\x82\x0D", true, "\"\x83\x82\""},  // plain bytes: no double-byte exception
      {"\x82\xA0\x81\x7E", true, "\"\x82\xA0\x81\x7E\""},
  };
  for (const Case& c : cases) {
    // "|" ends the key because no case's value holds it; the commas, quotes and line breaks under
    // test then stay inside the value.
    const ResultTable table = Scan(MakeRule({{"A=", "|"}}), "A=" + c.value + "|");
    EXPECT_EQ(Report(table, {c.strip, false}), c.field + ",\"\",\"\",\"\",\"\"\r\n");
  }
}

// The longest line: five values of 99 bytes, each byte one that doubles, with the line number.
TEST(CsvLine, FiveLongestValuesOfQuotesAndLineFeeds) {
  // 50 quotes and 49 line feeds make 99 bytes. Doubled and enclosed in quotes they give a field of
  // 200, so the whole line is 1 + 5 * 201 + 2 = 1008 bytes.
  const std::string value = std::string(50, '"') + std::string(49, '\n');
  const auto rule = MakeRule({{"a=", "|"}, {"b=", "|"}, {"c=", "|"}, {"d=", "|"}, {"e=", "|"}});
  std::string text;
  for (const char* begin : {"a=", "b=", "c=", "d=", "e="})
    text += begin + value + "|";
  const std::string field = "\"" + std::string(100, '"') + [] {
    std::string breaks;
    for (int i = 0; i < 49; ++i)
      breaks += "\r\n";
    return breaks;
  }() + "\"";
  std::string line = "1";
  for (int k = 0; k < 5; ++k)
    line += "," + field;
  // Stripping is off here, since it would drop the line feeds and shorten the line.
  EXPECT_EQ(Report(Scan(rule, text), {false, true}), line + "\r\n");
}

TEST(CsvLine, CountFieldAndTheSixthColumn) {
  SearchConditions three;
  // Grouping by the first three keys folds the two equal records into one row, and their count 2
  // takes the field after the last grouped key, the fourth.
  three.group = {1, 1, 1, 0, 0};
  const auto rule = MakeRule({{"a=", ";"}, {"b=", ";"}, {"c=", ";"}, {"d=", ";"}, {"e=", ";"}});
  const std::string text = "a=1;b=2;c=3;d=4;e=5;a=1;b=2;c=3;d=4;e=5;";
  EXPECT_EQ(Report(Scan(rule, text, three), {true, true}), "1,\"1\",\"2\",\"3\",\"2\",\"\"\r\n");
  SearchConditions all;
  // With all five keys grouped no value field is left for the count, so it is not written and the
  // line keeps its five fields.
  all.group = {1, 1, 1, 1, 1};
  EXPECT_EQ(Report(Scan(rule, text, all), {true, true}), "1,\"1\",\"2\",\"3\",\"4\",\"5\"\r\n");
}

TEST(CsvLine, CountsOfSeveralDigits) {
  SearchConditions grouped;
  grouped.group = {1, 0, 0, 0, 0};
  std::string text;
  // The counts have one, two and four digits. Line numbers follow the grouped rows, so they end at
  // 3 although the text holds 1253 records.
  for (const auto& [value, times] : {std::pair{"x", 9}, {"y", 10}, {"z", 1234}}) {
    for (int i = 0; i < times; ++i)
      text += std::string("a=") + value + ";";
  }
  EXPECT_EQ(Report(Scan(MakeRule({{"a=", ";"}}), text, grouped), {true, true}),
            "1,\"x\",\"9\",\"\",\"\",\"\"\r\n"
            "2,\"y\",\"10\",\"\",\"\",\"\"\r\n"
            "3,\"z\",\"1234\",\"\",\"\",\"\"\r\n");
}

TEST(CsvOptions, DefaultsEmptyAndFirstCharacter) {
  struct Case {
    std::string lines;
    bool strip, numbers;
  };
  // A missing entry means on, but an entry that is present and empty means off. Otherwise the
  // first character decides: "1x" and "10" are on, "0" and "yes" are off.
  const std::vector<Case> cases = {
      {"", true, true},
      {"CSV1=\nCSV2=\n", false, false},
      {"CSV1=0\nCSV2=1x\n", false, true},
      {"CSV1=10\nCSV2=yes\n", true, false},
  };
  for (const Case& c : cases) {
    testing::ScratchFolder dir;
    const CsvOptions options =
        LoadCsvOptions(ProfileFile(dir.Write("kep.ini", "[RULE]\n" + c.lines)));
    EXPECT_EQ(options.stripLineBreaks, c.strip) << c.lines;
    EXPECT_EQ(options.lineNumbers, c.numbers) << c.lines;
  }
}

TEST(WriteCsvReport, ReplacesTheOldReportAndFailsCleanly) {
  testing::ScratchFolder dir;
  const ResultTable table = Scan(MakeRule({{"A=", ";"}}), "A=1;A=2;");
  // The old content is longer than the new report, so bytes left behind by writing over it in
  // place would show up in the comparison.
  const auto target = dir.Write("report.csv", "old content that is longer than the new one\n");
  EXPECT_EQ(WriteCsvReport(table, {}, target).status, RunStatus::kDone);
  EXPECT_EQ(testing::ReadBytes(target),
            "1,\"1\",\"\",\"\",\"\",\"\"\r\n2,\"2\",\"\",\"\",\"\",\"\"\r\n");

  const RunOutcome missingFolder = WriteCsvReport(table, {}, dir.path() / "no" / "report.csv");
  EXPECT_EQ(missingFolder.status, RunStatus::kFileError);
  EXPECT_EQ(missingFolder.error.kind, FileErrorKind::kNotFound);

  const RunOutcome folder = WriteCsvReport(table, {}, dir.path());
  EXPECT_EQ(folder.status, RunStatus::kFileError);
  EXPECT_EQ(folder.error.kind, FileErrorKind::kAccessDenied);

  const auto readOnly = dir.Write("kept.csv", "kept");
  // Renaming a finished file over this one needs write permission on the folder only, so the
  // file's own read-only mode has to be respected for the old content to survive.
  std::filesystem::permissions(readOnly, std::filesystem::perms(0444));
  const RunOutcome refused = WriteCsvReport(table, {}, readOnly);
  EXPECT_EQ(refused.status, RunStatus::kFileError);
  EXPECT_EQ(FileErrorMessage(refused.error), readOnly.string() + " へのアクセスは拒否されました。");
  EXPECT_EQ(testing::ReadBytes(readOnly), "kept");

  // Only the status can be checked, as reading this device gives nothing back.
  EXPECT_EQ(WriteCsvReport(table, {}, "/dev/null").status, RunStatus::kDone);
}

TEST(WriteCsvReport, CancelKeepsTheOldReport) {
  testing::ScratchFolder dir;
  std::string text;
  for (int i = 0; i < 40000; ++i)
    text += "A=" + std::string(90, 'v') + ";";
  const ResultTable table = Scan(MakeRule({{"A=", ";"}}), text);
  const auto target = dir.Write("report.csv", "previous");
  // Returning false from the progress callback asks for the cancel, here at the very first call.
  const RunOutcome outcome = WriteCsvReport(
      table, {}, target, [](std::uint64_t, std::optional<std::uint64_t>) { return false; });
  EXPECT_EQ(outcome.status, RunStatus::kCancelled);
  EXPECT_EQ(testing::ReadBytes(target), "previous");
  // The single entry is the old report itself: a cancelled run leaves no partial file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// A long report is built in batches by two threads; the file must hold every line once, in order,
// sorted or not, and a cancel or failure half-way must still stop cleanly.
TEST(WriteCsvReport, LongReportsHoldEveryLineInOrder) {
  testing::ScratchFolder dir;
  std::string text;
  for (int i = 0; i < 150000; ++i) {
    // 7919 and 150001 share no factor, so the numbers are all different and out of order: i = 18
    // gives 142542, i = 19 gives 460. The largest product, about 1.19 billion, still fits an int.
    // Every 97th value adds quotes and a line break, so both options change the output.
    text += "A=" + std::to_string(i * 7919 % 150001) + (i % 97 == 0 ? "\"q\"\r\nx" : "") + ";";
    text += "B=" + std::string(static_cast<std::size_t>(i % 40), 'b') + ";";
  }
  ResultTable table = Scan(MakeRule({{"A=", ";"}, {"B=", ";"}}), text);
  ASSERT_EQ(table.RowCount(), 150000u);
  // The unsorted pass must come first, because sorting changes the table that both passes share.
  for (const bool sorted : {false, true}) {
    if (sorted)
      TableOrder(table).SortRows(1, true);
    for (const CsvOptions options : {CsvOptions{true, true}, CsvOptions{false, false}}) {
      const auto target = dir.path() / "long.csv";
      ASSERT_EQ(WriteCsvReport(table, options, target).status, RunStatus::kDone);
      // This proves that the batches join up to the same bytes as line-by-line output; what those
      // bytes must be is pinned by the CsvLine tests.
      EXPECT_EQ(testing::DifferingLines(Report(table, options), testing::ReadBytes(target)), "")
          << "sorted " << sorted << ", options " << options.stripLineBreaks;
    }
  }
  std::uint64_t reports = 0;
  const RunOutcome cancelled =
      WriteCsvReport(table, {}, dir.path() / "cancelled.csv",
                     [&](std::uint64_t, std::optional<std::uint64_t>) { return ++reports < 5; });
  EXPECT_EQ(cancelled.status, RunStatus::kCancelled);
  // Four calls return true and the fifth false; exactly five means that the callback is not called
  // again after it has refused.
  EXPECT_EQ(reports, 5u);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "cancelled.csv"));
}

}  // namespace
}  // namespace skerrivel
