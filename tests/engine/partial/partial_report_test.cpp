// Partial reports: any bytes come back exactly, damage of every kind is found and named by line,
// several partials in one text (tagged or not) are read one after the other, and summing follows
// the table's own grouping.
#include "engine/partial/partial_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/partial/partial_lines.h"
#include "engine/partial/partial_sum.h"
#include "engine/partial/partial_writer.h"
#include "engine/table/table_filler.h"
#include "tests/kit/rows.h"
#include "tests/kit/scan.h"

namespace skerrivel {
namespace {

using testing::DifferingRows;
using testing::MakeRule;
using testing::MakeValues;
using testing::Rows;

// Keys 1 and 3 grouped, key 2 shown only without grouping.
PartialMaking Making(CodePageId codePage = CodePageId::kShiftJis) {
  PartialMaking making;
  making.codePage = CodePage(codePage);
  making.rule = MakeRule({{"A=", ";"}, {"B=", "\r\n"}, {"C=", "\n"}});
  making.conditions.group[KeyIndex{0}] = 1;
  making.conditions.group[KeyIndex{2}] = 1;
  making.conditions.Value(KeyIndex{1}, ConditionSlot{0}) = "x";
  making.conditions.notEqual[KeyIndex{1}] = 1;
  return making;
}

// A table of the making with the (key 1, key 3) groups counted in the order given.
ResultTable Groups(const PartialMaking& making,
                   const std::vector<std::pair<std::string, std::string>>& records) {
  ResultTable table = TableFor(making);
  for (const auto& [a, c] : records)
    TableFiller(table).CountIntoGroup(MakeValues({a, "", c}));
  return table;
}

std::string Text(const PartialMaking& making, const ResultTable& groups,
                 std::vector<PartialSource> sources = {{"host-1", {{"a.log", 10, 3}}, {}}}) {
  return PartialReportText(making, sources, groups);
}

TEST(PartialReportTest, AnyBytesComeBackExactly) {
  // Every byte value in the values, and the names; 0x5C and 0x22 after a Shift_JIS lead byte.
  std::string everyByte;
  for (int b = 1; b < 256; ++b)
    everyByte += static_cast<char>(b);
  const std::vector<std::pair<std::string, std::string>> records = {
      {"quote\" back\\slash", "\r\n\t"},
      {"\x95\x5C\x82\x22", "\xff\xfe not utf-8 \xc3"},
      {everyByte.substr(0, 99), everyByte.substr(99, 99)},
      {everyByte.substr(198), ""},
      {"", ""},
  };
  PartialMaking making = Making();
  making.rule.keys[KeyIndex{3}] = {"D \"\\", std::string("\0\x01", 2)};
  making.conditions.Value(KeyIndex{4}, ConditionSlot{0}) = "\n\"";
  making.csv = {false, true};
  const ResultTable groups = Groups(making, records);
  const std::vector<PartialSource> sources = {
      {"host\nwith\0 bytes", {{"/var/log/a\r\nb", 123, 4}}, {{"/x\\y\"", "Permission denied"}}},
      {"", {}, {}}};
  const std::string text = PartialReportText(making, sources, groups);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(text.find('\0'), std::string::npos);

  const PartialReading reading = ReadPartialReports(text);
  ASSERT_FALSE(reading.damage) << reading.damage.line << " " << reading.damage.expected;
  ASSERT_EQ(reading.reports.size(), 1u);
  const PartialReport& report = reading.reports[0];
  EXPECT_EQ(DifferingRows(groups, report.groups), "");
  EXPECT_EQ(report.making.rule.keys[KeyIndex{3}].endText, std::string("\0\x01", 2));
  EXPECT_EQ(report.making.conditions.Value(KeyIndex{4}, ConditionSlot{0}), "\n\"");
  EXPECT_FALSE(report.making.csv.stripLineBreaks);
  ASSERT_EQ(report.sources.size(), 2u);
  EXPECT_EQ(report.sources[0].host, sources[0].host);
  EXPECT_EQ(report.sources[0].files[0].path, "/var/log/a\r\nb");
  EXPECT_EQ(report.sources[0].files[0].bytes, 123u);
  EXPECT_EQ(report.sources[0].files[0].records, 4u);
  EXPECT_EQ(report.sources[0].unread[0].path, "/x\\y\"");
  EXPECT_EQ(report.sources[1].host, "");
  // Written again, the same bytes.
  EXPECT_EQ(PartialReportText(report.making, report.sources, report.groups), text);
  EXPECT_EQ(DifferenceBetween(making, report.making), std::nullopt);
}

// Replaces the first occurrence of from in text by to, and puts a right checksum on the end line
// again, as a writer would have, so that only the change itself is looked at.
std::string Edited(std::string text, const std::string& from, const std::string& to,
                   bool fixChecksum) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  if (fixChecksum) {
    const std::size_t end = text.rfind("end ");
    const std::size_t space = text.find(' ', end + 4);
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08x",
                  static_cast<unsigned>(Crc32(0, std::string_view(text).substr(0, end))));
    text.replace(space + 1, 8, crc);
  }
  return text;
}

