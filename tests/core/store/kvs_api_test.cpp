// The store library's calls as the program uses them.
#include "platform/kvs/kvs.h"
#include "tests/kit/testkit.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A global store is used because the handler is a plain function with no context of its own.
std::vector<std::string> g_messages;

void collect(std::string_view text)
{
    g_messages.emplace_back(text);
}

class KvsApi : public ::testing::Test
{
protected:
    // Each test starts with two nodes, the title text at 0 and the top directory at 1, and
    // TearDown destroys the record.
    void SetUp() override
    {
        ASSERT_EQ(kvs_dbStart(&db), KVS_OK);
        ASSERT_EQ(kvs_dbCreateDefault(&db, 0), KVS_OK);
    }
    void TearDown() override { kvs_dbDestroy(&db); }

    int32_t kindOf(int32_t id) const
    {
        // Gives -1 for ids outside the kind table, so checks on out-of-range ids do not read past
        // NodeKinds.
        return id >= 0 && id < db.NodeCount ? db.NodeKinds[id] : -1;
    }
    std::string text(int32_t id)
    {
        std::string s;
        // The result of kvs_sGet is ignored, so a failed read shows up only as a wrong string.
        kvs_sGet(&db, id, &s);
        return s;
    }
    int32_t newText(std::string_view value)
    {
        // GetFirstFree does not reserve the id, so New must run before the next free id is
        // requested.
        const int32_t id = kvs_GetFirstFree(&db);
        EXPECT_EQ(kvs_New(&db, id, KVS_KIND_TEXT), KVS_OK);
        EXPECT_EQ(kvs_sSet(&db, id, value), KVS_OK);
        return id;
    }
    // A mask shaped like the image masks: name, diz, link (DirMask) or
    // name, diz, size, time (FileMask).
    int32_t makeMask(std::string_view name, std::vector<int32_t> types)
    {
        const int32_t id = kvs_GetFirstFree(&db);
        EXPECT_EQ(kvs_omCreate(&db, id, name, 0), KVS_OK);
        // Items are named "item0", "item1" and so on, in order, so item n of an object has type
        // types[n].
        int n = 0;
        for (int32_t t : types)
            EXPECT_EQ(kvs_omAddItem(&db, id, "item" + std::to_string(n++), t, 0, 0, 0), KVS_OK);
        return id;
    }
    // A named object (item 0 text) with an optional list item 2; appended to list.
    int32_t makeObject(int32_t mask, std::string_view name, int32_t list)
    {
        const int32_t id = kvs_GetFirstFree(&db);
        // Only item 0 is created. The other items stay absent until something creates them, and a
        // list of 0 means the object is added to no list.
        EXPECT_EQ(kvs_oCreate(&db, id, mask, 1), KVS_OK);
        int32_t item = 0;
        EXPECT_EQ(kvs_oItemCreate(&db, id, 0, &item), KVS_OK);
        EXPECT_EQ(kvs_sSet(&db, item, name), KVS_OK);
        if (list > 0) {
            EXPECT_EQ(kvs_tlAdd(&db, list, id), KVS_OK);
        }
        return id;
    }
    int32_t listItem(int32_t object)
    {
        int32_t item = 0;
        // Creating an item that already exists returns its id, so repeated calls for one object
        // give the same list.
        EXPECT_EQ(kvs_oItemCreate(&db, object, 2, &item), KVS_OK);
        return item;
    }

    // Zeroed so that kvs_dbStart starts from a blank record.
    KvsDB db{};
};

TEST_F(KvsApi, DefaultDatabaseHasTitleAndTopDirectory)
{
    EXPECT_EQ(db.NodeCount, 2);
    EXPECT_EQ(kindOf(0), KVS_KIND_TEXT);
    EXPECT_EQ(kindOf(1), KVS_KIND_DIR);
    // Both "" and "/" name the top directory, id 1, and the first free id is the one just after
    // the two default nodes.
    EXPECT_EQ(kvsq_d2GetR(&db, ""), 1);
    EXPECT_EQ(kvsq_d2GetR(&db, "/"), 1);
    EXPECT_EQ(kvs_GetFirstFree(&db), 2);
    EXPECT_NE(std::string(kvs_GetModuleInfo()).find("kvs"), std::string::npos);
}

