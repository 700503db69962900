/*
 * Tests the description sources a scan attaches to images: ID3v1 tags of mp3 files, lines of
 * description files such as descript.ion and files.bbs, and the content of files matching include
 * masks. It also tests how CreateFSI_Std combines them on files and folders. mp3With builds audio
 * bytes ending in a 128-byte ID3v1 block. DescribeScanTest scans dir/src into a KvsDB and reads
 * the image back as a tree of Obj for the checks. The last test scans one changing tree with tags
 * read in turn and read ahead, and compares the two saved files byte for byte.
 */
#include "core/create/bbs.h"
#include "core/create/scan.h"
#include "core/create/tagreader.h"
#include "platform/text/utf8.h"
#include "tests/core/create/scankit.h"

#include <algorithm>
#include <functional>
#include <gmock/gmock.h>
#include <sys/stat.h>

using namespace scankit;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

struct Tag
{
    std::string title, artist, album, year, comment;
    // Genre 255 means no genre, and the description then has no Genre line.
    int genre = 255;
    int track = 0; // ID3v1.1 track number, 0 for none
};

// Cuts or pads text with NUL bytes to exactly size bytes, the fixed width of an ID3v1 field. For
// example, Song in a 30-byte field is 4 letters and 26 NULs.
std::string field(const std::string& text, std::size_t size)
{
    std::string f = text.substr(0, size);
    f.resize(size, '\0');
    return f;
}

// Some audio bytes followed by an ID3v1 block.
std::string mp3With(const Tag& t)
{
    std::string comment = field(t.comment, 30);
    // ID3v1.1 stores the track in the last comment byte behind a NUL at byte 28, which leaves 28
    // bytes for the comment.
    if (t.track != 0) {
        comment[28] = '\0';
        comment[29] = static_cast<char>(t.track);
    }
    // 300 filler bytes come first, then the tag: 3 bytes of TAG, three 30-byte fields, a 4-byte
    // year, a 30-byte comment and one genre byte, 128 bytes in all at the end of the file.
    return std::string(300, '\x55') + "TAG" + field(t.title, 30) + field(t.artist, 30) +
           field(t.album, 30) + field(t.year, 4) + comment +
           std::string(1, static_cast<char>(t.genre));
}

// ---- ID3v1 -----------------------------------------------------------------

TEST(Id3Genres, PublishedListWithWinampExtensions)
{
    // Numbers 0 to 147 have names. 148 and above, and negative numbers, give the empty string.
    EXPECT_EQ(Id3GenreName(0), "Blues");
    EXPECT_EQ(Id3GenreName(17), "Rock");
    EXPECT_EQ(Id3GenreName(42), "Soul");
    EXPECT_EQ(Id3GenreName(79), "Hard Rock");
    EXPECT_EQ(Id3GenreName(80), "Folk");
    EXPECT_EQ(Id3GenreName(127), "Drum & Bass");
    EXPECT_EQ(Id3GenreName(147), "Synthpop");
    EXPECT_EQ(Id3GenreName(148), "");
    EXPECT_EQ(Id3GenreName(255), "");
    EXPECT_EQ(Id3GenreName(-1), "");
}

class Id3Test : public ScanTest
{
};

TEST_F(Id3Test, DescriptionsFromTags)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        std::string expected;
    };
    // Lines are joined by CRLF: artist, title, an album line with the year in brackets, then the
    // comment and a Genre line, and empty fields leave empty lines. Bytes that are not UTF-8 are
    // read as Windows-1251. 15 a's plus eight two-byte characters make 31 bytes, so the 30-byte
    // field cuts the last character in half and it is dropped. The track byte 65 never shows in
    // the text.
    const Case cases[] = {
        {"full tag", mp3With({"Song", "Artist", "Best", "1999", "", 17}),
         "Artist\r\nSong\r\nAlbum: Best (1999)\r\nGenre: Rock"},
        {"comment and genre 42", mp3With({"T", "A", "", "", "Live", 42}),
         "A\r\nT\r\n\r\nLive\r\nGenre: Soul"},
        {"genre 255 has no line", mp3With({"T", "A", "", "", "", 255}), "A\r\nT\r\n\r\n"},
        {"empty tag", mp3With({"", "", "", "", "", 148}), "\r\n\r\n\r\n"},
        {"year without album", mp3With({"T", "A", "", "2001", "", 255}), "A\r\nT\r\n (2001)\r\n"},
        {"Windows-1251 artist", mp3With({"Song", "\xCA\xE8\xED\xEE", "", "", "", 255}),
         "Кино\r\nSong\r\n\r\n"},
        {"UTF-8 cut by the field",
         mp3With({"Song", std::string(15, 'a') + "ЖЖЖЖЖЖЖЖ", "", "", "", 255}),
         std::string(15, 'a') + "ЖЖЖЖЖЖЖ\r\nSong\r\n\r\n"},
        {"ID3v1.1 track number", mp3With({"T", "A", "", "", "Nice", 255, 65}),
         "A\r\nT\r\n\r\nNice\r\n"},
        {"controls become blanks", mp3With({"a\tb", "A", "", "", "", 255}), "A\r\na b\r\n\r\n"},
        {"no tag", std::string(500, 'x'), ""},
        {"shorter than a tag", "TAG", ""},
    };
    for (const Case& c : cases) {
        const fs::path p = write("t.mp3", c.bytes);
        EXPECT_EQ(ReadId3Description(p.string()), c.expected) << c.what;
    }
    // A missing file gives an empty description, as a file without a tag does.
    EXPECT_EQ(ReadId3Description((dir / "missing.mp3").string()), "");
}

