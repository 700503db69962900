/*
 * Tests the path and text helpers, the mask matcher and the stopwatch. MatchMask is checked three
 * ways: hand-picked examples, exhaustive agreement with a plain recursive reference, and masks
 * that would make naive backtracking explode. The exhaustive check covers every short word of
 * small alphabets. A character is a UTF-8 sequence, and any byte outside a valid sequence counts
 * as one character of its own.
 */
#include "base/logs.h"
#include "base/paths.h"
#include "base/text.h"
#include "platform/text/utf8.h"

#include <chrono>
#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

using ::testing::ElementsAreArray;

namespace {

// Bytes of the first character of s: one UTF-8 sequence, or one byte that is
// not part of one.
std::size_t firstCharLength(std::string_view s)
{
    std::size_t i = 0;
    // decode moves i past the first character, so i ends up as that character's byte length.
    kodal::text::decode(s, i);
    return i;
}

// The matcher as first written, taking one character at a time: plain
// recursion, exponential on hostile masks, kept here as the reference for
// results.
bool referenceMatch(std::string_view name, std::string_view mask)
{
    // Only a lone "*" matches an empty name. Traced: "**" against "" reaches the empty-name step
    // with a mask that is not empty, and gives false.
    if (mask == "*")
        return true;
    if (name.empty())
        return mask.empty();
    if (mask.empty())
        return false;
    const std::size_t n = firstCharLength(name);
    if (mask[0] == '*')
        return referenceMatch(name, mask.substr(1)) || referenceMatch(name.substr(n), mask);
    const std::size_t m = firstCharLength(mask);
    // Non-wildcard characters compare as whole sequences, so a mask byte never matches half a
    // character, while '?' takes one character of any length.
    if (mask[0] == '?' || mask.substr(0, m) == name.substr(0, n))
        return referenceMatch(name.substr(n), mask.substr(m));
    return false;
}

// Every word of up to maxLength letters (a letter may be several bytes).
void allWords(const std::vector<std::string>& letters, std::size_t maxLength,
              std::vector<std::string>& out)
{
    // Starts from the empty word. Each pass extends every word of the previous length by each
    // letter, and begin..end marks that generation. Two letters up to length 6 give 1+2+...+64 =
    // 127 words.
    out.assign(1, std::string());
    for (std::size_t begin = 0, length = 1; length <= maxLength; ++length) {
        const std::size_t end = out.size();
        for (std::size_t i = begin; i < end; ++i) {
            for (const std::string& letter : letters)
                out.push_back(out[i] + letter);
        }
        begin = end;
    }
}

} // namespace

