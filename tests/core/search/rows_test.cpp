// The rules of the result list: sorting, column clicks and their markers, the
// What history, the Where list and Go to.
#include "core/catalog/objects.h"
#include "core/settings/settings.h"
#include "searchkit.h"

#include <algorithm>
#include <deque>
#include <gmock/gmock.h>

namespace {

using namespace searchkit;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Rows made by hand hold a view of their caption: the texts live here.
std::string_view kept(const std::string& text)
{
    // A deque never moves its elements when new ones are added, so the returned views stay valid;
    // being static, the texts outlive every row built here.
    static std::deque<std::string> texts;
    return texts.emplace_back(text);
}

// Hand-made rows share fixed object ids (the header id, 100 for folders, 200 for files), so an
// object id never tells two folders or two files apart; created is 0 when the image has no time.
SearchRow imageRow(uint16_t slot, const std::string& label, int32_t created = 0)
{
    SearchRow r;
    r.ref = {slot, RESULT_IMAGE_HEADER};
    r.imageRow = true;
    r.caption = kept(label);
    r.time = created;
    return r;
}

SearchRow folderRow(uint16_t slot, const std::string& caption)
{
    SearchRow r;
    r.ref = {slot, 100};
    r.folder = true;
    r.caption = kept(caption);
    return r;
}

// Only file rows set hasSize; folder and image rows are left without a size.
SearchRow fileRow(uint16_t slot, const std::string& caption, int64_t size, int32_t time = 0)
{
    SearchRow r;
    r.ref = {slot, 200};
    r.caption = kept(caption);
    r.hasSize = true;
    r.size = size;
    r.time = time;
    return r;
}

// Rows are numbered by position first, because ties fall back on index, that is insertion order;
// the order from SortedSearchOrder is then mapped back to captions.
std::vector<std::string> sorted(std::vector<SearchRow> rows, const SearchSortState& state)
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i].index = i;
    std::vector<std::string> out;
    for (std::size_t i : SortedSearchOrder(rows, state))
        out.emplace_back(rows[i].caption);
    return out;
}

// One image's rows in insertion order, grouping off.
std::vector<SearchRow> oneImage()
{
    // Ties are built in: \c and \d are both 5 bytes, \a and \d both have time kT1, and the folders
    // \b and \A2 differ in the letter case of their first letters.
    return {imageRow(0, "img"),        fileRow(0, "\\c", 5, kT2), folderRow(0, "\\b"),
            fileRow(0, "\\a", 9, kT1), folderRow(0, "\\A2"),      fileRow(0, "\\d", 5, kT1)};
}

// One column setting and the captions expected, with the image row first.
struct SortCase
{
    const char* name;
    int32_t column;
    bool descending;
    bool foldersFirst;
    std::vector<std::string> expected;
};

class SortCases : public ::testing::TestWithParam<SortCase>
{
};

TEST_P(SortCases, OneImage)
{
    const SortCase& c = GetParam();
    SearchSortState s;
    s.column = c.column;
    s.descending = c.descending;
    // Grouping is off here; all rows share slot 0 anyway.
    s.groupByImage = false;
    s.foldersFirst = c.foldersFirst;
    EXPECT_EQ(sorted(oneImage(), s), c.expected);
}

