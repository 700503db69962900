/*
 * Tests the language-pack layer. LP_String looks a number up in the open pack, falls back to the
 * built-in table, and logs numbers that belong nowhere. LP_Format and SubstituteValues fill %n
 * placeholders. LP_Open copes with missing packs, old code pages and sub-folders, and the
 * generated and shipped packs are checked against BuiltinEntries. Each LangTest gets a fresh root
 * with an empty Language folder, a buffered RunLog whose lines are compared whole, and a
 * RecordingUi that collects user messages.
 */
#include "base/globals.h"
#include "base/logs.h"
#include "base/ui.h"
#include "core/settings/lang.h"
#include "core/settings/lang_builtin.h"
#include "tests/kit/testkit.h"

#include <cstdlib>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <regex>
#include <set>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// A program folder with an empty Language folder, a buffered run log and a
// Ui that records messages.
class LangTest : public ::testing::Test
{
protected:
    // The root is set before LanguageFolder is used, so the folder, and every pack written by
    // writePack, lands inside this test's temporary directory.
    void SetUp() override
    {
        SetRootFolder(m_root.path);
        fs::create_directory(LanguageFolder);
        // Resetting RunLog before LogOpen leaves Buffer empty, so tests can compare the complete
        // list of logged lines, as the four wrong-ID errors below do.
        RunLog = TLOG{};
        LogOpen(RunLog, m_root / "run.log", LOG_CREATE | LOG_BUFFERED, "nn:ss.zzz");
        // User messages are recorded in m_ui.messages instead of being shown; TearDown detaches
        // the Ui before the fixture destroys m_ui.
        setUi(&m_ui);
        // Closes whatever pack an earlier test left open, so tests that expect built-in texts see
        // no pack.
        LP_start();
    }

    void TearDown() override
    {
        // Closes any pack this test opened, then detaches the Ui before m_ui goes away with the
        // fixture.
        LP_start();
        setUi(nullptr);
        RunLog = TLOG{};
    }

    // Returns the full path under LanguageFolder, the form LP_Open takes and ActivePackName
    // reports; name may include a sub-folder, as "old/Russian.ini" does below.
    std::string writePack(const std::string& name, const std::string& text)
    {
        const std::string file = LanguageFolder + "/" + name;
        EXPECT_TRUE(testkit::writeFile(file, text));
        return file;
    }

    testkit::TempDir m_root{"lang"};
    testkit::RecordingUi m_ui;
};

TEST_F(LangTest, WithoutPackEveryTextIsBuiltIn)
{
    EXPECT_EQ(LP_String(3090), "Name");
    EXPECT_EQ(LP_String(2033), "Yes");
    // A number that lies inside a built-in range but has no entry gives an empty text, not the
    // wrong-ID text, and logs nothing.
    EXPECT_EQ(LP_String(1050), ""); // inside a range, without a text
    EXPECT_EQ(ActivePackName, "");
    EXPECT_THAT(RunLog.Buffer, IsEmpty());
}

// "3090=" is a real, empty translation, while the value "<null>" means "no translation" and gives
// the built-in text, exactly as a missing key does.
TEST_F(LangTest, EmptyValueIsATextAndNullFallsBack)
{
    LP_Open(writePack("p.ini", "[Main]\n3090=\n3091=<null>\n3092=Beschreibung\n"));
    EXPECT_EQ(LP_String(3090), "");
    EXPECT_EQ(LP_String(3091), "Size");
    EXPECT_EQ(LP_String(3092), "Beschreibung");
    EXPECT_EQ(LP_String(3093), "Object:"); // absent from the pack
}

