// A key made from a stretch the user picked out of a line: the label before it as its begin and
// what follows it as its end.
#include "engine/propose/selection_key.h"

#include <gtest/gtest.h>

#include <string>

namespace skerrivel {
namespace {

TEST(SelectionKey, LabelBeforeAndWhatFollows) {
  struct Case {
    std::string line;
    std::string picked;  // found in line
    std::string begin;   // "^" for the line start
    std::string end;
  };
  const Case cases[] = {
      {"time=09:15 client=1.2.3.4 path=/x status=200", "1.2.3.4", "client=", " "},
      {"time=09:15 client=1.2.3.4 path=/x status=200 more text after", "/x", "path=", " "},
      {"得意先：鈴木工業 有限会社", "鈴木工業 有限会社", "得意先：", "\n"},
      {"Order ID   : 1001", "1001", "Order ID   : ", "\n"},
      {"2026-12-01 10:00:00,123 [INFO] worker-3: job 17 done", "INFO", " [", "]"},
      {"2026-12-01 10:00:00,123 [INFO] worker-3: job 17 done", "job 17 done", "worker-3: ", "\n"},
      {"2026-12-01 10:00:00,123 [INFO] - job 17 done", "job 17 done", "] - ", "\n"},
      {"{\"time\": \"2026-12-01\", \"user\": \"u3\", \"level\": \"WARN\"}", "u3", "\"user\": \"",
       "\""},
      {"2026-12-01 10:00:00 start", "2026-12-01 10:00:00", "^", " s"},
      // The value holds the first character that follows it: two make the end.
      {"a: x y z", "x y", "a: ", " z"},
  };
  const CodePage utf8(CodePageId::kUtf8);
  for (const Case& c : cases) {
    const std::size_t from = c.line.find(c.picked);
    ASSERT_NE(from, std::string::npos) << c.line;
    const std::optional<RuleKey> key =
        KeyForSelection(c.line, from, from + c.picked.size(), utf8, "\n");
    ASSERT_TRUE(key) << c.line;
    EXPECT_EQ(key->beginsAtLineStart ? std::string("^") : key->beginText, c.begin) << c.line;
    EXPECT_EQ(key->endText, c.end) << c.line;
  }
}

TEST(SelectionKey, ShiftJisBeginsStartACharacterAndBadStretchesGiveNone) {
  const CodePage sjis(CodePageId::kShiftJis);
  // 20 bytes of label before the value: cut to 19 at a character's start, so 18 bytes.
  const std::string line = *sjis.FromUtf8("あいうえおかきくけこ：値");
  const std::size_t from = line.size() - 2;
  const std::optional<RuleKey> key = KeyForSelection(line, from, line.size(), sjis, "\r\n");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->beginText, *sjis.FromUtf8("うえおかきくけこ："));
  EXPECT_EQ(key->endText, "\r\n");
  EXPECT_FALSE(KeyForSelection("abc", 1, 1, sjis, "\n"));
  EXPECT_FALSE(KeyForSelection("abc", 2, 9, sjis, "\n"));
  EXPECT_FALSE(KeyForSelection("a=~c", 3, 4, sjis, "\n"));
}

}  // namespace
}  // namespace skerrivel
