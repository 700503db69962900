/*
 * Tests the images tree and the file operations behind it. The tree is built from the images
 * folder: categories are folders, images are image files, and each node's icon reflects its kind
 * and lending state. Nodes are sorted, looked up by backslash path and turned into absolute paths.
 * Renaming, moving, pasting, creating and deleting nodes must keep loaded slots, the shown image
 * and lending entries in step with the files. Every test runs against a fresh base with settings
 * reset and a lending clock frozen at one fixed moment, so due and expired icons come out the same
 * on every run. TearDown unloads every slot before the base is closed.
 */
#include "base/globals.h"
#include "base/logs.h"
#include "base/stats.h"
#include "base/ui.h"
#include "core/browse/imagestree.h"
#include "core/browse/treefiles.h"
#include "core/catalog/fsi.h"
#include "core/catalog/registry.h"
#include "core/lending/lendingstore.h"
#include "core/settings/settings.h"
#include "tests/kit/testkit.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The lending clock returns this value, so a test can put the present exactly where it needs.
double fakeNow = 0.0;
double fakeClock()
{
    return fakeNow;
}

using testkit::readFile;
using testkit::writeFile;

// "caption:icon:level" of every node in display order.
std::vector<std::string> outline(const ImagesTree& tree)
{
    std::vector<std::string> out;
    // Level comes from NodeLevel, where the root is 0.
    for (const TreeNode* n : tree.displayOrder())
        out.push_back(n->Caption + ":" + std::to_string(n->Icon) + ":" +
                      std::to_string(NodeLevel(n)));
    return out;
}

std::vector<std::string> captions(const TreeNode* node)
{
    std::vector<std::string> out;
    // Direct children only, in stored order, so sort checks see exactly the order the tree holds.
    for (const auto& c : node->Children)
        out.push_back(c->Caption);
    return out;
}

class TreeTest : public ::testing::Test
{
protected:
    // XDG_DATA_HOME is placed inside the test folder, which is where the deletion tests look for
    // the trash. CurrentImage -1 means no image is shown.
    void SetUp() override
    {
        ::setenv("XDG_DATA_HOME", (m_dir / "xdg").c_str(), 1);
        ClearMode = false;
        Settings.reset();
        fakeNow = CivilToDateTime(CivilTime{2024, 3, 15, 10, 30, 0, 0});
        SetLendingClock(&fakeClock);
        StartBS();
        CurrentImage = -1;
    }

    // Every slot is unloaded before the base is closed, and the clock hook is cleared.
    void TearDown() override
    {
        for (int32_t slot = 0; slot < SLOT_COUNT; ++slot)
            UnloadSlot(slot);
        EndBS();
        SetLendingClock(nullptr);
        ::unsetenv("XDG_DATA_HOME");
    }

    // An image file that LoadFSI accepts.
    static std::string image(const std::string& rel)
    {
        const fs::path file = fs::path(ImagesFolder) / rel;
        EXPECT_TRUE(testkit::writeEmptyImage(file.string()));
        return file.string();
    }

    static int32_t load(const std::string& rel)
    {
        // Fills the lowest free slot and returns it. The slot tests below rely on images loading
        // in order.
        const int32_t slot = FirstFreeSlot();
        EXPECT_EQ(LoadFSI(ImagesFolder + "/" + rel, slot), LOADFSI_OK);
        return slot;
    }

    // The choice picks the due time. The callers' own notes read 2 as tomorrow and 1 as today.
    static void lend(const std::string& disk, int32_t choice)
    {
        Lending.Current = LendingEntry{};
        Lending.Current.Disk = disk;
        LendDisk(choice, "Ann");
    }

    // Borrow fills Lending.Current; an unknown disk comes back with the BorrowNotFound name.
    static bool lent(const std::string& disk)
    {
        Lending.Current = LendingEntry{};
        Lending.Current.Disk = disk;
        Borrow(BORROW_GET);
        return Lending.Current.Name != BorrowNotFound;
    }

    void build(bool byName = true) { m_tree.load("My computer", byName); }
    TreeNode* node(const std::string& path) { return m_tree.findByPath(path); }

