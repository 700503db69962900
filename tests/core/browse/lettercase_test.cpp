// Names that differ only in letter case are different files on Linux: the
// registry, the tree's bookkeeping, the lending list, the search and the
// export keep Images/Rock and Images/rock apart, and an image whose ending
// is ".FSI.KVS" is reached under its own name.
#include "core/browse/treefiles.h"
#include "core/lending/lendingstore.h"
#include "core/search/results.h"
#include "tests/core/export/exportkit.h"

#include <gmock/gmock.h>

namespace {

using namespace exportkit;

class Twins;

// One parameter case: the test name, the step to run, what the step returns, and the state()
// expected afterwards.
struct TwinCase
{
    const char* name;
    // Does one step with the Rock twin; returns what the step itself gave.
    std::string (*step)(Twins& t);
    const char* outcome;
    const char* state;
};

// Lets gtest print a case by its name.
void PrintTo(const TwinCase& c, std::ostream* os)
{
    *os << c.name;
}

// Images/Rock/b and Images/rock/b, each holding one file named after its
// folder; rock/b is loaded into slot 0, modified and shown, and lent.
class Twins : public ExportTest, public ::testing::WithParamInterface<TwinCase>
{
public:
    void SetUp() override
    {
        ExportTest::SetUp();
        ::setenv("XDG_DATA_HOME", (tmp / "xdg").c_str(), 1);
        StartBS();
        // The twins differ only in the case of their category folder; each file names its own
        // folder, so a step that touches the wrong twin shows in the outcome.
        makeImage("Rock/b", [](ImageBuilder& b) { b.file(b.image, "from Rock", 1); });
        makeImage("rock/b", [](ImageBuilder& b) { b.file(b.image, "from rock", 1); });
        Lending.Current = LendingEntry{};
        // The lending entry names the lower-case twin by its backslash path.
        Lending.Current.Disk = "rock\\b";
        LendDisk(2, "Ann");
        ASSERT_EQ(LoadFSI(ImagesFolder + "/rock/b.fsi.kvs", 0), LOADFSI_OK);
        // Modified without saving, so state() marks it with * until a step saves or unloads it.
        Slots[0].Modified = true;
        CurrentImage = 0;
        tree.load("My computer", true);
    }
    void TearDown() override
    {
        EndBS();
        ::unsetenv("XDG_DATA_HOME");
        ExportTest::TearDown();
    }

    TreeNode* node(const std::string& path) { return tree.findByPath(path); }
    ImagesTree& theTree() { return tree; }
    ExportResult exportCategory(const std::string& entry)
    {
        return runExport(ExportKind::Category, entry, false);
    }
    std::string exported(const std::string& rel) const { return page(rel); }

    // Loaded slots in order (file below Images, "*" when modified) and the
    // lent disks.
    static std::string state()
    {
        std::string s;
        for (const VirtualPanel& p : Slots) {
            if (p.Loaded)
                s += p.ImageFile.substr(ImagesFolder.size() + 1) + (p.Modified ? "* " : " ");
        }
        s += "|";
        for (const LendingEntry& e : BorrowEntries())
            s += " " + e.Disk;
        return s;
    }

