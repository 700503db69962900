// The object-model wrapper over the store library.
#include "core/store/kvsobjectmodel.h"
#include "tests/kit/testkit.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Every message the store sends through logTo lands here in order. SetUp empties it, so a test can
// index it by position, as g_log[0] and g_log[1] are below.
std::vector<std::string> g_log;

// This is the message handler given to TkvsObject. Tests compare DB.MessageHandler against its
// address, so it has to stay a plain function and not a lambda or functor.
void logTo(std::string_view text)
{
    g_log.emplace_back(text);
}

class ObjectModel : public ::testing::Test
{
protected:
    void SetUp() override { g_log.clear(); }

    // Counts ids 0 to NodeCount-1 whose kind is not KVS_KIND_FREE. Freed nodes keep their slot, so
    // NodeCount alone would not show that a rewrite released nodes.
    int32_t liveNodes(const TkvsObject& o) const
    {
        int32_t n = 0;
        for (int32_t id = 0; id < o.DB.NodeCount; ++id)
            n += o.DB.NodeKinds[id] != KVS_KIND_FREE;
        return n;
    }
};

TEST_F(ObjectModel, CreateAnnouncesItselfAndStartsAnEmptyDatabase)
{
    // Building with a handler sends the banner as the first message. The database starts with two
    // nodes: node 0 of kind text and node 1 as the root directory.
    TkvsObject o(logTo);
    ASSERT_FALSE(g_log.empty());
    EXPECT_EQ(g_log[0], std::string(kvs_GetModuleInfo()) + "\r\nkvsObjectModel v1.37 D4BD\r\n");
    EXPECT_EQ(o.DB.MessageHandler, &logTo);
    EXPECT_EQ(o.DB.NodeCount, 2);
    EXPECT_EQ(o.System->RootId, 1);
    EXPECT_EQ(o.System->PathFlag, 4);
    EXPECT_EQ(o.Items[0]->Id, 0);

    TkvsObject quiet; // no handler: the library's own
    EXPECT_EQ(quiet.DB.MessageHandler, &defaultIV);
}

TEST_F(ObjectModel, SharedItemFollowsTheLastId)
{
    TkvsObject o(logTo);
    // Item() hands back a reference to one shared TkvsItem and re-points it at each call. Both
    // references therefore alias one object, and both read Id 7. A caller holding one across
    // another Item() call sees its Id change.
    TkvsItem& five = o.Item(5);
    TkvsItem& seven = o.Item(7);
    EXPECT_EQ(&five, &seven);
    EXPECT_EQ(five.Id, 7);
    EXPECT_EQ(seven.Id, 7);

    // Ids outside 0..NodeCount-1 report kind -1. On a fresh database that covers -1 and 2.
    EXPECT_EQ(o.Item(-1).Kind(), -1);
    EXPECT_EQ(o.Item(o.DB.NodeCount).Kind(), -1);
    EXPECT_EQ(o.Item(1).Kind(), KVS_KIND_DIR);
    EXPECT_EQ(o.Item(0).Kind(), KVS_KIND_TEXT);
}

TEST_F(ObjectModel, StringListsReplaceTheirOldNodes)
{
    TkvsObject o(logTo);
    // The list starts non-empty to show that ReadStrings clears its output even when the path is
    // missing and it returns nonzero.
    std::vector<std::string> got = {"stale"};
    EXPECT_NE(o.Utils->ReadStrings("search/what", got), 0);
    EXPECT_TRUE(got.empty());

    ASSERT_EQ(o.Utils->WriteStrings("search/what", {"one", "два", "three"}), 0);
    const int32_t afterFirst = liveNodes(o);
    ASSERT_EQ(o.Utils->WriteStrings("Search/What", {"four", "five"}), 0);
    EXPECT_EQ(liveNodes(o), afterFirst - 1); // the first list's texts are gone
    // A leading slash and any mix of case still resolve to the same list.
    EXPECT_EQ(o.Utils->ReadStrings("/SEARCH/what", got), 0);
    EXPECT_EQ(got, (std::vector<std::string>{"four", "five"}));

    // An empty list is written and reads back as empty with result 0, unlike the nonzero result
    // for a missing path.
    ASSERT_EQ(o.Utils->WriteStrings("search/what", {}), 0);
    EXPECT_EQ(o.Utils->ReadStrings("search/what", got), 0);
    EXPECT_TRUE(got.empty());
    // A value in the way of the path: no list.
    ASSERT_EQ(o.System->WriteValue("flag", boolVariant(true)), KVS_OK);
    // When a path segment is a value rather than a directory, WriteStrings returns 255 and builds
    // nothing.
    EXPECT_EQ(o.Utils->WriteStrings("flag/list", {"x"}), 255);
}