    // m_dir is initialized from m_state, so m_state must stay declared above it.
    testkit::EngineState m_state{"tree"};
    const fs::path m_dir{m_state.dir.path};
    ImagesTree m_tree;
    testkit::CountingStatistics& m_stats = m_state.stats;
    testkit::RecordingUi& m_ui = m_state.ui;
};

} // namespace

TEST_F(TreeTest, EmptyImagesFolderGivesTheRootAlone)
{
    build();
    EXPECT_THAT(outline(m_tree), ElementsAre("My computer:0:0"));
    EXPECT_TRUE(m_tree.root()->Expanded);
    // Pins the exact run log of starting the base and loading the tree.
    EXPECT_THAT(RunLog.Buffer, ElementsAre("StartBS", "StartBS. CreateNewBase", "StartBS. End.",
                                           "Load Tree", "Load Tree. End."));
}

// The empty file, the text file and the directory symlink do not appear. The image with an
// upper-case extension does, and so does the empty category Sub. Categories sort ahead of images,
// and lending changes an image's icon.
TEST_F(TreeTest, WalkListsImagesAndCategoriesWithTheirIcons)
{
    image("b.fsi.kvs");
    image("UPPER.FSI.KVS");
    writeFile(ImagesFolder + "/zero.fsi.kvs", "");
    writeFile(ImagesFolder + "/notes.txt", "x");
    image("Music/disc.fsi.kvs");
    writeFile(ImagesFolder + "/Music/Kodal.ico", "icon");
    image("Video/film.fsi.kvs");
    image("Video/old.fsi.kvs");
    fs::create_directories(fs::path(ImagesFolder) / "Video/Sub");
    fs::create_directory_symlink(fs::path(ImagesFolder) / "Music", fs::path(ImagesFolder) / "link");
    lend("Music\\disc", 2); // tomorrow
    lend("Video\\film", 1); // today: due already

    build();
    EXPECT_THAT(outline(m_tree),
                ElementsAre("My computer:0:0", "Music:6:1", "disc:4:2", "Video:1:1", "Sub:1:2",
                            "film:5:2", "old:3:2", "b:3:1", "UPPER:3:1"));
    EXPECT_THAT(m_tree.customIcons(), ElementsAre(ImagesFolder + "/Music/Kodal.ico"));

    // Return time equal to the present counts as passed.
    Lending.Current.Disk = "Music\\disc";
    Borrow(BORROW_GET);
    fakeNow = Lending.Current.Time2;
    EXPECT_EQ(LendingIcon("Music\\disc"), TREE_ICON_IMAGE_EXPIRED);
    // One millisecond earlier, since 1/86400000 of a day is one millisecond, the image is lent but
    // not yet due.
    fakeNow -= 1.0 / 86400000.0;
    EXPECT_EQ(LendingIcon("Music\\disc"), TREE_ICON_IMAGE_LENT);
}

TEST_F(TreeTest, SortPutsCategoriesFirstAndNamesOnlyWhenAsked)
{
    ImagesTree tree;
    TreeNode* root = tree.root();
    for (auto [caption, icon] : std::vector<std::pair<std::string, int32_t>>{
             {"b", 3}, {"Zeta", 1}, {"A", 5}, {"alpha", 7}, {"c", 4}})
        tree.addChild(root, caption, icon);
    TreeNode* zeta = root->Children[1].get();
    tree.addChild(zeta, "y", 3);
    tree.addChild(zeta, "X", 3);

    // Without name sorting, icons 1 and 7 form the first group, and each group keeps its insertion
    // order. Children are sorted too.
    SortTreeNodes(root, false);
    EXPECT_THAT(captions(root), ElementsAre("Zeta", "alpha", "b", "A", "c"));
    EXPECT_THAT(captions(zeta), ElementsAre("y", "X"));

    // Names compare without regard to case within each group.
    SortTreeNodes(root, true);
    EXPECT_THAT(captions(root), ElementsAre("alpha", "Zeta", "A", "b", "c"));
    EXPECT_THAT(captions(zeta), ElementsAre("X", "y"));

    tree.addChild(root, "New", 1);
    // Regroups by kind only, so New follows the existing categories without being placed by name.
    SortChildrenByKind(root);
    EXPECT_THAT(captions(root), ElementsAre("alpha", "Zeta", "New", "A", "b", "c"));
}

