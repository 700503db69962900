// What the images tree's commands decide (presets, popup state, slots of an
// image, loading) and the File menu's commands over a temporary Images folder.
#include "base/globals.h"
#include "base/logs.h"
#include "core/browse/filecommands.h"
#include "core/browse/imagestree.h"
#include "core/browse/treecommands.h"
#include "core/catalog/fsi.h"
#include "core/catalog/registry.h"
#include "core/lending/lendingstore.h"
#include "core/settings/settings.h"
#include "core/store/kvsobjectmodel.h"
#include "tests/kit/testkit.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

double fakeNow = 0.0;
double fakeClock()
{
    return fakeNow;
}

class BrowseCommands : public ::testing::Test
{
protected:
    // The clock and empty hooks go in before StartBS, and both images are written before
    // m_tree.load so the tree finds them.
    void SetUp() override
    {
        Settings.reset();
        setUi(nullptr);
        setStatistics(nullptr);
        // A fixed civil time makes lending dates reproducible across runs.
        fakeNow = CivilToDateTime(CivilTime{2024, 3, 15, 10, 30, 0, 0});
        SetLendingClock(&fakeClock);
        StartBS();
        CurrentImage = -1;
        image("Music/Rock/disc.fsi.kvs");
        image("top.fsi.kvs");
        m_tree.load("My computer", true);
    }

    // Every slot is unloaded before EndBS, and the clock goes back to nullptr so other tests get
    // the normal one.
    void TearDown() override
    {
        for (int32_t slot = 0; slot < SLOT_COUNT; ++slot)
            UnloadSlot(slot);
        EndBS();
        SetLendingClock(nullptr);
        ConfEnd();
    }

    static std::string image(const std::string& rel)
    {
        // rel uses forward slashes under ImagesFolder; the returned absolute path is what the slot
        // functions compare against.
        const fs::path file = fs::path(ImagesFolder) / rel;
        EXPECT_TRUE(testkit::writeEmptyImage(file.string()));
        return file.string();
    }

    TreeNode* node(const std::string& path) { return m_tree.findByPath(path); }

    testkit::EngineState m_state{"browse"};
    const fs::path m_dir{m_state.dir.path};
    ImagesTree m_tree;
};

// An image node's create preset is its category (disc gives \Music\Rock); its search scope is the
// file name relative to the images folder without a leading backslash.
TEST_F(BrowseCommands, PresetsForCreateSearchAndExport)
{
    const struct
    {
        const TreeNode* node;
        std::string create, search, entry;
        ExportScope scope;
    } cases[] = {
        {m_tree.root(), "\\", "\\", "", ExportScope::All},
        {node("Music"), "\\Music", "Music\\", "\\Music", ExportScope::Category},
        {node("Music\\Rock"), "\\Music\\Rock", "Music\\Rock\\", "\\Music\\Rock",
         ExportScope::Category},
        {node("Music\\Rock\\disc"), "\\Music\\Rock", "Music\\Rock\\disc.fsi.kvs",
         "\\Music\\Rock\\disc.fsi.kvs", ExportScope::Image},
        {node("top"), "\\", "top.fsi.kvs", "\\top.fsi.kvs", ExportScope::Image},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.node, nullptr) << c.search;
        EXPECT_EQ(CreatePreset(c.node), c.create);
        EXPECT_EQ(SearchScope(c.node), c.search);
        EXPECT_EQ(ExportPresetOf(c.node).entry, c.entry);
        EXPECT_EQ(ExportPresetOf(c.node).scope, c.scope) << c.search;
    }
}