// ---- Description files -------------------------------------------------------

TEST(ParseDescriptionLine, Table)
{
    struct Case
    {
        const char* line;
        const char* name;
        const char* rest;
    };
    // A first word is a name only if it looks like one: a dot with a character before it, an
    // extension without digits, no slash, and text after it. A quoted name may stand anywhere,
    // needs no text after it, and is cut out of the line together with its quotes but not the
    // spaces around it. Otherwise the name is empty and the whole line is returned.
    const Case cases[] = {
        {"readme.txt Read me first", "readme.txt", "Read me first"},
        {"  setup.exe \t Installer  ", "setup.exe", "Installer"},
        {"\"Long File Name.txt\" My notes", "Long File Name.txt", "My notes"},
        {"\"notes.txt\"", "notes.txt", ""},
        {"Intro \"a b.doc\"  text", "a b.doc", "Intro   text"},
        {"track01.mp3 Song", "", "track01.mp3 Song"}, // a digit in the extension
        {"\"track 1.mp3\" Song", "", "\"track 1.mp3\" Song"},
        {"readme.txt", "", "readme.txt"},               // nothing follows the name
        {".profile settings", "", ".profile settings"}, // no character before the dot
        {"a/b.txt text", "", "a/b.txt text"},           // a bad character
        {"a*b.txt text", "a*b.txt", "text"},            // the asterisk is allowed
        {"Second", "", "Second"},
        {"", "", ""},
        {"Пример.txt Описание", "Пример.txt", "Описание"},
    };
    for (const Case& c : cases) {
        // name starts as stale, so every case shows that the call overwrites it, with the empty
        // string when there is no name.
        std::string name = "stale";
        const std::string rest = ParseDescriptionLine(c.line, name);
        EXPECT_EQ(name, c.name) << c.line;
        EXPECT_EQ(rest, c.rest) << c.line;
    }
}

// Names of the folder's entries make name lines of names the old rule does
// not know; a first word naming nothing keeps the old rule.
TEST(ParseDescriptionLine, FirstWordNamingAnEntry)
{
    // Accepts a word whose folded key equals one of six entry names; Makefile folds to makefile.
    const EntryNameTest isEntry = [](std::string_view word) {
        for (const char* entry : {"track01.mp3", "makefile", "main.c", "archive.tar.gz",
                                  "a long name.md", "readme.txt"})
            if (kodal::text::foldKey(word) == entry)
                return true;
        return false;
    };
    struct Case
    {
        const char* line;
        const char* name;
        const char* rest;
    };
    // A first word naming an entry becomes the name even with digits in its extension, no
    // extension or nothing after it. setup.exe still passes by the older rule. An unclosed quote
    // gives no name.
    const Case cases[] = {
        {"track01.mp3 First track", "track01.mp3", "First track"},
        {"Makefile\tBuild rules", "Makefile", "Build rules"},
        {"main.c The program", "main.c", "The program"},
        {"archive.tar.gz Backup of 2019", "archive.tar.gz", "Backup of 2019"},
        {"\"a long name.md\" Notes", "a long name.md", "Notes"},
        {"main.c", "main.c", ""},
        // Naming nothing in the folder: the old rule.
        {"other.mp3 Song", "", "other.mp3 Song"},
        {"setup.exe Installer", "setup.exe", "Installer"},
        {"and more about it", "", "and more about it"},
        {"\"unclosed main.c", "", "\"unclosed main.c"},
    };
    for (const Case& c : cases) {
        std::string name = "stale";
        const std::string rest = ParseDescriptionLine(c.line, name, &isEntry);
        EXPECT_EQ(name, c.name) << c.line;
        EXPECT_EQ(rest, c.rest) << c.line;
    }
}