TEST_F(TreeTest, PathsIndexesAndLookUps)
{
    image("Video/Sub/film.fsi.kvs");
    image("top.fsi.kvs");
    build();

    TreeNode* film = node("Video\\Sub\\film");
    ASSERT_NE(film, nullptr);
    EXPECT_EQ(NodePath(film), "Video\\Sub\\film");
    EXPECT_EQ(NodePath(m_tree.root()), "");
    EXPECT_EQ(NodeAbsolutePath(film), ImagesFolder + "/Video/Sub/film.fsi.kvs");
    EXPECT_EQ(NodeAbsolutePath(film->Parent), ImagesFolder + "/Video/Sub");
    EXPECT_EQ(NodeAbsolutePath(m_tree.root()), ImagesFolder);
    EXPECT_EQ(NodeLevel(film), 3);
    EXPECT_TRUE(NodeHasChildren(film->Parent));
    EXPECT_FALSE(NodeHasChildren(film));
    // In display order the nodes are root 0, Video 1, Sub 2, film 3 and top 4, so index 5 is past
    // the end.
    EXPECT_EQ(m_tree.absoluteIndex(film), 3);
    EXPECT_EQ(m_tree.nodeAt(3), film);
    EXPECT_EQ(m_tree.nodeAt(5), nullptr);
    EXPECT_EQ(node("video\\sub\\film"), nullptr) << "paths match with case";
    EXPECT_EQ(node("top"), m_tree.nodeAt(4));

    image("Video/Sub/a first.fsi.kvs");
    // reload rebuilds the nodes and returns whatever now stands at film's position. The new image
    // sorts first, so the old film pointer is looked up again.
    TreeNode* again = m_tree.reload(film, "My computer", true);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Caption, "a first") << "the same place, not the same node";
    EXPECT_TRUE(again->Expanded);
    film = node("Video\\Sub\\film");

    const int32_t slot = load("Video/Sub/film.fsi.kvs");
    EXPECT_EQ(FindPanelNode(m_tree, slot), film);
    const std::string outside = (m_dir / "elsewhere.fsi.kvs").string();
    fs::copy_file(ImagesFolder + "/top.fsi.kvs", outside);
    EXPECT_EQ(LoadFSI(outside, 1), LOADFSI_OK);
    // An image loaded from outside the images folder has no node, and neither does an empty slot.
    EXPECT_EQ(FindPanelNode(m_tree, 1), nullptr);
    EXPECT_EQ(FindPanelNode(m_tree, 2), nullptr);
}

TEST_F(TreeTest, RenamingAnImageKeepsItsSlotAndLendingEntry)
{
    image("Video/film.fsi.kvs");
    image("Video/taken.fsi.kvs");
    const int32_t slot = load("Video/film.fsi.kvs");
    lend("Video\\film", 2);
    build();
    TreeNode* film = node("Video\\film");

    // Each refused rename leaves the file and the slot untouched.
    EXPECT_FALSE(RenameTreeNode(film, "taken")) << "never over another image";
    EXPECT_FALSE(RenameTreeNode(film, "../escape"));
    EXPECT_FALSE(RenameTreeNode(film, ""));
    EXPECT_FALSE(RenameTreeNode(m_tree.root(), "Computer"));
    EXPECT_EQ(Slots[slot].ImageFile, ImagesFolder + "/Video/film.fsi.kvs");

    ASSERT_TRUE(RenameTreeNode(film, "wild"));
    EXPECT_EQ(film->Caption, "wild");
    EXPECT_FALSE(fs::exists(ImagesFolder + "/Video/film.fsi.kvs"));
    EXPECT_EQ(Slots[slot].ImageFile, ImagesFolder + "/Video/wild.fsi.kvs");
    EXPECT_TRUE(lent("Video\\wild"));
    EXPECT_FALSE(lent("Video\\film"));
    EXPECT_THAT(captions(film->Parent), ElementsAre("wild", "taken")) << "not re-sorted by name";

    // With the file removed, SaveFSI recreates it under the new name, which shows the slot itself
    // holds that name.
    fs::remove(ImagesFolder + "/Video/wild.fsi.kvs");
    EXPECT_EQ(SaveFSI(slot), SAVEFSI_OK);
    EXPECT_TRUE(fs::exists(ImagesFolder + "/Video/wild.fsi.kvs"));
}