// Worked orders: Unsorted keeps insertion order; FoldersFirst lifts the folders, \A2 before \b,
// and keeps the files in insertion order; Path ignores case, so \a precedes \A2 and \c. By size,
// \c (5) precedes \d (5) by insertion and \a (9) comes last. By time, \a and \d (kT1) precede \c
// (kT2). Comment is no sort column, so it keeps insertion order. The final lambda names each
// instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Search, SortCases,
    ::testing::Values(
        SortCase{
            "Unsorted", SEARCH_COL_NONE, false, false, {"img", "\\c", "\\b", "\\a", "\\A2", "\\d"}},
        SortCase{"UnsortedFoldersFirst",
                 SEARCH_COL_NONE,
                 false,
                 true,
                 {"img", "\\A2", "\\b", "\\c", "\\a", "\\d"}},
        SortCase{"PathAscending",
                 SEARCH_COL_PATH,
                 false,
                 true,
                 {"img", "\\A2", "\\b", "\\a", "\\c", "\\d"}},
        // Image rows stay above objects and folders above files.
        SortCase{"PathDescending",
                 SEARCH_COL_PATH,
                 true,
                 true,
                 {"img", "\\b", "\\A2", "\\d", "\\c", "\\a"}},
        SortCase{"PathMixed",
                 SEARCH_COL_PATH,
                 false,
                 false,
                 {"img", "\\a", "\\A2", "\\b", "\\c", "\\d"}},
        // Equal sizes keep their insertion order.
        SortCase{"SizeAscending",
                 SEARCH_COL_SIZE,
                 false,
                 true,
                 {"img", "\\A2", "\\b", "\\c", "\\d", "\\a"}},
        SortCase{"SizeDescending",
                 SEARCH_COL_SIZE,
                 true,
                 true,
                 {"img", "\\b", "\\A2", "\\a", "\\c", "\\d"}},
        // Rows without a size come first, in one consistent order.
        SortCase{"SizeFoldersMixed",
                 SEARCH_COL_SIZE,
                 false,
                 false,
                 {"img", "\\b", "\\A2", "\\c", "\\d", "\\a"}},
        SortCase{"TimeAscending",
                 SEARCH_COL_TIME,
                 false,
                 true,
                 {"img", "\\A2", "\\b", "\\a", "\\d", "\\c"}},
        SortCase{"CommentKeepsOrder",
                 SEARCH_COL_COMMENT,
                 false,
                 false,
                 {"img", "\\c", "\\b", "\\a", "\\A2", "\\d"}}),
    [](const ::testing::TestParamInfo<SortCase>& p) { return std::string(p.param.name); });

// The Path and unsorted orders (taken apart for speed) are the comparison's,
// for a short list and for one long enough to be sorted tier by tier.
TEST(SearchSort, TieredOrdersAreTheComparisonsOrder)
{
    // A short run of 45 rows and a long run of 4203 rows (3 slots times 1 plus 1400); the
    // assertion below pins that only the long run crosses 4096 rows.
    for (const int repeat : {1, 100}) {
        std::vector<SearchRow> rows;
        // Duplicates, an empty name, names that differ only in case and a nested path make many
        // ties.
        const char* names[] = {"\\b", "\\A", "\\a", "\\b", "\\x\\c", "", "\\B"};
        for (uint16_t slot : {3, 1, 2}) {
            // Slots 3 and 1 both get the caption img1, so image rows tie by caption too.
            rows.push_back(imageRow(slot, "img" + std::to_string(slot % 2)));
            for (int i = 0; i < 14 * repeat; ++i) {
                // From the second round on, every fifth name gets a trailing z, so the long run is
                // not all exact copies.
                const std::string name =
                    names[i % 7] + std::string(i >= 14 && i % 5 == 4 ? "z" : "");
                // Every third row is a folder, and file sizes repeat every 14 rows.
                rows.push_back(i % 3 == 0 ? folderRow(slot, name) : fileRow(slot, name, i % 14));
            }
        }
        ASSERT_EQ(rows.size() >= 4096, repeat > 1);
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i].index = i;
        // The four low bits choose grouping, folders first, direction, and unsorted or Path, which
        // gives all 16 settings.
        for (int combo = 0; combo < 16; ++combo) {
            SearchSortState s;
            s.column = combo & 8 ? SEARCH_COL_NONE : SEARCH_COL_PATH;
            s.groupByImage = combo & 1;
            s.foldersFirst = combo & 2;
            s.descending = combo & 4;
            const std::vector<std::size_t> order = SortedSearchOrder(rows, s);
            std::vector<std::size_t> expected(rows.size());
            for (std::size_t i = 0; i < expected.size(); ++i)
                expected[i] = i;
            // A stable sort over indexes in row order is the reference: on a tie it keeps the
            // lower index, so SortedSearchOrder must break ties the same way.
            std::stable_sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
                return CompareSearchRows(rows[a], rows[b], s) < 0;
            });
            EXPECT_EQ(order, expected) << "rows " << rows.size() << ", combo " << combo;
        }
    }
}

TEST(SearchSort, GroupsFollowTheSlotsAndReverseWithThem)
{
    // The slot 3 rows come first in the list, but slot 1 has the lower number.
    const std::vector<SearchRow> rows = {imageRow(3, "x"), fileRow(3, "\\x1", 1), imageRow(1, "y"),
                                         fileRow(1, "\\y1", 2), fileRow(1, "\\y2", 3)};
    SearchSortState s;
    s.column = SEARCH_COL_SIZE;
    // Grouped: groups go in slot order, each image row sits above its files, and the files are
    // sorted by size.
    EXPECT_THAT(sorted(rows, s), ElementsAre("y", "\\y1", "\\y2", "x", "\\x1"));
    s.descending = true;
    // Descending reverses the groups and the sizes but keeps each image row on top of its group.
    EXPECT_THAT(sorted(rows, s), ElementsAre("x", "\\x1", "y", "\\y2", "\\y1"));
    // Without grouping the image rows come first, ordered among themselves.
    s.groupByImage = false;
    s.column = SEARCH_COL_PATH;
    // Path descending: image captions y then x, then the files by path regardless of slot.
    EXPECT_THAT(sorted(rows, s), ElementsAre("y", "x", "\\y2", "\\y1", "\\x1"));
}

