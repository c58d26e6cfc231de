// Showing bytes as UTF-8 and typing UTF-8 into bytes, for both code pages.
#include "engine/code_page.h"

#include <gtest/gtest.h>

namespace skerrivel {
namespace {

TEST(CodePage, ShiftJisConversions) {
  const CodePage sjis(CodePageId::kShiftJis);
  // 0x7E is "~" on its own but here the second byte of ×, so a lead byte must take its trail byte
  // with it; 0xB1 stands alone as a half-width katakana.
  EXPECT_EQ(sjis.ToUtf8("\x82\xA0\x81\x7E\xB1"), "あ×ｱ");
  EXPECT_EQ(sjis.ToUtf8("a\x82"), "a\xEF\xBF\xBD");  // a cut character is shown, not dropped
  EXPECT_EQ(sjis.FromUtf8("あ×ｱ①"), std::optional<std::string>("\x82\xA0\x81\x7E\xB1\x87\x40"));
  // One character without a Shift_JIS form makes the whole conversion fail; nothing is
  // substituted.
  EXPECT_EQ(sjis.FromUtf8("😀"), std::nullopt);
  EXPECT_TRUE(sjis.IsLeadByte(0x81));
  EXPECT_TRUE(sjis.IsLeadByte(0xFC));
  // 0xA0 and 0xB1 fall between the two lead ranges, 0x81-0x9F and 0xE0-0xFC.
  EXPECT_FALSE(sjis.IsLeadByte(0xA0));
  EXPECT_FALSE(sjis.IsLeadByte(0xB1));
}

TEST(CodePage, Utf8Conversions) {
  const CodePage utf8(CodePageId::kUtf8);
  EXPECT_EQ(utf8.ToUtf8("あ"), "あ");
  EXPECT_EQ(utf8.ToUtf8("a\xFF"), "a\xEF\xBF\xBD");
  EXPECT_EQ(utf8.FromUtf8("😀"), std::optional<std::string>("😀"));
  // Unfinished UTF-8 is refused here, whereas ToUtf8 shows a replacement character.
  EXPECT_EQ(utf8.FromUtf8("\xC3"), std::nullopt);
  EXPECT_FALSE(utf8.IsLeadByte(0x81));
}

TEST(CodePage, FromSetting) {
  EXPECT_EQ(CodePage::FromSetting("65001").id(), CodePageId::kUtf8);
  EXPECT_EQ(CodePage::FromSetting("65001x").id(), CodePageId::kUtf8);
  // Any other setting, even another code page's number, falls back to Shift_JIS.
  for (const char* other : {"", "932", "1252", "utf8", " 6500"}) {
    EXPECT_EQ(CodePage::FromSetting(other).id(), CodePageId::kShiftJis) << other;
  }
  EXPECT_EQ(CodePage(CodePageId::kUtf8).SettingText(), "65001");
}

}  // namespace
}  // namespace skerrivel