// Music 2 starts with the same letters as Music but lies outside it, so neither its slot nor its
// entry changes.
TEST_F(TreeTest, RenamingACategoryRetargetsWhatLiesInsideOnly)
{
    image("Music/disc.fsi.kvs");
    image("Music/Rock/loud.fsi.kvs");
    image("Music 2/other.fsi.kvs");
    const int32_t disc = load("Music/disc.fsi.kvs");
    const int32_t loud = load("Music/Rock/loud.fsi.kvs");
    const int32_t other = load("Music 2/other.fsi.kvs");
    lend("Music\\Rock\\loud", 2);
    lend("Music 2\\other", 2);
    build();

    ASSERT_TRUE(RenameTreeNode(node("Music"), "Audio"));
    EXPECT_EQ(Slots[disc].ImageFile, ImagesFolder + "/Audio/disc.fsi.kvs");
    EXPECT_EQ(Slots[loud].ImageFile, ImagesFolder + "/Audio/Rock/loud.fsi.kvs");
    EXPECT_EQ(Slots[other].ImageFile, ImagesFolder + "/Music 2/other.fsi.kvs");
    EXPECT_TRUE(lent("Audio\\Rock\\loud"));
    EXPECT_TRUE(lent("Music 2\\other"));
    EXPECT_FALSE(lent("Music\\Rock\\loud"));

    build();
    EXPECT_EQ(node("Audio\\Rock\\loud")->Icon, TREE_ICON_IMAGE_LENT);
}

TEST_F(TreeTest, DroppingMovesIntoTheTargetCategory)
{
    image("Music/disc.fsi.kvs");
    image("Video/film.fsi.kvs");
    image("Video/Sub/x.fsi.kvs");
    const int32_t slot = load("Video/film.fsi.kvs");
    lend("Video\\film", 2);
    build();

    // Onto an image: into that image's category, as its last child, then sorted.
    ASSERT_TRUE(MoveTreeNode(m_tree, node("Video\\film"), node("Music\\disc"), true));
    EXPECT_TRUE(fs::exists(ImagesFolder + "/Music/film.fsi.kvs"));
    EXPECT_EQ(Slots[slot].ImageFile, ImagesFolder + "/Music/film.fsi.kvs");
    EXPECT_TRUE(lent("Music\\film"));
    EXPECT_THAT(captions(node("Music")), ElementsAre("disc", "film"));

    // To the root: the key has no leading separator, like the node's path.
    ASSERT_TRUE(MoveTreeNode(m_tree, node("Music\\film"), m_tree.root(), true));
    EXPECT_TRUE(lent("film"));
    EXPECT_EQ(node("film")->Parent, m_tree.root());

    // Into itself or below itself: refused, nothing moves.
    EXPECT_FALSE(MoveTreeNode(m_tree, node("Video"), node("Video\\Sub"), true));
    EXPECT_FALSE(MoveTreeNode(m_tree, node("Video"), node("Video"), true));
    EXPECT_FALSE(MoveTreeNode(m_tree, m_tree.root(), node("Video"), true));
    EXPECT_TRUE(fs::exists(ImagesFolder + "/Video/Sub/x.fsi.kvs"));

    // Every call is counted, the three refused ones included: 2 + 3 = 5.
    EXPECT_EQ(m_stats.counts["Tree.Drop"], 5);
    EXPECT_EQ(std::count(RunLog.Buffer.begin(), RunLog.Buffer.end(), "Rename proc."), 5);
}

TEST_F(TreeTest, MovingALentImageKeepsItsEntryWhenDisksMatchByName)
{
    image("Music/disc.fsi.kvs");
    fs::create_directories(ImagesFolder + "/Video");
    lend("Music\\disc", 2);
    // Sets the base setting that makes disks match by name; the entry must then follow the move.
    BSWriteValue(BS_PATH_BSTYPE, boolVariant(true));
    build();
    ASSERT_TRUE(MoveTreeNode(m_tree, node("Music\\disc"), node("Video"), true));
    const std::vector<LendingEntry> entries = BorrowEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Disk, "Video\\disc");
}

