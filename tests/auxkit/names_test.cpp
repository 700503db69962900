/*
 * Tests the name helpers. StrRChange recases text by flag bits and can turn underscores into
 * spaces. The file-name checks find, delete or replace forbidden characters, either in a whole
 * name or in each component of a path. Every row compares the text written through the output
 * pointer, which starts with stale content.
 */
#include "auxkit/auxkit.h"

#include <gtest/gtest.h>

namespace {

// In flags, 1 means upper case, 2 lower case, 4 a capital first letter, 8 a capital for each word,
// and 256 turns underscores into spaces. Mixes of the low bits behave as the rows show: 9 gives
// upper case, 12 leaves the text unchanged, and 20 lowers it.
struct CaseRule
{
    const char* text;
    int flags;
    const char* expected;
};

class StrRChangeTest : public testing::TestWithParam<CaseRule>
{
};

TEST_P(StrRChangeTest, AppliesTheFlags)
{
    const CaseRule& c = GetParam();
    // Prefilled so that the test proves StrRChange replaces the output instead of appending to it.
    std::string out = "old";
    StrRChange(c.text, c.flags, &out);
    EXPECT_EQ(out, c.expected) << "flags " << c.flags << " on \"" << c.text << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Flags, StrRChangeTest,
    testing::Values(CaseRule{"my_song title", 256 + 8, "My Song Title"},
                    CaseRule{"my_song title", 4, "My_song title"},
                    // bit 1 wins, and underscores stay without bit 256
                    CaseRule{"my_song title", 1 + 8, "MY_SONG TITLE"},
                    CaseRule{"my_song title", 12, "my_song title"},
                    CaseRule{"My_Song", 256, "My Song"}, CaseRule{"My_Song", 0, "My_Song"},
                    CaseRule{"MY SONG", 2, "my song"}, CaseRule{"  abc", 4, "  Abc"},
                    CaseRule{"  ab  cd", 8, "  Ab  Cd"}, CaseRule{"   ", 4, "   "},
                    CaseRule{"", 8, ""},
                    // only the low eight bits choose the capital rule
                    CaseRule{"my song", 256 + 4, "My song"}, CaseRule{"MY SONG", 16 + 4, "my song"},
                    CaseRule{"1st song", 4, "1st song"},
                    // Cyrillic letters change case too
                    CaseRule{"иван_петров", 256 + 8, "Иван Петров"},
                    CaseRule{"ЁЛКА зелёная", 4, "Ёлка зелёная"},
                    CaseRule{"ёлка зелёная", 1, "ЁЛКА ЗЕЛЁНАЯ"},
                    // a byte that is not UTF-8 is kept as it is
                    CaseRule{"\xE0_b", 256 + 8, "\xE0 B"}));

TEST(FileNameChars, NamesAreExaminedWholly)
{
    EXPECT_FALSE(HaveFileNameWrongChars(""));
    EXPECT_TRUE(HaveFileNameWrongChars("a|b"));
    EXPECT_FALSE(HaveFileNameWrongChars("Привет мир.txt"));
    // Any one of these nine characters makes a name wrong, while spaces and non-ASCII letters do
    // not.
    for (char c : std::string("\\/:*?\"<>|"))
        EXPECT_TRUE(HaveFileNameWrongChars(std::string("x") + c)) << c;

    std::string out;
    DeleteFileNameWrongChars("a<b>c?", &out);
    EXPECT_EQ(out, "abc");
    ReplaceFileNameWrongChars("a:b", '_', &out);
    EXPECT_EQ(out, "a_b");
    // the result is not examined again
    ReplaceFileNameWrongChars("a*b", '?', &out);
    EXPECT_EQ(out, "a?b");

    // A name longer than 255 bytes is still scanned and cleaned to its end, not cut at a length
    // limit.
    const std::string longName = std::string(300, 'n') + "*";
    EXPECT_TRUE(HaveFileNameWrongChars(longName));
    DeleteFileNameWrongChars(longName, &out);
    EXPECT_EQ(out, std::string(300, 'n'));
}

// Expected results for one path: backslash separators and a drive's colon survive, while forbidden
// characters inside components are deleted or replaced.
struct PathCase
{
    const char* path;
    bool wrong;
    const char* deleted;
    const char* replaced; // by '_'
};

class PathFormTest : public testing::TestWithParam<PathCase>
{
};

TEST_P(PathFormTest, TreatsEachComponent)
{
    const PathCase& c = GetParam();
    EXPECT_EQ(HaveFileNameWrongCharsF(c.path), c.wrong) << c.path;
    std::string out;
    DeleteFileNameWrongCharsF(c.path, &out);
    EXPECT_EQ(out, c.deleted) << c.path;
    ReplaceFileNameWrongCharsF(c.path, '_', &out);
    EXPECT_EQ(out, c.replaced) << c.path;
}

// Only the backslash splits components. In "dir/x" the slash is treated as a forbidden character
// and is deleted or replaced.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathFormTest,
    testing::Values(PathCase{"C:\\di*r\\fi?le", true, "C:\\dir\\file", "C:\\di_r\\fi_le"},
                    PathCase{"C:\\dir\\file", false, "C:\\dir\\file", "C:\\dir\\file"},
                    PathCase{"dir/x", true, "dirx", "dir_x"}, PathCase{"", false, "", ""},
                    PathCase{"C:\\", false, "C:\\", "C:\\"},
                    PathCase{"a\\b:c\\", true, "a\\bc\\", "a\\b_c\\"},
                    PathCase{"C:\\a:b\\c", true, "C:\\ab\\c", "C:\\a_b\\c"},
                    // a colon before the drive's ":\" is part of the drive, never lost
                    PathCase{"a:b:\\c", true, "ab:\\c", "a_b:\\c"}));

// Forty folders push the path past 255 bytes, and the wrong character in the last component must
// still be found.
TEST(FileNameChars, LongPathsAreCleanedInFull)
{
    std::string path = "D:";
    for (int i = 0; i < 40; ++i)
        path += "\\folder" + std::to_string(i);
    path += "\\la?st";
    ASSERT_GT(path.size(), 255u);
    EXPECT_TRUE(HaveFileNameWrongCharsF(path));
    std::string out;
    DeleteFileNameWrongCharsF(path, &out);
    // Drops the last six bytes, the original final component with its backslash, and appends the
    // cleaned "\last".
    EXPECT_EQ(out, path.substr(0, path.size() - 6) + "\\last");
}

} // namespace