// Numbers outside every range are read only from the unnamed section "[]": 4000 under [Main] is
// ignored, 16000 under [Bsystem] is still wrong, and each miss logs one ERROR line and returns
// "<WRONG LP ID>".
TEST_F(LangTest, NumbersOutsideTheRangesReadThePackOrAreWrong)
{
    EXPECT_EQ(LP_String(4000), "<WRONG LP ID>");
    LP_Open(writePack("p.ini", "[]\n4000=Four\n[Main]\n4000=not here\n[Bsystem]\n16000=none\n"));
    EXPECT_EQ(LP_String(4000), "Four");
    EXPECT_EQ(LP_String(4001), "<WRONG LP ID>");
    EXPECT_EQ(LP_String(16000), "<WRONG LP ID>");
    EXPECT_EQ(LP_String(-5), "<WRONG LP ID>");
    EXPECT_THAT(RunLog.Buffer,
                ElementsAre("[ERROR] FG wrong LP ID: 4000", "[ERROR] FG wrong LP ID: 4001",
                            "[ERROR] FG wrong LP ID: 16000", "[ERROR] FG wrong LP ID: -5"));
}

// Each number is read from the section its thousands select, for example 1000 from [create] and
// 15000 from [Bsystem]; 7 comes from [part.0] and 13000 from the unnamed section.
TEST_F(LangTest, SectionsFollowTheThousands)
{
    LP_Open(writePack("p.ini",
                      "[part.0]\n7=zero\n[create]\n1000=c\n[ANY]\n2000=a\n[Options]\n5000=o\n"
                      "[ImageInfo]\n9000=i\n[LChanger]\n10000=l\n[ObjectInfo]\n11000=ob\n"
                      "[Wizard]\n12000=w\n[ASearch]\n14000=s\n[Bsystem]\n15000=b\n[]\n13000=e\n"));
    EXPECT_EQ(LP_String(7), "zero");
    EXPECT_EQ(LP_String(1000), "c");
    EXPECT_EQ(LP_String(2000), "a");
    EXPECT_EQ(LP_String(5000), "o");
    EXPECT_EQ(LP_String(9000), "i");
    EXPECT_EQ(LP_String(10000), "l");
    EXPECT_EQ(LP_String(11000), "ob");
    EXPECT_EQ(LP_String(12000), "w");
    EXPECT_EQ(LP_String(14000), "s");
    EXPECT_EQ(LP_String(15000), "b");
    EXPECT_EQ(LP_String(13000), "e");
}

// Trace: the file holds A\nB\tC\\n; \n becomes CR LF and \t a tab, and a doubled backslash is no
// escape of its own, so in C\\n only the final \n is replaced and one backslash stays.
TEST_F(LangTest, EscapesBecomeLineBreaksAndTabs)
{
    LP_Open(writePack("p.ini", "[Main]\n3100=A\\nB\\tC\\\\n\n"));
    EXPECT_EQ(LP_String(3100), "A\r\nB\tC\\\r\n");
    EXPECT_EQ(LP_String(5055), "Ask\r\nSave\r\nIgnore");
}

TEST_F(LangTest, FormatFillsEveryPlaceholder)
{
    const std::string text =
        LP_Format(3221, {"Kodal 0.93", "Access violation", "/logs/x Exception.log"});
    EXPECT_THAT(text, HasSubstr("Kodal 0.93"));
    EXPECT_THAT(text, HasSubstr("Access violation"));
    EXPECT_THAT(text, HasSubstr("/logs/x Exception.log"));
    // No %digit may be left over, whatever the wording of text 3221 puts around the three values.
    EXPECT_FALSE(std::regex_search(text, std::regex("%[0-9]")));
    EXPECT_EQ(LP_Format(3106, {"a.ini"}), "File \"a.ini\" not exist");
    // Integer values are turned into text: 2 and 3 fill %1 and %2.
    EXPECT_EQ(LP_Format(10024, {2, 3}), "Process finished. Changed: 2/3.");
}