TEST_F(TreeTest, CreatingACategory)
{
    image("Music/disc.fsi.kvs");
    build();

    // Asked on an image, the new category is made in that image's category under a numbered
    // default name.
    TreeNode* made = CreateCategory(m_tree, node("Music\\disc"), "", true);
    ASSERT_NE(made, nullptr);
    EXPECT_THAT(made->Caption, ::testing::MatchesRegex("New Folder [0-9][0-9]?"));
    EXPECT_EQ(made->Parent, node("Music"));
    EXPECT_EQ(made->Icon, TREE_ICON_CATEGORY);
    EXPECT_TRUE(fs::is_directory(ImagesFolder + "/Music/" + made->Caption));

    TreeNode* top = CreateCategory(m_tree, m_tree.root(), "Games", true);
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(fs::is_directory(ImagesFolder + "/Games"));
    EXPECT_THAT(captions(m_tree.root()), ElementsAre("Games", "Music"));

    // A duplicate name and a name containing a separator are refused, and no node is added.
    EXPECT_EQ(CreateCategory(m_tree, m_tree.root(), "Games", true), nullptr);
    EXPECT_EQ(CreateCategory(m_tree, m_tree.root(), "a/b", true), nullptr);
    EXPECT_EQ(m_tree.root()->Children.size(), 2u);
}

TEST_F(TreeTest, DeletingUnloadsWhatWasInsideAndKeepsTheShownImage)
{
    image("Music/disc.fsi.kvs");
    image("Video/film.fsi.kvs");
    image("Video/Sub/x.fsi.kvs");
    image("Videos/y.fsi.kvs");
    load("Music/disc.fsi.kvs");
    load("Video/film.fsi.kvs");
    load("Video/Sub/x.fsi.kvs");
    const int32_t y = load("Videos/y.fsi.kvs");
    CurrentImage = y;
    lend("Music\\disc", 2);
    lend("Video\\film", 2);
    build();

    // The root can never be deleted.
    EXPECT_FALSE(DeleteTreeNode(m_tree, m_tree.root()));
    ASSERT_TRUE(DeleteTreeNode(m_tree, node("Video")));
    EXPECT_FALSE(fs::exists(ImagesFolder + "/Video"));
    const fs::path trash = m_dir / "xdg/Trash";
    EXPECT_TRUE(fs::exists(trash / "files/Video/Sub/x.fsi.kvs"));
    EXPECT_THAT(readFile(trash / "info/Video.trashinfo"),
                ::testing::HasSubstr("Path=" + ImagesFolder + "/Video\n"));
    // Slots compact: the two images under Video are unloaded, and y moves from slot 3 down to slot
    // 1, taking the shown image with it.
    EXPECT_EQ(Slots[0].ImageFile, ImagesFolder + "/Music/disc.fsi.kvs");
    EXPECT_EQ(Slots[1].ImageFile, ImagesFolder + "/Videos/y.fsi.kvs");
    EXPECT_FALSE(Slots[2].Loaded);
    EXPECT_EQ(CurrentImage, 1) << "the shown image moved down with its slot";
    // Each unload revalidates the shown image; the lists are refreshed once.
    EXPECT_THAT(m_ui.windowSteps, ElementsAre("checkCurrentPanel", "checkCurrentPanel",
                                              "updateImagesCombo", "updatePanel"));
    EXPECT_FALSE(lent("Video\\film"));
    EXPECT_TRUE(lent("Music\\disc"));
    EXPECT_EQ(node("Video"), nullptr);

    // An image goes to the trash too.
    ASSERT_TRUE(DeleteTreeNode(m_tree, node("Videos\\y")));
    EXPECT_FALSE(fs::exists(ImagesFolder + "/Videos/y.fsi.kvs"));
    EXPECT_TRUE(fs::exists(trash / "files/y.fsi.kvs"));
    EXPECT_FALSE(Slots[1].Loaded);
    EXPECT_EQ(CurrentImage, 0);

    // A second category of the same name gets its own place in the trash.
    fs::create_directories(ImagesFolder + "/Video");
    build();
    ASSERT_TRUE(DeleteTreeNode(m_tree, node("Video")));
    EXPECT_TRUE(fs::exists(trash / "info/Video.2.trashinfo"));
    EXPECT_TRUE(fs::is_directory(trash / "files/Video.2"));
}