TEST_F(KvsApi, PathsTakeEitherSeparatorAndIgnoreLetterCase)
{
    // Writing by path creates each missing directory on the way.
    ASSERT_EQ(kvs_dsWriteString(&db, "Windows/Main/Caption", "x", 1, 4), KVS_OK);
    ASSERT_EQ(kvs_dsWriteString(&db, "Папка/Ёжик", "y", 1, 4), KVS_OK);
    const int32_t caption = kvsq_d2GetR(&db, "Windows/Main/Caption");
    const int32_t hedgehog = kvsq_d2GetR(&db, "Папка/Ёжик");
    ASSERT_GT(caption, 1);
    ASSERT_GT(hedgehog, 1);
    struct Case
    {
        const char* path;
        int32_t expected;
    } cases[] = {
        {"windows/main/caption", caption},
        {"\\WINDOWS\\MAIN\\CAPTION", caption},
        {"/Windows\\main/CAPTION", caption},
        {"windows//main/caption/", caption},
        {"ПАПКА/ёЖИК", hedgehog},
        {"\\папка\\ЁЖИК", hedgehog},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kvsq_d2GetR(&db, c.path), c.expected) << c.path;
    EXPECT_LT(kvsq_d2GetR(&db, "windows/main/missing"), 1);
    // A path that goes on below a value finds nothing.
    EXPECT_LT(kvsq_d2GetR(&db, "windows/main/caption/deeper"), 1);

    // At most 255 characters, counted as characters, not bytes.
    const std::string longest = "/" + std::string(254, 'a');
    const std::string tooLong = "/" + std::string(255, 'a');
    std::string cyrillic255;
    for (int i = 0; i < 255; ++i)
        cyrillic255 += "ж";
    EXPECT_EQ(kvs_dsWriteString(&db, longest, "v", 1, 4), KVS_OK);
    EXPECT_GT(kvsq_d2GetR(&db, longest), 1);
    EXPECT_EQ(kvs_dsWriteString(&db, tooLong, "v", 1, 4), KVS_E_BAD_ARG);
    EXPECT_LT(kvsq_d2GetR(&db, tooLong), 1);
    EXPECT_EQ(kvs_dsWriteString(&db, cyrillic255, "v", 1, 4), KVS_OK);
}

TEST_F(KvsApi, NamedValuesConvertWhenRead)
{
    ASSERT_EQ(kvs_dsWriteInt32(&db, "a/int", 42, 1, 4), KVS_OK);
    ASSERT_EQ(kvs_dsWriteString(&db, "a/num", " -17 ", 1, 4), KVS_OK);
    ASSERT_EQ(kvs_dsWriteString(&db, "a/word", "twelve", 1, 4), KVS_OK);
    KvsVariant flag;
    flag.type = KVS_VAR_BOOL;
    flag.i = 1;
    ASSERT_EQ(kvs_dsWriteV(&db, "a/flag", flag, 1, 4), KVS_OK);

    std::string s;
    // Reading converts the stored value: an int gives "42" and a bool gives "True". A missing name
    // or a directory fails and leaves the default in s.
    EXPECT_EQ(kvsq_dsReadString(&db, "a/int", "def", 1, 4, &s), KVS_OK);
    EXPECT_EQ(s, "42");
    EXPECT_EQ(kvsq_dsReadString(&db, "a/flag", "def", 1, 4, &s), KVS_OK);
    EXPECT_EQ(s, "True");
    EXPECT_NE(kvsq_dsReadString(&db, "a/missing", "def", 1, 4, &s), KVS_OK);
    EXPECT_EQ(s, "def");
    EXPECT_NE(kvsq_dsReadString(&db, "a", "dir", 1, 4, &s), KVS_OK);
    EXPECT_EQ(s, "dir");

    EXPECT_EQ(kvsq_dsReadInt32(&db, "a/int", -1, 1, 4), 42);
    // " -17 " parses despite the blanks. "twelve" does not parse and gives the default, and a bool
    // reads as 1.
    EXPECT_EQ(kvsq_dsReadInt32(&db, "a/num", -1, 1, 4), -17);
    EXPECT_EQ(kvsq_dsReadInt32(&db, "a/word", -1, 1, 4), -1);
    EXPECT_EQ(kvsq_dsReadInt32(&db, "a/flag", -1, 1, 4), 1);
    EXPECT_EQ(kvsq_dsReadInt32(&db, "a/missing", 7, 1, 4), 7);

    KvsVariant def;
    def.type = KVS_VAR_TEXT;
    def.s = "default";
    KvsVariant v;
    // The result keeps the stored kind, INT here, not the default's type. A missing name returns
    // the default variant.
    EXPECT_EQ(kvsq_dsReadV(&db, "a/int", def, 1, 4, &v), KVS_OK);
    EXPECT_EQ(v.type, KVS_VAR_INT);
    EXPECT_EQ(v.i, 42);
    EXPECT_NE(kvsq_dsReadV(&db, "a/missing", def, 1, 4, &v), KVS_OK);
    EXPECT_EQ(v.s, "default");
}

TEST_F(KvsApi, WritingAValueAgainOverwritesItInPlace)
{
    const int32_t dir = kvsq_dsCreateDir(&db, 1, "History");
    ASSERT_GT(dir, 1);
    const int32_t first = kvsq_dsCreateString(&db, dir, "Anna", "Anna");
    ASSERT_GT(first, 1);
    // Names match without regard to case, so "ANNA" finds "Anna" and overwrites its value under
    // the same id.
    EXPECT_EQ(kvsq_dsCreateString(&db, dir, "ANNA", "Anna B."), first);
    EXPECT_EQ(text(first), "Anna B.");

    // Writing by path changes the value's kind to the written one.
    ASSERT_EQ(kvs_dsWriteInt32(&db, "History/Anna", 5, 1, 4), KVS_OK);
    EXPECT_EQ(kvsq_d2GetR(&db, "History/Anna"), first);
    EXPECT_EQ(kindOf(first), KVS_KIND_INT32);

    // A directory's name is not taken over by a value, nor the other way round.
    EXPECT_LT(kvsq_dsCreateString(&db, 1, "history", "x"), 1);
    EXPECT_EQ(kvs_dsWriteString(&db, "History/Anna/deeper", "x", 1, 4), KVS_E_EXISTS);
    EXPECT_EQ(kvsq_dsCreateDir(&db, 1, "HISTORY"), dir);
    EXPECT_LT(kvsq_dsCreateDir(&db, dir, "anna"), 1);
    int32_t out = -5;
    EXPECT_EQ(kvs_dsForceCreateDir(&db, "History/New/Deep", &out, 1, 4), KVS_OK);
    EXPECT_EQ(kvsq_d2GetR(&db, "history/new/deep"), out);

    std::string path;
    // The path is rebuilt with a leading '/' and the stored letter case.
    EXPECT_EQ(kvs_ds1Search(&db, out, &path, 0, 1), KVS_OK);
    EXPECT_EQ(path, "/History/New/Deep");
    EXPECT_EQ(kvs_ds1Search(&db, 0, &path, 0, 1), KVS_E_NOT_FOUND); // the title has no name
    EXPECT_EQ(path, "");
}

