/*
 * Tests reading and editing a catalog image through the object helpers: pre-order enumeration with
 * folder and file callbacks, size totals, object info (GOI), folder navigation on the database's
 * NavStack, real paths under a stored root, removal, comments and lookup by path. Each test starts
 * from the same small image built in SetUp, loaded as slot 0 and made the current image, together
 * with extra entries that readers must skip. Later tests reshape the image through the raw kvs API
 * to check that walks stay bounded on cycles, on items of the wrong kind and on very deep or
 * shared nesting.
 */
#include "catalogkit.h"
#include "core/catalog/objects.h"

#include <gmock/gmock.h>
#include <limits>

namespace {

using namespace catalogkit;
using ::testing::ElementsAre;

// Only readme.txt is given this time; the other files have no time item, so walks report 0 for
// them.
constexpr int32_t kTime = 0x58A46C00; // 2024-05-04 13:32:00

// image: docs/ (desc "D") { sub/ { deep.txt 1000 }, a.doc 100 }, readme.txt, music/ { x.mp3 }
// plus a text node and an object of a third mask in the top list.
class Objects : public CatalogTest
{
protected:
    // Folders get a children list that childrenOf finds, and files get a size plus an optional
    // time and description. The text node, the object of the third mask and that mask itself all
    // go into the top list, which brings it to the six entries RemoveObject's test counts.
    void SetUp() override
    {
        CatalogTest::SetUp();
        b = std::make_unique<ImageBuilder>(0);
        docs = b->folder(b->image, "docs", "D");
        sub = b->folder(b->childrenOf(docs), "sub");
        deep = b->file(b->childrenOf(sub), "deep.txt", 1000);
        adoc = b->file(b->childrenOf(docs), "a.doc", 100);
        readme = b->file(b->image, "readme.txt", 10, kTime, "R");
        music = b->folder(b->image, "music");
        mp3 = b->file(b->childrenOf(music), "x.mp3", 5);
        // Odd entries every reader skips.
        textNode = kvs_GetFirstFree(b->db);
        kvs_New(b->db, textNode, KVS_KIND_TEXT);
        kvs_tlAdd(b->db, b->image, textNode);
        const int32_t otherMask = kvs_GetFirstFree(b->db);
        kvs_omCreate(b->db, otherMask, "OtherMask", 0);
        kvs_omAddItem(b->db, otherMask, "name", KVS_ITEM_TEXT, 0, 0, 0);
        foreign = kvs_GetFirstFree(b->db);
        kvs_oCreate(b->db, foreign, otherMask, 1);
        kvs_tlAdd(b->db, b->image, foreign);
        kvs_tlAdd(b->db, b->image, otherMask);
        // Makes slot 0 the image that navigation and GOI act on; tests set -1 to show these calls
        // refusing when no image is current.
        CurrentImage = 0;
    }

    // The walk as lines "D|path|name|diz" and "F|path|name|size|time|diz".
    std::vector<std::string> walk(int32_t start, int32_t flags, bool folders = true,
                                  bool files = true)
    {
        // Besides recording lines, the callbacks check that a folder's Link is its children list
        // and that a file's Link is 0, so every walk also tests these fields.
        std::vector<std::string> out;
        fsiObject rec;
        bool flag = false;
        FsiCallback onFolder = [&](const fsiObject& o) {
            out.push_back("D|" + o.Path + "|" + o.Name + "|" + o.Diz);
            EXPECT_EQ(o.Link, b->childrenOf(o.Id));
        };
        FsiCallback onFile = [&](const fsiObject& o) {
            out.push_back("F|" + o.Path + "|" + o.Name + "|" + std::to_string(o.Size) + "|" +
                          std::to_string(o.Time) + "|" + o.Diz);
            EXPECT_EQ(o.Link, 0);
        };
        // An empty FsiCallback turns that kind of callback off. flag starts false here and must be
        // true afterwards, so EnumerateObjects sets it itself, and a callback clears it to stop
        // the walk.
        EnumerateObjects(0, folders ? onFolder : FsiCallback{}, files ? onFile : FsiCallback{}, rec,
                         flag, start, flags);
        EXPECT_TRUE(flag);
        return out;
    }

