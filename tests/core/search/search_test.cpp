/*
 * Checks the search engine against the fixture's Images folder, which holds a top image at its
 * root and the rock image under music. A search takes SearchOptions or a bare SearchRequest and
 * runs through engine.Search, or through engine.SearchImage for one loaded slot. Rows and the
 * status, event and skip hooks go to a SearchResults sink, and lines() turns its rows into text
 * for comparison. SearchImage walks only after engine.start, and engine.stop ends a walk, which
 * also lets hooks stop a running search. Further tests rule images out by text index or texts, and
 * cover slot use, refused texts, looped structures, and whether the fast name tests agree with
 * their plain definitions.
 */
#include "base/text.h"
#include "core/catalog/objects.h"
#include "core/settings/lang.h"
#include "platform/text/utf8.h"
#include "searchkit.h"

#include <gmock/gmock.h>

namespace {

using namespace searchkit;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// One search of the rock image, with the lines it must give in order.
struct Case
{
    const char* name;
    std::string text;
    int32_t how;
    bool comm;
    bool group;
    int32_t type;
    std::vector<std::string> expected;
    // Filters, applied when set.
    int32_t dateFrom = 0, dateTo = 0;
    // A dateFrom of 0 leaves the date filter off and a negative sizeOp leaves the size filter off;
    // any other value turns that filter on.
    int32_t sizeOp = -1;
    int64_t size = 0;
};

class SearchCases : public SearchFixture, public ::testing::WithParamInterface<Case>
{
};

const std::string kHeader = "[\\music\\Rock]";
// All objects of the rock image in walk order: a folder's contents follow it before its next
// sibling, so Sub and deep.mp3 come before xa.
const std::vector<std::string> kAll = {
    "\\Albums", "\\Albums\\Sub", "\\Albums\\Sub\\deep.mp3", "\\Albums\\xa", "\\Albums\\song.MP3",
    "\\Empty",  "\\cover.jpg"};

// Puts the header line first, as a grouped search shows it.
std::vector<std::string> withHeader(std::vector<std::string> rows)
{
    rows.insert(rows.begin(), kHeader);
    return rows;
}

TEST_P(SearchCases, RowsOfTheRockImage)
{
    const Case& c = GetParam();
    SearchOptions o;
    o.where = "music\\rock.fsi.kvs";
    o.request.text = c.text;
    o.request.how = c.how;
    o.request.comm = c.comm;
    o.request.fileType = c.type;
    o.groupByImage = c.group;
    if (c.dateFrom != 0) {
        o.request.dateOn = true;
        o.request.dateFrom = c.dateFrom;
        o.request.dateTo = c.dateTo;
    }
    if (c.sizeOp >= 0) {
        o.request.sizeOn = true;
        o.request.sizeOp = c.sizeOp;
        o.request.size = c.size;
    }
    // The row count in the summary must match the rows the sink received.
    const SearchSummary s = run(o);
    EXPECT_TRUE(s.placeFound);
    EXPECT_EQ(s.rows, static_cast<int64_t>(results.rows.size()));
    EXPECT_THAT(lines(results), ElementsAreArray(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Search, SearchCases,
    ::testing::Values(
        Case{"MaskStarGrouped", "*", SEARCH_HOW_MASK, true, true, 8, withHeader(kAll)},
        Case{"MaskStarUngrouped", "*", SEARCH_HOW_MASK, true, false, 8, kAll},
        Case{"CommentJoinedToName",
             "abc",
             SEARCH_HOW_WORD,
             true,
             true,
             8,
             {kHeader, "\\Albums\\xa"}},
        Case{"CommentsOffNoHitNoHeader", "abc", SEARCH_HOW_WORD, false, true, 8, {}},
        Case{"MaskNeverSearchesComments", "*abc*", SEARCH_HOW_MASK, true, true, 8, {}},
        Case{"FolderComment", "best", SEARCH_HOW_BOTH, true, false, 8, {"\\Albums"}},
        Case{"ImageDescriptionWithMask",
             "GUITARS",
             SEARCH_HOW_MASK,
             false,
             true,
             8,
             {kHeader + "="}},
        Case{"ImageFileNameAndHits", "rock", SEARCH_HOW_WORD, false, false, 8, {kHeader + "="}},
        Case{"CaseIgnored", "SONG.mp3", SEARCH_HOW_MASK, false, false, 8, {"\\Albums\\song.MP3"}},
        Case{"OneHitGroupedShowsHeader",
             "xa",
             SEARCH_HOW_WORD,
             false,
             true,
             8,
             {kHeader, "\\Albums\\xa"}},
        Case{"TypeFoldersOnly",
             "*",
             SEARCH_HOW_MASK,
             false,
             false,
             0,
             {"\\Albums", "\\Albums\\Sub", "\\Empty"}},
        Case{"TypeMusicFilesOnly",
             "*",
             SEARCH_HOW_MASK,
             false,
             false,
             3,
             {"\\Albums\\Sub\\deep.mp3", "\\Albums\\song.MP3"}},
        Case{"TypeGraphics", "*", SEARCH_HOW_MASK, false, false, 10, {"\\cover.jpg"}},
        Case{"MaskSuffix",
             "*.mp3",
             SEARCH_HOW_MASK,
             false,
             false,
             8,
             {"\\Albums\\Sub\\deep.mp3", "\\Albums\\song.MP3"}},
        Case{"MaskQuestion", "?a", SEARCH_HOW_MASK, false, false, 8, {"\\Albums\\xa"}},
        // Folders ignore date and size; a file without a time passes any range.
        Case{"DateOneDay",
             "*",
             SEARCH_HOW_MASK,
             false,
             false,
             8,
             {"\\Albums", "\\Albums\\Sub", "\\Albums\\xa", "\\Empty", "\\cover.jpg"},
             packed(2020, 1, 1, 0, 0),
             packed(2020, 1, 1, 23, 59)},
        Case{"DateBoundsInclusive", "*", SEARCH_HOW_MASK, false, false, 8, kAll, kT1, kT2},
        Case{"DateBeforeEverything",
             "*",
             SEARCH_HOW_MASK,
             false,
             false,
             10,
             {"\\cover.jpg"},
             packed(1999, 1, 1, 0, 0),
             packed(2019, 1, 1, 0, 0)},
        Case{"SizeGreaterThanOneKB",
             "*",
             SEARCH_HOW_MASK,
             false,
             false,
             8,
             {"\\Albums", "\\Albums\\Sub", "\\Albums\\Sub\\deep.mp3", "\\Albums\\xa", "\\Empty"},
             0,
             0,
             SEARCH_SIZE_GREATER,
             SearchSizeBytes(1, 1)},
        Case{"SizeEqualZero",
             "*",
             SEARCH_HOW_MASK,
             false,
             false,
             8,
             {"\\Albums", "\\Albums\\Sub", "\\Empty", "\\cover.jpg"},
             0,
             0,
             SEARCH_SIZE_EQUAL,
             0},
        Case{"SizeLess",
             "*",
             SEARCH_HOW_MASK,
             false,
             false,
             8,
             {"\\Albums", "\\Albums\\Sub", "\\Albums\\song.MP3", "\\Empty", "\\cover.jpg"},
             0,
             0,
             SEARCH_SIZE_LESS,
             1025}),
    [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

// The same searches with each image first ruled out, where it can be, by its
// text index or its texts alone (kodal-cli's way): the same rows.
TEST_P(SearchCases, RulingOutByTextsKeepsTheRows)
{
    const Case& c = GetParam();
    SearchOptions o;
    o.where = "music\\rock.fsi.kvs";
    o.request.text = c.text;
    o.request.how = c.how;
    o.request.comm = c.comm;
    o.request.fileType = c.type;
    o.groupByImage = c.group;
    if (c.dateFrom != 0) {
        o.request.dateOn = true;
        o.request.dateFrom = c.dateFrom;
        o.request.dateTo = c.dateTo;
    }
    if (c.sizeOp >= 0) {
        o.request.sizeOn = true;
        o.request.sizeOp = c.sizeOp;
        o.request.size = c.size;
    }
    const std::string key = SearchTextKey(o.request);
    int ruledOut = 0;
    // Each image is first tried with LoadUnlessRuledOut into a scratch database that is thrown
    // away; only when it is not ruled out is it loaded the usual way with LoadFSI.
    o.load = [&](const std::string& file, int32_t slot, int32_t* found) {
        KvsDB first{};
        const bool out = LoadUnlessRuledOut(&first, file, key) == SEARCH_IMAGE_RULED_OUT;
        kvs_dbDestroy(&first);
        ruledOut += out ? 1 : 0;
        return out ? SEARCH_IMAGE_RULED_OUT : LoadFSI(file, slot, found);
    };
    const SearchSummary s = run(o);
    // An image that was ruled out still counts as searched.
    EXPECT_EQ(s.imagesSearched, 1);
    EXPECT_THAT(lines(results), ElementsAreArray(c.expected));
    // Where rows are expected the image must never have been ruled out; where none are expected,
    // it may have been.
    if (!c.expected.empty()) {
        EXPECT_EQ(ruledOut, 0);
    }
}

// Texts no hit can come from rule the image out, by the index where the key
// is long enough, else by its texts; texts that may hit never do.
TEST_F(SearchFixture, ImagesRuledOutByKeyIndexAndTexts)
{
    // A text with its how and comment settings, the key SearchTextKey must give, and whether the
    // text index and the texts each rule the rock image out.
    struct KeyCase
    {
        std::string text;
        int32_t how;
        bool comm;
        std::string key;
        bool byIndex;
        bool byTexts;
    };
    // The key is a lower-cased plain part of the text: zebra from *qq?zebra* and from loud zebra,
    // and empty when comments are on or nothing plain remains. A key as short as zz is judged by
    // the texts only. Keys the image may hold are never ruled out: .mp3 from names, guitars from
    // the description, fsi.kvs from the file name.
    const std::vector<KeyCase> cases = {
        {"Zebra", SEARCH_HOW_WORD, false, "zebra", true, true},
        {"*qq?zebra*", SEARCH_HOW_MASK, true, "zebra", true, true},
        {"*.mp3", SEARCH_HOW_MASK, false, ".mp3", false, false},
        {"zz", SEARCH_HOW_WORD, false, "zz", false, true},
        {"GUITARS", SEARCH_HOW_BOTH, false, "guitars", false, false}, // the description
        {"fsi.kvs", SEARCH_HOW_WORD, false, "fsi.kvs", false, false}, // the file name
        {"loud zebra", SEARCH_HOW_WORD, false, "zebra", true, true},  // a key has no blank
        {"abc", SEARCH_HOW_WORD, true, "", false, false},             // comments: nothing
        {"*?*", SEARCH_HOW_MASK, false, "", false, false},
        {"\xD0\x96\xD0\xA3\xD0\x9A", SEARCH_HOW_WORD, false, "\xD0\xB6\xD1\x83\xD0\xBA", true,
         true},
    };
    for (const KeyCase& c : cases) {
        SearchRequest r;
        r.text = c.text;
        r.how = c.how;
        r.comm = c.comm;
        const std::string key = SearchTextKey(r);
        EXPECT_EQ(key, c.key) << c.text;
        // The index and the texts are asked separately; ImageFileMayHold answers 0 when the texts
        // rule the image out and 1 otherwise.
        EXPECT_EQ(TextIndexRulesOut(rockFile, key), c.byIndex) << c.text;
        KvsDB texts{};
        // kvs_dbLoadTexts fills a separate database, which is destroyed after the check.
        ASSERT_EQ(kvs_dbLoadTexts(&texts, rockFile, FSI_LOAD_MODE), KVS_OK);
        EXPECT_EQ(!ImageMayHold(&texts, rockFile, key), c.byTexts) << c.text;
        kvs_dbDestroy(&texts);
        EXPECT_EQ(ImageFileMayHold(rockFile, key), c.byTexts ? 0 : 1) << c.text;
    }
    SearchRequest sensitive;
    sensitive.text = "Zebra";
    sensitive.how = SEARCH_HOW_WORD;
    sensitive.comm = false;
    sensitive.caseSensitive = true;
    // Heeding letter case gives no key, so that search never rules anything out.
    EXPECT_EQ(SearchTextKey(sensitive), "");
    // An image written before the index is searched the plain way.
    EXPECT_FALSE(TextIndexRulesOut(images + "/none.fsi.kvs", "zebra"));
}

TEST_F(SearchFixture, RowsCarryWhatTheWindowShows)
{
    SearchOptions o;
    // A folder as the place searches every image under it; the mask *a* hits Albums and xa, plus
    // the header.
    o.where = "music\\";
    o.request.text = "*a*";
    o.request.how = SEARCH_HOW_MASK;
    run(o);
    ASSERT_EQ(results.rows.size(), 3u); // header, Albums, xa
    const SearchRow& header = results.rows[0];
    EXPECT_TRUE(header.imageRow);
    EXPECT_EQ(header.ref.object, RESULT_IMAGE_HEADER);
    // Image row: the icon of an image, the time to the second, the description as its comment, and
    // no image path of its own.
    EXPECT_EQ(header.icon, SEARCH_ICON_IMAGE);
    EXPECT_EQ(SearchRowTimeText(header), "2024-05-04 13:32:00");
    EXPECT_EQ(header.comment, "Loud guitars");
    EXPECT_EQ(results.imageOf(header), "");

    const SearchRow& albums = results.rows[1];
    EXPECT_TRUE(albums.folder);
    // Albums: folder icon 0, no size text, one level deep.
    EXPECT_EQ(albums.icon, 0);
    EXPECT_EQ(SearchRowSizeText(albums), "");
    EXPECT_EQ(albums.comment, "best");
    EXPECT_EQ(albums.indent, 1);

    const SearchRow& xa = results.rows[2];
    EXPECT_EQ(xa.caption, "\\Albums\\xa");
    // imageOf gives the image path for object rows.
    EXPECT_EQ(results.imageOf(xa), "\\music\\Rock");
    EXPECT_EQ(SearchRowSizeText(xa), "1.02 KB");
    EXPECT_EQ(SearchRowTimeText(xa), "2020-01-01 10:00:00");
    EXPECT_EQ(xa.comment, "bcz");
    EXPECT_EQ(xa.icon, 8);
    EXPECT_EQ(xa.index, 2u);
    TGOI info;
    ASSERT_TRUE(GOI(xa.ref.object, info, xa.ref.slot));
    EXPECT_EQ(info.Name, "xa");
    // objectOfRow and slotOfRow give -1 outside the rows, both past the end and below zero.
    EXPECT_EQ(results.objectOfRow(2), xa.ref.object);
    EXPECT_EQ(results.slotOfRow(2), xa.ref.slot);
    EXPECT_EQ(results.objectOfRow(3), -1);
    EXPECT_EQ(results.slotOfRow(-1), -1);
}

TEST_F(SearchFixture, AFolderIsWalkedFilesFirstAndImagesStayLoaded)
{
    // No place set: the whole Images folder is searched.
    SearchOptions o;
    o.request.text = "*";
    o.request.how = SEARCH_HOW_MASK;
    const SearchSummary s = run(o);
    EXPECT_EQ(s.imagesSearched, 2);
    EXPECT_FALSE(s.aborted);
    ASSERT_GE(results.rows.size(), 3u);
    // The files of a folder come before its subfolders, so top.fsi.kvs with [Top] and readme.txt
    // precedes the rock image under music.
    EXPECT_EQ(lines(results)[0], "[Top]");
    EXPECT_EQ(lines(results)[1], "\\readme.txt");
    EXPECT_EQ(lines(results)[2], kHeader);
    EXPECT_EQ(ui.messages, std::vector<std::string>{});
    // The search loaded both images and keeps them.
    EXPECT_TRUE(IsSlotLoaded(0));
    EXPECT_TRUE(IsSlotLoaded(1));
    EXPECT_EQ(Slots[0].ImageFile, topFile);

    // Searched again: the images loaded are used, nothing is loaded twice.
    run(o);
    // The second search uses slots 0 and 1 again and loads nothing into slot 2; its 10 rows are 2
    // from the top image and 8 from the rock image, which is the header plus seven objects.
    EXPECT_FALSE(IsSlotLoaded(2));
    EXPECT_EQ(results.rows.size(), 10u);
}

TEST_F(SearchFixture, LoadedImagesAreSearchedAsTheyAreNow)
{
    // The rock image is loaded into slot 7 beforehand; the object added below exists in memory
    // only, never on disk.
    ASSERT_EQ(LoadFSI(rockFile, 7), LOADFSI_OK);
    // A file added in memory only.
    KvsDB* db = &Slots[7].DB;
    // A free object id gets the file mask, a name item and a place in the image's top list.
    const int32_t id = kvs_GetFirstFree(db);
    ASSERT_EQ(kvs_oCreate(db, id, Slots[7].FileMaskId, FSI_OBJECT_FLAGS), KVS_OK);
    int32_t item = 0;
    kvs_oItemCreate(db, id, FILE_ITEM_NAME, &item);
    kvs_sSet(db, item, "fresh.txt");
    kvs_tlAdd(db, Slots[7].ImageDirId, id);

    SearchOptions o;
    o.where = "music\\rock.fsi.kvs";
    o.request.text = "fresh";
    o.groupByImage = false;
    run(o);
    // The hit comes from slot 7 and slot 0 stays empty, so the loaded image is searched and not
    // loaded a second time.
    ASSERT_THAT(lines(results), ElementsAre("\\fresh.txt"));
    EXPECT_EQ(results.rows[0].ref.slot, 7);
    EXPECT_FALSE(IsSlotLoaded(0));
}

TEST_F(SearchFixture, CommandLineModeFreesOnlyWhatItLoaded)
{
    ASSERT_EQ(LoadFSI(topFile, 3), LOADFSI_OK);
    SearchOptions o;
    o.request.text = "*";
    o.request.how = SEARCH_HOW_MASK;
    // unloadAfter frees afterwards only the slots this search filled; slot 3, loaded earlier,
    // stays loaded.
    o.unloadAfter = true;
    run(o);
    // The same 10 rows as before: 2 from the top image and 8 from the rock image.
    EXPECT_EQ(results.rows.size(), 10u);
    EXPECT_TRUE(IsSlotLoaded(3));
    for (int32_t i = 0; i < SLOT_COUNT; ++i)
        EXPECT_EQ(IsSlotLoaded(i), i == 3) << i;
}

// Records the hooks a running search calls; stops at a chosen point.
class HookSink : public SearchResults
{
public:
    // Keeps every status text in order.
    void status(std::string_view text) override { statuses.emplace_back(text); }
    // Counts calls and stops the engine on call number stopAtEvent; -1 never stops.
    void processEvents() override
    {
        ++events;
        if (events == stopAtEvent)
            engine->stop();
    }
    // Adds the row as the base class does, then stops once stopAtRow rows are in.
    void addHit(const SearchHit& hit) override
    {
        SearchResults::addHit(hit);
        if (static_cast<int>(rows.size()) == stopAtRow)
            engine->stop();
    }
    // Records each skipped image as its path and load code.
    void imageSkipped(std::string_view path, int32_t code) override
    {
        skipped.emplace_back(std::string(path) + " " + std::to_string(code));
    }

    // Must be set whenever stopAtEvent or stopAtRow is used, since both call through it.
    SearchEngine* engine = nullptr;
    int events = 0;
    int stopAtEvent = -1;
    int stopAtRow = -1;
    std::vector<std::string> statuses, skipped;
};

TEST_F(SearchFixture, StopBetweenImages)
{
    HookSink sink;
    sink.engine = &engine;
    sink.stopAtEvent = 2; // after the first image
    SearchOptions o;
    o.request.text = "*";
    o.request.how = SEARCH_HOW_MASK;
    const SearchSummary s = engine.Search(o, sink);
    // The search ends after the top image: one image searched, its two rows kept, and the engine
    // no longer searching.
    EXPECT_TRUE(s.aborted);
    EXPECT_EQ(s.imagesSearched, 1);
    EXPECT_THAT(lines(sink), ElementsAre("[Top]", "\\readme.txt"));
    EXPECT_FALSE(engine.searching());
    ASSERT_FALSE(sink.statuses.empty());
    // The status opens with the loading line of the first image and ends with the abort line and
    // the row count.
    EXPECT_EQ(sink.statuses.front(), "Loading \\top.fsi.kvs ...");
    EXPECT_EQ(sink.statuses.back(), "Process aborted. Items - 2");
}

// Start pressed again while the search lets events run: the search stops.
class RestartSink : public SearchResults
{
public:
    void processEvents() override
    {
        // On the first call it starts a second search on the same engine and sink from inside the
        // running one.
        if (++events == 1) {
            SearchOptions again;
            again.request.text = "x";
            inner = engine->Search(again, *this);
        }
    }
    SearchEngine* engine = nullptr;
    int events = 0;
    SearchSummary inner;
};

TEST_F(SearchFixture, StartingAgainStopsTheRunningSearch)
{
    RestartSink sink;
    sink.engine = &engine;
    SearchOptions o;
    o.request.text = "*";
    o.request.how = SEARCH_HOW_MASK;
    const SearchSummary s = engine.Search(o, sink);
    // The inner search aborts with no image searched, and so does the outer one; neither adds a
    // row.
    EXPECT_TRUE(sink.inner.aborted);
    EXPECT_EQ(sink.inner.imagesSearched, 0);
    EXPECT_TRUE(s.aborted);
    EXPECT_EQ(s.imagesSearched, 0);
    EXPECT_TRUE(sink.rows.empty());
}

TEST_F(SearchFixture, StopInsideAnImageEndsAtTheNextFolder)
{
    HookSink sink;
    sink.engine = &engine;
    // The stop comes with the first row.
    sink.stopAtRow = 1;
    SearchOptions o;
    o.where = "music\\";
    o.request.text = "*";
    o.request.how = SEARCH_HOW_MASK;
    const SearchSummary s = engine.Search(o, sink);
    EXPECT_TRUE(s.aborted);
    // The header goes out with Albums; the walk ends at Sub.
    EXPECT_THAT(lines(sink), ElementsAre(kHeader, "\\Albums"));
}

TEST_F(SearchFixture, StatusAndLogOfACompleteSearch)
{
    HookSink sink;
    SearchOptions o;
    o.where = "music\\rock.fsi.kvs";
    o.request.text = "xa";
    o.request.fileType = 8;
    engine.Search(o, sink);
    // The header and xa make the two items.
    EXPECT_EQ(sink.statuses.back(), "Done. Items - 2");
    // The log records the start, the image, the type with the slot's folder and file mask ids, the
    // end, and the updaters.
    EXPECT_TRUE(logged("Search()"));
    EXPECT_TRUE(logged("SCAN IMAGE \\music\\Rock"));
    EXPECT_TRUE(logged(" SR.fileType=8 MDir=" + std::to_string(Slots[0].DirMaskId) +
                       " MFile=" + std::to_string(Slots[0].FileMaskId)));
    EXPECT_TRUE(logged("SCAN END"));
    EXPECT_TRUE(logged("   Updaters..."));
}

TEST_F(SearchFixture, PlacesThatAreNoImage)
{
    // A file with the image suffix that is no database.
    catalogkit::writeFile(images + "/broken.fsi.kvs", "not a database");
    HookSink sink;
    SearchOptions o;
    o.request.text = "x";
    o.where = "no such place";
    SearchSummary s = engine.Search(o, sink);
    // An unknown place searches nothing but still reports done with 0 items.
    EXPECT_FALSE(s.placeFound);
    EXPECT_EQ(sink.statuses.back(), "Done. Items - 0");

    o.where = "broken.fsi.kvs";
    s = engine.Search(o, sink);
    // A place that is a broken image is found, then skipped with the wrong-format code.
    EXPECT_TRUE(s.placeFound);
    EXPECT_EQ(s.imagesSkipped, 1);
    EXPECT_THAT(sink.skipped,
                ElementsAre(images + "/broken.fsi.kvs " + std::to_string(LOADFSI_WRONG_FORMAT)));

    o.request.text.clear(); // an empty text searches nothing
    s = engine.Search(o, sink);
    EXPECT_EQ(s.imagesSearched + s.imagesSkipped, 0);
}

TEST_F(SearchFixture, WithoutAFreeSlotOnlyLoadedImagesAreSearched)
{
    // The rock image takes slot 0 and every other slot is marked taken without a database, so the
    // top image has nowhere to load.
    ASSERT_EQ(LoadFSI(rockFile, 0), LOADFSI_OK);
    for (int32_t i = 1; i < SLOT_COUNT; ++i)
        Slots[i].Loaded = true; // taken, without a database
    HookSink sink;
    SearchOptions o;
    o.request.text = "*";
    o.request.how = SEARCH_HOW_MASK;
    const SearchSummary s = engine.Search(o, sink);
    for (int32_t i = 1; i < SLOT_COUNT; ++i)
        Slots[i].Loaded = false;
    EXPECT_EQ(s.imagesSearched, 1);
    // The top image is skipped with the no-slot code; the rock image is still searched and gives
    // all its rows.
    EXPECT_THAT(sink.skipped, ElementsAre(topFile + " " + std::to_string(LOADFSI_NO_SLOT)));
    EXPECT_EQ(lines(sink), withHeader(kAll));
}

TEST_F(SearchFixture, OverLongTextsAreRefusedNotCut)
{
    // Cut to 255 characters, this mask would be stars only and match every name.
    const std::string overLong = std::string(255, '*') + "b";
    HookSink sink;
    SearchOptions o;
    o.request.how = SEARCH_HOW_MASK;
    o.request.text = overLong;
    SearchSummary s = engine.Search(o, sink);
    EXPECT_THAT(lines(sink), IsEmpty());
    EXPECT_EQ(s.imagesSearched, 0);
    // The search is refused before any image is read, and its message is the only status.
    EXPECT_EQ(s.refused, "The search text is longer than 255 characters.");
    EXPECT_THAT(sink.statuses, ElementsAre(s.refused));

    // 255 characters are searched for.
    sink.clear();
    // 251 stars plus .mp3 make exactly 255 characters, the longest text allowed.
    o.request.text = std::string(251, '*') + ".mp3";
    s = engine.Search(o, sink);
    EXPECT_EQ(s.refused, "");
    EXPECT_THAT(lines(sink), ElementsAre(kHeader, "\\Albums\\Sub\\deep.mp3", "\\Albums\\song.MP3"));

    // Nor does one image find anything for the long text.
    SearchRequest r;
    r.slot = 1;
    r.text = overLong;
    r.how = SEARCH_HOW_MASK;
    // Slot 1 holds the rock image, loaded there by the search just run.
    ASSERT_EQ(Slots[1].ImageFile, rockFile);
    engine.start();
    // SearchImage refuses the long text as well and returns no rows.
    EXPECT_EQ(engine.SearchImage(r, false, sink), 0);

    // Characters are counted, not bytes.
    std::string letters;
    // 255 two-byte letters make 510 bytes yet stay within the limit; one more byte after them
    // makes the text too long.
    for (int i = 0; i < 255; ++i)
        letters += "ä";
    EXPECT_EQ(SearchTextProblem(letters), "");
    EXPECT_NE(SearchTextProblem(letters + "\xff"), "");

    // The message is the language pack's.
    const std::string pack = tmp / "pack.ini";
    // A pack that gives the message under [ASearch] key 14044; %1 becomes the limit, 255.
    ASSERT_TRUE(testkit::writeFile(pack, "[ASearch]\n14044=Zu lang: mehr als %1 Zeichen\n"));
    LP_Open(pack);
    EXPECT_EQ(SearchTextProblem(overLong), "Zu lang: mehr als 255 Zeichen");
    LP_Close();
}

TEST_F(SearchFixture, HostileShapesEndQuickly)
{
    catalogkit::ImageBuilder b(0, "Hostile");
    Slots[0].ImageFile = images + "/hostile.fsi.kvs";
    const int32_t loop = b.folder(b.image, "loop");
    // A list holding its own folder and the top list's folder again.
    kvs_tlAdd(b.db, b.childrenOf(loop), loop);
    // Twenty levels where each list holds the next folder twice (2^20 paths
    // if walked naively), then a chain of 5,000 levels.
    int32_t list = b.childrenOf(loop);
    for (int i = 0; i < 20; ++i) {
        // Each level's list holds its new folder twice: once from folder() and once from
        // kvs_tlAdd.
        const int32_t next = b.folder(list, "d");
        kvs_tlAdd(b.db, list, next);
        list = b.childrenOf(next);
    }
    for (int i = 0; i < 5000; ++i)
        list = b.childrenOf(b.folder(list, "c"));
    // bottom.txt lies past 5,000 folders, and no row may reach it.
    b.file(list, "bottom.txt", 1);
    // Elements that are no objects, and one beyond the table.
    kvs_tlAdd(b.db, b.image, 0);
    kvs_tlAdd(b.db, b.image, b.image);

    SearchRequest r;
    r.slot = 0;
    r.text = "*";
    r.how = SEARCH_HOW_MASK;
    SearchResults sink;
    // With the searching flag clear the walk ends at the first folder.
    engine.stop();
    EXPECT_EQ(engine.SearchImage(r, false, sink), 0);

    engine.start();
    const int64_t rows = engine.SearchImage(r, false, sink);
    // The count returned matches the rows the sink received.
    EXPECT_EQ(rows, static_cast<int64_t>(sink.rows.size()));
    std::size_t deepest = 0;
    for (const SearchRow& row : sink.rows) {
        EXPECT_EQ(row.caption.find("bottom"), std::string::npos);
        deepest = std::max<std::size_t>(deepest,
                                        std::count(row.caption.begin(), row.caption.end(), '\\'));
    }
    // loop, then loop again with d1 twice, each doubled level twice, then the
    // chain as far as objects of folders at level 256 (257 names deep).
    EXPECT_EQ(deepest, 257u);
    EXPECT_EQ(rows, 1 + 3 + 38 + (257 - 21));
}

TEST_F(SearchFixture, QuestionMarkTakesOneCharacter)
{
    catalogkit::ImageBuilder b(0, "Letters");
    Slots[0].ImageFile = images + "/letters.fsi.kvs";
    // Names with multibyte letters, a four-byte character, a name that begins with two raw bytes,
    // and a plain ASCII one.
    for (const char* n : {"Ärzte.mp3", "日本.txt", "😀.png", "\xff\xfe.bin", "ab.txt"})
        b.file(b.image, n, 1);
    struct MaskCase
    {
        const char* mask;
        std::vector<std::string> expected;
    };
    const MaskCase cases[] = {
        {"?rzte.mp3", {"\\Ärzte.mp3"}},
        {"?RZTE*", {"\\Ärzte.mp3"}},
        {"??.txt", {"\\日本.txt", "\\ab.txt"}},
        {"??????.txt", {}},
        {"?.png", {"\\😀.png"}},
        {"??.bin", {"\\\xff\xfe.bin"}},
        {"?.*", {"\\😀.png"}},
    };
    for (const MaskCase& c : cases) {
        SearchRequest r;
        r.slot = 0;
        r.text = c.mask;
        r.how = SEARCH_HOW_MASK;
        SearchResults sink;
        // SearchImage walks only after engine.start, so each call comes after one.
        engine.start();
        engine.SearchImage(r, false, sink);
        EXPECT_EQ(lines(sink), c.expected) << c.mask;
    }
}

} // namespace

namespace {

// The name and mask tests take shortcuts (folding 16 bytes at a time, masks
// reduced to plain comparisons, bit masks of candidate positions): they must
// agree with MatchMask and a plain substring search over lower-cased text.
TEST_F(SearchFixture, FastTestsAgreeWithTheirDefinitions)
{
    // Edge cases for the shortcuts: empty and one-letter names, names of 16 to 18 bytes around a
    // 16-byte block, a needle after 70 bytes, mixed case, Cyrillic, a tab, dots at either end, and
    // raw bytes.
    const std::vector<std::string> names = {"",
                                            "a",
                                            "A",
                                            "ab",
                                            "Ab.MP3",
                                            "song.mp3",
                                            "x.mp3.txt",
                                            "README",
                                            "readme.txt",
                                            "abcabcabcabcabcabcabc.jpg",
                                            "aXb.jpg",
                                            "a.b.jpg",
                                            "ПЕСНЯ.mp3",
                                            "песня-ab.Jpg",
                                            std::string(70, 'a') + "needle" + std::string(10, 'b') +
                                                ".mp3",
                                            std::string(15, 'q') + "Z",
                                            std::string(16, 'q') + "Z",
                                            std::string(17, 'q') + "Z",
                                            "tab\there",
                                            "end.",
                                            ".hidden",
                                            "Ärzte.mp3",
                                            "日本.txt",
                                            "😀.png",
                                            "\xff\xfe.bin",
                                            "\xc3x"};
    catalogkit::ImageBuilder b(0, "Names");
    Slots[0].ImageFile = images + "/names.fsi.kvs";
    for (const std::string& n : names)
        b.file(b.image, n, 1);
    // Masks include the empty mask, runs of stars, ? at either end, and masks made of single raw
    // bytes.
    const std::vector<std::string> masks = {
        "*",      "",       "a",      "A*",        "*.mp3",  "*.MP3",     "ab*",    "*ab*",
        "**",     "a**",    "?",      "??",        "a?",     "*a?b*.jpg", "*b?jpg", "a*b*",
        "*.*",    "*z",     "песня*", "*ПЕСНЯ*",   "q*z",    "*needle*",  "*e",     "?*?",
        "readme", "*.txt*", "end.*",  "?rzte.mp3", "?rzte*", "*?rz*",     "??.txt", "?.png",
        "??.bin", "???",    "*\xa4*", "\xc3*"};
    const std::vector<std::string> words = {"a",    "mp3", "ab", "AB.", "needle", "qz",
                                            "песн", "Я.",  "\t", "zzz", "bcabca", "x.mp3.t"};
    // Searches slot 0 by names only and returns the hit names, without the image row and without
    // the leading backslash, in list order.
    auto hitsOf = [&](const std::string& text, int32_t how) {
        SearchRequest r;
        r.slot = 0;
        r.text = text;
        r.how = how;
        r.comm = false;
        SearchResults sink;
        engine.start();
        engine.SearchImage(r, false, sink);
        std::vector<std::string> hits;
        for (const SearchRow& row : sink.rows) {
            if (!row.imageRow)
                hits.emplace_back(row.caption.substr(1));
        }
        return hits;
    };
    for (const std::string& mask : masks) {
        std::vector<std::string> expected;
        for (const std::string& n : names) {
            // The reference is MatchMask on the lower-cased name and the lower-cased mask.
            if (MatchMask(kodal::text::toLower(n), kodal::text::toLower(mask)))
                expected.push_back(n);
        }
        // The engine must give the same names in the same order.
        EXPECT_EQ(hitsOf(mask, SEARCH_HOW_MASK), expected) << "mask " << mask;
    }
    for (const std::string& word : words) {
        std::vector<std::string> expected;
        for (const std::string& n : names) {
            // A word hits any name that holds it somewhere, with both lower-cased.
            if (kodal::text::toLower(n).find(kodal::text::toLower(word)) != std::string::npos)
                expected.push_back(n);
        }
        EXPECT_EQ(hitsOf(word, SEARCH_HOW_WORD), expected) << "word " << word;
    }
    // Heeding letter case compares the names as stored.
    SearchRequest r;
    r.slot = 0;
    r.text = "A";
    r.how = SEARCH_HOW_WORD;
    r.caseSensitive = true;
    SearchResults sink;
    engine.start();
    engine.SearchImage(r, false, sink);
    // Only names that hold a capital A as stored match: A, Ab.MP3 and README.
    EXPECT_THAT(lines(sink), ElementsAre("\\A", "\\Ab.MP3", "\\README"));
}

} // namespace