TEST_F(KvsApi, ObjectItemsExistOnlyOnceCreated)
{
    const int32_t mask =
        makeMask("FileMask", {KVS_ITEM_TEXT, KVS_ITEM_TEXT, KVS_ITEM_SIZE, KVS_ITEM_TIME});
    // Masks are found by name without regard to case.
    EXPECT_EQ(kvs_omFind(&db, "filemask"), mask);
    EXPECT_LT(kvs_omFind(&db, "DirMask"), 1);

    const int32_t obj = kvs_GetFirstFree(&db);
    ASSERT_EQ(kvs_oCreate(&db, obj, mask, 1), KVS_OK);
    EXPECT_EQ(kindOf(obj), KVS_KIND_OBJECT);
    EXPECT_EQ(kvs_oGetMask(&db, obj), mask);
    int32_t item = 99;
    for (int32_t index = 0; index < 4; ++index) {
        // A fresh object has no items. For indexes within the mask, oGetLinkJ returns a negative
        // value and sets the item to 0, while oGetI returns below 1.
        EXPECT_LT(kvs_oGetLinkJ(&db, obj, index, &item), 0) << index;
        EXPECT_EQ(item, 0);
        EXPECT_LT(kvs_oGetI(&db, obj, index, 0), 1);
    }
    // Out of the mask's range is an error, not "absent".
    EXPECT_GT(kvs_oGetLinkJ(&db, obj, 4, &item), 0);
    EXPECT_EQ(item, -1);
    EXPECT_GT(kvs_oGetLinkJ(&db, mask, 0, &item), 0);

    int32_t size = 0;
    ASSERT_EQ(kvs_oItemCreate(&db, obj, 2, &size), KVS_OK);
    // The item's kind follows the mask type, SIZE giving INT64, and creating it again returns the
    // same id. 3 << 30 is 3221225472, past the int32 range, and it survives the round trip.
    EXPECT_EQ(kindOf(size), KVS_KIND_INT64);
    int32_t again = 0;
    EXPECT_EQ(kvs_oItemCreate(&db, obj, 2, &again), KVS_OK);
    EXPECT_EQ(again, size);
    EXPECT_EQ(kvs_oGetI(&db, obj, 2, 0), size);
    ASSERT_EQ(kvs_iSet(&db, size, int64_t{3} << 30), KVS_OK);
    int64_t bytes = 0;
    EXPECT_EQ(kvs_iGet(&db, size, &bytes), KVS_OK);
    EXPECT_EQ(bytes, int64_t{3} << 30);

    int32_t name = 0;
    ASSERT_EQ(kvs_oItemCreate(&db, obj, 0, &name), KVS_OK);
    EXPECT_EQ(kindOf(name), KVS_KIND_TEXT);
    std::string s = "junk";
    // An empty text item reads as "" and overwrites "junk". The number item fails and still leaves
    // s empty.
    EXPECT_EQ(kvso_sGet(&db, name, &s), KVS_OK);
    EXPECT_EQ(s, "");
    EXPECT_NE(kvso_sGet(&db, size, &s), KVS_OK); // a number item is no text
    EXPECT_EQ(s, "");

    // A mask that grows after its objects were made still serves them.
    ASSERT_EQ(kvs_omAddItem(&db, mask, "link", KVS_ITEM_LIST, 0, 0, 0), KVS_OK);
    int32_t link = 0;
    // Index 4 exists only because of the item added to the mask. Item 2 keeps its id, and the
    // unknown type 99 is refused.
    ASSERT_EQ(kvs_oItemCreate(&db, obj, 4, &link), KVS_OK);
    EXPECT_EQ(kindOf(link), KVS_KIND_LIST);
    EXPECT_EQ(kvs_oGetI(&db, obj, 2, 0), size);
    EXPECT_EQ(kvs_omAddItem(&db, mask, "bad", 99, 0, 0, 0), KVS_E_BAD_ARG);
}