    std::unique_ptr<ImageBuilder> b;
    int32_t docs = 0, sub = 0, deep = 0, adoc = 0, readme = 0, music = 0, mp3 = 0;
    int32_t textNode = 0, foreign = 0;
};

TEST_F(Objects, WalkIsPreOrderWithNamesAndDescriptions)
{
    // Paths are relative to the start and use backslashes, with an empty path for top-level
    // entries. Each folder comes before its contents, and lists are walked in the order they were
    // filled.
    EXPECT_THAT(walk(-1, ENUM_FOLDER_NAMES | ENUM_FOLDER_DIZ),
                ElementsAre("D||docs|D", "D|\\docs|sub|", "F|\\docs\\sub|deep.txt|1000|0|",
                            "F|\\docs|a.doc|100|0|",
                            "F||readme.txt|10|" + std::to_string(kTime) + "|R", "D||music|",
                            "F|\\music|x.mp3|5|0|"));
}

TEST_F(Objects, WithoutFlagBitsFolderNamesAreNotRead)
{
    // Without ENUM_FOLDER_NAMES folder names stay empty, so paths shrink to runs of separators:
    // \docs\sub becomes two backslashes. File names and readme's description are still read.
    const std::vector<std::string> plain = walk(-1, 0);
    EXPECT_THAT(plain, ElementsAre("D|||", "D|\\||", "F|\\\\|deep.txt|1000|0|", "F|\\|a.doc|100|0|",
                                   "F||readme.txt|10|" + std::to_string(kTime) + "|R", "D|||",
                                   "F|\\|x.mp3|5|0|"));
    EXPECT_EQ(walk(-1, ENUM_UNUSED_4), plain);
    // Names without descriptions.
    EXPECT_EQ(walk(-1, ENUM_FOLDER_NAMES)[0], "D||docs|");
}

TEST_F(Objects, AFileCallbackAloneSeesTheWholeSubtree)
{
    // Starting at a folder id with only a file callback still descends into sub, with paths
    // relative to docs.
    EXPECT_THAT(walk(docs, ENUM_FOLDER_NAMES, false, true),
                ElementsAre("F|\\sub|deep.txt|1000|0|", "F||a.doc|100|0|"));
    // A list id is walked as a list.
    EXPECT_THAT(walk(b->childrenOf(music), 0, false, true), ElementsAre("F||x.mp3|5|0|"));
    // FolderTotal sums file sizes below an id: docs gives 1000 + 100 and the whole image (-1)
    // gives 1000 + 100 + 10 + 5 = 1115. A file, or an id past the database, gives 0.
    EXPECT_EQ(FolderTotal(0, docs), 1100);
    EXPECT_EQ(FolderTotal(0, -1), 1115);
    EXPECT_EQ(FolderTotal(0, readme), 0);
    EXPECT_EQ(FolderTotal(0, 1 << 30), 0);
}

TEST_F(Objects, ACallbackCanStopTheWalk)
{
    // The callback clears flag on its second file, and no third call follows, so the walk checks
    // flag after each callback.
    int seen = 0;
    fsiObject rec;
    bool flag = true;
    EnumerateObjects(
        0, {}, [&](const fsiObject&) { flag = ++seen < 2; }, rec, flag, -1, 0);
    EXPECT_EQ(seen, 2);
}

TEST_F(Objects, LockedOrFreeSlotsAreNotWalked)
{
    // A locked slot refuses walks, navigation and removal; once unlocked and unloaded, the slot
    // walks as empty.
    Slots[0].Locked = 1;
    EXPECT_TRUE(walk(-1, ENUM_FOLDER_NAMES).empty());
    EXPECT_EQ(EnterFolder(docs), ENTER_REFUSED);
    EXPECT_FALSE(RemoveObject(0, b->image, readme));
    Slots[0].Locked = 0;
    UnloadSlot(0);
    EXPECT_TRUE(walk(-1, ENUM_FOLDER_NAMES).empty());
}

TEST_F(Objects, GoiReadsFilesAndFolders)
{
    // With -1 as the slot, GOI uses the current image, which is slot 0 here.
    TGOI info;
    ASSERT_TRUE(GOI(readme, info, -1));
    EXPECT_EQ(info.Kind, GOI_KIND_FILE);
    EXPECT_EQ(info.Name, "readme.txt");
    EXPECT_EQ(info.Description, "R");
    EXPECT_EQ(info.Size, 10);
    // The packed time comes back as a day-count double.
    EXPECT_DOUBLE_EQ(info.Time, PackedToDateTime(kTime));
    EXPECT_EQ(info.Mask, b->fileMask);

    ASSERT_TRUE(GOI(docs, info, 0));
    EXPECT_EQ(info.Kind, GOI_KIND_FOLDER);
    EXPECT_EQ(info.Name, "docs");
    EXPECT_EQ(info.Description, "D");
    EXPECT_EQ(info.Size, 0);
    // Folders report size 0 and no time.
    EXPECT_EQ(info.Time, 0.0);

    ASSERT_TRUE(GOI(deep, info, 0));
    EXPECT_EQ(info.Time, 0.0); // no time item
    EXPECT_EQ(info.Description, "");

    // Text nodes, objects of other masks, masks, ids 0 and 1, negative ids and ids past the end
    // all fail and leave Kind at GOI_KIND_NONE.
    for (int32_t id : {textNode, foreign, b->dirMask, 0, 1, -5, 1 << 30}) {
        EXPECT_FALSE(GOI(id, info, 0)) << id;
        EXPECT_EQ(info.Kind, GOI_KIND_NONE);
    }
    EXPECT_FALSE(GOI(readme, info, 5));
    CurrentImage = -1;
    EXPECT_FALSE(GOI(readme, info, -1));
    // A refusal with no current image is logged under the function's name.
    EXPECT_TRUE(logged("GOI()"));
}

TEST_F(Objects, EnterAndLeaveFolders)
{
    KvsDB* db = b->db;
    EXPECT_EQ(CurrentList(db), b->image);
    // Entering a file leaves the depth unchanged; a non-object or a missing id is refused instead
    // of being reported as no folder.
    EXPECT_EQ(EnterFolder(readme), ENTER_NOT_FOLDER);
    EXPECT_EQ(db->NavDepth, 0);
    EXPECT_EQ(EnterFolder(textNode), ENTER_REFUSED);
    EXPECT_EQ(EnterFolder(1 << 30), ENTER_REFUSED);

    // Each entry pushes a level, and CurrentList then follows the children list of the folder on
    // top.
    ASSERT_EQ(EnterFolder(docs), ENTER_OK);
    ASSERT_EQ(EnterFolder(sub), ENTER_OK);
    EXPECT_EQ(db->NavDepth, 2);
    EXPECT_EQ(CurrentList(db), b->childrenOf(sub));
    // Base paths join the stored root and the folder names with the given separator and end with
    // one; the root part keeps its own slash.
    EXPECT_EQ(ObjectBasePath(0, NativeSeparator), "/media/disc/docs/sub/");
    EXPECT_EQ(ObjectBasePath(0, "\\"), "/media/disc\\docs\\sub\\");
    EXPECT_EQ(ObjectRealPath(0, deep, NativeSeparator), "/media/disc/docs/sub/deep.txt");

    int commits = 0;
    // LeaveFolder returns the folder it left and calls the commit callback only when a level is
    // popped.
    EXPECT_EQ(LeaveFolder([&] { ++commits; }), sub);
    EXPECT_EQ(LeaveFolder([&] { ++commits; }), docs);
    EXPECT_EQ(LeaveFolder([&] { ++commits; }), 0); // at the root: nothing, no commit
    EXPECT_EQ(commits, 2);
    EXPECT_EQ(CurrentList(db), b->image);

    CurrentImage = -1;
    EXPECT_EQ(EnterFolder(docs), ENTER_REFUSED);
}

TEST_F(Objects, NavigationStopsAtItsDeepestLevel)
{
    // A folder that lists itself can be entered only as deep as the stack goes.
    kvs_tlAdd(b->db, b->childrenOf(music), music);
    // music's children now include music, so each entry goes one level deeper; the cap of 1000
    // keeps the loop finite if entering never failed.
    int entered = 0;
    while (EnterFolder(music) == ENTER_OK && entered < 1000)
        ++entered;
    // One stack level belongs to the root, so KVS_NAV_LEVELS - 1 entries fit, and the refused
    // entry leaves the current list as it was.
    EXPECT_EQ(entered, KVS_NAV_LEVELS - 1);
    EXPECT_EQ(CurrentList(b->db), b->childrenOf(music));
    EXPECT_FALSE(ObjectBasePath(0, NativeSeparator).empty());
}

TEST_F(Objects, CurrentListOfOddDatabases)
{
    KvsDB* db = b->db;
    // With a text node forced onto the stack, CurrentList gives 0 and the base path is empty; a
    // wrong format identity or a null database also gives 0.
    db->NavDepth = 1;
    db->NavStack[1] = textNode;
    EXPECT_EQ(CurrentList(db), 0);
    EXPECT_EQ(ObjectBasePath(0, NativeSeparator), "");
    db->NavDepth = 0;
    kvs_dsWriteString(db, FSI_PATH_FORMAT_ID, "FSI Other", 1, 4);
    EXPECT_EQ(CurrentList(db), 0);
    EXPECT_EQ(CurrentList(nullptr), 0);
}

TEST_F(Objects, AMissingRootIsAskedForAndStored)
{
    // With the stored root deleted, ObjectBasePath has to ask the UI for one.
    kvs_Delete(b->db, kvsq_d2GetR(b->db, FSI_PATH_ROOT_DEFAULT));
    ASSERT_LT(kvsq_d2GetR(b->db, FSI_PATH_ROOT_DEFAULT), 1);
    Slots[0].Modified = false;

    // No answer is queued, so the prompt counts as cancelled and the image stays unmodified.
    EXPECT_EQ(ObjectBasePath(0, NativeSeparator), ""); // cancelled
    EXPECT_FALSE(Slots[0].Modified);
    EXPECT_THAT(ui.folderPrompts, ElementsAre("Select root directory for \"Test image\" image:"));

    // Trailing slashes of the chosen folder are trimmed before it is stored, and the path gets a
    // single separator back.
    ui.folders.push_back("/mnt/cd//");
    EXPECT_EQ(ObjectBasePath(0, NativeSeparator), "/mnt/cd/");
    EXPECT_TRUE(Slots[0].Modified);
    std::string root;
    kvsq_dsReadString(b->db, FSI_PATH_ROOT_DEFAULT, "", 1, 4, &root);
    EXPECT_EQ(root, "/mnt/cd");
}

TEST_F(Objects, NamesThatWouldLeaveTheRootGiveNoRealPath)
{
    // A folder named .. can still be entered, but no base path is built through it, and a file
    // name with slashes gets no real path.
    const int32_t up = b->folder(b->image, "..");
    const int32_t slash = b->file(b->image, "../../etc/passwd", 1);
    EXPECT_EQ(ObjectRealPath(0, slash, NativeSeparator), "");
    ASSERT_EQ(EnterFolder(up), ENTER_OK);
    EXPECT_EQ(ObjectBasePath(0, NativeSeparator), "");
    // Empty names, . and .., and names with a slash are refused; a backslash counts as an ordinary
    // character.
    for (const char* bad : {"", ".", "..", "a/b", "/"})
        EXPECT_FALSE(IsSafeObjectName(bad)) << bad;
    for (const char* good : {"a", "...", "a\\b", ".hidden"})
        EXPECT_TRUE(IsSafeObjectName(good)) << good;
}

TEST_F(Objects, RemoveObjectDeletesOnlyWhatTheListHolds)
{
    // Refusals leave Modified unset: deep sits in another list, and the text node is no object.
    Slots[0].Modified = false;
    EXPECT_FALSE(RemoveObject(0, b->image, deep)); // not in that list
    EXPECT_FALSE(RemoveObject(0, b->image, textNode));
    EXPECT_FALSE(Slots[0].Modified);
    EXPECT_EQ(kvs_tlCount(b->db, b->image), 6);

    // Removing docs frees its node and takes its files out of the total, 1115 - 1100 = 15.
    ASSERT_TRUE(RemoveObject(0, b->image, docs));
    EXPECT_TRUE(Slots[0].Modified);
    EXPECT_EQ(kvs_tlCount(b->db, b->image), 5);
    EXPECT_EQ(b->db->NodeKinds[docs], KVS_KIND_FREE);
    EXPECT_EQ(FolderTotal(0, -1), 15);
}

TEST_F(Objects, ObjectComments)
{
    // An object counts as having a description when item 1 links to something, read as
    // kvs_oGetLinkJ returning 0.
    auto hasDiz = [&](int32_t id) {
        int32_t item = 0;
        return kvs_oGetLinkJ(b->db, id, 1, &item) == 0;
    };
    Slots[0].Modified = false;
    // Blank or all-space text on an object without a description creates nothing and is not a
    // change.
    for (const char* blank : {"", "   "}) {
        EXPECT_FALSE(SetObjectComment(0, deep, blank));
        EXPECT_FALSE(hasDiz(deep));
        EXPECT_FALSE(Slots[0].Modified);
    }
    EXPECT_TRUE(SetObjectComment(0, deep, "first\r\nsecond"));
    EXPECT_TRUE(Slots[0].Modified);
    Slots[0].Modified = false;
    EXPECT_FALSE(SetObjectComment(0, deep, "first\r\nsecond")); // same again
    EXPECT_FALSE(Slots[0].Modified);
    // Emptying an existing description counts as a change, and GOI then reads it as empty.
    EXPECT_TRUE(SetObjectComment(0, docs, "")); // an existing one may be emptied
    TGOI info;
    ASSERT_TRUE(GOI(deep, info, 0));
    EXPECT_EQ(info.Description, "first\r\nsecond");
    ASSERT_TRUE(GOI(docs, info, 0));
    EXPECT_EQ(info.Description, "");
    EXPECT_TRUE(logged("SetObjectComment()"));

    // An id that is no object fails the main check, which is logged as an error.
    EXPECT_FALSE(SetObjectComment(0, textNode, "x"));
    EXPECT_TRUE(logged("[ERROR] SetObjectComment() main check"));
}

TEST_F(Objects, ImageComment)
{
    Slots[0].Modified = false;
    // The image comment is not written while a row is selected; unchanged text and a slot out of
    // range also return false.
    EXPECT_FALSE(SetImageComment(0, "about", true)); // a row is selected
    EXPECT_FALSE(Slots[0].Modified);
    EXPECT_TRUE(SetImageComment(0, "about", false));
    EXPECT_TRUE(Slots[0].Modified);
    Slots[0].Modified = false;
    EXPECT_FALSE(SetImageComment(0, "about", false));
    EXPECT_FALSE(Slots[0].Modified);
    EXPECT_FALSE(SetImageComment(4, "about", false));
}

TEST_F(Objects, FindObjectsByPath)
{
    // Paths accept either separator, ignore leading and trailing ones and match names without
    // regard to case, and the empty path gives the top list. A missing name, a path through a file
    // or another slot gives 0.
    EXPECT_EQ(FindObjectByPath(0, ""), b->image);
    EXPECT_EQ(FindObjectByPath(0, "docs\\sub\\deep.txt"), deep);
    EXPECT_EQ(FindObjectByPath(0, "/DOCS/sub/"), sub);
    EXPECT_EQ(FindObjectByPath(0, "docs/nothing"), 0);
    EXPECT_EQ(FindObjectByPath(0, "readme.txt/x"), 0);
    EXPECT_EQ(FindObjectByPath(3, "docs"), 0);
}

// Images made oddly through the API: walks end, bounded, without a crash.
TEST_F(Objects, HostileShapesAreWalkedBoundedly)
{
    // A list that holds an ancestor.
    kvs_tlAdd(b->db, b->childrenOf(sub), docs);
    // A folder whose children item is a text and a file whose items have the
    // wrong kinds.
    const int32_t odd = b->folder(b->image, "odd");
    // The odd folder's children item is deleted and re-created as a text node under the same id,
    // so entering succeeds but CurrentList gives 0.
    int32_t item = 0;
    kvs_oGetLinkJ(b->db, odd, DIR_ITEM_LINK, &item);
    kvs_DeleteEx(b->db, item, 19);
    kvs_New(b->db, item, KVS_KIND_TEXT);
    // The size item now holds non-numeric text, which GOI reads as size 0.
    const int32_t wrong = b->file(b->image, "x", 0);
    kvs_oGetLinkJ(b->db, wrong, FILE_ITEM_SIZE, &item);
    kvs_sSet(b->db, item, "not a number");
    // Elements out of range.
    kvs_tlAdd(b->db, b->image, 0);

    // Sizes no disk has: negative ones add nothing, totals stop at the top.
    b->file(b->childrenOf(music), "huge", std::numeric_limits<int64_t>::max());
    // Together with x.mp3's 5, the maximum would overflow, so the expected total shows the sum
    // held at the int64 limit.
    b->file(b->childrenOf(music), "negative", -5);
    EXPECT_EQ(FolderTotal(0, music), std::numeric_limits<int64_t>::max());

    // The ancestor listed under sub must not repeat docs without end; fewer than 20 lines shows
    // the walk ends, and the first line is unchanged.
    const std::vector<std::string> lines = walk(-1, ENUM_FOLDER_NAMES);
    EXPECT_LT(lines.size(), 20u);
    EXPECT_EQ(lines[0], "D||docs|");
    TGOI info;
    EXPECT_TRUE(GOI(wrong, info, 0));
    EXPECT_EQ(info.Size, 0);
    EXPECT_EQ(EnterFolder(odd), ENTER_OK);
    EXPECT_EQ(CurrentList(b->db), 0);
}

TEST_F(Objects, DeepAndSharedNestingEndsQuickly)
{
    // 10,000 levels, and 40 levels where each list holds the next folder twice
    // (2^40 paths if walked naively).
    int32_t list = b->childrenOf(music);
    // Builds a chain of 10,000 folders under music, with one file at the bottom.
    for (int i = 0; i < 10000; ++i)
        list = b->childrenOf(b->folder(list, "n"));
    b->file(list, "bottom", 1);
    list = b->childrenOf(docs);
    // Each of the 40 lists holds the same folder twice, so a naive walk would reach leaf 2^40
    // times.
    for (int i = 0; i < 40; ++i) {
        const int32_t f = b->folder(list, "s");
        kvs_tlAdd(b->db, list, f);
        list = b->childrenOf(f);
    }
    b->file(list, "leaf", 1);

    int folders = 0, files = 0;
    fsiObject rec;
    bool flag = true;
    EnumerateObjects(
        0, [&](const fsiObject&) { ++folders; }, [&](const fsiObject&) { ++files; }, rec, flag, -1,
        ENUM_FOLDER_NAMES);
    // Folder calls stay within MAX_WALK_DEPTH plus a small constant and 80 for the doubled levels,
    // so the deep chain is cut at the depth limit and repeated folders do not multiply the walk.
    EXPECT_LE(folders, 3 + MAX_WALK_DEPTH + 1 + 80);
    EXPECT_LE(files, 10);
    // 1100 comes from docs' original files and 1 from leaf; the deep chain hangs under music and
    // is not part of this sum.
    EXPECT_EQ(FolderTotal(0, docs), 1100 + 1); // the shared leaf counted once
}

} // namespace