TEST(SearchSort, ImageRowsByCreationTimeReverseToo)
{
    const std::vector<SearchRow> rows = {imageRow(0, "new", kT2), imageRow(1, "none", 0),
                                         imageRow(2, "old", kT1)};
    SearchSortState s;
    s.groupByImage = false;
    s.column = SEARCH_COL_TIME;
    // A row without a time sorts after the dated rows when ascending and before them when
    // descending, so the whole order simply reverses.
    EXPECT_THAT(sorted(rows, s), ElementsAre("old", "new", "none"));
    s.descending = true;
    EXPECT_THAT(sorted(rows, s), ElementsAre("none", "new", "old"));
}

// Each rule gives its own magnitude: ±1048575 for an image row against an object, ±65535 for a
// folder against a file, ±4095 for the column value, and the slot difference when grouping.
TEST(SearchSort, ComparisonValues)
{
    SearchSortState s;
    s.groupByImage = false;
    s.column = SEARCH_COL_SIZE;
    const SearchRow img = imageRow(0, "i");
    const SearchRow dir = folderRow(0, "\\d");
    const SearchRow big = fileRow(0, "\\b", 10);
    const SearchRow small = fileRow(0, "\\s", 1);
    EXPECT_EQ(CompareSearchRows(big, img, s), 1048575);
    EXPECT_EQ(CompareSearchRows(img, big, s), -1048575);
    EXPECT_EQ(CompareSearchRows(dir, big, s), -65535);
    EXPECT_EQ(CompareSearchRows(big, small, s), 4095);
    s.descending = true;
    // Descending keeps image rows above objects and folders above files; only the sign from the
    // column value turns.
    EXPECT_EQ(CompareSearchRows(big, img, s), 1048575);
    EXPECT_EQ(CompareSearchRows(big, dir, s), 65535);
    EXPECT_EQ(CompareSearchRows(big, small, s), -4095);
    s.groupByImage = true;
    SearchRow other = small;
    other.ref.slot = 4;
    EXPECT_EQ(CompareSearchRows(big, other, s), 4); // slot 0 - slot 4, negated
}

TEST(SearchColumns, ClicksCycleAndMarkersFollow)
{
    SearchSortState s;
    const std::string path = "Path";
    std::vector<std::string> captions;
    // Each caption is computed from the one before, so an old marker must be replaced rather than
    // added to.
    for (int click = 0; click < 3; ++click) {
        SearchColumnClick(s, SEARCH_COL_PATH);
        captions.push_back(
            SearchColumnCaption(captions.empty() ? path : captions.back(), SEARCH_COL_PATH, s));
    }
    // Ascending shows (-) and descending (+); the third click drops the sort and resets the
    // direction.
    EXPECT_THAT(captions, ElementsAre("Path (-)", "Path (+)", "Path"));
    EXPECT_EQ(s.column, SEARCH_COL_NONE);
    EXPECT_FALSE(s.descending);

    // Another column takes over and keeps the direction; Comment is ignored.
    SearchColumnClick(s, SEARCH_COL_SIZE);
    SearchColumnClick(s, SEARCH_COL_SIZE);
    SearchColumnClick(s, SEARCH_COL_TIME);
    EXPECT_EQ(s.column, SEARCH_COL_TIME);
    EXPECT_TRUE(s.descending);
    SearchColumnClick(s, SEARCH_COL_COMMENT);
    EXPECT_EQ(s.column, SEARCH_COL_TIME);
    // A column that is not sorted loses its marker, and the sorted column gains the marker of the
    // current direction.
    EXPECT_EQ(SearchColumnCaption("Size (+)", SEARCH_COL_SIZE, s), "Size");
    EXPECT_EQ(SearchColumnCaption("Time", SEARCH_COL_TIME, s), "Time (+)");
}