class DescriptionFileTest : public ScanTest
{
};

TEST_F(DescriptionFileTest, Table)
{
    struct Case
    {
        const char* what;
        std::string content;
        std::vector<std::string> names;
        std::vector<std::string> descriptions;
    };
    // Lines after a named line continue its description, joined by CRLF. An empty line ends it,
    // and an unnamed line after that starts an entry named " ". A name without text adds no
    // description, so the lists can differ in length. A BOM is skipped, lone CR ends lines, and
    // Windows-1251 text is converted.
    const Case cases[] = {
        {"names and an empty line",
         "readme.txt Read me first\r\nsetup.exe Installer\r\n\r\n",
         {"readme.txt", "setup.exe"},
         {"Read me first", "Installer"}},
        {"continuation", "file.txt First\nSecond\n", {"file.txt"}, {"First\r\nSecond"}},
        {"first line without a name",
         "Orphan\nfile.txt Desc",
         {" ", "file.txt"},
         {"Orphan", "Desc"}},
        {"track01.mp3 continues",
         "a.txt One\ntrack01.mp3 Song\n",
         {"a.txt"},
         {"One\r\ntrack01.mp3 Song"}},
        {"empty line ends a description", "a.txt One\n\nTwo\n", {"a.txt", " "}, {"One", "Two"}},
        {"name without description",
         "\"My File.txt\"\nb.txt Bee\n",
         {"My File.txt", "b.txt"},
         {"Bee"}},
        {"CR line ends and a BOM",
         "\xEF\xBB\xBF"
         "a.txt One\rb.txt Two\r",
         {"a.txt", "b.txt"},
         {"One", "Two"}},
        {"Windows-1251 line", "song.txt \xCF\xF0\xE8\xE2\xE5\xF2\n", {"song.txt"}, {"Привет"}},
        {"empty file", "", {}, {}},
    };
    for (const Case& c : cases) {
        const fs::path p = write("descript.ion", c.content);
        // Both lists start with a stale entry, so each case shows that they are cleared before
        // filling.
        std::vector<std::string> names = {"stale"}, descriptions = {"stale"};
        EXPECT_TRUE(GetFilesDescription(p.string(), names, descriptions)) << c.what;
        EXPECT_EQ(names, c.names) << c.what;
        EXPECT_EQ(descriptions, c.descriptions) << c.what;
    }
}

TEST_F(DescriptionFileTest, UnreadableFilesGiveFalseAndEmptyLists)
{
    std::vector<std::string> names = {"stale"}, descriptions = {"stale"};
    EXPECT_FALSE(GetFilesDescription((dir / "missing").string(), names, descriptions));
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(descriptions.empty());
    // A FIFO is refused like a missing file or a folder. Opening a FIFO for reading would block
    // until something writes to it.
    ASSERT_EQ(::mkfifo((dir / "files.bbs").c_str(), 0600), 0);
    EXPECT_FALSE(GetFilesDescription((dir / "files.bbs").string(), names, descriptions));
    EXPECT_FALSE(GetFilesDescription(dir.string(), names, descriptions));
}

// ---- Descriptions during a scan ----------------------------------------------

class DescribeScanTest : public ScanTest
{
protected:
    void TearDown() override
    {
        kvs_dbDestroy(&db);
        // ScanRunning, set in scan(), goes back to false so that the next test starts without a
        // scan in progress.
        ScanRunning = false;
        ScanTest::TearDown();
    }

    // Scans dir/src with tag, include-mask and group descriptions all on, using the default masks,
    // and returns the image tree.
    std::vector<Obj> scan(bool symbolFilter = false)
    {
        TScanSet set;
        set.Db = &db;
        set.Source = (dir / "src").string();
        set.AutoDiz = true;
        set.AutoDizId3 = true;
        set.IncludeByMask = true;
        set.IncludeMasks = DefaultIncludeMasks();
        set.GroupDiz = true;
        set.SymbolFilter = symbolFilter;
        ScanRunning = true;
        CreateFSI_Std(set);
        return readImage(&db);
    }

