/*
 * Checks CountLetters on raw byte strings. It answers true only when letters outnumber junk, so
 * ties and empty text give false. Blanks, digits, punctuation, the byte-order mark and some
 * symbols count as neither. Text is either single-byte code-page bytes or UTF-8, and each row
 * carries a name for the failure message.
 */
#include "auxkit/auxkit.h"

#include <gtest/gtest.h>

namespace {

// One table row: a label for failure output, the bytes to examine, and the expected verdict.
struct LettersCase
{
    const char* name;
    std::string text;
    bool mostlyLetters;
};

class CountLettersTest : public testing::TestWithParam<LettersCase>
{
};

TEST_P(CountLettersTest, ComparesJunkWithLetters)
{
    // The row's name is streamed so that a failing instance can be told apart among the
    // parameterized runs.
    EXPECT_EQ(CountLetters(GetParam().text), GetParam().mostlyLetters) << GetParam().name;
}

// Worked tie: "ab\x01\x02" has two letters and two junk bytes, so it gives false. One more letter,
// as in "abc\x01\x02", tips it to true.
INSTANTIATE_TEST_SUITE_P(
    Texts, CountLettersTest,
    testing::Values(LettersCase{"empty", "", false},
                    LettersCase{"blanks and digits only", " 12, 3!\r\n\t", false},
                    LettersCase{"ascii tie", std::string("ab\x01\x02", 4), false},
                    LettersCase{"ascii letters win", std::string("abc\x01\x02", 5), true},
                    LettersCase{"NUL bytes are junk", std::string("ab\0\0\0", 5), false},
                    // Windows-1251 bytes (not UTF-8): "Привет"
                    LettersCase{"cp1251 word", "\xCF\xF0\xE8\xE2\xE5\xF2", true},
                    // (c) (R) degree: junk; a b: letters
                    LettersCase{"cp1251 symbols", "\xA9\xAE\xB0 ab", false},
                    // No (185) and >> (187) count as neither
                    LettersCase{"cp1251 neither", "\xB9\xBB\xB9 a", true},
                    // 0xFF is a letter in the code page, 0x01..0x02 junk: 2 junk vs 3 letters
                    LettersCase{"binary-ish bytes",
                                "\x01\x02\xFF"
                                "ab",
                                true},
                    LettersCase{"cp1251 tie",
                                "\x01\x02\x03\xFF"
                                "ab",
                                false},
                    LettersCase{"utf8 cyrillic", "Привет, мир!", true},
                    LettersCase{"utf8 cjk", "日本語のテキスト", true},
                    LettersCase{"utf8 punctuation is not junk", "«Да» — “ok”…", true},
                    LettersCase{"utf8 symbols are junk", "©®°±ab", false},
                    LettersCase{"utf8 box drawing", "═══ab", false},
                    LettersCase{"utf8 replacement chars",
                                "\xEF\xBF\xBD\xEF\xBF\xBD"
                                "a",
                                false},
                    LettersCase{"byte-order mark is neutral",
                                "\xEF\xBB\xBF"
                                "a",
                                true}));

} // namespace