TEST_F(ObjectModel, CreateObjectMaskReadsTheValueList)
{
    TkvsObject o(logTo);
    // A valid mask gets an id above 1, never node 0 or the root. The call also logs the "/array of
    // const" line.
    const int32_t borrower = o.CreateObjectMask("Borrower", {"Disk", "Name"}, 1);
    ASSERT_GT(borrower, 1);
    EXPECT_NE(
        std::find(g_log.begin(), g_log.end(), "# TkvsObject.CreateObjectMask() /array of const"),
        g_log.end());
    const int32_t sized = o.CreateObjectMask("Sized", {"size", 8}, 0);
    const int32_t mixed = o.CreateObjectMask("Mixed", {"link", 3, 0, 0, 0, 9, 'c', "t"}, 0);

    struct Case
    {
        int32_t mask;
        std::vector<int32_t> kinds; // node kind of each item, then the end of the mask
    } cases[] = {{borrower, {KVS_KIND_TEXT, KVS_KIND_TEXT}},
                 {sized, {KVS_KIND_INT64}},
                 {mixed, {KVS_KIND_LIST, KVS_KIND_TEXT, KVS_KIND_TEXT}}};
    // For each mask, an object is made and every defined item is created by index. Index
    // kinds.size() is just past the mask's end, so GetItemId returns a positive code there and
    // ItemId gives -1.
    for (const Case& c : cases) {
        int32_t obj = 0;
        ASSERT_EQ(o.CreateObject(c.mask, obj, 0), KVS_OK);
        for (std::size_t i = 0; i < c.kinds.size(); ++i) {
            int32_t item = 0;
            ASSERT_EQ(kvs_oItemCreate(&o.DB, obj, static_cast<int32_t>(i), &item), KVS_OK);
            EXPECT_EQ(o.Item(item).Kind(), c.kinds[i]) << c.mask << " item " << i;
        }
        auto view = o.NewItem(obj);
        int32_t id = 0;
        EXPECT_GT(view->AsObject->GetItemId(static_cast<int32_t>(c.kinds.size()), id), 0);
        EXPECT_EQ(view->AsObject->ItemId(static_cast<int32_t>(c.kinds.size())), -1);
    }

    // A definition the library refuses is reported, the others still added.
    g_log.clear();
    // The "odd", 99 definition is refused, and its error is the second logged line. The mask keeps
    // only the accepted item, so index 0 creates and index 1 fails as past the end.
    const int32_t bad = o.CreateObjectMask("Bad", {"odd", 99, "fine"}, 0);
    ASSERT_GT(bad, 1);
    ASSERT_EQ(g_log.size(), 2u);
    EXPECT_NE(g_log[1].find("../kvs_omAddItem()"), std::string::npos);
    int32_t obj = 0;
    ASSERT_EQ(o.CreateObject(bad, obj, 0), KVS_OK);
    int32_t item = 0;
    EXPECT_EQ(kvs_oItemCreate(&o.DB, obj, 0, &item), KVS_OK);
    EXPECT_NE(kvs_oItemCreate(&o.DB, obj, 1, &item), KVS_OK);
}

