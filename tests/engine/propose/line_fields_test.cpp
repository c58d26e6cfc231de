// The fields found in one line: labels of every form with their values and what ends them, and,
// for lines without labels, the time, brackets and markers; never a begin string that kep.ini
// could not keep or one that starts inside a double-byte character.
#include "engine/propose/line_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace skerrivel {
namespace {

// A field as "begin|value|closer", "^" standing for the line start.
std::vector<std::string> Shown(const std::vector<LineField>& fields, std::string_view line) {
  std::vector<std::string> shown;
  for (const LineField& f : fields) {
    shown.push_back((f.kind == FieldKind::kLineStartTime ? std::string("^") : f.begin) + "|" +
                    std::string(line.substr(f.valueStart, f.valueEnd - f.valueStart)) + "|" +
                    f.closer);
  }
  return shown;
}

TEST(LineFields, LabelsOfEveryForm) {
  struct Case {
    std::string line;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {"time=09:15 client=1.2.3.4 path=/a?b=c status=200",
       {"time=|09:15| ", "client=|1.2.3.4| ", "path=|/a?b=c| ", "status=|200|"}},
      {"a=\"x y\",b=2;c=", {"a=\"|x y|\"", "b=|2|;", "c=||"}},
      {"{\"time\": \"2026-12-01\", \"n\": 12, \"ok\": true}",
       {"\"time\": \"|2026-12-01|\"", "\"n\": |12|,", "\"ok\": |true|}"}},
      {"{\"msg\": \"say \\\"hi\\\"\", \"o\": {\"k\": \"v\"}}",
       {"\"msg\": \"|say \\\"hi\\\"|\"", "\"k\": \"|v|\""}},
      {"Order ID   : 1001", {"Order ID   : |1001|"}},
      {"  Name: Ada Lovelace", {"Name: |Ada Lovelace|"}},
      {"key = some value", {"key = |some value|"}},
      // Not labels: a time, an address, a sentence with brackets, a "=" inside a value's word.
      {"12:00:01 started", {}},
      {"http://example.com/x", {}},
      {"[INFO] main: started", {}},
      {"a long name that is no label at all and goes on: yes", {}},
      // A begin string longer than 19 bytes keeps its last 19.
      {"a_very_long_label_name=1", {"ry_long_label_name=|1|"}},
      // kep.ini keeps "~" for spaces: a label holding one is no begin string.
      {"x~y=1 z=2", {"z=|2|"}},
  };
  const LineFieldFinder finder{CodePage(CodePageId::kUtf8)};
  for (const Case& c : cases)
    EXPECT_EQ(Shown(finder.Labelled(c.line), c.line), c.fields) << c.line;
}

TEST(LineFields, ShiftJisLabelsAndTrailBytesThatLookLikeAscii) {
  const CodePage sjis(CodePageId::kShiftJis);
  const LineFieldFinder finder(sjis);
  // 得意先：鈴木 with the full-width colon; 表 is 0x95 0x5C, a trail byte "\" ; ソ is 0x83 0x5C.
  const std::string line = *sjis.FromUtf8("得意先：鈴木");
  EXPECT_EQ(Shown(finder.Labelled(line), line),
            std::vector<std::string>{*sjis.FromUtf8("得意先：|鈴木|")});
  // "[" (0x5B) and "]" (0x5D) as trail bytes: ー is 0x81 0x5B, ・ 0x81 0x45, ］ 0x81 0x6E.
  const std::string trails = *sjis.FromUtf8("ー値ー [ok]");
  const std::vector<std::string> shown = Shown(finder.Unlabelled(trails), trails);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "[|ok|]");
}

TEST(LineFields, TimesBracketsAndMarkersOfLinesWithoutLabels) {
  struct Case {
    std::string line;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {"2026-12-01 10:00:00,123 [INFO] worker: job done",
       {"^|2026-12-01 10:00:00,123| ", "[|INFO|]", ": |job done|", "] |worker: job done|"}},
      {"2026-12-01T10:00:00Z [a] [b] - x",
       {"^|2026-12-01T10:00:00Z| ", "[|a|]", " [|b|]", " - |x|"}},
      {"10:00:01 plain words", {"^|10:00:01| "}},
      // Four digits without a date's or time's separator are no time.
      {"1234 items", {}},
  };
  const LineFieldFinder finder{CodePage(CodePageId::kUtf8)};
  for (const Case& c : cases)
    EXPECT_EQ(Shown(finder.Unlabelled(c.line), c.line), c.fields) << c.line;
}

}  // namespace
}  // namespace skerrivel