    // The title stored in an image file.
    static std::string titleOnDisk(const std::string& rel)
    {
        KvsDB db{};
        std::string title = "(unreadable)";
        // Reads object 0's string straight from the file; the builder stored the image's relative
        // path there, and "(unreadable)" stays when loading fails.
        if (kvs_dbLoad(&db, ImagesFolder + "/" + rel, FSI_LOAD_MODE) == KVS_OK)
            kvso_sGet(&db, 0, &title);
        kvs_dbDestroy(&db);
        return title;
    }
};

// Object hits as "image file: caption".
class HitList : public SearchSink
{
public:
    void addHit(const SearchHit& hit) override
    {
        // Image rows are skipped; each object hit adds its image file below Images and its
        // caption.
        if (!hit.imageRow)
            hits += Slots[hit.ref.slot].ImageFile.substr(ImagesFolder.size() + 1) + ": " +
                    std::string(hit.caption) + " ";
    }
    std::string hits;
};

const TwinCase kTwinCases[] = {
    {"LoadingTheOtherTwinLoadsIt",
     [](Twins&) {
         int32_t found = -1;
         // The upper-case twin goes into a free slot of its own, so found reports slot 1 rather
         // than slot 0, which holds the lower-case twin.
         const int32_t r = LoadFSI(ImagesFolder + "/Rock/b.fsi.kvs", FirstFreeSlot(), &found);
         return std::to_string(r) + " slot " + std::to_string(found);
     },
     "0 slot 1", "rock/b.fsi.kvs* Rock/b.fsi.kvs | rock\\b"},
    {"RenamingACategoryLeavesItsTwinAlone",
     [](Twins& twins) {
         const bool renamed = RenameTreeNode(twins.node("Rock"), "Pop");
         // Saving slot 0 writes rock/b back, which clears its * in the expected state; Pop/b still
         // holds Rock/b's title.
         SaveFSI(0);
         return std::string(renamed ? "renamed" : "not renamed") + ", Pop/b holds " +
                Twins::titleOnDisk("Pop/b.fsi.kvs");
     },
     "renamed, Pop/b holds Rock/b", "rock/b.fsi.kvs | rock\\b"},
    {"DeletingACategoryLeavesItsTwinAlone",
     [](Twins& twins) {
         // Only the Rock category goes; the modified rock/b slot and its lending entry remain.
         const bool deleted = DeleteTreeNode(twins.theTree(), twins.node("Rock"));
         return std::string(deleted ? "deleted" : "kept");
     },
     "deleted", "rock/b.fsi.kvs* | rock\\b"},
    {"LoadingAllLoadsBothTwinsAndKeepsTheEntry",
     [](Twins&) {
         // Unloading drops slot 0's change; loading all then fills the slots with Rock first, then
         // rock.
         UnloadSlot(0);
         Images_LoadAll(ImagesFolder);
         return std::string("loaded");
     },
     "loaded", "Rock/b.fsi.kvs rock/b.fsi.kvs | rock\\b"},
    {"SearchingTheOtherTwinSearchesIt",
     [](Twins&) {
         SearchEngine engine;
         SearchOptions options;
         options.request.text = "from";
         options.request.how = SEARCH_HOW_WORD;
         // Searching below Rock alone finds the Rock file, which is loaded into a slot of its own
         // beside the modified lower-case twin.
         options.where = "Rock\\";
         HitList sink;
         engine.Search(options, sink);
         return sink.hits;
     },
     "Rock/b.fsi.kvs: \\from Rock ", "rock/b.fsi.kvs* Rock/b.fsi.kvs | rock\\b"},
    {"PresetPlacesSelectTheirOwnEntries",
     [](Twins&) {
         const std::vector<std::string> list = BuildWhereList(ImagesFolder);
         std::string chosen;
         // Each preset place must resolve to the entry spelled the same way, not to its twin.
         for (const char* place : {"Rock\\", "rock\\", "Rock\\b.fsi.kvs", "rock\\b.fsi.kvs"}) {
             const int32_t i = FindWhereEntry(list, place);
             chosen += (i < 0 ? std::string("-") : list[static_cast<std::size_t>(i)]) + " ";
         }
         return chosen;
     },
     "Rock\\ rock\\ Rock\\b.fsi.kvs rock\\b.fsi.kvs ", "rock/b.fsi.kvs* | rock\\b"},
    {"ExportingTheOtherTwinExportsIt",
     [](Twins& twins) {
         // Exporting the Rock category writes Files/Rock-b.htm from the Rock file, not from the
         // loaded lower-case one.
         const ExportResult r = twins.exportCategory("\\Rock");
         const std::string page = twins.exported("Files/Rock-b.htm");
         return std::string(r.Ok ? "ok" : r.Error) +
                (page.find("from Rock") != std::string::npos   ? ", from Rock"
                 : page.find("from rock") != std::string::npos ? ", from rock"
                                                               : ", no page");
     },
     "ok, from Rock", "rock/b.fsi.kvs* Rock/b.fsi.kvs | rock\\b"},
};

TEST_P(Twins, KeepTheirOwnFilesSlotsAndEntries)
{
    const TwinCase& c = GetParam();
    EXPECT_EQ(c.step(*this), c.outcome);
    EXPECT_EQ(state(), c.state);
    // Whatever the step did, rock/b's file still holds rock/b.
    EXPECT_EQ(titleOnDisk("rock/b.fsi.kvs"), "rock/b");
}

// Each case runs as its own test named after the case.
INSTANTIATE_TEST_SUITE_P(LetterCase, Twins, ::testing::ValuesIn(kTwinCases),
                         [](const ::testing::TestParamInfo<TwinCase>& p) {
                             return std::string(p.param.name);
                         });

// An image file whose ending is upper case is listed, loaded, renamed and
// exported under its own name.
class UpperCaseEnding : public ExportTest
{
};

TEST_F(UpperCaseEnding, IsReachedUnderItsOwnName)
{
    makeImage("Upper/disc", [](ImageBuilder& b) { b.file(b.image, "inside", 1); });
    // Renaming on disk gives the file an upper-case ending before the tree is loaded.
    fs::rename(ImagesFolder + "/Upper/disc.fsi.kvs", ImagesFolder + "/Upper/disc.FSI.KVS");
    tree.load("My computer", true);

    TreeNode* disc = tree.findByPath("Upper\\disc");
    ASSERT_NE(disc, nullptr);
    // The node's path keeps the upper-case ending as it is found on disk.
    EXPECT_EQ(NodeAbsolutePath(disc), ImagesFolder + "/Upper/disc.FSI.KVS");
    const int32_t slot = FirstFreeSlot();
    EXPECT_EQ(LoadFSI(NodeAbsolutePath(disc), slot), LOADFSI_OK);
    // FindPanelNode maps the loaded slot back to the same tree node.
    EXPECT_EQ(FindPanelNode(tree, slot), disc);

    // Renaming keeps the ending's case, both on disk and in the slot's file name.
    ASSERT_TRUE(RenameTreeNode(disc, "cd"));
    EXPECT_TRUE(fs::exists(ImagesFolder + "/Upper/cd.FSI.KVS"));
    EXPECT_EQ(Slots[slot].ImageFile, ImagesFolder + "/Upper/cd.FSI.KVS");
    UnloadSlot(slot);

    ExportResult r = runExport(ExportKind::All, {}, true);
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.ImagesExported, 1);
    EXPECT_THAT(page("Files/Upper-cd.htm"), ::testing::HasSubstr("inside"));

    // The image can also be named for export by its path with the upper-case ending.
    r = runExport(ExportKind::Image, "\\Upper\\cd.FSI.KVS", false);
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.ImagesExported, 1);
    EXPECT_THAT(r.ImagesSkipped, ::testing::IsEmpty());
}

} // namespace