TEST(PartialReportTest, TheChecksumIsGzipsCrc32) {
  // The check value of CRC-32, then the same bytes in two pieces of every split.
  const std::string text = "123456789";
  EXPECT_EQ(Crc32(0, text), 0xCBF43926u);
  const std::string longer = text + "abcdefghijklmnopqrstuvwxyz\x80\xff";
  for (std::size_t cut = 0; cut <= longer.size(); ++cut)
    EXPECT_EQ(Crc32(Crc32(0, longer.substr(0, cut)), longer.substr(cut)), Crc32(0, longer)) << cut;
  EXPECT_EQ(Crc32(0, "The quick brown fox jumps over the lazy dog"), 0x414FA339u);
}

TEST(PartialReportTest, DamageIsFoundAndNamedByLine) {
  const PartialMaking making = Making();
  const std::string good = Text(making, Groups(making, {{"a", "1"}, {"b", "2"}, {"a", "1"}}));
  // Lines: 1 version, 2 code page, 3-7 keys, 8 csv, 9-13 conditions, 14 grouped, 15 source,
  // 16 file, 17-18 groups, 19 end.
  ASSERT_NE(good.find("\ngroup 2 \"a\" \"1\"\ngroup 1 \"b\" \"2\"\nend 2 "), std::string::npos)
      << good;
  struct Case {
    const char* what;
    std::string text;
    PartialFault fault;
    std::size_t line;
  };
  const std::string afterGroups = good.substr(0, good.rfind("end "));
  const Case cases[] = {
      {"empty", "", PartialFault::kNotAPartial, 1},
      {"a log", "A=a;C=1\n", PartialFault::kNotAPartial, 1},
      {"version 2", Edited(good, "skerrivel-partial 1", "skerrivel-partial 2", false),
       PartialFault::kOtherVersion, 1},
      {"a value changed", Edited(good, "\"b\" \"2\"", "\"b\" \"3\"", false),
       PartialFault::kChecksumWrong, 19},
      {"a count changed", Edited(good, "group 1 \"b\"", "group 9 \"b\"", false),
       PartialFault::kChecksumWrong, 19},
      {"cut after the groups", afterGroups, PartialFault::kCutShort, 19},
      {"cut inside a line", good.substr(0, good.find("\"b\" \"2\"")), PartialFault::kCutShort, 18},
      {"end line without its LF", good.substr(0, good.size() - 1), PartialFault::kCutShort, 19},
      {"a group line lost", Edited(good, "group 1 \"b\" \"2\"\n", "", true),
       PartialFault::kGroupCountWrong, 18},
      {"a group repeated", Edited(good, "\"b\" \"2\"", "\"a\" \"1\"", true),
       PartialFault::kRepeatedGroup, 18},
      {"CR LF line ends", Edited(good, "csv 1 1\n", "csv 1 1\r\n", true),
       PartialFault::kMalformedLine, 8},
      {"a key line twice", Edited(good, "key 2", "key 1", true), PartialFault::kMalformedLine, 4},
      {"no grouped key", Edited(good, "grouped 1 3", "grouped", true), PartialFault::kMalformedLine,
       14},
      {"a value too few", Edited(good, "group 1 \"b\" \"2\"", "group 1 \"b\"", true),
       PartialFault::kMalformedLine, 18},
      {"a count of 0", Edited(good, "group 1 \"b\"", "group 0 \"b\"", true),
       PartialFault::kMalformedLine, 18},
      {"a bad escape", Edited(good, "\"b\" \"2\"", "\"b\\n\" \"2\"", true),
       PartialFault::kMalformedLine, 18},
      {"an end string for a key without begin",
       Edited(good, "key 4 \"\" \"\"", "key 4 \"\" \";\"", true), PartialFault::kMalformedLine, 6},
      {"a source after the groups", Edited(good, "end 2", "source \"late\"\nend 2", true),
       PartialFault::kMalformedLine, 19},
      {"a second partial cut short", good + good.substr(0, 40), PartialFault::kCutShort, 22},
      {"text after the end", good + "trailing\n", PartialFault::kMalformedLine, 20},
  };
  for (const Case& c : cases) {
    const PartialReading reading = ReadPartialReports(c.text);
    EXPECT_EQ(reading.damage.fault, c.fault) << c.what;
    EXPECT_EQ(reading.damage.line, c.line) << c.what;
  }
  EXPECT_EQ(ReadPartialReports(Edited(good, "skerrivel-partial 1", "skerrivel-partial 2", false))
                .damage.found,
            "2");
  EXPECT_FALSE(ReadPartialReports(good).damage);
}

