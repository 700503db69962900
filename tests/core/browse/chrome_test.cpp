// The main window's chrome without the window: icon styles, the tips
// ticker's rotation and messages, the eject menu and its drive, the help
// menu's local pages and web links, the list hint, mnemonics; and what the
// properties dialogs show and write: totals, format summary, the shortened
// file name, the summary of selected objects and their comment.
#include "base/globals.h"
#include "core/browse/chrome.h"
#include "core/browse/propertiesinfo.h"
#include "core/catalog/objects.h"
#include "core/catalog/objtext.h"
#include "core/settings/lang.h"
#include "core/settings/settings.h"
#include "tests/core/catalog/catalogkit.h"

#include <gmock/gmock.h>

namespace {

using namespace catalogkit;
using ::testing::ElementsAre;

// Settings kept in a temporary program folder for one test.
class ChromeTest : public CatalogTest
{
protected:
    // The root folder is set to the temporary path before LP_start and ConfLoad, so settings are
    // read and written there; TearDown calls ConfEnd before the base cleanup.
    void SetUp() override
    {
        CatalogTest::SetUp();
        SetRootFolder(tmp.path);
        LP_start();
        ConfLoad();
    }
    void TearDown() override
    {
        ConfEnd();
        CatalogTest::TearDown();
    }
};

TEST_F(ChromeTest, UnknownStyleFallsBackAndIsStoredBack)
{
    // "Blue" is a known style with button 32 and separator 6; the unknown "Gray" falls back to the
    // big style at 38 and 12 and writes that name back into the setting.
    ConfWriteText("Main/StyleName", "Blue");
    EXPECT_EQ(CurrentIconStyle().button, 32);
    EXPECT_EQ(CurrentIconStyle().separator, 6);
    ConfWriteText("Main/StyleName", "Gray");
    const IconStyle style = CurrentIconStyle();
    EXPECT_STREQ(style.name, "WinXP (big)");
    EXPECT_EQ(style.button, 38);
    EXPECT_EQ(style.separator, 12);
    EXPECT_EQ(ConfReadText("Main/StyleName", ""), "WinXP (big)");
}

TEST_F(ChromeTest, TickerRotatesAcrossStartsThroughTheCounters)
{
    // All at 0: they become 0, 3, 0, 10, 20 and the tip of the day wins.
    EXPECT_EQ(TickerTurn(0, 0, 0), 4);
    EXPECT_TRUE(logged("[FHI] TurnNext 4"));
    EXPECT_TRUE(logged("[FHI] Counters:[0]=0 [1]=3 [2]=0 [3]=10 [4]=0 "));
    // Next: 0, 6, 0, 20, 20: the tie goes to the lower index.
    EXPECT_EQ(TickerTurn(0, 0, 0), 3);
    // Error logs count twice each and win as soon as they are the greatest.
    EXPECT_EQ(TickerTurn(30, 0, 0), 0);
    EXPECT_EQ(variantToInt32(StatGet("FHI.ELOG", intVariant(-1)), -1), 0);
    EXPECT_EQ(variantToInt32(StatGet("FHI.VER", intVariant(-1)), -1), 9);
    // Lending: 3 per expired disc and 1 per lent one.
    StatSet("FHI.BS", intVariant(1000));
    // With counters set to 2 expired discs and 1 lent one, the lending message gets index 2.
    EXPECT_EQ(TickerTurn(0, 2, 1), 2);

    TickerCounters counters = {0, 0, 0, 0, 0};
    // With all five counters at 0, the tie goes to the lowest index, 0.
    EXPECT_EQ(TurnNext(counters), 0);

    testkit::TempDir logs("logs");
    ASSERT_TRUE(writeFile(logs / "a Exception.log", "x"));
    ASSERT_TRUE(writeFile(logs / "old/b.Exception.log", "x"));
    ASSERT_TRUE(writeFile(logs / "c.log", "x"));
    // "a Exception.log" and "old/b.Exception.log" both count, the second one inside a sub-folder;
    // "c.log" does not, which gives 2.
    EXPECT_EQ(CountExceptionLogs(logs.path), 2);
}

TEST_F(ChromeTest, TickerMessagesTheirTimesAndColours)
{
    // These pickers stand in for the random choice and return the first or the last index out of
    // n.
    const auto first = [](int32_t) { return 0; };
    const auto last = [](int32_t n) { return n - 1; };
    const TickerMessage errors = TickerMessageOf(0, 0, 0, first);
    EXPECT_EQ(errors.text, LP_String(3350));
    // The error message stays 9000 ms, while index 1 stays 5000 ms; news stays 100 ms per
    // character of its text.
    EXPECT_EQ(errors.displayMs, 9000);
    EXPECT_EQ(errors.colour, 0x68C8FFu);
    EXPECT_EQ(TickerMessageOf(1, 0, 0, first).displayMs, 5000);
    const TickerMessage lent = TickerMessageOf(2, 4, 1, first);
    EXPECT_EQ(lent.text, LP_Format(3351, {4, 1}));
    EXPECT_EQ(lent.colour, 0xADE7FFu);
    // Lending with no expired discs gets a different colour from lending with some expired.
    EXPECT_EQ(TickerMessageOf(2, 4, 0, first).colour, 0xD1FFE2u);
    const TickerMessage news = TickerMessageOf(3, 0, 0, last);
    EXPECT_EQ(news.text, LP_String(3365));
    EXPECT_EQ(news.displayMs, 100 * static_cast<int32_t>(news.text.size()));
    // 3388 stands aside for 3380; the last tip is 3400.
    const auto pick = [](int32_t value) { return [value](int32_t) { return value; }; };
    EXPECT_EQ(TickerMessageOf(4, 0, 0, pick(8)).text, LP_Format(3352, {LP_String(3380)}));
    const TickerMessage tip = TickerMessageOf(4, 0, 0, last);
    EXPECT_EQ(tip.text, LP_Format(3352, {LP_String(3400)}));
    EXPECT_TRUE(tip.hintColour);
    // These are the expected interval and width values for the given inputs.
    EXPECT_EQ(TickerShowInterval(2000), 2100);
    EXPECT_EQ(TickerShowInterval(3000), 3000);
    EXPECT_EQ(TickerWidth(1000, 400, 38), 500);
    EXPECT_EQ(TickerWidth(600, 400, 38), 200);
    EXPECT_EQ(TickerWidth(700, 400, 38), 204);
}

TEST_F(ChromeTest, EjectMenuListsDrivesAndTheDefault)
{
    // With no drives there are 6 entries; entry 4 is the checked default radio.
    const std::vector<CdMenuEntry> none = CdMenuEntries({}, "C:");
    ASSERT_EQ(none.size(), 6u);
    EXPECT_EQ(none[0].caption, LP_String(3152));
    EXPECT_EQ(none[1].caption, LP_String(3151));
    EXPECT_EQ(none[4].caption, LP_String(3157));
    EXPECT_TRUE(none[4].checked);

    // Two drives give 14 entries; among the radios, the default comes first and then one per
    // drive, and only the drive given as the default is checked.
    const std::vector<CdMenuEntry> two = CdMenuEntries({"/dev/sr0", "/dev/sr1"}, "/dev/sr1");
    std::vector<std::string> captions;
    for (const CdMenuEntry& e : two)
        if (e.kind == CdMenuEntry::Radio)
            captions.push_back(e.caption + (e.checked ? " *" : ""));
    EXPECT_THAT(captions, ElementsAre(LP_String(3157), LP_Format(3153, {"/dev/sr0"}),
                                      LP_Format(3153, {"/dev/sr1"}) + " *"));
    EXPECT_EQ(two.size(), 14u);
    // Entry 3 is the insert command for the first drive.
    EXPECT_EQ(two[3].caption, LP_Format(3154, {"/dev/sr0"}));
    EXPECT_EQ(two[3].kind, CdMenuEntry::Insert);

    // The carrier is the shown image's root; no image, no drive.
    EXPECT_EQ(ResolveDrive(CarrierDrive, -1), "");
    ImageBuilder b(0);
    // ImageBuilder(0) loads an image whose root is /media/disc into slot 0, so the carrier
    // resolves to that root; an explicit drive passes through unchanged.
    EXPECT_EQ(ResolveDrive(CarrierDrive, 0), "/media/disc");
    EXPECT_EQ(ResolveDrive("/dev/sr1", 0), "/dev/sr1");
}

TEST_F(ChromeTest, HelpPagesWhereTheyAreAndLinksOnlyWhereSet)
{
    // The what's-new page is found only in the language-tagged file, so "ru" finds nothing; 3049
    // lists both licence files, the upper-case name first.
    EXPECT_TRUE(LocalPageFiles(3060, tmp.path, "en").empty());
    ASSERT_TRUE(writeFile(tmp / "Help/additional/whatsnew.en.htm", "x"));
    ASSERT_TRUE(writeFile(tmp / "Help/additional/ph.htm", "x"));
    ASSERT_TRUE(writeFile(tmp / "license.txt", "x"));
    ASSERT_TRUE(writeFile(tmp / "LICENSE.ru.txt", "x"));
    EXPECT_THAT(LocalPageFiles(3060, tmp.path, "en"),
                ElementsAre(tmp / "Help/additional/whatsnew.en.htm"));
    EXPECT_TRUE(LocalPageFiles(3060, tmp.path, "ru").empty());
    EXPECT_THAT(LocalPageFiles(3061, tmp.path, "en"), ElementsAre(tmp / "Help/additional/ph.htm"));
    EXPECT_TRUE(LocalPageFiles(3050, tmp.path, "en").empty());
    EXPECT_THAT(LocalPageFiles(3049, tmp.path, "en"),
                ElementsAre(tmp / "LICENSE.ru.txt", tmp / "license.txt"));

    // Nothing configured: no entry has an address.
    for (const int32_t tag : WebLinkTags())
        EXPECT_EQ(WebLinkAddress(tag, "en"), "") << tag;
    ConfWriteText("web/program site", "https://kodal.example/");
    ConfWriteText("web/support mail", "help@kodal.example");
    // The site link gets "?lng=" with the language, and both mail tags turn into a mailto:
    // address; 3045 stays empty even with both settings set.
    EXPECT_EQ(WebLinkAddress(3056, "ru"), "https://kodal.example/?lng=ru");
    EXPECT_EQ(WebLinkAddress(3059, "en"),
              "https://kodal.example/subj.php?from=kodal&go=report&lng=en");
    EXPECT_EQ(WebLinkAddress(3043, "en"), "mailto:help@kodal.example");
    EXPECT_EQ(WebLinkAddress(3058, "en"), "mailto:help@kodal.example");
    EXPECT_EQ(WebLinkAddress(3045, "en"), "");

    // Only the two properties forms have help topics; any other form name gives an empty string.
    EXPECT_EQ(HelpTopicOf("Form9"), "ImagePropJump");
    EXPECT_EQ(HelpTopicOf("Form11"), "ObjectPropJump");
    EXPECT_EQ(HelpTopicOf("Nothing"), "");
}

TEST_F(ChromeTest, ListHintNamesTheObjectOrShowsItsCommentAlone)
{
    ImageBuilder b(0);
    const int32_t docs = b.folder(b.image, "Docs", "papers\r\n");
    const int32_t song = b.file(b.image, "song.mp3", 2048, 0, "a tune");
    const auto when = [](double) { return std::string("then"); };
    // The folder's trailing CR LF is trimmed from its comment, and the size text is passed in by
    // the caller.
    EXPECT_EQ(ListHintText(0, docs, "<4 KB>", when), LP_Format(3260, {"Docs", "papers", "<4 KB>"}));
    EXPECT_EQ(ListHintText(0, song, "", when),
              LP_Format(3261, {"song.mp3", "a tune", SizeToText(2048), ""}));
    // With Hint.OnlyComment on, a file's hint is its bare comment; an object number that does not
    // exist gives an empty hint.
    ConfWriteBool("windows/main/V0/Hint.OnlyComment", true);
    EXPECT_EQ(ListHintText(0, song, "", when), "a tune");
    EXPECT_EQ(ListHintText(0, 99999, "", when), "");
}

TEST(Mnemonics, EachCaptionGetsAKeyOfItsOwn)
{
    const struct
    {
        std::vector<std::string> in;
        std::vector<std::string> out;
    } cases[] = {
        {{"File", "Image", "Object", "Options"}, {"&File", "&Image", "&Object", "O&ptions"}},
        {{"Save", "Save &as...", "Search"}, {"&Save", "Save &as...", "S&earch"}},
        {{"R&D", "Tom & Jerry"}, {"R&D", "&Tom && Jerry"}},
        {{"Файл", "фото"}, {"&Файл", "ф&ото"}},
        {{"...", ""}, {"...", ""}},
    };
    for (const auto& k : cases)
        EXPECT_EQ(WithMnemonics(k.in), k.out) << k.in[0];
}

// ---- Properties ---------------------------------------------------------------

class PropertiesTest : public ChromeTest
{
protected:
    // Docs holds a.txt (100 bytes, t1) and c.txt (50 bytes, t2, with a comment); s.txt (7 bytes)
    // sits at the top, for 157 bytes in all.
    void SetUp() override
    {
        ChromeTest::SetUp();
        b = std::make_unique<ImageBuilder>(0);
        Slots[0].ImageFile = tmp / "disc.fsi.kvs";
        docs = b->folder(b->image, "Docs");
        a = b->file(b->childrenOf(docs), "a.txt", 100, t1);
        c = b->file(b->childrenOf(docs), "c.txt", 50, t2, "old note");
        s = b->file(b->image, "s.txt", 7);
        CurrentImage = 0;
    }