TEST_F(ObjectModel, ItemsOfObjectsAndTheirViews)
{
    TkvsObject o(logTo);
    const int32_t mask = o.CreateObjectMask("Borrower", {"Disk", "Name", "Time1"}, 1);
    int32_t obj = 0;
    ASSERT_EQ(o.CreateObject(mask, obj, 0), KVS_OK);
    auto entry = o.NewItem(obj);
    int32_t id = -5;
    // For an item that is defined but never created, GetItemId returns a negative code, whereas
    // past the mask end it returns a positive one. ItemId gives 0 here instead of -1.
    EXPECT_LT(entry->AsObject->GetItemId(1, id), 0); // never made
    EXPECT_EQ(entry->AsObject->ItemId(1), 0);

    int32_t disk = 0;
    ASSERT_EQ(kvs_oItemCreate(&o.DB, obj, 0, &disk), KVS_OK);
    // NewItemAt(0) binds to the node created at index 0, so later SetValue calls go to that node.
    auto diskItem = entry->AsObject->NewItemAt(0);
    EXPECT_EQ(diskItem->Id, disk);
    ASSERT_EQ(diskItem->SetValue(textVariant("Music\\disc 1")), KVS_OK);
    KvsVariant v;
    ASSERT_EQ(diskItem->GetValue(v), KVS_OK);
    EXPECT_EQ(variantToText(v, ""), "Music\\disc 1");
    // The same text reads back through the AsString and AsSRef views as through GetValue.
    EXPECT_EQ(diskItem->AsString->GetText(), "Music\\disc 1");
    EXPECT_EQ(diskItem->AsSRef->GetText(), "Music\\disc 1");

    // Node 0 is no place for SetValue; the title is set as text.
    EXPECT_NE(o.Item(0).SetValue(textVariant("x")), KVS_OK);
    EXPECT_EQ(o.Item(0).Kind(), KVS_KIND_TEXT);
    ASSERT_EQ(o.Item(0).AsString->SetText("Title"), KVS_OK);
    EXPECT_EQ(o.Item(0).AsString->GetText(), "Title");

    const int32_t borrowers = o.NewNode(KVS_KIND_LIST);
    ASSERT_EQ(entry->AddTo(borrowers), KVS_OK);
    EXPECT_EQ(o.Item(borrowers).AsTLinks->Count(), 1);
    EXPECT_EQ(o.Item(borrowers).AsTLinks->Get(0), obj);
    // Clear(2) empties the list and also frees the linked object along with its created item, as
    // the two FREE checks show.
    ASSERT_EQ(o.Item(borrowers).AsTLinks->Clear(2), KVS_OK);
    EXPECT_EQ(o.Item(borrowers).AsTLinks->Count(), 0);
    EXPECT_EQ(o.Item(obj).Kind(), KVS_KIND_FREE);
    EXPECT_EQ(o.Item(disk).Kind(), KVS_KIND_FREE);
    // Deleting an already freed node fails, and LastResult keeps the code, KVS_E_BAD_ID.
    EXPECT_NE(o.Item(obj).Delete(), KVS_OK);
    EXPECT_EQ(o.LastResult, KVS_E_BAD_ID);
}

TEST_F(ObjectModel, PathsValuesAndDirectories)
{
    TkvsObject o(logTo);
    int32_t id = -5;
    EXPECT_NE(o.System->Resolve("Bsystem", id), KVS_OK);
    EXPECT_EQ(id, 1); // missing paths give RootId

    // A missing path makes ReadValue return the supplied default, so true comes back.
    EXPECT_EQ(variantToBool(o.System->ReadValue("Bsystem/Check", boolVariant(true)), false), true);
    ASSERT_EQ(o.System->WriteValue("Bsystem/ID", intVariant(2)), KVS_OK);
    EXPECT_EQ(variantToInt32(o.System->ReadValue("bsystem/id", intVariant(1)), 1), 2);

    // Creating under a parent path happens only when it resolves.
    EXPECT_NE(o.System->CreateValueAt("Nowhere", "x", intVariant(1)), KVS_OK);
    // A failed CreateValueAt leaves LastId at -1. The lookups below, which give a result under 1
    // for not found, confirm that neither name was created anywhere.
    EXPECT_EQ(o.System->LastId, -1);
    EXPECT_NE(o.System->CreateDir("Nowhere", "x"), KVS_OK);
    EXPECT_LT(kvsq_d2GetR(&o.DB, "Nowhere"), 1);
    EXPECT_LT(kvsq_d2GetR(&o.DB, "x"), 1);

    ASSERT_EQ(o.System->CreateValueAt("Bsystem", "RemindCount", intVariant(3)), KVS_OK);
    EXPECT_EQ(o.System->LastId, kvsq_d2GetR(&o.DB, "Bsystem/RemindCount"));
    // An empty parent path places the directory under the root.
    ASSERT_EQ(o.System->CreateDir("", "History"), KVS_OK);
    // ForceDir creates each missing level. LastId ends on the deepest one, which is found again by
    // a differently cased path.
    ASSERT_EQ(o.System->ForceDir("a/b/c"), KVS_OK);
    EXPECT_EQ(o.System->LastId, kvsq_d2GetR(&o.DB, "A/B/C"));
    // Unlike CreateValueAt, CreateValue takes the parent's node id rather than a path.
    ASSERT_EQ(o.System->CreateValue(kvsq_d2GetR(&o.DB, "History"), "Anna", textVariant("Anna")),
              KVS_OK);
    EXPECT_GT(o.System->LastId, 1);
}