TEST_F(BrowseCommands, PopupFollowsTheNodeAndItsLending)
{
    // The root enables no command; a category with the second argument true gets paste, and a free
    // image gets borrow and properties but nothing checked.
    const TreeMenuState root = TreeMenuStateOf(m_tree.root(), false);
    EXPECT_FALSE(root.image || root.cutCopyRename || root.borrow || root.properties || root.paste);
    const TreeMenuState category = TreeMenuStateOf(node("Music"), true);
    EXPECT_TRUE(category.cutCopyRename && category.paste);
    EXPECT_FALSE(category.image || category.borrow || category.properties);
    const TreeMenuState free = TreeMenuStateOf(node("top"), false);
    EXPECT_TRUE(free.image && free.borrow && free.properties);
    EXPECT_FALSE(free.borrowChecked || free.editBorrow);

    // Lending.Current is reset before Disk is set, and the tree is reloaded so the node sees the
    // new loan.
    Lending.Current = LendingEntry{};
    Lending.Current.Disk = "top";
    LendDisk(2, "Ann");
    m_tree.load("My computer", true);
    const TreeMenuState lent = TreeMenuStateOf(node("top"), false);
    EXPECT_TRUE(lent.borrowChecked && lent.editBorrow);
    EXPECT_EQ(lent.borrower, "Ann");
    EXPECT_GT(lent.returnTime, fakeNow);

    // The disk comes back: its entry goes.
    EXPECT_TRUE(ReturnDisk(node("top")));
    EXPECT_EQ(LendingOf(node("top")).first, BorrowNotFound);
    // A second return finds no entry and gives false.
    EXPECT_FALSE(ReturnDisk(node("top")));
}

TEST_F(BrowseCommands, SlotsOfAnImageAndLoadingIt)
{
    const std::string disc = NodeAbsolutePath(node("Music\\Rock\\disc"));
    EXPECT_TRUE(SlotsOfImage(disc).empty());
    // Loading the same file again returns the same slot 0 instead of taking a second slot.
    EXPECT_EQ(LoadTreeImage(disc), 0);
    EXPECT_EQ(LoadTreeImage(disc), 0) << "loaded once";
    EXPECT_EQ(SlotsOfImage(disc), std::vector<int32_t>{0});
    // Names are case-sensitive on Linux.
    EXPECT_TRUE(SlotsOfImage(ImagesFolder + "/music/rock/disc.fsi.kvs").empty());
    const std::string broken = ImagesFolder + "/broken.fsi.kvs";
    std::ofstream(broken) << "no image";
    // A file that is not an image gives -1 and leaves slot 1 unloaded.
    EXPECT_EQ(LoadTreeImage(broken), -1);
    EXPECT_FALSE(Slots[1].Loaded);
}

TEST_F(BrowseCommands, OpenSaveAsAndTheTitle)
{
    ConfLoad();
    const std::string top = ImagesFolder + "/top.fsi.kvs";
    // An empty list gives -1; a successful open remembers the file's folder under "paths/fsiopen".
    EXPECT_EQ(OpenImageFiles({}), -1);
    EXPECT_EQ(OpenImageFiles({top}), 0);
    EXPECT_EQ(ConfReadText("paths/fsiopen", ""), ImagesFolder);
    EXPECT_EQ(MainWindowTitle("Kodal 0.93", -1), "Kodal 0.93");
    EXPECT_EQ(MainWindowTitle("Kodal 0.93", 0), "Kodal 0.93 - top");
    Slots[0].Modified = true;
    EXPECT_EQ(MainWindowTitle("Kodal 0.93", 0), "Kodal 0.93 - top *");

    const std::string copy = (m_dir / "elsewhere/copy.fsi.kvs").string();
    fs::create_directories(m_dir / "elsewhere");
    // Save As switches the slot to the new file, clears Modified and moves the remembered folder;
    // an empty slot or an empty target gives SAVEFSI_NO_IMAGE.
    EXPECT_EQ(SaveImageAs(0, copy), SAVEFSI_OK);
    EXPECT_TRUE(fs::is_regular_file(copy));
    EXPECT_EQ(Slots[0].ImageFile, copy);
    EXPECT_FALSE(Slots[0].Modified);
    EXPECT_EQ(ConfReadText("paths/fsiopen", ""), (m_dir / "elsewhere").string());
    EXPECT_EQ(MainWindowTitle("Kodal 0.93", 0), "Kodal 0.93 - copy");
    EXPECT_EQ(SaveImageAs(1, copy), SAVEFSI_NO_IMAGE);
    EXPECT_EQ(SaveImageAs(0, ""), SAVEFSI_NO_IMAGE);
}

} // namespace