    const int32_t t1 = 0x58A46C00; // 2024-05-04 13:32:00
    const int32_t t2 = 0x58A56C00;
    std::unique_ptr<ImageBuilder> b;
    int32_t docs = 0, a = 0, c = 0, s = 0;
};

TEST_F(PropertiesTest, TotalsCountTheWholeImage)
{
    // 1 folder and 3 files add up to 100 + 50 + 7 = 157 bytes; the oldest and newest times come
    // from a.txt and c.txt.
    const ImageTotals totals = CountImageContent(0);
    EXPECT_EQ(totals.folders, 1);
    EXPECT_EQ(totals.files, 3);
    EXPECT_EQ(totals.size, 157);
    EXPECT_EQ(totals.oldest, t1);
    EXPECT_EQ(totals.newest, t2);
    // Another format: nothing counted.
    kvs_dsWriteString(b->db, ".conf/format/id", "Other", 1, 4);
    EXPECT_EQ(CountImageContent(0).files, 0);
    EXPECT_EQ(CountImageContent(5).files, 0);
}

TEST_F(PropertiesTest, ReadWriteAndTheFormatSummary)
{
    ImageProperties p = ReadImageProperties(0);
    EXPECT_EQ(p.caption, LP_Format(9018, {"Test image"}));
    EXPECT_EQ(p.name, "Test image");
    EXPECT_EQ(p.root, "/media/disc");
    EXPECT_EQ(p.creator, "tester");
    EXPECT_EQ(p.slash, SLASH_DEFAULT);
    EXPECT_THAT(p.format, ::testing::StartsWith(" [Format]\r\n  id: FSI Std\r\n  version: "));
    EXPECT_THAT(p.format, ::testing::HasSubstr("\r\n\r\n [Information]\r\n  program: "));
    EXPECT_THAT(p.format, ::testing::HasSubstr("  SDT: 3"));
    EXPECT_THAT(p.format, ::testing::HasSubstr("  create time: "));
    // The summary leaves out serial and label, which the built image does not set.
    EXPECT_THAT(p.format, ::testing::Not(::testing::HasSubstr("serial")));
    EXPECT_THAT(p.format, ::testing::Not(::testing::HasSubstr("label")));

    p.name = "Holiday";
    p.creator = "me";
    p.description = "two\r\nlines";
    p.root = "/mnt/x";
    // Ok with nothing changed writes nothing and leaves the image unmodified.
    Slots[0].Modified = false;
    EXPECT_TRUE(WriteImageProperties(0, ReadImageProperties(0), -1));
    EXPECT_FALSE(Slots[0].Modified);

    EXPECT_TRUE(WriteImageProperties(0, p, SLASH_SLASH));
    EXPECT_TRUE(Slots[0].Modified);
    EXPECT_EQ(Slots[0].Title, "Holiday");
    const ImageProperties back = ReadImageProperties(0);
    EXPECT_EQ(back.name, "Holiday");
    EXPECT_EQ(back.creator, "me");
    EXPECT_EQ(back.description, "two\r\nlines");
    EXPECT_EQ(back.root, "/mnt/x");
    EXPECT_EQ(back.slash, SLASH_SLASH);
    // "Default" clears the image's own separator; -1 leaves it alone.
    EXPECT_TRUE(WriteImageProperties(0, back, SLASH_DEFAULT));
    EXPECT_EQ(ReadImageProperties(0).slash, SLASH_DEFAULT);
    EXPECT_TRUE(WriteImageProperties(0, back, SLASH_BACKSLASH));
    EXPECT_TRUE(WriteImageProperties(0, back, -1));
    EXPECT_EQ(ReadImageProperties(0).slash, SLASH_BACKSLASH);
    // Slot 7 holds no image, so the write fails.
    EXPECT_FALSE(WriteImageProperties(7, back, -1));

    // A description edited in the window (LF) keeps the image's CR LF.
    ImageProperties edited = ReadImageProperties(0);
    edited.description = "three\nlines\nnow";
    EXPECT_TRUE(WriteImageProperties(0, edited, -1));
    EXPECT_EQ(ReadImageProperties(0).description, "three\r\nlines\r\nnow");
}

TEST(ElidePathTest, KeepsStartAndEndAroundDots)
{
    const auto within = [](std::size_t n) {
        return [n](std::string_view t) { return t.size() <= n; };
    };
    // Text that already fits comes back unchanged.
    EXPECT_EQ(ElidePath("/a/b", within(7)), "/a/b");
    EXPECT_EQ(ElidePath("abcdefghij", within(13)), "abcdefghij");
    // Measured with "..." appended: k = 5 is the first to fit 12.
    EXPECT_EQ(ElidePath("abcdefghij", within(12)), "ab...hij");
    // When nothing fits, only the dots and the last character remain.
    EXPECT_EQ(ElidePath("abcdefghij", within(0)), "...j");
}

TEST_F(PropertiesTest, SummaryOfOneFileAFolderAndSeveralRows)
{
    ObjectSummary one = SummarizeObjects({{0, c}});
    EXPECT_EQ(one.name, "c.txt");
    EXPECT_EQ(one.size, 50);
    // A single file's size text adds the exact byte count in brackets.
    EXPECT_EQ(one.sizeText, SizeToText(50) + " (50b)");
    EXPECT_EQ(one.comments, "old note");
    EXPECT_TRUE(one.editable);
    EXPECT_EQ(one.total, "");

    const ObjectSummary folder = SummarizeObjects({{0, docs}});
    EXPECT_EQ(folder.name, "Docs");
    EXPECT_EQ(folder.icon, 0);
    EXPECT_EQ(folder.total, LP_Format(11011, {1, 2}));
    // The folder's size sums its two files, 100 + 50 = 150, and its time span runs from t1 to t2.
    EXPECT_EQ(folder.size, 150);
    EXPECT_EQ(folder.oldest, PackedToDateTime(t1));
    EXPECT_EQ(folder.newest, PackedToDateTime(t2));

    // Several rows get a composite name and cannot be edited.
    const ObjectSummary three = SummarizeObjects({{0, s}, {0, c}, {0, a}});
    EXPECT_EQ(three.name, LP_Format(11010, {0, 3}));
    EXPECT_FALSE(three.editable);
    EXPECT_EQ(three.total, "");

    const auto text = [](double t) { return std::to_string(static_cast<int64_t>(t * 10)); };
    // A zero span gives empty text, equal ends give one time, and different ends are joined with "
    // - ".
    EXPECT_EQ(TimeSpanText(0, 0, text), "");
    const double d1 = PackedToDateTime(t1), d2 = PackedToDateTime(t2);
    EXPECT_EQ(TimeSpanText(d1, d1, text), text(d1));
    EXPECT_EQ(TimeSpanText(d1, d2, text), text(d1) + " - " + text(d2));
}

TEST_F(PropertiesTest, CommentIsSavedOnlyWhenItChanges)
{
    // The same text, or blanks over no comment, counts as no change, so nothing is saved and the
    // image stays unmodified.
    EXPECT_FALSE(SaveObjectComment({0, c}, "old note"));
    EXPECT_FALSE(SaveObjectComment({0, s}, "  "));
    EXPECT_FALSE(Slots[0].Modified);
    EXPECT_TRUE(SaveObjectComment({0, s}, "new"));
    EXPECT_TRUE(Slots[0].Modified);
    EXPECT_EQ(SummarizeObjects({{0, s}}).comments, "new");
    EXPECT_TRUE(SaveObjectComment({0, c}, "changed"));
    EXPECT_EQ(SummarizeObjects({{0, c}}).comments, "changed");
    // Object 0 and slot 6, which holds no image, are both refused.
    EXPECT_FALSE(SaveObjectComment({0, 0}, "x"));
    EXPECT_FALSE(SaveObjectComment({6, s}, "x"));
}

} // namespace
