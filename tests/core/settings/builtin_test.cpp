/*
 * Checks the built-in texts against a golden tab-separated fixture, then checks that every entry
 * sits inside a numbered range, is non-empty and holds no raw line breaks or tabs. It also probes
 * the edges of each range and maps numbers to section names by thousands.
 */
#include "core/settings/lang_builtin.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Every built-in text as the program shows it before "\n" and "\t" are
// expanded, one "number<TAB>text" line each: a change to a text is a change to
// this file too.
std::vector<std::pair<int32_t, std::string>> goldenTexts()
{
    std::vector<std::pair<int32_t, std::string>> texts;
    std::ifstream in(KODAL_FIXTURES "/lang/builtin-en.tsv");
    std::string line;
    // A line without a tab is skipped, so blank or stray lines in the fixture add no entry.
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        // The number comes from the text before the first tab and the rest is the text, so a line
        // "1000<TAB>Create" gives {1000, "Create"}.
        texts.emplace_back(std::stoi(line.substr(0, tab)), line.substr(tab + 1));
    }
    return texts;
}

TEST(BuiltinTexts, HoldTheGoldenTexts)
{
    const auto golden = goldenTexts();
    // A missing fixture file yields no lines, and this size check then fails; it also stops the
    // test before the loop when an entry has been added or dropped on one side only.
    ASSERT_EQ(golden.size(), BuiltinEntries().size());
    for (const auto& [number, text] : golden)
        EXPECT_EQ(BuiltinText(number), text) << number;
}

TEST(BuiltinTexts, HoldEveryTextInsideTheRanges)
{
    std::size_t texts = 0;
    for (const BuiltinEntry& e : BuiltinEntries()) {
        EXPECT_TRUE(InBuiltinRange(e.number)) << e.number;
        EXPECT_FALSE(e.text.empty()) << e.number;
        // Line breaks and tabs are stored as escapes, as packs hold them.
        EXPECT_EQ(e.text.find_first_of("\r\n\t"), std::string_view::npos) << e.number;
        ++texts;
    }
    // Pins the entry count, so adding or removing a text means updating this number and the
    // fixture together.
    EXPECT_EQ(texts, 736u);
    // A number without a text gives an empty string whether it is inside a range (1050, since 1000
    // to 1099 is in) or outside every range (999).
    EXPECT_EQ(BuiltinText(1050), "");
    EXPECT_EQ(BuiltinText(999), "");
}

TEST(BuiltinTexts, RangesAreTheListedOnes)
{
    // Each pair is mostly the last number inside a range and the first one past it, for example
    // 2109 in and 2110 out.
    const std::pair<int32_t, bool> cases[] = {
        {999, false},   {1000, true},   {1099, true},  {1100, true},   {1199, true},
        {1200, false},  {2109, true},   {2110, false}, {3499, true},   {3500, false},
        {4000, false},  {5069, true},   {5070, false}, {9019, true},   {9020, false},
        {10029, true},  {10030, false}, {11019, true}, {11020, false}, {12349, true},
        {12350, false}, {13000, false}, {14060, true}, {14061, false}, {15089, true},
        {15090, false},
    };
    for (const auto& [number, inside] : cases)
        EXPECT_EQ(InBuiltinRange(number), inside) << number;
}

TEST(BuiltinTexts, SectionsByThousands)
{
    const std::pair<int32_t, const char*> cases[] = {
        {0, "part.0"},
        {999, "part.0"},
        {1000, "Create"},
        {2999, "Any"},
        {3000, "Main"},
        {4000, ""},
        {5000, "Options"},
        {6000, ""},
        {7000, ""},
        {8999, ""},
        {9000, "ImageInfo"},
        {10000, "LChanger"},
        {11000, "ObjectInfo"},
        {12000, "Wizard"},
        {13000, ""},
        {14000, "ASearch"},
        {15999, "Bsystem"},
    };
    for (const auto& [number, section] : cases) {
        // ASSERT stops the case before the next line can dereference an empty optional.
        ASSERT_TRUE(LanguageSection(number).has_value()) << number;
        EXPECT_EQ(*LanguageSection(number), section) << number;
    }
    // Thousands blocks with no named section still return an empty name (4000, 6000 to 8999,
    // 13000). Only numbers outside 0 to 15999 return no value.
    EXPECT_FALSE(LanguageSection(16000).has_value());
    EXPECT_FALSE(LanguageSection(-1).has_value());
}

} // namespace