TEST(PartialReportTest, SeveralPartialsInOneTextTaggedOrNot) {
  const PartialMaking making = Making();
  const std::string first = Text(making, Groups(making, {{"a", "1"}}));
  const std::string second = Text(making, Groups(making, {{"b", "2"}, {"a", "1"}}));
  // As parallel --tag writes them: every line led by the host and a tab.
  std::string tagged;
  for (std::size_t at = 0; at < second.size();) {
    const std::size_t lf = second.find('\n', at);
    tagged += "host-2\t" + second.substr(at, lf + 1 - at);
    at = lf + 1;
  }
  const PartialReading reading = ReadPartialReports(first + tagged + first);
  ASSERT_FALSE(reading.damage) << reading.damage.line;
  ASSERT_EQ(reading.reports.size(), 3u);
  EXPECT_EQ(reading.reports[0].tag, "");
  EXPECT_EQ(reading.reports[1].tag, "host-2");
  EXPECT_EQ(Rows(reading.reports[1].groups), (testing::RowList{{"b", "2", "1"}, {"a", "1", "1"}}));
  EXPECT_TRUE(LooksLikePartialReport(tagged));
  EXPECT_FALSE(LooksLikePartialReport("A=a;C=1\n"));

  // A line of the tagged partial without its tag.
  const std::string untaggedLine = Edited(tagged, "host-2\tcsv", "csv", false);
  const PartialReading broken = ReadPartialReports(first + untaggedLine);
  EXPECT_EQ(broken.damage.fault, PartialFault::kMalformedLine);
  // The first partial's 18 lines, then the tagged one's csv line.
  EXPECT_EQ(broken.damage.line, 18u + 8u);
  EXPECT_EQ(broken.reports.size(), 1u);
}

TEST(PartialReportTest, MakingsThatDifferAreNamedByTheirFirstDifferingLine) {
  const PartialMaking making = Making();
  struct Case {
    const char* what;
    void (*change)(PartialMaking&);
    const char* first;
    const char* other;
  };
  const Case cases[] = {
      {"code page", [](PartialMaking& m) { m.codePage = CodePage(CodePageId::kUtf8); },
       "code-page 932", "code-page 65001"},
      {"end string", [](PartialMaking& m) { m.rule.keys[KeyIndex{1}].endText = "\n"; },
       "key 2 \"B=\" \"\\x0D\\x0A\"", "key 2 \"B=\" \"\\x0A\""},
      {"CSV options", [](PartialMaking& m) { m.csv.lineNumbers = false; }, "csv 1 1", "csv 1 0"},
      {"condition", [](PartialMaking& m) { m.conditions.notEqual[KeyIndex{1}] = 0; },
       "condition 2 != \"x\"", "condition 2 = \"x\""},
      {"grouped keys", [](PartialMaking& m) { m.conditions.group[KeyIndex{1}] = 1; }, "grouped 1 3",
       "grouped 1 2 3"},
  };
  for (const Case& c : cases) {
    PartialMaking other = making;
    c.change(other);
    const std::optional<MakingDifference> difference = DifferenceBetween(making, other);
    ASSERT_TRUE(difference) << c.what;
    EXPECT_EQ(difference->first, c.first) << c.what;
    EXPECT_EQ(difference->other, c.other) << c.what;
  }
  // What does not change the groups is no difference: an unused key's end, a condition's empty
  // slots, the order of "=" for a key without values, the minimum group size, the start marker.
  PartialMaking same = making;
  same.rule.keys[KeyIndex{4}].endText = ";";
  same.rule.startMarker = "START";
  same.conditions.notEqual[KeyIndex{3}] = 1;
  same.conditions.Value(KeyIndex{1}, ConditionSlot{2}) = "";
  same.conditions.minGroup = "5";
  EXPECT_EQ(DifferenceBetween(making, same), std::nullopt);
}