    KvsDB db{};
};

TEST_F(DescribeScanTest, DefaultIncludeMasks)
{
    EXPECT_THAT(DefaultIncludeMasks(),
                ElementsAre("*info*.txt", "*readme*.txt", "*text document*.txt", "dirinfo*",
                            "file*id.diz", "descript.ion", "readme", "read.me", "files.bbs"));
}

TEST_F(DescribeScanTest, GroupDescriptionsReachFilesAndFolders)
{
    write("src/Docs.old/x", "");
    write("src/Setup.exe", "MZ");
    write("src/readme.txt", "Read this");
    write("src/plain.dat", "");
    write("src/descript.ion",
          "setup.exe Installer\nsecond line\ndocs.old Old papers\nreadme.txt From the list\n");
    const std::vector<Obj> image = scan();

    // Names in the list are matched to entries ignoring case. setup.exe reaches Setup.exe and
    // takes its continuation line, and docs.old reaches the folder Docs.old.
    EXPECT_EQ(find(image, "Setup.exe")->diz, "Installer\r\nsecond line");
    EXPECT_EQ(find(image, "Docs.old")->diz, "Old papers");
    // Content by mask first, the group description appended.
    EXPECT_EQ(find(image, "readme.txt")->diz, "Read this\r\nFrom the list");
    EXPECT_FALSE(find(image, "plain.dat")->hasDiz);
    // A description file that matches an include mask describes itself too.
    EXPECT_EQ(find(image, "descript.ion")->diz.substr(0, 19), "setup.exe Installer");
    EXPECT_TRUE(logHas("DescribeBBS()"));
    EXPECT_TRUE(logHas("[OK] Next parsing"));
    EXPECT_EQ(stats.count("NCL+"), 2);
}

// Names today's file managers write for long names reach their files instead
// of running into the description above them.
TEST_F(DescribeScanTest, EveryNamedEntryGetsItsOwnLine)
{
    write("src/track01.mp3", std::string(200, 'x'));
    write("src/Makefile", "");
    write("src/main.c", "");
    write("src/song.mp3", std::string(200, 'x'));
    write("src/descript.ion", "song.mp3 A song\ntrack01.mp3 First track\nmakefile Build rules\n"
                              "main.c The program\nwith a second line\n");
    const std::vector<Obj> image = scan();
    // The untagged .mp3 files say nothing of their own, so the line is all.
    EXPECT_EQ(find(image, "song.mp3")->diz, "A song");
    EXPECT_EQ(find(image, "track01.mp3")->diz, "First track");
    EXPECT_EQ(find(image, "Makefile")->diz, "Build rules");
    EXPECT_EQ(find(image, "main.c")->diz, "The program\r\nwith a second line");
}

TEST_F(DescribeScanTest, MismatchedListsApplyNothing)
{
    write("src/a.txt", "");
    write("src/b.txt", "");
    // The quoted name has no text, which gives three names but two descriptions. The scan then
    // applies none of them and logs both counts.
    write("src/files.bbs", "\"a b.txt\"\na.txt Alpha\nb.txt Beta\n");
    const std::vector<Obj> image = scan();
    EXPECT_FALSE(find(image, "a.txt")->hasDiz);
    EXPECT_FALSE(find(image, "b.txt")->hasDiz);
    EXPECT_TRUE(logHas("[FFERROR] BBS[0].Count<>BBS[1].Count:  3 2"));
}

