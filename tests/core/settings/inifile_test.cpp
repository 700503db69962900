/*
 * Tests IniFile's parsing, ordering, writing, saving and loading. A parameterized table feeds
 * text, a section and a key to parse, and expects either a value or absence. Further tests cover
 * the order of sections and keys, the round trip from writeString through toText to parse, and the
 * refusal of pairs the format cannot hold. They also cover saving by whole replacement with no
 * leftover temporary file, refusing non-regular files on load, and the byte cap on how much of a
 * file is read.
 */
#include "core/settings/inifile.h"
#include "tests/kit/testkit.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using testkit::readFile;
using testkit::writeFile;

struct ReadCase
{
    // Also used by the instantiation's name generator as the test's suffix, so each name must be
    // unique and made only of letters, digits and underscores.
    const char* name;
    std::string text;
    const char* section;
    const char* key;
    std::optional<std::string> expected; // nullopt: the key is absent
};

class IniReadTest : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P(IniReadTest, ReadsWhatMakesSense)
{
    const ReadCase& c = GetParam();
    IniFile ini;
    ini.parse(c.text);
    // Both calls are checked so that a present empty value (read as "") is told apart from an
    // absent key (read as the "<absent>" default).
    EXPECT_EQ(ini.hasKey(c.section, c.key), c.expected.has_value());
    EXPECT_EQ(ini.readString(c.section, c.key, "<absent>"), c.expected.value_or("<absent>"));
}

// The value alone is kMaxLineBytes long, so with "k=" the line is over the limit and is dropped.
// The "j=after" line then shows that parsing picks up again at the next line break.
const std::string kLongLine = "[A]\nk=" + std::string(IniFile::kMaxLineBytes, 'x') + "\nj=after\n";

// Several cases probe what is not stored: "CommentLine" asks for the comment text as a key, and
// "KeyBeforeAnySection" shows that keys before any header belong to no section, not even the empty
// one. "NulBytesDropped" passes an explicit length of 10 so the literal keeps its embedded NUL. In
// "RepeatedSectionContinues", "[a]" reopens "A" without regard to case.
INSTANTIATE_TEST_SUITE_P(
    Lines, IniReadTest,
    ::testing::Values(
        ReadCase{"LfLineEnds", "[Main]\n3090=Name\n", "Main", "3090", "Name"},
        ReadCase{"CrLfLineEnds", "[Main]\r\n3090=Name\r\n3091=Size\r\n", "Main", "3091", "Size"},
        ReadCase{"ByteOrderMarkSkipped", "\xEF\xBB\xBF[Main]\r\n3090=Name\r\n", "Main", "3090",
                 "Name"},
        ReadCase{"SectionAndKeyIgnoreCase", "[mAiN]\nKey=v\n", "MAIN", "key", "v"},
        ReadCase{"CyrillicKeyIgnoresCase", "[Раздел]\nКлюч=v\n", "РАЗДЕЛ", "ключ", "v"},
        ReadCase{"EmptySectionName", "[]\n4000=Four\n", "", "4000", "Four"},
        ReadCase{"BlanksInHeaderTrimmed", "[  Main\t]\nk=v\n", "Main", "k", "v"},
        ReadCase{"ValueTrimmed", "[A]\n  k \t=  some value \t\n", "A", "k", "some value"},
        ReadCase{"DoubleQuotesKeepBlanks", "[A]\nk=\" done.\"\n", "A", "k", " done."},
        ReadCase{"SingleQuotesKeepBlanks", "[A]\nk=' x '\n", "A", "k", " x "},
        ReadCase{"OnlyOnePairOfQuotesRemoved", "[A]\nk=\"\"x\"\"\n", "A", "k", "\"x\""},
        ReadCase{"UnbalancedQuoteKept", "[A]\nk=\"%1\" - wrong\n", "A", "k", "\"%1\" - wrong"},
        ReadCase{"SemicolonAndEqualsInValue", "[A]\nk=a;b=c ; d\n", "A", "k", "a;b=c ; d"},
        ReadCase{"EscapesStayEscapes", "[A]\nk=A\\nB\\tC\n", "A", "k", "A\\nB\\tC"},
        ReadCase{"EmptyValue", "[A]\nk=\n", "A", "k", ""},
        ReadCase{"CommentLine", "[A]\n; k=v\n", "A", "; k", std::nullopt},
        ReadCase{"IndentedComment", "[A]\n   ;k=v\n", "A", ";k", std::nullopt},
        ReadCase{"KeyBeforeAnySection", "k=v\n[A]\n", "", "k", std::nullopt},
        ReadCase{"HeaderWithoutBracketIgnored", "[A]\n[B\nk=v\n", "A", "k", "v"},
        ReadCase{"LineWithoutEquals", "[A]\ngarbage line\nk=v\n", "A", "k", "v"},
        ReadCase{"EmptyKeyIgnored", "[A]\n=v\n", "A", "", std::nullopt},
        ReadCase{"NulBytesDropped", std::string("[A]\nk=a\0b\n", 10), "A", "k", "ab"},
        ReadCase{"FirstValueWins", "[A]\nk=1\nK=2\n", "A", "k", "1"},
        ReadCase{"RepeatedSectionContinues", "[A]\nk=1\n[B]\n[a]\nm=2\n", "A", "m", "2"},
        ReadCase{"NoFinalLineBreak", "[A]\nk=v", "A", "k", "v"},
        ReadCase{"LoneCarriageReturns", "[A]\r\r\nk=v\r\r\n", "A", "k", "v"},
        ReadCase{"OverlongLineSkipped", kLongLine, "A", "k", std::nullopt},
        ReadCase{"LineAfterOverlongKept", kLongLine, "A", "j", "after"},
        ReadCase{"BinaryJunkAround", "\xFF\xFE\x01\n[A]\n\x80\x81=\n k=v\n\xC3", "A", "k", "v"}),
    [](const ::testing::TestParamInfo<ReadCase>& p) { return std::string(p.param.name); });