TEST_F(ObjectModel, SavedAndLoadedThroughTheWrapper)
{
    const testkit::TempDir tmp("object-model");
    const std::filesystem::path file = tmp / "settings.kvs";
    {
        TkvsObject o(logTo);
        o.System->WriteValue("main/winslash", boolVariant(false));
        o.System->WriteValue("paths/fsiopen", textVariant("/home/Привет"));
        o.Utils->WriteStrings("search/history", {"*.mp3", "rock"});
        ASSERT_EQ(o.SaveToFile(file.string(), 2), KVS_OK);
    }
    TkvsObject back(logTo);
    ASSERT_EQ(back.LoadFromFile(file.string(), 3), KVS_OK);
    EXPECT_EQ(variantToBool(back.System->ReadValue("main/winslash", boolVariant(true)), true),
              false);
    EXPECT_EQ(variantToText(back.System->ReadValue("paths/fsiopen", textVariant("")), ""),
              "/home/Привет");
    std::vector<std::string> history;
    EXPECT_EQ(back.Utils->ReadStrings("search/history", history), 0);
    EXPECT_EQ(history, (std::vector<std::string>{"*.mp3", "rock"}));
    std::filesystem::remove(file);

    // Loading the removed file fails with KVS_E_IO. Afterwards the database holds two nodes, so
    // the previously loaded settings are not kept.
    EXPECT_NE(back.LoadFromFile(file.string(), 3), KVS_OK);
    EXPECT_EQ(back.LastResult, KVS_E_IO);
    EXPECT_EQ(back.DB.NodeCount, 2);
}

// Each converter returns its default only when it cannot convert. Text "true" and "FALSE" match in
// any case, " 12 " parses despite the spaces, and the double 2.6 becomes 3.
TEST(VariantHelpers, ConvertWithTheReadersDefault)
{
    KvsVariant dbl;
    dbl.type = KVS_VAR_DOUBLE;
    dbl.d = 2.6;
    const KvsVariant empty;
    struct Case
    {
        KvsVariant v;
        bool asBool;
        int32_t asInt;
        std::string asText;
    } cases[] = {
        {boolVariant(true), true, 1, "True"},
        {boolVariant(false), false, 0, "False"},
        {intVariant(-5), true, -5, "-5"},
        {intVariant(0), false, 0, "0"},
        {textVariant("true"), true, -99, "true"},
        {textVariant("FALSE"), false, -99, "FALSE"},
        {textVariant(" 12 "), true, 12, " 12 "},
        {textVariant("word"), true /*default*/, -99, "word"},
        {textVariant("99999999999"), true, -99, "99999999999"},
        {dbl, true, 3, "2.6"},
        {empty, true /*default*/, -99, "def"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(variantToBool(c.v, true), c.asBool) << c.asText;
        EXPECT_EQ(variantToInt32(c.v, -99), c.asInt) << c.asText;
        EXPECT_EQ(variantToText(c.v, "def"), c.asText);
    }
    // Passing false shows that "word" really takes the default instead of counting as true.
    EXPECT_EQ(variantToBool(textVariant("word"), false), false);
    EXPECT_EQ(variantToDateTime(dateTimeVariant(45000.25), 0.0), 45000.25);
    // Text cannot become a date-time, so the default 1.5 comes back.
    EXPECT_EQ(variantToDateTime(textVariant("x"), 1.5), 1.5);
}

} // namespace
