#include "platform/legacytext.h"

#include <gtest/gtest.h>

namespace {

TEST(LegacyText, Windows1251BecomesUtf8)
{
    // "Привет, мир" and the capital/small Yo, as written on Windows
    EXPECT_EQ(DecodeLegacyText("\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0"), "Привет, мир");
    EXPECT_EQ(DecodeLegacyText("\xA8\xB8 \xB9 \xAB\xBB"), "Ёё № «»");
    EXPECT_EQ(DecodeLegacyText(std::string("a\0b\xE0", 4)), std::string("a\0bа", 5));
}

TEST(LegacyText, ValidUtf8IsKeptAsItIs)
{
    for (const std::string text : {"", "plain ascii", "Привет, мир", "日本語 ✓"})
        EXPECT_EQ(DecodeLegacyText(text), text);
}

TEST(LegacyText, OtherCodePagesAndUndefinedBytes)
{
    EXPECT_EQ(DecodeLegacyText("\xF0\xD2\xC9\xD7\xC5\xD4", "KOI8-R"), "Привет");
    // 0x98 has no character in Windows-1251
    EXPECT_EQ(DecodeLegacyText("a\x98"
                               "b\xE0"),
              "a\xEF\xBF\xBD"
              "bа");
    // an unknown code page loses nothing
    EXPECT_EQ(DecodeLegacyText("\xCF\xF0", "NO-SUCH-CODEPAGE"), "\xCF\xF0");
}

TEST(LegacyText, LongTextGrowsTheOutput)
{
    const std::string bytes(100000, '\xE0');
    std::string expected;
    for (int i = 0; i < 100000; ++i)
        expected += "а";
    EXPECT_EQ(DecodeLegacyText(bytes), expected);
}

} // namespace