TEST(IniFile, KeepsSectionAndKeyOrder)
{
    IniFile ini;
    // The empty header "[]" is a real section in its own right, and "[A]" with no keys still
    // counts as a section.
    ini.parse("[B]\nz=1\na=2\n[]\nx=3\n[A]\n");
    EXPECT_EQ(ini.sectionNames(), (std::vector<std::string>{"B", "", "A"}));
    // The section is looked up without regard to case, and its pairs come back in file order, not
    // sorted.
    EXPECT_EQ(ini.entries("b"),
              (std::vector<std::pair<std::string, std::string>>{{"z", "1"}, {"a", "2"}}));
    EXPECT_TRUE(ini.hasSection("a"));
    EXPECT_TRUE(ini.entries("A").empty());
}

TEST(IniFile, WrittenValuesReadBackUnchanged)
{
    // These values would change on read if written bare. Leading or trailing blanks would be
    // trimmed, one outer pair of quotes stripped, and a lone quote left unbalanced. Escapes like
    // "\\n" must stay two characters.
    const std::vector<std::string> values = {"plain",
                                             "",
                                             " leading",
                                             "trailing ",
                                             "  ",
                                             "\"quoted\"",
                                             "'single'",
                                             "\"",
                                             "a;b=c",
                                             "Create image ",
                                             "Use \"/\" instead of \"\\\" in pathspec",
                                             "Имя файла",
                                             "A\\nB\\t"};
    IniFile written;
    for (std::size_t i = 0; i < values.size(); ++i)
        ASSERT_TRUE(written.writeString("S", std::to_string(i), values[i])) << values[i];

    IniFile read;
    // The round trip goes through toText and parse, so the writer must quote whatever the reader
    // would otherwise trim or unquote.
    read.parse(written.toText());
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(read.readString("S", std::to_string(i), "<absent>"), values[i]);
}

TEST(IniFile, WriteReplacesValueInPlace)
{
    IniFile ini;
    ASSERT_TRUE(ini.writeString("Main", "3090", "Name"));
    ASSERT_TRUE(ini.writeString("main", "3091", "Size"));
    ASSERT_TRUE(ini.writeString("MAIN", "3090", "Title"));
    // Writes under "main" and "MAIN" land in the section first spelled "Main", and rewriting 3090
    // keeps its place ahead of 3091. Lines end in CR LF.
    EXPECT_EQ(ini.toText(), "[Main]\r\n3090=Title\r\n3091=Size\r\n");
}

