// The content list's rows and rules against the engine's own folder walk on a
// fixture image: what the rows hold and show, sorting, the sort marks, the
// path label, the selection summary, idle folder sizes, the information pane,
// comments and deleting entries.
#include "core/browse/contentpanel.h"
#include "core/catalog/objects.h"
#include "core/catalog/objtext.h"
#include "tests/core/catalog/catalogkit.h"

#include <gmock/gmock.h>

namespace {

using namespace catalogkit;
using ::testing::ElementsAre;

// image: b.zip 2000, Docs/ { sub/ { deep.txt 1000 }, a.doc 100 }, a.txt 500
// ("line 1\r\nline 2"), song.mp3 500, Music/ { x.mp3 7 }, an odd text node and
// a file without a size.
class ContentPanel : public CatalogTest
{
protected:
    // Builds a fixture image in slot 0 whose top level holds, in stored order, b.zip, Docs, a.txt,
    // song.mp3, Music, a text node and the sizeless file, then makes slot 0 the current image so
    // the calls below that pass image 0 see it.
    void SetUp() override
    {
        CatalogTest::SetUp();
        b = std::make_unique<ImageBuilder>(0);
        zip = b->file(b->image, "b.zip", 2000);
        docs = b->folder(b->image, "Docs", "the docs");
        sub = b->folder(b->childrenOf(docs), "sub");
        b->file(b->childrenOf(sub), "deep.txt", 1000);
        adoc = b->file(b->childrenOf(docs), "a.doc", 100);
        // a.txt gets a time value and a comment with a CR LF break; the row cells show that
        // comment as the description with each break character turned into a space, while the
        // information pane keeps it unchanged.
        atxt = b->file(b->image, "a.txt", 500, 0x58A46C00, "line 1\r\nline 2");
        song = b->file(b->image, "song.mp3", 500);
        music = b->folder(b->image, "Music");
        b->file(b->childrenOf(music), "x.mp3", 7);
        // A node of the text kind added straight to the image's list: neither the walk nor the
        // rows count it, which is why seven top-level entries give six rows.
        const int32_t text = kvs_GetFirstFree(b->db);
        kvs_New(b->db, text, KVS_KIND_TEXT);
        kvs_tlAdd(b->db, b->image, text);
        unsized = kvs_GetFirstFree(b->db);
        // Created with the file mask but given only a name, so it has no size: its size cell stays
        // empty and it adds nothing to the selection total.
        kvs_oCreate(b->db, unsized, b->fileMask, FSI_OBJECT_FLAGS);
        b->setText(unsized, FILE_ITEM_NAME, "nosize");
        kvs_tlAdd(b->db, b->image, unsized);
        CurrentImage = 0;
    }

    // The objects of the current folder as the engine's one-level walk gives them.
    std::vector<int32_t> walked()
    {
        // Collects the ids that ListObjects hands its callback for slot 0's current list, in the
        // order given; rows.fill must produce the same sequence.
        std::vector<int32_t> ids;
        fsiObject rec;
        bool flag = true;
        ListObjects(
            0, CurrentList(b->db), [&](const fsiObject& o) { ids.push_back(o.Id); }, rec, flag);
        return ids;
    }
    std::vector<std::string> names() const
    {
        // Row names in the current row order, so the sort tests can compare whole orders.
        std::vector<std::string> out;
        for (int32_t row = 0; row < rows.count(); ++row)
            out.push_back(rows.name(row));
        return out;
    }