// Each kind of TVarRec is rendered as text; the second value makes sure only %1 is used. A pointer
// prints as eight hex digits with a trailing h, so 0xAB12 gives "0000AB12h", and a string holding
// "%2" is inserted as it stands.
TEST(SubstituteValues, FormatsEachKindOfValue)
{
    const void* pointer = reinterpret_cast<const void*>(std::uintptr_t{0xAB12});
    struct Case
    {
        TVarRec value;
        std::string text;
    };
    const Case cases[] = {
        {TVarRec(42), "42"},
        {TVarRec(int64_t{-5368709120}), "-5368709120"},
        {TVarRec(true), "true"},
        {TVarRec(false), "false"},
        {TVarRec('x'), "x"},
        {TVarRec(0.7), "0.7"},
        {TVarRec(1.5), "1.5"},
        {TVarRec("as it stands %2"), "as it stands %2"},
        {TVarRec(std::string("text")), "text"},
        {TVarRec(pointer), "0000AB12h"},
        {TVarRec::tagged(vtString, "short"), "short"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SubstituteValues("<%1>", {c.value, "second"}), "<" + c.text + ">") << c.text;
}

TEST(SubstituteValues, ReplacesInOnePass)
{
    EXPECT_EQ(SubstituteValues("%1 and %1", {"x"}), "x and x");
    EXPECT_EQ(SubstituteValues("%2-%1", {"a", "b"}), "b-a");
    // A value is never searched for placeholders itself.
    EXPECT_EQ(SubstituteValues("%1 %2", {"%2", "b"}), "%2 b");
    // Missing values and stray percent signs stay as they are.
    EXPECT_EQ(SubstituteValues("%3 100% %0 %", {"a"}), "%3 100% %0 %");
    // "%12" with two values is the first value followed by "2".
    EXPECT_EQ(SubstituteValues("%12", {"a", "b"}), "a2");
    // With ten values "%10" names the tenth value (100), whereas with two values "%12" above stops
    // after %1; a two-digit number is taken when a value with that number exists.
    TValueList ten;
    for (int i = 1; i <= 10; ++i)
        ten.emplace_back(i * 10);
    EXPECT_EQ(SubstituteValues("%10 %1", ten), "100 10");
}

// For a missing pack, LP_Open opens Default.ini from LanguageFolder and reports the missing file
// with text 3106 of that fallback pack, so the message is worded in the Default pack's language.
TEST_F(LangTest, MissingPackFallsBackToDefaultWithAMessage)
{
    const std::string first = writePack("First.ini", "[Main]\n3090=Erst\n");
    writePack("Default.ini", "[Main]\n3090=Vorgabe\n3106=Datei \"%1\" fehlt\n");
    LP_Open(first);
    ASSERT_EQ(ActivePackName, first);

    const std::string missing = LanguageFolder + "/Missing.ini";
    LP_Open(missing);
    EXPECT_EQ(LP_String(3090), "Vorgabe");
    // ActivePackName is left at the last pack that really opened, not the missing name and not
    // Default.ini.
    EXPECT_EQ(ActivePackName, first); // the name of the last pack that existed
    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_EQ(m_ui.messages[0], "Datei \"" + missing + "\" fehlt");
}

// With neither the pack nor Default.ini present, texts come from the built-in table and the
// message uses the built-in 3106 text.
TEST_F(LangTest, MissingPackAndMissingDefaultLeaveBuiltInTexts)
{
    LP_Open(writePack("First.ini", "[Main]\n3090=Erst\n"));
    const std::string missing = LanguageFolder + "/Missing.ini";
    LP_Open(missing);
    EXPECT_EQ(LP_String(3090), "Name");
    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_EQ(m_ui.messages[0], "File \"" + missing + "\" not exist");
}

// An empty name closes the open pack: no active name, built-in texts, and no message about a
// missing file.
TEST_F(LangTest, EmptyNameOpensNothing)
{
    LP_Open(writePack("First.ini", "[Main]\n3090=Erst\n"));
    LP_Open("");
    EXPECT_EQ(ActivePackName, "");
    EXPECT_EQ(LP_String(3090), "Name");
    EXPECT_THAT(m_ui.messages, IsEmpty());
}

TEST_F(LangTest, PackInSubFolderNamedWithBackslashes)
{
    writePack("old/Russian.ini", "[Main]\n3090=Имя\n");
    // The file was written with "/" but is named with backslashes, which LP_Open accepts as
    // separators.
    LP_Open(LanguageFolder + "\\old\\Russian.ini");
    EXPECT_EQ(LP_String(3090), "Имя");
    EXPECT_THAT(m_ui.messages, IsEmpty());
}

TEST_F(LangTest, OldWindowsPacksAreDecoded)
{
    // The fixture pack is stored in a Windows code page; after loading, its texts, including one
    // filled by LP_Format, compare equal to UTF-8 literals.
    LP_Open(KODAL_FIXTURES "/lang/russian-cp1251.ini");
    EXPECT_EQ(LP_String(3090), "Имя");
    EXPECT_EQ(LP_Format(3116, {"Диск 1"}), "Образ \"Диск 1\" изменён.");
    EXPECT_EQ(LP_String(2033), "Да");

    // The code page the pack names, a name iconv knows, or 1251 by default.
    LP_Open(writePack("koi8.ini", "[Info]\nCodepage=KOI8-R\n[Main]\n3090=\xE9\xCD\xD1\n"));
    EXPECT_EQ(LP_String(3090), "Имя");
    LP_Open(writePack("none.ini", "[Main]\n3090=\xC8\xEC\xFF\n"));
    EXPECT_EQ(LP_String(3090), "Имя");
    LP_Open(writePack("bogus.ini", "[Info]\nCodepage=no-such-page\n[Main]\n3090=\xC8\xEC\xFF\n"));
    EXPECT_EQ(LP_String(3090), "Имя");
}

TEST_F(LangTest, WebsiteLangIsAPlainLanguageCode)
{
    EXPECT_EQ(WebsiteLang(), "en");
    LP_Open(writePack("p.ini", "[External]\nWebsiteLang=ru\n"));
    EXPECT_EQ(WebsiteLang(), "ru");
    LP_Open(writePack("q.ini", "[Main]\n3090=x\n"));
    EXPECT_EQ(WebsiteLang(), "en");
    // Each value reopens h.ini with new contents; a path, a query-like string, an empty value and
    // a value with a space are all refused, and WebsiteLang gives "en".
    for (const char* hostile : {"../../etc/passwd", "en&go=x", "", "a b"}) {
        LP_Open(writePack("h.ini", std::string("[External]\nWebsiteLang=") + hostile + "\n"));
        EXPECT_EQ(WebsiteLang(), "en") << hostile;
    }
}

// Generating the English pack closes the open pack (ActivePack is null), so texts are built-in
// afterwards. The file must hold every built-in entry under its section plus exactly four extra
// values, and reopening it must give back leading and trailing spaces and line breaks unchanged.
TEST_F(LangTest, GeneratedEnglishPackReadsBackToTheBuiltInTexts)
{
    LP_Open(writePack("First.ini", "[Main]\n3090=Erst\n"));
    ASSERT_TRUE(GenerateEnglishPack());
    EXPECT_EQ(ActivePack, nullptr);
    EXPECT_EQ(LP_String(3090), "Name");

    const std::string file = LanguageFolder + "/english.original.0.93.ini";
    IniFile pack;
    ASSERT_TRUE(pack.load(file));
    EXPECT_EQ(pack.readString("Info", "Language", ""), "English");
    EXPECT_EQ(pack.readString("Info", "Version", ""), "0.93");
    EXPECT_NE(pack.readString("Info", "Comment", ""), "");
    EXPECT_EQ(pack.readString("External", "WebsiteLang", ""), "en");

    std::size_t texts = 0;
    for (const BuiltinEntry& e : BuiltinEntries()) {
        const std::string key = std::to_string(e.number);
        // Dereferenced without a check: each built-in number is expected to map to a section.
        const std::string_view section = *LanguageSection(e.number);
        EXPECT_EQ(pack.readString(section, key, "<absent>"), e.text) << key;
        ++texts;
    }
    std::size_t keys = 0;
    for (const std::string& section : pack.sectionNames())
        keys += pack.entries(section).size();
    EXPECT_EQ(keys, texts + 4); // the four Info and External values

    // Opened as a pack, it gives what the table gives.
    LP_Open(file);
    EXPECT_EQ(LP_String(1001), "Create image ");
    EXPECT_EQ(LP_String(12223), " done.");
    EXPECT_EQ(LP_String(5055), "Ask\r\nSave\r\nIgnore");
}

// Without the Language folder generation returns false and logs exactly one error line naming the
// function.
TEST_F(LangTest, GenerateEnglishPackReportsAMissingFolder)
{
    fs::remove_all(LanguageFolder);
    EXPECT_FALSE(GenerateEnglishPack());
    ASSERT_EQ(RunLog.Buffer.size(), 1u);
    EXPECT_THAT(RunLog.Buffer[0], HasSubstr("[ERROR] GenerateEnglishPack() "));
}

TEST(ShippedPacks, DefaultPackIsTheGeneratorsOutput)
{
    IniFile expected;
    BuildEnglishPack(expected);
    // Default.ini as shipped must match the generator's text exactly, so any change to the
    // built-in table needs Default.ini regenerated.
    EXPECT_EQ(testkit::readFile(KODAL_LANGUAGE_DIR "/Default.ini"), expected.toText());
}

// Collects every %n (n starting at 1) with repeats, so two texts compare equal only when they use
// the same placeholders the same number of times, in any order: "%2 of %1 %1" gives {%1, %1, %2}.
std::multiset<std::string> placeholders(std::string_view text)
{
    std::multiset<std::string> found;
    static const std::regex pattern("%[1-9][0-9]*");
    const std::string s(text);
    for (auto it = std::sregex_iterator(s.begin(), s.end(), pattern); it != std::sregex_iterator();
         ++it)
        found.insert(it->str());
    return found;
}

// Counts the two-character escape backslash-n as written in pack files, not real line breaks; the
// search resumes two characters past each hit, so two escapes in a row count as 2.
std::size_t lineBreaks(std::string_view text)
{
    std::size_t n = 0;
    for (auto pos = text.find("\\n"); pos != std::string_view::npos;
         pos = text.find("\\n", pos + 2))
        ++n;
    return n;
}

// Every built-in number needs a non-empty Russian text in the same section with the same
// placeholders and escaped line breaks, and outside Info and External the pack may hold no other
// keys.
TEST(ShippedPacks, RussianPackTranslatesEveryTextAlike)
{
    IniFile pack;
    ASSERT_TRUE(LoadPackIni(KODAL_LANGUAGE_DIR "/Russian.ini", pack));
    EXPECT_EQ(pack.readString("External", "WebsiteLang", ""), "ru");

    std::size_t texts = 0;
    for (const BuiltinEntry& e : BuiltinEntries()) {
        const std::string key = std::to_string(e.number);
        const std::string_view section = *LanguageSection(e.number);
        ASSERT_TRUE(pack.hasKey(section, key)) << key;
        const std::string text = pack.readString(section, key, "");
        EXPECT_FALSE(text.empty()) << key;
        EXPECT_EQ(placeholders(text), placeholders(e.text)) << key;
        EXPECT_EQ(lineBreaks(text), lineBreaks(e.text)) << key;
        ++texts;
    }
    std::size_t keys = 0;
    for (const std::string& section : pack.sectionNames()) {
        if (section != "Info" && section != "External")
            keys += pack.entries(section).size();
    }
    EXPECT_EQ(keys, texts);
}

} // namespace