TEST(IniFile, RefusesPairsAnIniFileCannotHold)
{
    struct Bad
    {
        const char* section;
        const char* key;
        std::string value;
    };
    // Each pair would break the line format or read back differently: embedded CR, LF or NUL, "]"
    // in a section, "=" in a key, an empty key, a key that would read as a comment or header, or a
    // leading blank that reading would trim.
    const Bad bad[] = {
        {"S", "k", "two\nlines"}, {"S", "k", "cr\r"},       {"S", "k", std::string("n\0l", 3)},
        {"S]", "k", "v"},         {"S", "a=b", "v"},        {"S", "", "v"},
        {"S", ";k", "v"},         {"S", "[k", "v"},         {"S", " k", "v"},
        {" S", "k", "v"},         {"Two\nlines", "k", "v"},
    };
    IniFile ini;
    for (const Bad& b : bad)
        EXPECT_FALSE(ini.writeString(b.section, b.key, b.value)) << b.section << "/" << b.key;
    // A refused write must not leave an empty section behind.
    EXPECT_TRUE(ini.sectionNames().empty());
}

TEST(IniFile, SaveReplacesTheFileWholeAndLeavesNoTemporaryFile)
{
    const testkit::TempDir dir("ini");
    const fs::path file = dir / "pack.ini";
    // Old contents are written first, so the check after saving proves the file was replaced and
    // not appended to.
    ASSERT_TRUE(writeFile(file, "old contents"));

    IniFile ini;
    ASSERT_TRUE(ini.writeString("Info", "Language", "English"));
    std::string error;
    ASSERT_TRUE(ini.save(file.string(), &error)) << error;

    EXPECT_EQ(readFile(file), "[Info]\r\nLanguage=English\r\n");
    // Exactly one entry in the folder means saving left no temporary file next to the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
    IniFile back;
    ASSERT_TRUE(back.load(file.string()));
    EXPECT_EQ(back.readString("info", "language", ""), "English");
}

TEST(IniFile, SaveIntoMissingFolderFailsWithReason)
{
    const testkit::TempDir dir("ini");
    IniFile ini;
    ASSERT_TRUE(ini.writeString("A", "k", "v"));
    std::string error;
    EXPECT_FALSE(ini.save(dir / "missing/pack.ini", &error));
    // The error text is expected to name the missing folder.
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

TEST(IniFile, SaveOverAFolderFailsAndKeepsIt)
{
    const testkit::TempDir dir("ini");
    const fs::path target = dir / "pack.ini";
    fs::create_directory(target);
    ASSERT_TRUE(writeFile(target / "inside", "kept"));
    IniFile ini;
    ASSERT_TRUE(ini.writeString("A", "k", "v"));
    EXPECT_FALSE(ini.save(target.string()));
    EXPECT_EQ(readFile(target / "inside"), "kept");
    // Saving over a folder must fail without removing it or its contents, and must leave no other
    // file in the parent.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

TEST(IniFile, LoadRefusesWhatIsNoRegularFile)
{
    const testkit::TempDir dir("ini");
    const fs::path fifo = dir / "pipe.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    IniFile ini;
    ini.parse("[A]\nk=v\n");
    EXPECT_FALSE(ini.load(fifo.string())); // must not wait for a writer
    // The content parsed before the failed load is gone afterwards.
    EXPECT_FALSE(ini.hasSection("A"));
    // A folder and an absent file are refused as well.
    EXPECT_FALSE(ini.load(dir.path));
    EXPECT_FALSE(ini.load(dir / "absent.ini"));
}

TEST(IniFile, ReadsNoFurtherThanTheFileCap)
{
    const testkit::TempDir dir("ini");
    const fs::path file = dir / "huge.ini";
    {
        std::ofstream out(file, std::ios::binary);
        out << "[A]\nfirst=1\n";
        const std::string filler(1000, ';');
        // The loop counts only filler bytes, so the file ends past kMaxFileBytes by the header and
        // the final line. That puts "last=2" beyond the cap.
        for (std::size_t written = 0; written < IniFile::kMaxFileBytes;
             written += filler.size() + 1)
            out << filler << '\n';
        out << "last=2\n";
    }
    IniFile ini;
    // Hitting the cap is not a load failure. Parsing just stops there, so "first" is read and
    // "last" is not.
    ASSERT_TRUE(ini.load(file.string()));
    EXPECT_EQ(ini.readString("A", "first", ""), "1");
    EXPECT_FALSE(ini.hasKey("A", "last"));
}

} // namespace