TEST_F(KvsApi, LinkListsKeepOrderAndDropNulls)
{
    const int32_t list = kvsq_dsCreateDir(&db, 1, "image");
    // A directory serves as the list here, and a new one counts 0 elements.
    EXPECT_EQ(kvs_tlCount(&db, list), 0);
    std::vector<int32_t> ids;
    for (int i = 0; i < 5; ++i) {
        ids.push_back(newText("t" + std::to_string(i)));
        ASSERT_EQ(kvs_tlAdd(&db, list, ids.back()), KVS_OK);
    }
    ASSERT_EQ(kvs_tlCount(&db, list), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(kvs_tlGet(&db, list, i), ids[static_cast<std::size_t>(i)]);
    EXPECT_LT(kvs_tlGet(&db, list, 5), 1);
    EXPECT_LT(kvs_tlGet(&db, list, -1), 1);

    int32_t index = -5;
    EXPECT_EQ(kvs_tlIndexOf(&db, list, ids[3], &index), KVS_OK);
    EXPECT_EQ(index, 3);
    ASSERT_EQ(kvs_tlDelete(&db, list, 1), KVS_OK); // later elements move up
    EXPECT_EQ(kvs_tlGet(&db, list, 1), ids[2]);
    EXPECT_NE(kvs_tlIndexOf(&db, list, ids[1], &index), KVS_OK);
    // After deleting index 1 only four elements remain, so index 4 is past the end.
    EXPECT_NE(kvs_tlDelete(&db, list, 4), KVS_OK);

    // Empty places: 0 and freed nodes.
    ASSERT_EQ(kvs_tlAdd(&db, list, 0), KVS_OK);
    ASSERT_EQ(kvs_Delete(&db, ids[2]), KVS_OK);
    // The count still includes the 0 entry and the freed node. RemoveNulls drops both and keeps
    // the others in their order.
    ASSERT_EQ(kvs_tlCount(&db, list), 5);
    ASSERT_EQ(kvs_tlRemoveNulls(&db, list), KVS_OK);
    ASSERT_EQ(kvs_tlCount(&db, list), 3);
    EXPECT_EQ(kvs_tlGet(&db, list, 0), ids[0]);
    EXPECT_EQ(kvs_tlGet(&db, list, 1), ids[3]);
    EXPECT_EQ(kvs_tlGet(&db, list, 2), ids[4]);

    // NodeCount is one past the highest id, so it names no node.
    EXPECT_EQ(kvs_tlAdd(&db, list, db.NodeCount), KVS_E_BAD_ID); // no such node
    EXPECT_LT(kvs_tlCount(&db, ids[0]), 0);                      // a text holds no list
    // tlNew leaves the list with no elements.
    ASSERT_EQ(kvs_tlNew(&db, list, 2), KVS_OK);
    EXPECT_EQ(kvs_tlCount(&db, list), 0);
}

TEST_F(KvsApi, NamesResolveThroughListsAndObjects)
{
    // ".conf/masks/dir/DirMask": the mask is only an element of the list.
    int32_t masksDir = 0;
    // The mask is found by its own name among the directory's list elements.
    ASSERT_EQ(kvs_dsForceCreateDir(&db, ".conf/masks/dir", &masksDir, 1, 4), KVS_OK);
    const int32_t dirMask = makeMask("DirMask", {KVS_ITEM_TEXT, KVS_ITEM_TEXT, KVS_ITEM_LIST});
    ASSERT_EQ(kvs_tlAdd(&db, masksDir, dirMask), KVS_OK);
    EXPECT_EQ(kvsq_d2GetR(&db, ".conf/masks/dir/DirMask"), dirMask);
    EXPECT_EQ(kvsq_d2GetR(&db, ".CONF/Masks/Dir/dirmask"), dirMask);

    // Folder objects by their item 0 text: "image/Music/Rock".
    const int32_t image = kvsq_dsCreateDir(&db, 1, "image");
    const int32_t music = makeObject(dirMask, "Music", image);
    const int32_t rock = makeObject(dirMask, "Rock", listItem(music));
    const int32_t musicList = kvs_oGetI(&db, music, 2, 0);
    // Folder objects are matched by their item 0 text without regard to case, going down through
    // each folder's list item 2.
    EXPECT_EQ(kvsq_d2GetR(&db, "image/music/ROCK"), rock);

    // The search's "Go to" walks folder names from a list node.
    int32_t found = 0;
    EXPECT_EQ(kvs_d2GetR(&db, "Rock", &found, musicList, 4), KVS_OK);
    EXPECT_EQ(found, rock);
    EXPECT_EQ(kvs_d2GetR(&db, "Music", &found, image, 4), KVS_OK);
    EXPECT_EQ(found, music);
    // A missing name returns a positive error and leaves found at 0.
    EXPECT_GT(kvs_d2GetR(&db, "Jazz", &found, musicList, 4), 0);
    EXPECT_EQ(found, 0);
}

TEST_F(KvsApi, DeletingAFolderObjectFreesItsSubtree)
{
    const int32_t dirMask = makeMask("DirMask", {KVS_ITEM_TEXT, KVS_ITEM_TEXT, KVS_ITEM_LIST});
    const int32_t fileMask = makeMask("FileMask", {KVS_ITEM_TEXT, KVS_ITEM_TEXT, KVS_ITEM_SIZE});
    const int32_t image = kvsq_dsCreateDir(&db, 1, "image");
    const int32_t keep = makeObject(fileMask, "keep.txt", image);
    // Taken before top is made, so every id from here up to count belongs to top's subtree.
    const int32_t firstFreeBefore = kvs_GetFirstFree(&db);
    const int32_t top = makeObject(dirMask, "top", image);
    const int32_t sub = makeObject(dirMask, "sub", listItem(top));
    makeObject(fileMask, "a.mp3", listItem(sub));
    makeObject(fileMask, "b.mp3", listItem(sub));
    makeObject(fileMask, "c.mp3", listItem(top));
    // A careless graph: the sub-folder also lists itself and its parent.
    ASSERT_EQ(kvs_tlAdd(&db, listItem(sub), sub), KVS_OK);
    ASSERT_EQ(kvs_tlAdd(&db, listItem(sub), top), KVS_OK);
    const int32_t count = db.NodeCount;

    // The self and parent links in sub's list neither loop the delete nor reach keep. Freed ids
    // stay in the table as FREE, so NodeCount does not change.
    ASSERT_EQ(kvs_DeleteEx(&db, top, 19), KVS_OK);
    EXPECT_EQ(db.NodeCount, count);
    for (int32_t id = firstFreeBefore; id < count; ++id)
        EXPECT_EQ(kindOf(id), KVS_KIND_FREE) << id;
    EXPECT_EQ(kindOf(keep), KVS_KIND_OBJECT);
    EXPECT_EQ(kindOf(kvs_oGetI(&db, keep, 0, 0)), KVS_KIND_TEXT);
    // The lowest free id is back at the first id of the freed subtree.
    EXPECT_EQ(kvs_GetFirstFree(&db), firstFreeBefore);
    // The caller removes the deleted object from its list.
    EXPECT_EQ(kvs_tlCount(&db, image), 2);
}

TEST_F(KvsApi, DeleteWithItemsOnlyKeepsListMembers)
{
    const int32_t mask = makeMask("Borrower", {KVS_ITEM_TEXT, KVS_ITEM_LIST});
    const int32_t entry = makeObject(mask, "disk", 0);
    int32_t list = 0;
    ASSERT_EQ(kvs_oItemCreate(&db, entry, 1, &list), KVS_OK);
    const int32_t member = newText("member");
    ASSERT_EQ(kvs_tlAdd(&db, list, member), KVS_OK);
    const int32_t name = kvs_oGetI(&db, entry, 0, 0);

    // The entry, its name item and its list node are freed, but the text the list points to is
    // kept.
    ASSERT_EQ(kvs_DeleteEx(&db, entry, 2), KVS_OK);
    EXPECT_EQ(kindOf(entry), KVS_KIND_FREE);
    EXPECT_EQ(kindOf(name), KVS_KIND_FREE);
    EXPECT_EQ(kindOf(list), KVS_KIND_FREE);
    EXPECT_EQ(kindOf(member), KVS_KIND_TEXT);
    // The top directory cannot be deleted, and deleting an id that is already freed gives
    // KVS_E_BAD_ID.
    EXPECT_EQ(kvs_Delete(&db, 1), KVS_E_BAD_ARG); // the top directory stays
    EXPECT_EQ(kvs_Delete(&db, entry), KVS_E_BAD_ID);
}

TEST_F(KvsApi, NavigationStopsAtItsLimits)
{
    const int32_t mask = makeMask("DirMask", {KVS_ITEM_TEXT, KVS_ITEM_TEXT, KVS_ITEM_LIST});
    const int32_t folder = makeObject(mask, "f", 0);
    // Level 0 of the stack is set by the caller, and going up from depth 0 fails.
    db.NavStack[0] = 1;
    EXPECT_EQ(kvs_tlCurrent(&db), 1);
    EXPECT_NE(kvs_tlUp(&db), KVS_OK);
    EXPECT_EQ(db.NavDepth, 0);
    EXPECT_NE(kvs_tlIn(&db, 1), KVS_OK); // a directory is no folder object
    // Up to 256 levels are allowed. The 257th tlIn fails with KVS_E_LIMIT and leaves both the
    // depth and the current node as they were.
    for (int level = 1; level <= 256; ++level)
        ASSERT_EQ(kvs_tlIn(&db, folder), KVS_OK) << level;
    EXPECT_EQ(db.NavDepth, 256);
    EXPECT_EQ(kvs_tlIn(&db, folder), KVS_E_LIMIT);
    EXPECT_EQ(db.NavDepth, 256);
    EXPECT_EQ(kvs_tlCurrent(&db), folder);
    for (int level = 256; level >= 1; --level)
        ASSERT_EQ(kvs_tlUp(&db), KVS_OK);
    EXPECT_EQ(kvs_tlCurrent(&db), 1);
    EXPECT_EQ(db.NavStack[0], 1); // level 0 is the caller's
}

TEST_F(KvsApi, RecordMovedByteForByteKeepsWorking)
{
    const int32_t dir = kvsq_dsCreateDir(&db, 1, "moved");
    KvsDB other;
    // The record is copied byte for byte and the old place zeroed, yet the copy keeps resolving
    // paths and growing.
    std::memcpy(static_cast<void*>(&other), &db, sizeof db);
    std::memset(static_cast<void*>(&db), 0, sizeof db); // the old place is reused

    EXPECT_EQ(kvsq_d2GetR(&other, "moved"), dir);
    // Many new nodes: the kind table grows and moves; the record follows it.
    int32_t last = 0;
    for (int i = 0; i < 10000; ++i) {
        last = kvs_GetFirstFree(&other);
        ASSERT_EQ(kvs_New(&other, last, KVS_KIND_TEXT), KVS_OK);
    }
    // Each New took the lowest free id, which was always the end of the table, so the table ends
    // one past the last id.
    EXPECT_EQ(other.NodeCount, last + 1);
    EXPECT_EQ(other.NodeKinds[last], KVS_KIND_TEXT);
    EXPECT_EQ(other.NodeKinds[dir], KVS_KIND_DIR);
    // Copied back so that TearDown destroys the live record, not the zeroed one.
    std::memcpy(static_cast<void*>(&db), &other, sizeof db); // back for TearDown
}

TEST_F(KvsApi, FirstFreeIsTheLowestFreeId)
{
    std::vector<int32_t> ids;
    for (int i = 0; i < 6; ++i)
        ids.push_back(newText("x"));
    ASSERT_EQ(kvs_Delete(&db, ids[4]), KVS_OK);
    ASSERT_EQ(kvs_Delete(&db, ids[1]), KVS_OK);
    EXPECT_EQ(kvs_GetFirstFree(&db), ids[1]);
    EXPECT_EQ(kvs_GetFirstFree(&db), ids[1]); // not reserved until used
    ASSERT_EQ(kvs_New(&db, ids[1], KVS_KIND_TEXT), KVS_OK);
    EXPECT_EQ(kvs_GetFirstFree(&db), ids[4]);
    // New refuses an id that is already in use.
    EXPECT_EQ(kvs_New(&db, ids[0], KVS_KIND_TEXT), KVS_E_EXISTS);
    // A node far beyond the table leaves the ids between free, lowest first.
    const int32_t end = db.NodeCount;
    // ids[4] is filled first, so the only free ids are the ones the far New leaves below it.
    ASSERT_EQ(kvs_New(&db, ids[4], KVS_KIND_INT64), KVS_OK);
    ASSERT_EQ(kvs_New(&db, end + 10, KVS_KIND_TEXT), KVS_OK);
    // Creating end + 10 grows the table and leaves end through end + 9 free, and end is the lowest
    // of them.
    EXPECT_EQ(kvs_GetFirstFree(&db), end);
}

TEST_F(KvsApi, VariantsTextsAndSharedTexts)
{
    int32_t id = -1;
    KvsVariant when;
    when.type = KVS_VAR_DATETIME;
    when.d = 45000.5;
    // An id of -1 makes vSet create a new VARIANT node and return its id.
    ASSERT_EQ(kvs_vSet(&db, &id, when, -1), KVS_OK);
    ASSERT_GT(id, 1);
    EXPECT_EQ(kindOf(id), KVS_KIND_VARIANT);
    KvsVariant back;
    EXPECT_EQ(kvs_vGet(&db, id, &back, 0), KVS_OK);
    EXPECT_EQ(back.type, KVS_VAR_DATETIME);
    EXPECT_EQ(back.d, 45000.5);
    EXPECT_EQ(text(id), "2023-03-15 12:00:00");

    // A text item takes a variant (the lending store does that).
    const int32_t item = newText("plain");
    KvsVariant yes;
    yes.type = KVS_VAR_BOOL;
    yes.i = 1;
    int32_t itemId = item;
    ASSERT_EQ(kvs_vSet(&db, &itemId, yes, -1), KVS_OK);
    // vSet on an existing text keeps the id and turns the node into a VARIANT, and iGet reads the
    // bool as 1. The top directory refuses a variant and stays a DIR.
    EXPECT_EQ(itemId, item);
    EXPECT_EQ(kindOf(item), KVS_KIND_VARIANT);
    int64_t n = 0;
    EXPECT_EQ(kvs_iGet(&db, item, &n), KVS_OK);
    EXPECT_EQ(n, 1);
    int32_t dirId = 1;
    EXPECT_NE(kvs_vSet(&db, &dirId, yes, -1), KVS_OK);
    EXPECT_EQ(kindOf(1), KVS_KIND_DIR);

    // Shared-text reads of ordinary texts, cut at characters, not bytes.
    const int32_t word = newText("Привет, мир");
    std::string s;
    EXPECT_EQ(kvs_ssrGetS(&db, word, &s, 255), KVS_OK);
    EXPECT_EQ(s, "Привет, мир");
    // The limit counts characters, so 6 gives the 12 bytes of "Привет", and 255 returns the whole
    // text.
    EXPECT_EQ(kvs_ssrGetS(&db, word, &s, 6), KVS_OK);
    EXPECT_EQ(s, "Привет");
    // A text that grows is stored again; the old one does not leak into it.
    ASSERT_EQ(kvs_sSet(&db, word, "Привет, большой мир"), KVS_OK);
    EXPECT_EQ(text(word), "Привет, большой мир");
    // Shrinking afterwards leaves no bytes of the longer text behind.
    ASSERT_EQ(kvs_sSet(&db, word, "мир"), KVS_OK);
    EXPECT_EQ(text(word), "мир");
}

TEST_F(KvsApi, ViewsReadObjectsListsAndTextsInPlace)
{
    const int32_t fileMask =
        makeMask("FileMask", {KVS_ITEM_TEXT, KVS_ITEM_TEXT, KVS_ITEM_SIZE, KVS_ITEM_TIME});
    const int32_t dirMask = makeMask("DirMask", {KVS_ITEM_TEXT, KVS_ITEM_TEXT, KVS_ITEM_LIST});
    const int32_t top = kvsq_dsCreateDir(&db, 1, "image");
    const int32_t folder = makeObject(dirMask, "folder", top);
    const int32_t children = listItem(folder);
    const int32_t file = makeObject(fileMask, "song.mp3", children);
    int32_t size = 0, time = 0, diz = 0;
    ASSERT_EQ(kvs_oItemCreate(&db, file, 2, &size), KVS_OK);
    // 5 << 31 is 10737418240, wider than 32 bits.
    ASSERT_EQ(kvs_iSet(&db, size, int64_t{5} << 31), KVS_OK);
    ASSERT_EQ(kvs_oItemCreate(&db, file, 3, &time), KVS_OK);
    ASSERT_EQ(kvs_iSet(&db, time, -1879048191), KVS_OK); // a packed time with the top bit set
    ASSERT_EQ(kvs_oItemCreate(&db, file, 1, &diz), KVS_OK);
    KvsVariant v;
    v.type = KVS_VAR_INT;
    v.i = 7;
    // vSet keeps the id it is given, so diz still names item 1.
    ASSERT_EQ(kvs_vSet(&db, &diz, v, -1), KVS_OK); // a variant item: kind and id only

    KvsItemValue items[6];
    // oRead returns the object's mask id and fills up to n entries. Kind 0 marks an absent item or
    // an index past the object's items. Text items give a pointer and length into the store, and
    // numbers give their value.
    ASSERT_EQ(kvs_oRead(&db, file, items, 6), fileMask);
    EXPECT_EQ(items[0].kind, KVS_KIND_TEXT);
    EXPECT_EQ(std::string(items[0].text, static_cast<std::size_t>(items[0].length)), "song.mp3");
    EXPECT_EQ(items[1].kind, KVS_KIND_VARIANT);
    EXPECT_EQ(items[1].id, diz);
    EXPECT_EQ(items[1].length, 0);
    EXPECT_EQ(items[2].id, size);
    EXPECT_EQ(items[2].number, int64_t{5} << 31);
    EXPECT_EQ(items[3].number, -1879048191);
    for (int i = 4; i < 6; ++i) // beyond the object's items
        EXPECT_EQ(items[i].kind, 0) << i;
    ASSERT_EQ(kvs_oRead(&db, folder, items, 3), dirMask);
    EXPECT_EQ(items[1].kind, 0); // never made
    EXPECT_EQ(items[2].kind, KVS_KIND_LIST);
    EXPECT_EQ(items[2].id, children);
    // A deleted item reads as absent; a node that is no object has no mask.
    ASSERT_EQ(kvs_Delete(&db, size), KVS_OK);
    // A deleted item reads as kind 0 with id 0. A list node has no mask, so oRead returns below 1
    // and clears the entries.
    ASSERT_EQ(kvs_oRead(&db, file, items, 3), fileMask);
    EXPECT_EQ(items[2].kind, 0);
    EXPECT_EQ(items[2].id, 0);
    EXPECT_LT(kvs_oRead(&db, children, items, 3), 1);
    EXPECT_EQ(items[0].kind, 0);

    const int32_t* ids = nullptr;
    int32_t count = -1;
    // tlView hands out the list's own id array and its count, without copying.
    ASSERT_EQ(kvs_tlView(&db, children, &ids, &count), KVS_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(ids[0], file);
    ASSERT_EQ(kvs_tlView(&db, kvsq_dsCreateDir(&db, 1, "empty"), &ids, &count), KVS_OK);
    EXPECT_EQ(count, 0); // a directory whose list was never made
    // A file object holds no list, so it gives KVS_E_BAD_ID and a count of 0.
    EXPECT_EQ(kvs_tlView(&db, file, &ids, &count), KVS_E_BAD_ID);
    EXPECT_EQ(count, 0);

    const char* data = nullptr;
    int32_t len = -1;
    const int32_t name = kvs_oGetI(&db, file, 0, 0);
    // sView points at the stored text in place. Variant and number items give KVS_E_BAD_ID with
    // len 0, and an empty text succeeds with len 0.
    ASSERT_EQ(kvs_sView(&db, name, &data, &len), KVS_OK);
    EXPECT_EQ(std::string(data, static_cast<std::size_t>(len)), "song.mp3");
    EXPECT_EQ(kvs_sView(&db, diz, &data, &len), KVS_E_BAD_ID);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(kvs_sView(&db, time, &data, &len), KVS_E_BAD_ID);
    ASSERT_EQ(kvs_sView(&db, newText(""), &data, &len), KVS_OK);
    EXPECT_EQ(len, 0);
}

TEST_F(KvsApi, TextsCopiedFromTheStoreItself)
{
    // A view handed back to a writing call: the store may move its texts
    // while it writes.
    const int32_t a = newText("a text long enough to be moved when the other grows");
    const int32_t b = newText("short");
    const char* data = nullptr;
    int32_t len = 0;
    ASSERT_EQ(kvs_sView(&db, a, &data, &len), KVS_OK);
    ASSERT_EQ(kvs_sSet(&db, b, std::string_view(data, static_cast<std::size_t>(len))), KVS_OK);
    EXPECT_EQ(text(b), text(a));
    ASSERT_EQ(kvs_sView(&db, a, &data, &len), KVS_OK);
    // data + 2 with length 4 is "text" inside "a text long...", taken from the node being written.
    ASSERT_EQ(kvs_sSet(&db, a, std::string_view(data + 2, 4)), KVS_OK); // a part of itself
    EXPECT_EQ(text(a), "text");
    // Each new text is copied from a view of b while the store grows, and b holds a's old long
    // text from the first copy.
    for (int i = 0; i < 2000; ++i) { // the store grows under a text copied into another
        ASSERT_EQ(kvs_sView(&db, b, &data, &len), KVS_OK);
        ASSERT_EQ(kvs_sSet(&db, newText(""), std::string_view(data, static_cast<std::size_t>(len))),
                  KVS_OK);
    }
    EXPECT_EQ(text(db.NodeCount - 1), "a text long enough to be moved when the other grows");
}

TEST_F(KvsApi, LocationsSplitAtTheLastSeparator)
{
    std::string path, id;
    struct Case
    {
        const char* location;
        const char* path;
        const char* id;
    } cases[] = {{"a/b/c", "a/b", "c"},
                 {"Music\\Rock\\song.mp3", "Music\\Rock", "song.mp3"},
                 {"single", "", "single"},
                 {"/top", "", "top"},
                 {"dir/", "dir", ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(kvs_dsExtractURLpath(&db, c.location, &path), KVS_OK);
        EXPECT_EQ(kvs_dsExtractURLid(&db, c.location, &id), KVS_OK);
        EXPECT_EQ(path, c.path) << c.location;
        EXPECT_EQ(id, c.id) << c.location;
    }
}

TEST_F(KvsApi, MessagesGoThroughTheHandler)
{
    g_messages.clear();
    kvs_SetIVhandler(&db, collect);
    // IV passes its text to the handler unchanged. IVmsgE's message includes the name it is given.
    IV(&db, "hello");
    IVmsgE(&db, "../kvs_omAddItem()", KVS_E_BAD_ARG, 2);
    ASSERT_EQ(g_messages.size(), 2u);
    EXPECT_EQ(g_messages[0], "hello");
    EXPECT_NE(g_messages[1].find("../kvs_omAddItem()"), std::string::npos);
    EXPECT_NE(g_messages[1].find("4"), std::string::npos);
    // Start keeps the handler; a failed load reports through it.
    ASSERT_EQ(kvs_dbStart(&db), KVS_OK);
    EXPECT_EQ(db.MessageHandler, &collect);
    // dbStart keeps the handler, so the failed load reports its path through it.
    EXPECT_NE(kvs_dbLoad(&db, "/nonexistent/kodal.kvs", 3), KVS_OK);
    ASSERT_EQ(g_messages.size(), 3u);
    EXPECT_NE(g_messages[2].find("/nonexistent/kodal.kvs"), std::string::npos);
    kvs_SetIVhandler(&db, nullptr);
    // Once the handler is cleared, messages no longer reach collect.
    IV(&db, "to defaultIV");
    EXPECT_EQ(g_messages.size(), 3u);
}

TEST_F(KvsApi, NodeValueSavedToAFile)
{
    const testkit::TempDir dir("kvs-value");
    int32_t id = -1;
    KvsVariant picture;
    picture.type = KVS_VAR_BYTES;
    // The length 8 keeps the zero byte inside the bytes, and vSaveToFile must write all 8 of them
    // to the file.
    picture.s = std::string("\xFF\xD8\x00\x01jpeg", 8);
    ASSERT_EQ(kvs_vSet(&db, &id, picture, -1), KVS_OK);
    const std::string file = dir / "left.jpg";
    ASSERT_EQ(kvs_vSaveToFile(&db, id, file), KVS_OK);
    EXPECT_EQ(testkit::readFile(file), picture.s);
    // A directory node holds no value to save.
    EXPECT_NE(kvs_vSaveToFile(&db, 1, dir / "dir.bin"), KVS_OK);
}

TEST(KvsRecord, CallsOnAnUnstartedRecordFailCleanly)
{
    // A record never started: CreateDefault gives KVS_E_NO_DB, lookups and saves fail, and
    // destroying it twice still succeeds and leaves no nodes.
    KvsDB db{};
    EXPECT_EQ(kvs_dbCreateDefault(&db, 0), KVS_E_NO_DB);
    EXPECT_LT(kvsq_d2GetR(&db, "a"), 1);
    EXPECT_NE(kvs_dbSave(&db, "/tmp/never.kvs", 2), KVS_OK);
    EXPECT_EQ(kvs_dbDestroy(&db), KVS_OK);
    EXPECT_EQ(kvs_dbDestroy(&db), KVS_OK);
    EXPECT_EQ(db.NodeCount, 0);
}

} // namespace