TEST_F(DescribeScanTest, Mp3ThatMatchesAMaskEndsWithTheIncludedContent)
{
    write("src/info.mp3", mp3With({"Song", "Artist", "", "", "", 17}));
    write("src/album.mp3", mp3With({"Song", "Artist", "", "", "", 17}));
    write("src/other.mp3", std::string(200, 'x'));
    write("src/sub/deeper.mp3", mp3With({"Deep", "One", "", "", "", 255}));
    const std::vector<Obj> image = [&] {
        TScanSet set;
        set.Db = &db;
        set.Source = (dir / "src").string();
        set.AutoDiz = true;
        set.AutoDizId3 = true;
        set.IncludeByMask = true;
        // Only info.mp3 matches INFO.* regardless of case. LimitBytes 4 keeps four bytes of its
        // content, which are the 0x55 filler mp3With puts first.
        set.IncludeMasks = {"INFO.*"};
        set.LimitBytes = 4;
        ScanRunning = true;
        CreateFSI_Std(set);
        return readImage(&db);
    }();
    // For info.mp3 the mask content replaces its tag text, while album.mp3, outside the mask, is
    // described by its tag.
    EXPECT_EQ(find(image, "info.mp3")->diz, std::string(4, '\x55'));
    EXPECT_EQ(find(image, "album.mp3")->diz, "Artist\r\nSong\r\n\r\nGenre: Rock");
    // Untagged: an empty description, still counted as accepted.
    EXPECT_TRUE(find(image, "other.mp3")->hasDiz);
    EXPECT_EQ(find(image, "other.mp3")->diz, "");
    // Tags are read in subfolders as well.
    EXPECT_EQ(find(find(image, "sub")->children, "deeper.mp3")->diz, "One\r\nDeep\r\n\r\n");
    EXPECT_EQ(stats.count("NCL+"), 5);
    EXPECT_THAT(fakeUi.scanTexts,
                ::testing::Contains((dir / "src" / "info.mp3").string() + " [AutoDescription]"));
}

TEST_F(DescribeScanTest, SymbolFilterRejectsJunk)
{
    // Control bytes make readme.txt fail the symbol filter. With the filter on, the untagged mp3's
    // empty text is refused too, whereas without it the empty text is accepted.
    write("src/readme.txt", std::string("\x01\x02\x03\x04 ab", 7));
    write("src/info.txt", "Plain words here");
    write("src/untagged.mp3", std::string(200, 'x'));
    const std::vector<Obj> image = scan(true);
    EXPECT_FALSE(find(image, "readme.txt")->hasDiz);
    EXPECT_FALSE(find(image, "untagged.mp3")->hasDiz);
    EXPECT_EQ(find(image, "info.txt")->diz, "Plain words here");
    EXPECT_EQ(stats.count("NCL+"), 1);
    EXPECT_EQ(stats.count("NCL-"), 2);
    EXPECT_TRUE(logHas("[NCL-] " + (dir / "src" / "readme.txt").string()));
}

TEST_F(DescribeScanTest, LegacyIncludedContentIsDecoded)
{
    // These six single-byte legacy characters are cut to five by LimitBytes before decoding, so
    // five letters remain.
    write("src/readme.txt", "\xCF\xF0\xE8\xE2\xE5\xF2");
    // A byte limit that cuts a UTF-8 character drops its first half only.
    write("src/info.txt", "Жук");
    TScanSet set;
    set.Db = &db;
    set.Source = (dir / "src").string();
    set.AutoDiz = true;
    set.IncludeByMask = true;
    set.IncludeMasks = DefaultIncludeMasks();
    set.LimitBytes = 5;
    ScanRunning = true;
    CreateFSI_Std(set);
    const std::vector<Obj> image = readImage(&db);
    EXPECT_EQ(find(image, "readme.txt")->diz, "Приве");
    EXPECT_EQ(find(image, "info.txt")->diz, "Жу");
}

TEST_F(DescribeScanTest, UnreadableDescriptionFileEmptiesTheLists)
{
    write("src/a.txt", "");
    write("src/descript.ion", "a.txt Alpha\n");
    // A FIFO named files.bbs makes one of the two description files unreadable, and its failure
    // empties the parsed lists.
    ASSERT_EQ(::mkfifo((dir / "src" / "files.bbs").c_str(), 0600), 0);
    const std::vector<Obj> image = scan();
    EXPECT_TRUE(logHas("[ERROR] GetFilesDescription() false"));
    // The later of the two in listing order decides; the FIFO is never read.
    const auto position = [&](const std::string& name) {
        return std::find_if(image.begin(), image.end(),
                            [&](const Obj& o) { return o.name == name; }) -
               image.begin();
    };
    // a.txt keeps its description only when descript.ion comes after files.bbs in the listing.
    const bool bbsLast = position("files.bbs") > position("descript.ion");
    EXPECT_EQ(find(image, "a.txt")->hasDiz, !bbsLast);
}

// Runs a hook on the scan's folder progress, so the tree can change while the
// scan walks it.
class ChangingUi : public testkit::RecordingUi
{
public:
    // The hook runs before the text is recorded, so any change it makes is on disk before the scan
    // goes on.
    void scanProgress(ScanTarget target, std::string_view text) override
    {
        if (hook)
            hook(text);
        RecordingUi::scanProgress(target, text);
    }
    std::function<void(std::string_view)> hook;
};

