// Showing bytes as UTF-8 and typing UTF-8 into bytes, for each code page; its lead bytes.
#include "engine/text/code_page.h"

#include <gtest/gtest.h>

namespace skerrivel {
namespace {

TEST(CodePage, ShiftJisConversions) {
  const CodePage sjis(CodePageId::kShiftJis);
  EXPECT_EQ(sjis.ToUtf8("\x82\xA0\x81\x7E\xB1"), "あ×ｱ");
  EXPECT_EQ(sjis.ToUtf8("a\x82"), "a\xEF\xBF\xBD");  // a cut character is shown, not dropped
  EXPECT_EQ(sjis.FromUtf8("あ×ｱ①"), std::optional<std::string>("\x82\xA0\x81\x7E\xB1\x87\x40"));
  EXPECT_EQ(sjis.FromUtf8("😀"), std::nullopt);
  EXPECT_TRUE(sjis.IsLeadByte(0x81));
  EXPECT_TRUE(sjis.IsLeadByte(0xFC));
  EXPECT_FALSE(sjis.IsLeadByte(0xA0));
  EXPECT_FALSE(sjis.IsLeadByte(0xB1));
}

TEST(CodePage, Utf8Conversions) {
  const CodePage utf8(CodePageId::kUtf8);
  EXPECT_EQ(utf8.ToUtf8("あ"), "あ");
  EXPECT_EQ(utf8.ToUtf8("a\xFF"), "a\xEF\xBF\xBD");
  EXPECT_EQ(utf8.FromUtf8("😀"), std::optional<std::string>("😀"));
  EXPECT_EQ(utf8.FromUtf8("\xC3"), std::nullopt);
  EXPECT_FALSE(utf8.IsLeadByte(0x81));
}

TEST(CodePage, EucJpConversions) {
  const CodePage euc(CodePageId::kEucJp);
  // Kana, JIS X 0208, half-width kana (0x8E), JIS X 0212 (0x8F, three bytes).
  EXPECT_EQ(euc.ToUtf8("\xA4\xA2\xC6\xFC\x8E\xB1\x8F\xB0\xA1"), "あ日ｱ丂");
  // The NEC special characters and IBM extension kanji of real logs are shown, not replaced.
  EXPECT_EQ(euc.ToUtf8("\xAD\xA1\xAD\xEA\x8F\xF4\xFB"), "①㈱髙");
  EXPECT_EQ(euc.ToUtf8("a\xA4"), "a\xEF\xBF\xBD");
  EXPECT_EQ(euc.FromUtf8("あ日ｱ丂①髙"),
            std::optional<std::string>("\xA4\xA2\xC6\xFC\x8E\xB1\x8F\xB0\xA1\xAD\xA1\x8F\xF4\xFB"));
  // Both wave dashes, as typed on Linux and on Windows, are the one EUC-JP character.
  EXPECT_EQ(euc.FromUtf8("〜"), std::optional<std::string>("\xA1\xC1"));
  EXPECT_EQ(euc.FromUtf8("～"), std::optional<std::string>("\xA1\xC1"));
  EXPECT_EQ(euc.FromUtf8("😀"), std::nullopt);
  struct Lead {
    unsigned char byte;
    bool lead;
    std::size_t length;
  };
  for (const Lead& c :
       {Lead{0x8E, true, 2}, Lead{0x8F, true, 3}, Lead{0xA1, true, 2}, Lead{0xFE, true, 2},
        Lead{0x8D, false, 0}, Lead{0xA0, false, 0}, Lead{0xFF, false, 0}, Lead{0x41, false, 0}}) {
    EXPECT_EQ(euc.IsLeadByte(c.byte), c.lead) << int{c.byte};
    if (c.lead) {
      EXPECT_EQ(euc.CharacterLength(c.byte), c.length) << int{c.byte};
    }
  }
  EXPECT_EQ(CodePage(CodePageId::kShiftJis).CharacterLength(0x8F), 2u);
}

TEST(CodePage, FromSetting) {
  EXPECT_EQ(CodePage::FromSetting("65001").id(), CodePageId::kUtf8);
  EXPECT_EQ(CodePage::FromSetting("65001x").id(), CodePageId::kUtf8);
  for (const char* other : {"", "932", "1252", "utf8", " 6500"}) {
    EXPECT_EQ(CodePage::FromSetting(other).id(), CodePageId::kShiftJis) << other;
  }
  EXPECT_EQ(CodePage::FromSetting("51932").id(), CodePageId::kEucJp);
  EXPECT_EQ(CodePage(CodePageId::kUtf8).SettingText(), "65001");
  EXPECT_EQ(CodePage(CodePageId::kEucJp).SettingText(), "51932");
}

}  // namespace
}  // namespace skerrivel