    std::unique_ptr<ImageBuilder> b;
    ContentRows rows;
    int32_t zip = 0, docs = 0, sub = 0, adoc = 0, atxt = 0, song = 0, music = 0, unsized = 0;
};

TEST_F(ContentPanel, RowsAreTheFolderWalksObjectsAndShowTheirCells)
{
    // Rows come from slot 0's current folder, which is the image's top level until EnterFolder
    // moves it.
    rows.fill(0);
    std::vector<int32_t> objects;
    for (int32_t row = 0; row < rows.count(); ++row)
        objects.push_back(rows.object(row));
    EXPECT_EQ(objects, walked());
    EXPECT_EQ(rows.count(), 6);

    // Expected cells per object: b.zip's size is compared with SizeToText(2000) while the 500-byte
    // files show a plain "500", and a folder's size stays empty until an idle step sizes it.
    const struct
    {
        int32_t object;
        bool folder;
        const char* name;
        std::string size;
        int32_t icon;
        const char* description;
    } cases[] = {
        {zip, false, "b.zip", SizeToText(2000), 4, ""},
        {docs, true, "Docs", "", ICON_FOLDER, "the docs"},
        {atxt, false, "a.txt", "500", 12, "line 1  line 2"},
        {song, false, "song.mp3", "500", 3, ""},
        {unsized, false, "nosize", "", ICON_OTHER, ""},
    };
    for (const auto& c : cases) {
        ListCells cells;
        // rowOf maps an object back to its row; cells fills the struct and reports whether that
        // row exists.
        EXPECT_TRUE(rows.cells(rows.rowOf(c.object), cells)) << c.name;
        EXPECT_EQ(cells.folder, c.folder) << c.name;
        EXPECT_EQ(cells.name, c.name);
        EXPECT_EQ(cells.size, c.size) << c.name;
        EXPECT_EQ(cells.icon, c.icon) << c.name;
        EXPECT_EQ(cells.description, c.description) << c.name;
    }
    ListCells gone;
    // One past the last row gives no cells, and a negative row maps to object 0.
    EXPECT_FALSE(rows.cells(rows.count(), gone));
    EXPECT_EQ(rows.object(-1), 0);

    // Entering Docs makes its children the current list: sub before a.doc, in stored order.
    ASSERT_EQ(EnterFolder(docs), ENTER_OK);
    rows.fill(0);
    EXPECT_EQ(rows.count(), 2);
    EXPECT_EQ(rows.object(0), walked()[0]);
    EXPECT_THAT(names(), ElementsAre("sub", "a.doc"));

    // No current image, a free or locked slot: no rows.
    rows.fill(-1);
    EXPECT_EQ(rows.count(), 0);
    // A locked slot lists nothing even though its image is loaded.
    Slots[0].Locked = 1;
    rows.fill(0);
    EXPECT_EQ(rows.count(), 0);
}

TEST_F(ContentPanel, CompareListItemsKeepsFoldersFirstAndOrdersFiles)
{
    // Negative means a goes first. A folder against a file gives 65535 in size and the folder
    // leads in both directions, file sizes give 4095 with reverse flipping the sign, names give 1,
    // and only an object against itself gives 0.
    const struct
    {
        int32_t a, b, mode;
        bool reverse;
        int32_t expected;
    } cases[] = {
        {docs, zip, LV_SORT_NAME, false, -65535},
        {zip, docs, LV_SORT_SIZE, true, 65535}, // folders stay first reversed
        {zip, song, LV_SORT_SIZE, false, 4095},
        {song, zip, LV_SORT_SIZE, false, -4095},
        {song, atxt, LV_SORT_SIZE, false, -4095}, // equal sizes never compare equal
        {song, atxt, LV_SORT_SIZE, true, 4095},
        {music, docs, LV_SORT_NAME, false, 1},  // names without regard to case
        {unsized, zip, LV_SORT_SIZE, false, 1}, // no size: by name
        {zip, zip, LV_SORT_NAME, false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareListItems(0, c.a, c.b, c.mode, c.reverse), c.expected)
            << c.a << " " << c.b << " " << c.mode << " " << c.reverse;
}

TEST_F(ContentPanel, SortingByNameAndSize)
{
    rows.fill(0);
    std::vector<int32_t> moved;
    rows.sort({LV_SORT_SIZE, false}, &moved);
    // Size ascending keeps the folders first, Docs before Music, then nosize ahead of the sized
    // files, with b.zip, the largest, last.
    EXPECT_THAT(names(), ElementsAre("Docs", "Music", "nosize", "a.txt", "song.mp3", "b.zip"));
    // Every old row says where it went.
    EXPECT_EQ(moved[0], 5); // b.zip
    EXPECT_EQ(moved[1], 0); // Docs
    // Reversed, the folders swap among themselves but stay ahead of every file, and the files
    // after nosize run largest first.
    rows.sort({LV_SORT_SIZE, true});
    EXPECT_THAT(names(), ElementsAre("Music", "Docs", "nosize", "b.zip", "a.txt", "song.mp3"));
    rows.sort({LV_SORT_NAME, false});
    EXPECT_THAT(names(), ElementsAre("Docs", "Music", "a.txt", "b.zip", "nosize", "song.mp3"));
    // Reversed by name, the folders again stay on top; only the order within each group flips.
    rows.sort({LV_SORT_NAME, true});
    EXPECT_THAT(names(), ElementsAre("Music", "Docs", "song.mp3", "nosize", "b.zip", "a.txt"));
    // Unsorted leaves the order until the next fill, which lists in stored order.
    rows.sort({LV_SORT_NONE, false});
    EXPECT_EQ(rows.name(0), "Music");
    rows.fill(0);
    EXPECT_EQ(rows.name(0), "b.zip");
}

TEST_F(ContentPanel, ColumnClicksCycleAndTheMarksFollow)
{
    // Name three times: ascending, descending, unsorted; Description clears.
    ListSort s;
    // Each result feeds the next click on the same column.
    const ListSort name1 = SortAfterColumnClick(s, LV_COLUMN_NAME);
    const ListSort name2 = SortAfterColumnClick(name1, LV_COLUMN_NAME);
    const ListSort name3 = SortAfterColumnClick(name2, LV_COLUMN_NAME);
    EXPECT_EQ(name1, (ListSort{LV_SORT_NAME, false}));
    EXPECT_EQ(name2, (ListSort{LV_SORT_NAME, true}));
    EXPECT_EQ(name3.mode, LV_SORT_NONE);
    // A click on another column starts that column ascending.
    EXPECT_EQ(SortAfterColumnClick(name1, LV_COLUMN_SIZE), (ListSort{LV_SORT_SIZE, false}));
    EXPECT_EQ(SortAfterColumnClick(name2, LV_COLUMN_DESCRIPTION).mode, LV_SORT_NONE);

    // The sorted column's caption carries "(-)" when ascending and "(+)" when descending; an old
    // mark is replaced, and a column that is not sorted, or a sort turned off, loses its mark.
    EXPECT_EQ(SortMarkedCaption("Name", LV_COLUMN_NAME, name1), "Name (-)");
    EXPECT_EQ(SortMarkedCaption("Name (-)", LV_COLUMN_NAME, name2), "Name (+)");
    EXPECT_EQ(SortMarkedCaption("Size (+)", LV_COLUMN_SIZE, name2), "Size");
    EXPECT_EQ(SortMarkedCaption("Name (+)", LV_COLUMN_NAME, name3), "Name");

    // Menu items 0 to 4 round-trip through SortOfMenuItem and MenuItemOfSort.
    for (int32_t item = 0; item < 5; ++item)
        EXPECT_EQ(MenuItemOfSort(SortOfMenuItem(item)), item);
    EXPECT_EQ(SortOfMenuItem(4), (ListSort{LV_SORT_SIZE, true}));

    // The view style cycles through four styles and wraps back to icons.
    EXPECT_EQ(NextViewStyle(VIEW_ICONS), VIEW_LIST);
    EXPECT_EQ(NextViewStyle(VIEW_LIST), VIEW_REPORT);
    EXPECT_EQ(NextViewStyle(VIEW_REPORT), VIEW_SMALL_ICONS);
    EXPECT_EQ(NextViewStyle(VIEW_SMALL_ICONS), VIEW_ICONS);
}

TEST_F(ContentPanel, PathLabelShowsTheFoldersEntered)
{
    // With no folder entered the label is the separator alone; each entered folder adds its name
    // and a trailing separator.
    EXPECT_EQ(PathLabelText(0), "/");
    ASSERT_EQ(EnterFolder(docs), ENTER_OK);
    ASSERT_EQ(EnterFolder(sub), ENTER_OK);
    EXPECT_EQ(PathLabelText(0), "/Docs/sub/");
    // The image's own separator wins.
    kvs_dsWriteString(b->db, FSI_PATH_INFO_SLASH, "\\", 1, 4);
    EXPECT_EQ(PathLabelText(0), "\\Docs\\sub\\");
    // Slot 1 holds no image, so its label is empty.
    EXPECT_EQ(PathLabelText(1), "");
}

TEST_F(ContentPanel, SelectionSummaryNamesOneObjectOrCountsThem)
{
    rows.fill(0);
    const auto row = [&](int32_t object) { return rows.rowOf(object); };
    // A selection is a list of inclusive {first, last} row ranges; no range gives an empty
    // summary.
    EXPECT_EQ(rows.selectionSummary({}), "");
    EXPECT_EQ(rows.selectionSummary({{row(atxt), row(atxt)}}),
              "[Selected] file: \"a.txt\", size: 500");
    EXPECT_EQ(rows.selectionSummary({{row(docs), row(docs)}}), "[Selected] directory: \"Docs\"");
    // Whole list: Docs and Music count as directories and the four other rows as files, and the
    // size is 2000 + 500 + 500 = 3000, since nosize adds nothing and folder contents are not
    // summed.
    EXPECT_EQ(rows.selectionSummary({{0, rows.count() - 1}}),
              "[Selected]  directories: 2 files: 4, size: " + SizeToText(3000));
}

TEST_F(ContentPanel, IdleStepsSizeOneFolderEach)
{
    rows.fill(0);
    // -1 marks a folder that is not sized yet; fill does not size folders.
    EXPECT_EQ(rows.folderSize(rows.rowOf(docs)), -1);
    rows.resetIdle();
    bool more = false;
    // Each idleStep sizes the next unsized folder row and returns that row; Docs comes to 1000
    // (sub/deep.txt) + 100 (a.doc) = 1100, so sizing reaches into sub-folders.
    EXPECT_EQ(rows.idleStep(more), rows.rowOf(docs));
    EXPECT_TRUE(more);
    EXPECT_EQ(rows.folderSize(rows.rowOf(docs)), 1100);
    ListCells cells;
    rows.cells(rows.rowOf(docs), cells);
    // A sized folder shows its total in angle brackets.
    EXPECT_EQ(cells.size, "<" + SizeToText(1100) + ">");
    EXPECT_EQ(rows.idleStep(more), rows.rowOf(music));
    // After Music no folder row is left, so the step returns -1 and clears more.
    EXPECT_EQ(rows.idleStep(more), -1);
    EXPECT_FALSE(more);
    // A stopped cursor does nothing.
    rows.stopIdle();
    EXPECT_EQ(rows.idleStep(more), -1);
}

TEST_F(ContentPanel, InformationPaneAndComments)
{
    // The image pane gives label and value pairs for the title and creator the builder stored.
    const InfoPane image = ImageInfo(0);
    EXPECT_EQ(image.mode, INFO_IMAGE);
    EXPECT_THAT(image.lines, ElementsAre(std::pair<std::string, std::string>{"Image", "Test image"},
                                         std::pair<std::string, std::string>{"Creator", "tester"}));
    const InfoPane file = ObjectInfo(0, atxt);
    EXPECT_EQ(file.mode, INFO_OBJECT);
    EXPECT_THAT(file.lines, ElementsAre(std::pair<std::string, std::string>{"Name", "a.txt"},
                                        std::pair<std::string, std::string>{"Size", "500"}));
    // The time comes from the value a.txt was built with.
    EXPECT_NE(file.time, 0);
    EXPECT_EQ(file.comment, "line 1\r\nline 2");
    // A folder's pane holds a single line.
    EXPECT_EQ(ObjectInfo(0, docs).lines.size(), 1u);
    EXPECT_EQ(ImageInfo(1).mode, INFO_NONE);

    // The same text changes nothing; another is written and marks the image.
    EXPECT_FALSE(CommitComment(INFO_OBJECT, 0, docs, "the docs", true));
    EXPECT_FALSE(Slots[0].Modified);
    EXPECT_TRUE(CommitComment(INFO_OBJECT, 0, docs, "new", true));
    EXPECT_TRUE(Slots[0].Modified);
    EXPECT_EQ(ObjectInfo(0, docs).comment, "new");
    Slots[0].Modified = false;
    // The last argument tells whether a row is selected; an image comment is written only when
    // none is.
    EXPECT_FALSE(CommitComment(INFO_IMAGE, 0, 0, "disc", true)) << "a row is selected";
    EXPECT_TRUE(CommitComment(INFO_IMAGE, 0, 0, "disc", false));
    EXPECT_EQ(ImageInfo(0).comment, "disc");
    // With no pane shown there is nothing to commit.
    EXPECT_FALSE(CommitComment(INFO_NONE, 0, docs, "x", false));
}

TEST_F(ContentPanel, DeletingEntriesTakesThemOutOfTheFolder)
{
    // DeleteObjects returns how many of the given objects it removed and marks the slot modified;
    // the remaining entries keep their stored order.
    EXPECT_EQ(DeleteObjects(0, {song, docs}), 2);
    EXPECT_TRUE(Slots[0].Modified);
    rows.fill(0);
    EXPECT_THAT(names(), ElementsAre("b.zip", "a.txt", "Music", "nosize"));
    EXPECT_EQ(DeleteObjects(0, {song}), 0) << "already gone";
    // Slot 1 holds no image, so nothing is deleted.
    EXPECT_EQ(DeleteObjects(1, {zip}), 0);
}

} // namespace