// Tags read ahead on a second thread give the image of a scan that reads
// each in turn, byte for byte: tagged, untagged and short files, a link and a
// FIFO never opened, a folder named like a tag file, description files, a
// file that vanishes and one replaced while the walk is below their folder.
TEST_F(DescribeScanTest, TagsReadAheadGiveTheSameImage)
{
    ChangingUi changing;
    setUi(&changing);
    std::vector<std::string> bytes;
    // The same tree is rebuilt and scanned twice, first with tags read in turn and then read
    // ahead. Each saved file is kept for the final comparison.
    for (const bool readAhead : {false, true}) {
        fs::remove_all(dir / "src");
        write("src/a.mp3", mp3With({"Song", "Artist", "Album", "1999", "Fine", 17, 3}));
        write("src/B.MP3", mp3With({"Other", "Band", "", "", "", 80}));
        write("src/short.mp3", "ID3");
        write("src/untagged.mp3", std::string(500, 'x'));
        write("src/gone.mp3", mp3With({"Gone", "Away", "", "", "", 1}));
        write("src/changed.mp3", mp3With({"Before", "Old", "", "", "", 1}));
        write("src/descript.ion", "a.mp3 From the list\n");
        write("src/readme.txt", "Read me");
        fs::create_directories(dir / "src" / "dir.mp3");
        // A link and a FIFO with mp3 names, next to a folder named dir.mp3, test entries that are
        // not plain files.
        fs::create_symlink("a.mp3", dir / "src" / "link.mp3");
        ASSERT_EQ(::mkfifo((dir / "src" / "fifo.mp3").c_str(), 0600), 0);
        for (int i = 0; i < 40; ++i)
            write("src/sub/s" + std::to_string(i) + ".mp3",
                  mp3With({"Track " + std::to_string(i), "Many", "", "", "", i}));
        write("src/sub/deeper/d.mp3", mp3With({"Deep", "One", "", "", "", 255}));
        // Below "sub" the files of "src" are long listed (and read ahead).
        bool changed = false;
        // The first progress text naming sub deletes gone.mp3 and puts a new changed.mp3 in place.
        // changed makes this happen once only.
        changing.hook = [&](std::string_view text) {
            if (changed || text.find((dir / "src" / "sub").string()) == std::string_view::npos)
                return;
            changed = true;
            fs::remove(dir / "src" / "gone.mp3");
            write("src/new.tmp", mp3With({"After", "New", "", "", "", 0}));
            // Renaming over the old file swaps it in one step, so the scan sees either the old
            // file or the new one, never a half-written one.
            fs::rename(dir / "src" / "new.tmp", dir / "src" / "changed.mp3");
        };
        SetScanReadAhead(readAhead);
        kvs_dbDestroy(&db);
        std::vector<Obj> image = scan();
        // Read-ahead is switched back on right after the scan, before any ASSERT below could end
        // the test with it off.
        SetScanReadAhead(true);
        ASSERT_TRUE(changed);
        EXPECT_EQ(find(image, "a.mp3")->diz.substr(0, 6), "Artist");
        // Both modes see the tree as it is when the walk reaches src's files: the new tag for
        // changed.mp3 and no gone.mp3.
        EXPECT_EQ(find(image, "changed.mp3")->diz, "New\r\nAfter\r\n\r\nGenre: Blues");
        EXPECT_EQ(find(image, "gone.mp3"), nullptr);
        EXPECT_EQ(find(find(image, "sub")->children, "s39.mp3")->diz.substr(0, 4), "Many");
        // The times of making the image are the only bytes two scans may differ in.
        ASSERT_EQ(kvs_dsWriteInt32(&db, FSI_PATH_INFO_CRTTIME, 1, 1, 4), KVS_OK);
        ASSERT_EQ(kvs_dsWriteInt32(&db, FSI_PATH_INFO_MODRTIME, 1, 1, 4), KVS_OK);
        const fs::path file = dir / (readAhead ? "ahead.fsi.kvs" : "inturn.fsi.kvs");
        ASSERT_EQ(kvs_dbSave(&db, file.string(), FSI_SAVE_MODE), KVS_OK);
        bytes.push_back(testkit::readFile(file.string()));
    }
    setUi(&fakeUi);
    ASSERT_EQ(bytes.size(), 2u);
    // EXPECT_TRUE on == avoids printing two whole image files when they differ.
    EXPECT_TRUE(bytes[0] == bytes[1]);
}

} // namespace