TEST(SearchTypes, ListOrderCaptionsAndClasses)
{
    const std::vector<SearchTypeEntry> list = SearchTypeEntries();
    std::vector<int32_t> classes;
    for (const SearchTypeEntry& e : list)
        classes.push_back(e.typeClass);
    // Class 8 comes first as Unknown, then 0 for folders; class 2 is not in the list, and the
    // command line refuses --type 2 as well.
    EXPECT_THAT(classes, ElementsAre(8, 0, 1, 3, 4, 5, 6, 7, 9, 10, 11, 12));
    EXPECT_EQ(list[0].caption, "Unknown");
    EXPECT_EQ(list[1].caption, "Folder");
    EXPECT_EQ(list[2].caption, "Exec (.exe;.com;.bat)");
    EXPECT_EQ(list[9].caption, "Graphics (.bmp;.jpg;.jpeg;.gif;.png;.swf;.tiff;.tif;.ico;.cur)");
    EXPECT_EQ(list[11].caption, "Text (.txt;.ini;.php;.log;.inf;.pas;.dpr;.cpp;.h)");
}

TEST(SearchHistory, MovesToTopAndKeeps32)
{
    std::vector<std::string> h;
    // Nothing enters the history for a search without rows or with a blank text; the bool tells
    // whether the list changed.
    EXPECT_FALSE(UpdateSearchHistory(h, "none", 0)); // no rows
    EXPECT_FALSE(UpdateSearchHistory(h, "  ", 3));   // blank
    EXPECT_TRUE(h.empty());
    // Forty entries with the newest on top; the list in memory is not cut to 32.
    for (int i = 0; i < 40; ++i)
        EXPECT_TRUE(UpdateSearchHistory(h, "t" + std::to_string(i), 1));
    EXPECT_EQ(h.front(), "t39");
    // Matching ignores case, and the entry keeps its stored spelling t5.
    EXPECT_TRUE(UpdateSearchHistory(h, "T5", 2)); // the old entry moves up
    EXPECT_EQ(h.size(), 40u);
    EXPECT_EQ(h.front(), "t5");
    EXPECT_EQ(std::count(h.begin(), h.end(), "t5"), 1);
    // Adding the top entry again changes nothing and returns false.
    EXPECT_FALSE(UpdateSearchHistory(h, "t5", 1));
    // Only the copy to be saved is cut to SEARCH_HISTORY_SAVED entries, newest first.
    const std::vector<std::string> saved = SearchHistoryToSave(h);
    ASSERT_EQ(saved.size(), SEARCH_HISTORY_SAVED);
    EXPECT_EQ(saved[0], "t5");
    EXPECT_EQ(saved[1], "t39");
}

TEST_F(SearchFixture, HistoryGoesToTheSettings)
{
    // Settings are read from the fixture's own folder, so the history starts empty.
    SetRootFolder(tmp.path);
    ConfLoad();
    EXPECT_TRUE(LoadSearchHistory().empty());
    std::vector<std::string> h;
    for (int i = 0; i < 40; ++i)
        h.push_back("t" + std::to_string(i));
    EXPECT_TRUE(SaveSearchHistory(h));
    // Of the forty given, the first 32 come back in their order, t0 to t31.
    const std::vector<std::string> back = LoadSearchHistory();
    ASSERT_EQ(back.size(), 32u);
    EXPECT_EQ(back.front(), "t0");
    EXPECT_EQ(back.back(), "t31");
    ConfEnd();
}

TEST_F(SearchFixture, WhereListStartsWithAllThenFoldersThenFiles)
{
    // Adds a nested folder and a file that is no image beside the fixture images.
    std::filesystem::create_directories(images + "/music/old");
    catalogkit::writeFile(images + "/notes.txt", "x");
    const std::vector<std::string> list = BuildWhereList(images);
    ASSERT_EQ(list.size(), 6u);
    // First the whole Images folder as a lone backslash, then folders with a trailing backslash,
    // then files; the last two groups have no fixed order, and notes.txt is listed though it is no
    // image.
    EXPECT_EQ(list[0], "\\");
    EXPECT_THAT(std::vector<std::string>(list.begin() + 1, list.begin() + 3),
                UnorderedElementsAre("music\\", "music\\old\\"));
    EXPECT_THAT(std::vector<std::string>(list.begin() + 3, list.end()),
                UnorderedElementsAre("top.fsi.kvs", "notes.txt", "music\\rock.fsi.kvs"));
    // FindWhereEntry gives the index of an exact entry, or -1 when there is none; letter case
    // counts.
    EXPECT_EQ(FindWhereEntry(list, "music\\rock.fsi.kvs"),
              static_cast<int32_t>(std::find(list.begin(), list.end(), "music\\rock.fsi.kvs") -
                                   list.begin()));
    EXPECT_EQ(FindWhereEntry(list, "MUSIC\\Rock.fsi.kvs"), -1) << "another place on Linux";
    EXPECT_EQ(FindWhereEntry(list, "elsewhere\\"), -1);
}