TEST_F(TreeTest, DeletingTheShownImageShowsTheFirstLoadedOneNotItsSuccessor)
{
    image("a.fsi.kvs");
    image("b.fsi.kvs");
    image("c.fsi.kvs");
    load("a.fsi.kvs");
    CurrentImage = load("b.fsi.kvs");
    load("c.fsi.kvs");
    build();
    ASSERT_TRUE(DeleteTreeNode(m_tree, node("b")));
    // c slides down from slot 2, yet the shown image becomes slot 0.
    EXPECT_EQ(Slots[1].ImageFile, ImagesFolder + "/c.fsi.kvs") << "c moved down";
    EXPECT_EQ(CurrentImage, 0) << "the first loaded image, not the one that took the place";

    // The last loaded image gone: none is shown.
    UnloadSlot(1);
    // With no loaded image left, -1 means none is shown.
    ASSERT_TRUE(DeleteTreeNode(m_tree, node("a")));
    EXPECT_EQ(CurrentImage, -1);
}

TEST_F(TreeTest, PasteCopiesUnderAFreeNameAndMovesWithBookkeeping)
{
    image("Music/disc.fsi.kvs");
    image("Video/disc.fsi.kvs");
    image("Video/Sub/x.fsi.kvs");
    const int32_t slot = load("Music/disc.fsi.kvs");
    lend("Music\\disc", 2);
    build();

    // Copy into the same category: a second file, entries not copied.
    PasteResult copy = PasteTreeNode(m_tree, node("Music\\disc"), node("Music"), false);
    ASSERT_TRUE(copy.ok) << copy.error;
    EXPECT_TRUE(copy.reload);
    EXPECT_EQ(copy.newPath, ImagesFolder + "/Music/disc (2).fsi.kvs");
    EXPECT_EQ(readFile(copy.newPath), readFile(ImagesFolder + "/Music/disc.fsi.kvs"));
    EXPECT_FALSE(lent("Music\\disc (2)"));

    // A category copied whole.
    copy = PasteTreeNode(m_tree, node("Video"), node("Music"), false);
    ASSERT_TRUE(copy.ok) << copy.error;
    EXPECT_TRUE(fs::exists(ImagesFolder + "/Music/Video/Sub/x.fsi.kvs"));

    // Moving onto a taken name renames; the slot and the entry follow.
    build();
    // Dropping onto an image in Video moves into Video. Its name is taken there, so the moved
    // image becomes disc (2), and the slot and entry follow. It ends up first among Video's
    // children.
    PasteResult move = PasteTreeNode(m_tree, node("Music\\disc"), node("Video\\disc"), true);
    ASSERT_TRUE(move.ok) << move.error;
    EXPECT_EQ(move.target, "Video");
    EXPECT_EQ(Slots[slot].ImageFile, ImagesFolder + "/Video/disc (2).fsi.kvs");
    EXPECT_TRUE(lent("Video\\disc (2)"));
    EXPECT_FALSE(lent("Music\\disc"));
    EXPECT_EQ(node("Video")->Children.front()->Caption, "disc (2)");

    // Into itself: refused.
    move = PasteTreeNode(m_tree, node("Video"), node("Video\\Sub"), true);
    EXPECT_FALSE(move.ok);
    EXPECT_TRUE(fs::exists(ImagesFolder + "/Video/Sub/x.fsi.kvs"));
    // The refused paste is counted as well. Video holds exactly disc, disc (2) and Sub.
    EXPECT_EQ(m_stats.counts["Tree.Paste"], 4);
    const auto entries =
        std::distance(fs::directory_iterator(ImagesFolder + "/Video"), fs::directory_iterator());
    EXPECT_EQ(entries, 3) << "no temporary copy left behind";
}