TEST(JoinPathTest, OneSeparatorAtEachJoint)
{
    struct Case
    {
        std::vector<std::string> parts;
        char separator;
        std::string expected;
    };
    // Separators at each joint are trimmed and exactly one is put in. Empty inner parts add none,
    // but an empty first or last part still leaves one at that end. Separators inside a part, like
    // the leading "\\\\", stay.
    const Case cases[] = {
        {{"C:\\Images\\", "\\music"}, '\\', "C:\\Images\\music"},
        {{"C:\\Images", "", "x.fsi.kvs"}, '\\', "C:\\Images\\x.fsi.kvs"},
        {{"C:\\Images", ""}, '\\', "C:\\Images\\"},
        {{"\\\\srv\\", "/a/\\", "b\\"}, '\\', "\\\\srv\\a\\b\\"},
        {{"/home/u/", "\\Music\\Rock"}, '/', "/home/u/Music\\Rock"},
        {{"a"}, '\\', "a"},
        {{"", "b"}, '\\', "\\b"},
        {{"a\\/", "", "", "/\\b"}, '\\', "a\\b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JoinPath(c.parts, c.separator, SepBoth), c.expected) << c.parts[0];
        if (c.parts.size() == 2) {
            EXPECT_EQ(JoinPath({c.parts[0], c.parts[1]}, c.separator, SepBoth), c.expected);
        }
    }
    // Only the selected separators are trimmed.
    EXPECT_EQ(JoinPath({"a\\", "b"}, '/', SepSlash), "a\\/b");
}

TEST(CollapseSeparatorsTest, RunsReducedFromFirstPosition)
{
    struct Case
    {
        std::string text;
        int first;
        int flags;
        std::string expected;
    };
    // A separator is dropped when the character before it is also a separator and it sits at
    // position first or later, counting from one. With first 3, the two leading backslashes of a
    // server path survive while a third is dropped. In a mixed run the first character wins.
    const Case cases[] = {
        {"C:\\a\\\\b//c", 3, SepBoth, "C:\\a\\b/c"},
        {"\\\\server\\\\share", 3, SepBoth, "\\\\server\\share"},
        {"\\\\\\x", 3, SepBoth, "\\\\x"},
        {"a\\/b", 3, SepBoth, "a\\b"},
        {"a//b\\\\c", 1, SepSlash, "a/b\\\\c"},
        {"//x", 0, SepBoth, "/x"},
        {"", 3, SepBoth, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CollapseSeparators(c.text, c.first, c.flags), c.expected) << c.text;
}

TEST(SplitTextTest, PartsTrimmedAndSkipped)
{
    struct Case
    {
        std::string text;
        std::string separator;
        bool trim, skipEmpty;
        std::vector<std::string> expected;
    };
    // Parts are trimmed before the emptiness check, so " " counts as empty. Empty text gives no
    // part when skipping and one empty part otherwise. An empty separator leaves the text whole.
    // The target is replaced, and the count equals its size.
    const Case cases[] = {
        {" a ; ;b;", ";", true, true, {"a", "b"}},
        {"", ";", true, true, {}},
        {"", ";", true, false, {""}},
        {"a;;b", ";", false, false, {"a", "", "b"}},
        {"a;", ";", false, false, {"a", ""}},
        {" x ", ";", false, true, {" x "}},
        {"a<>b<>", "<>", true, true, {"a", "b"}},
        {"a;b", "", true, true, {"a;b"}},
        {"*info*.txt;ReadMe;Files.bbs;", ";", true, true, {"*info*.txt", "ReadMe", "Files.bbs"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> target{"stale"};
        const int count = SplitText(c.text, c.separator, target, c.trim, c.skipEmpty);
        EXPECT_THAT(target, ElementsAreArray(c.expected)) << '"' << c.text << '"';
        EXPECT_EQ(count, static_cast<int>(target.size()));
    }
}

TEST(SeparatorTextTest, TrimAndInclude)
{
    EXPECT_EQ(ExcludeTrailingSeparators("C:\\Music\\/", SepBoth), "C:\\Music");
    EXPECT_EQ(ExcludeTrailingSeparators("a\\/", SepSlash), "a\\");
    EXPECT_EQ(ExcludeTrailingSeparators("\\", SepBoth), "");
    EXPECT_EQ(ExcludeLeadingSeparators("\\/x\\", SepBoth), "x\\");
    EXPECT_EQ(ExcludeLeadingSeparators("/\\x", SepBackslash), "/\\x");
    EXPECT_EQ(IncludeTrailingChar("", '\\'), "\\");
    EXPECT_EQ(IncludeTrailingChar("a\\", '\\'), "a\\");
    EXPECT_EQ(IncludeTrailingChar("a", '\\'), "a\\");
    // NativePath and LogicalPath swap backslashes and slashes. ShownPath and LogicalFromShown do
    // the same swap with a chosen display separator.
    EXPECT_EQ(NativePath("\\music\\rock"), "/music/rock");
    EXPECT_EQ(LogicalPath("/music/rock"), "\\music\\rock");
    EXPECT_EQ(ShownPath("Music\\Rock\\", "/"), "Music/Rock/");
    EXPECT_EQ(ShownPath("Music\\Rock", "\\"), "Music\\Rock");
    EXPECT_EQ(LogicalFromShown("Music/Rock/", "/"), "Music\\Rock\\");
    EXPECT_EQ(LogicalFromShown("Music\\Rock", "\\"), "Music\\Rock");
    // Control bytes below 0x20 become spaces, while DEL and UTF-8 bytes are kept.
    EXPECT_EQ(ReplaceControlChars("a\tb\nc\x01\x7f\xc3\xa9"), "a b c \x7f\xc3\xa9");
    // NUL bytes, blanks, tabs and line breaks are trimmed at both ends, and inner spaces stay.
    EXPECT_EQ(TrimText(std::string("\0 \t x y \r\n", 10)), "x y");
    // An edited comment keeps the line breaks of the one it replaces.
    EXPECT_EQ(KeepLineBreaks("a\nb\r\nc\n", "x\r\ny"), "a\r\nb\r\nc\r\n");
    // When the other text uses LF or is empty, the first text comes back unchanged.
    EXPECT_EQ(KeepLineBreaks("a\nb", "x\ny"), "a\nb");
    EXPECT_EQ(KeepLineBreaks("a\nb", ""), "a\nb");
}

TEST(MatchMaskTest, Examples)
{
    struct Case
    {
        const char* name;
        const char* mask;
        bool expected;
    };
    // Matching is case-sensitive and covers the whole name. "a*" matches "a", but "a**" does not,
    // because once the name runs out only a lone "*" is accepted.
    const Case cases[] = {
        {"ab", "a**", true},
        {"a", "a**", false},
        {"a", "a*", true},
        {"", "*", true},
        {"", "", true},
        {"a", "", false},
        {"", "**", false},
        {"x", "**", true},
        {"ab.txt", "?.txt", false},
        {"a.txt", "?.txt", true},
        {"abc", "a*c", true},
        {"abc", "a*b", false},
        {"ABC", "abc", false},
        {"readme.txt", "*info*.txt", false},
        {"dirinfo.txt", "*info*.txt", true},
        {"file_id.diz", "file*id.diz", true},
        {"x.fsi.kvs", "*.fsi.kvs", true},
        {"a", "?", true},
        {"", "?", false},
        {"ab", "*?*?*", true},
        {"a", "*?*?*", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchMask(c.name, c.mask), c.expected) << c.name << " vs " << c.mask;
}

TEST(MatchMaskTest, AgreesWithTheRecursiveDefinition)
{
    std::vector<std::string> names, masks;
    // 127 names and 1365 masks (1+4+16+64+256+1024) make up every combination up to those lengths.
    allWords({"a", "b"}, 6, names);
    allWords({"a", "b", "?", "*"}, 5, masks);
    for (const std::string& mask : masks) {
        for (const std::string& name : names)
            ASSERT_EQ(MatchMask(name, mask), referenceMatch(name, mask)) << name << " vs " << mask;
    }
}

TEST(MatchMaskTest, QuestionMarkTakesOneCharacter)
{
    struct Case
    {
        const char* name;
        const char* mask;
        bool expected;
    };
    // Each multibyte letter, including a four-byte emoji, fills exactly one '?'.
    const Case cases[] = {
        {"ärzte.mp3", "?rzte.mp3", true},
        {"ä", "?", true},
        {"ä", "??", false},
        {"яя", "??", true},
        {"日本.txt", "??.txt", true},
        {"日本.txt", "??????.txt", false},
        {"a😀b", "a?b", true},
        {"aä", "a**", true},
        {"ä", "?*?", false},
        // Bytes that are no UTF-8 count one each.
        {"\xff", "?", true},
        {"\xff\xfe", "?", false},
        {"\xff\xfe", "??", true},
        {"\xc3x", "??", true},    // a lead byte without its continuation
        {"\xe6\x97", "??", true}, // two bytes of a three-byte sequence
        {"\xc3", "\xc3*", true},
        // A byte of the mask never matches part of a character.
        {"ä", "\xc3*", false},
        {"ä", "*\xa4", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchMask(c.name, c.mask), c.expected) << c.name << " vs " << c.mask;
}

TEST(MatchMaskTest, AgreesWithTheRecursiveDefinitionOnAnyText)
{
    // "\xc3" and "\xa4" are invalid alone and make "ä" side by side.
    std::vector<std::string> names, masks;
    // Eight letters up to length 3 give 585 names, and six up to length 4 give 1555 masks.
    allWords({"a", "ä", "я", "日", "😀", "\xff", "\xc3", "\xa4"}, 3, names);
    allWords({"a", "ä", "\xc3", "\xa4", "?", "*"}, 4, masks);
    for (const std::string& mask : masks) {
        for (const std::string& name : names)
            ASSERT_EQ(MatchMask(name, mask), referenceMatch(name, mask)) << name << " vs " << mask;
    }
}

TEST(MatchMaskTest, HostileMasksStayFast)
{
    // Plain recursion would need about 1e13 steps for each of these.
    const std::string name(255, 'a');
    // The missing final 'b' must be rejected without trying every way seven stars can split 255
    // characters. The 100000-character case relies on the same.
    EXPECT_FALSE(MatchMask(name, "*a*a*a*a*a*a*a*b"));
    EXPECT_TRUE(MatchMask(name + "b", "*a*a*a*a*a*a*a*b"));
    EXPECT_TRUE(MatchMask(name, "*a*a*a*a*a*a*a**"));
    EXPECT_FALSE(MatchMask(std::string(100000, 'a'), "*a*a*a*a*a*a*a*a*a*a*b"));
}

TEST(BracketTextTest, TextInsideTheFirstBrackets)
{
    const std::string longText(300, 'z');
    std::string accented;
    for (int i = 0; i < 300; ++i)
        accented += "\xc3\xa9";
    struct Case
    {
        std::string text;
        std::string expected;
    };
    // The result is the text between the first '[' and the next ']', trimmed. With no brackets the
    // whole text is trimmed, a '[' without a ']' takes the rest, and a lone ']' gives nothing. The
    // cut is at 255 characters, not bytes, so the accented case keeps 510 bytes.
    const Case cases[] = {
        {"\xc2\xbb [Start scan]", "Start scan"},
        {"[ Open drive in Explorer ]", "Open drive in Explorer"},
        {"  plain  ", "plain"},
        {"no [ close", "close"},
        {"a]b[c]d[e]", "c"},
        {"]only", ""},
        {"[" + longText + "]", longText.substr(0, 255)},
        {"[" + accented + "]", accented.substr(0, 510)},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BracketText(c.text), c.expected) << c.text.substr(0, 20);
}

TEST(StopwatchTest, MeasuresElapsedMilliseconds)
{
    StartStopwatch();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const double seconds = StopwatchSeconds();
    EXPECT_GE(seconds, 0.030);
    EXPECT_LT(seconds, 60.0);
    // The reading is a whole number of milliseconds, so seconds × 1000 has no fraction.
    EXPECT_NEAR(seconds * 1000, std::round(seconds * 1000), 1e-6);
    StartStopwatch();
    // Restarting resets the start, so a fresh reading is shorter than the 30 ms one.
    EXPECT_LT(StopwatchSeconds(), seconds);
}

TEST(FormatValuesWithVariantsTest, VariantShowsItsText)
{
    const TValueList values{"x=", TVarRec::variant("3.5"), 7, TVarRec::tagged(vtWideString, "w")};
    // The variant's text appears only with FormatValuesWithVariants, and the wide-string tag gives
    // nothing in both calls: "x=" + "3.5" + "7".
    EXPECT_EQ(FormatValuesWithVariants(values, ""), "x=3.57");
    EXPECT_EQ(FormatValues(values, ""), "x=7");
}