class GoTo : public SearchFixture
{
protected:
    // The row of a hit of text in the rock image.
    SearchRow hit(const std::string& text)
    {
        // Runs a mask search limited to the rock image and returns its last row, or an empty row
        // if nothing was found; the header stays first in results.rows.
        SearchOptions o;
        o.where = "music\\rock.fsi.kvs";
        o.request.text = text;
        o.request.how = SEARCH_HOW_MASK;
        run(o);
        EXPECT_FALSE(results.rows.empty());
        return results.rows.empty() ? SearchRow{} : results.rows.back();
    }
    std::vector<std::string> stack(int32_t slot)
    {
        // Names of the folders in the slot's navigation stack, from level 1 to NavDepth; level 0
        // holds the image's own folder.
        std::vector<std::string> names;
        const KvsDB& db = Slots[slot].DB;
        for (int32_t level = 1; level <= db.NavDepth; ++level) {
            TGOI info;
            GOI(db.NavStack[level], info, slot);
            names.push_back(info.Name);
        }
        return names;
    }
};

TEST_F(GoTo, EntersTheFoldersOfTheHit)
{
    const SearchRow deep = hit("deep.mp3");
    kvs_tlIn(&Slots[deep.ref.slot].DB, deep.ref.object); // somewhere else first
    // SearchGoTo rebuilds the stack from the image's top instead of going on from the current
    // folder.
    SearchGoToTarget t = SearchGoTo(deep.ref, deep.caption);
    EXPECT_TRUE(t.ok);
    EXPECT_FALSE(t.imageRow);
    EXPECT_EQ(t.slot, deep.ref.slot);
    EXPECT_EQ(t.select, deep.ref.object);
    EXPECT_THAT(stack(t.slot), ElementsAre("Albums", "Sub"));
    EXPECT_EQ(Slots[t.slot].DB.NavStack[0], Slots[t.slot].ImageDirId);

    // A folder hit opens its parent and selects the folder itself.
    const SearchRow sub = hit("sub");
    t = SearchGoTo(sub.ref, sub.caption);
    EXPECT_THAT(stack(t.slot), ElementsAre("Albums"));
    EXPECT_EQ(t.select, sub.ref.object);

    // The image row leaves the stack at depth 0 and selects nothing.
    const SearchRow header = results.rows.front();
    t = SearchGoTo(header.ref, header.caption);
    EXPECT_TRUE(t.imageRow);
    EXPECT_EQ(Slots[t.slot].DB.NavDepth, 0);
    EXPECT_EQ(t.select, 0);

    EXPECT_FALSE(SearchGoTo({900, 5}, "\\x").ok); // a slot without an image
}

TEST_F(GoTo, OddNamesAreFoundByTheObject)
{
    catalogkit::ImageBuilder b(0, "Odd");
    // doc and Doc differ only in letter case, and one folder name holds a backslash, so walking
    // the caption text could open the wrong folder or split one name in two.
    const int32_t lower = b.folder(b.image, "doc");
    const int32_t upper = b.folder(b.image, "Doc");
    b.file(b.childrenOf(lower), "f.txt", 1);
    const int32_t inUpper = b.file(b.childrenOf(upper), "f.txt", 2);
    const int32_t slashed = b.folder(b.image, "a\\b");
    const int32_t inSlashed = b.file(b.childrenOf(slashed), "g.txt", 3);

    SearchGoToTarget t = SearchGoTo({0, inUpper}, "\\Doc\\f.txt");
    EXPECT_THAT(stack(0), ElementsAre("Doc"));
    t = SearchGoTo({0, inUpper}, "\\doc\\f.txt"); // a caption that leads astray
    EXPECT_THAT(stack(0), ElementsAre("Doc"));
    t = SearchGoTo({0, inSlashed}, "\\a\\b\\g.txt");
    // The backslash stays inside one name on the stack.
    EXPECT_THAT(stack(0), ElementsAre("a\\b"));
    EXPECT_EQ(t.select, inSlashed);
}

} // namespace