TEST(PartialReportTest, TheSumIsOneRunOverAllRecords) {
  // Shift_JIS: "b\x81" ends in half a character, which the comparison leaves out, so it is the
  // group "b" and keeps the bytes of its first record.
  const PartialMaking making = Making();
  const std::vector<std::vector<std::pair<std::string, std::string>>> parts = {
      {{"a", "1"}, {"b\x81", "2"}},
      {},
      {{"c", "3"}, {"b", "2"}, {"a", "1"}},
      {{"a", "1"}, {"d", "4"}},
  };
  PartialSum sum;
  std::vector<std::pair<std::string, std::string>> all;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const PartialReading reading = ReadPartialReports(
        Text(making, Groups(making, parts[i]), {{"host-" + std::to_string(i), {}, {}}}), &sum);
    ASSERT_FALSE(reading.damage);
    ASSERT_EQ(reading.reports.size(), 1u);
    EXPECT_EQ(reading.reports[0].sources[0].host, "host-" + std::to_string(i));
    EXPECT_EQ(reading.reports[0].groups.RowCount(), 0u);
    all.insert(all.end(), parts[i].begin(), parts[i].end());
  }
  EXPECT_EQ(DifferingRows(Groups(making, all), sum.groups), "");
  EXPECT_EQ(
      Rows(sum.groups),
      (testing::RowList{{"a", "1", "3"}, {"b\x81", "2", "2"}, {"c", "3", "1"}, {"d", "4", "1"}}));
  EXPECT_EQ(sum.partialsRead, 4u);

  // A group that an earlier partial counted, repeated within a later one; a partial of another
  // making, refused before any of its groups is counted.
  const std::string again = Text(making, Groups(making, {{"a", "1"}, {"e", "5"}}));
  const std::string repeated = Edited(again, "\"e\" \"5\"", "\"a\" \"1\"", true);
  PartialSum copy;
  ASSERT_FALSE(ReadPartialReports(Text(making, Groups(making, parts[0])), &copy).damage);
  const PartialReading twice = ReadPartialReports(repeated, &copy);
  EXPECT_EQ(twice.damage.fault, PartialFault::kRepeatedGroup);
  EXPECT_EQ(twice.damage.line, 18u);
  PartialMaking other = making;
  other.csv.lineNumbers = false;
  PartialSum refused;
  ASSERT_FALSE(ReadPartialReports(Text(making, Groups(making, parts[0])), &refused).damage);
  const PartialReading differs =
      ReadPartialReports(Text(other, Groups(other, {{"z", "9"}})), &refused);
  EXPECT_EQ(differs.damage.fault, PartialFault::kMakingDiffers);
  EXPECT_EQ(differs.damage.line, 8u);
  EXPECT_EQ(differs.damage.expected, "csv 1 1");
  EXPECT_EQ(differs.damage.found, "csv 1 0");
  EXPECT_EQ(refused.groups.RowCount(), 2u);
}

// Key 3 ends at LF: on CR LF text its values keep the line end's CR, which they are compared
// without. A partial written before they were so compared may hold a group in both forms.
TEST(PartialReportTest, AGroupWrittenWithAndWithoutItsLineEndCrIsSummed) {
  const PartialMaking making = Making();
  PartialMaking comparedWithCr = making;
  comparedWithCr.rule.keys[KeyIndex{2}].endText = ";";
  const std::string old =
      Text(making, Groups(comparedWithCr, {{"a", "ok\r"}, {"a", "ok"}, {"a", "ok\r"}, {"b", "x"}}));
  const PartialReading alone = ReadPartialReports(old);
  ASSERT_FALSE(alone.damage) << alone.damage.line;
  ASSERT_EQ(alone.reports.size(), 1u);
  EXPECT_EQ(Rows(alone.reports[0].groups), (testing::RowList{{"a", "ok\r", "3"}, {"b", "x", "1"}}));

  PartialSum sum;
  ASSERT_FALSE(ReadPartialReports(Text(making, Groups(making, {{"a", "ok"}})), &sum).damage);
  ASSERT_FALSE(ReadPartialReports(old, &sum).damage);
  EXPECT_EQ(Rows(sum.groups), (testing::RowList{{"a", "ok", "4"}, {"b", "x", "1"}}));

  // The same form twice is a repeated group still, alone or summed.
  const std::string repeated = Edited(old, "\"b\" \"x\"", "\"a\" \"ok\"", true);
  EXPECT_EQ(ReadPartialReports(repeated).damage.fault, PartialFault::kRepeatedGroup);
  PartialSum summed;
  ASSERT_FALSE(ReadPartialReports(Text(making, Groups(making, {{"a", "ok"}})), &summed).damage);
  EXPECT_EQ(ReadPartialReports(repeated, &summed).damage.fault, PartialFault::kRepeatedGroup);
}

}  // namespace
}  // namespace skerrivel
