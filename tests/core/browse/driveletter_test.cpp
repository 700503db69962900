// Moving image roots to another drive: which roots a change moves and to
// what, the prefixes offered, the count shown before a run, and the run over
// the Images folder with its report, saves and counters.
#include "core/browse/driveletter.h"
#include "core/settings/lang.h"
#include "core/settings/settings.h"
#include "tests/core/catalog/catalogkit.h"

#include <gmock/gmock.h>

namespace {

using namespace catalogkit;
using ::testing::ElementsAre;

// One row of kMoves: the image root, the from and to prefixes, whether every letter drive moves,
// and the root expected afterwards.
struct MoveCase
{
    const char* root;
    const char* from;
    const char* to;
    bool all;
    const char* moved; // null: the root stays
};

// clang-format off
const MoveCase kMoves[] = {
    // Letter drives, as images made on Windows hold them.
    {"D:\\Music", "D:", "E:", false, "E:\\Music"},
    {"d:\\Video", "D:", "E:", false, "E:\\Video"},
    {"E:\\Docs", "D:", "E:", false, nullptr},
    {"D:", "d:\\", "E:", false, "E:"},
    {"D:Music", "D:", "E:", false, "E:Music"},
    {"\\\\server\\share", "D:", "E:", false, nullptr},
    {"D:\\Music\\Rock", "D:", "/media/cd/", false, "/media/cd/Music/Rock"},
    {"D:", "D:", "/media/cd", false, "/media/cd"},
    // Folders, matched exactly at a component boundary.
    {"/mnt/cdrom", "/mnt/cdrom", "/media/me/DISC", false, "/media/me/DISC"},
    {"/mnt/cdrom/Music", "/mnt/cdrom", "/media/me/DISC", false, "/media/me/DISC/Music"},
    {"/mnt/cdrom", "/mnt/cd", "/media/x", false, nullptr},
    {"/mnt/cdrom/a", "/mnt/cd", "/media/x", false, nullptr},
    {"/mnt/cd", "/mnt/cd//", "/media/x/", false, "/media/x"},
    {"/mnt/cd/", "/mnt/cd", "/media/x", false, "/media/x/"},
    {"/MNT/cd", "/mnt/cd", "/media/x", false, nullptr},
    {"/mnt/cdrom/Music", "/mnt/cdrom", "E:", false, "E:\\Music"},
    {"/data/a", "/", "/media/x", false, "/media/x/data/a"},
    {"/mnt/cd/a", "/mnt/cd", "/", false, "/a"},
    {"/mnt/cd", "/mnt/cd", "/", false, "/"},
    {"//server/share", "/", "/media/x", false, nullptr},
    {"/mnt/cdrom/x", "/mnt", "/mnt/cdrom", false, nullptr}, // already on the target
    {"/mnt/other", "/mnt", "/mnt/cdrom", false, "/mnt/cdrom/other"},
    {"relative/path", "/", "/media/x", false, nullptr},
    // "All": every letter drive, whatever the list says; folders only by prefix.
    {"C:\\x", "", "E:", true, "E:\\x"},
    {"D:", "/mnt", "E:", true, "E:"},
    {"E:\\y", "", "E:", true, nullptr},
    {"/mnt/cd", "", "E:", true, nullptr},
    {"/mnt/cd/x", "/mnt/cd", "E:", true, "E:\\x"},
    // Images without a root, and changes that cannot do anything.
    {"", "D:", "E:", false, nullptr},
    {"", "/mnt", "/media", false, nullptr},
    {"D:\\x", "D:", "d:\\", false, nullptr},
    {"/mnt/a", "/mnt/", "/mnt", false, nullptr},
    {"/mnt/a", "/mnt", "", false, nullptr},
    {"/mnt/a", "mnt", "/media", false, nullptr},
};
// clang-format on

TEST(DriveChange, MovesTheRootsOnThePrefix)
{
    // Drive letters match in either case, including a bare letter, while folder prefixes match
    // case-sensitively and only at a component boundary. Trailing slashes on from and to are
    // dropped, a root's own trailing slash is kept, and a move between letter and folder forms
    // turns the separators round, as D:\Music\Rock becomes /media/cd/Music/Rock.
    for (const MoveCase& c : kMoves) {
        // The fourth field is the save flag, which the run tests set to false to keep images
        // unsaved.
        const DriveChange change{c.from, c.to, c.all, true};
        const std::optional<std::string> moved = ChangedRoot(c.root, change);
        // nullopt stands for a root that stays, which covers // shares, relative and empty roots,
        // and changes whose from and to name the same place.
        if (c.moved)
            EXPECT_EQ(moved, std::optional<std::string>(c.moved))
                << c.root << " | " << c.from << " -> " << c.to;
        else
            EXPECT_EQ(moved, std::nullopt) << c.root << " | " << c.from << " -> " << c.to;
    }
}

TEST(DriveChange, OffersTheLettersAndFoldersInUse)
{
    // Roots of every kind: folder paths, letters in either case, an empty root, the bare /, a //
    // share and a relative path.
    const std::vector<ImageRoot> roots = {
        {"", "", "/mnt/cdrom/Music"},
        {"", "", "d:\\x"},
        {"", "", "/media/me/A/"},
        {"", "", "D:"},
        {"", "", ""},
        {"", "", "/"},
        {"", "", "C:"},
        {"", "", "//srv/x"},
        {"", "", "rel/x"},
    };
    // Letters come upper-cased, once each and ahead of the folders; each folder root offers every
    // ancestor below / as well as itself, without a trailing slash, while the empty root, /, //
    // shares and relative paths offer nothing.
    EXPECT_THAT(RootPrefixesInUse(roots),
                ElementsAre("C:", "D:", "/media", "/media/me", "/media/me/A", "/mnt", "/mnt/cdrom",
                            "/mnt/cdrom/Music"));
}

TEST(DriveChange, PreviewCountsImagesAndDifferentRoots)
{
    const std::vector<ImageRoot> roots = {
        {"", "", "/mnt/cdrom"},  {"", "", "/mnt/cdrom"}, {"", "", "/mnt/cdrom/Music"},
        {"", "", "/mnt/cdrom2"}, {"", "", ""},
    };
    // images counts every root, empty ones too; changed counts the three under /mnt/cdrom at a
    // component boundary, leaving out /mnt/cdrom2; roots counts the two distinct roots among those
    // three.
    const DrivePreview p = PreviewDriveChange(roots, {"/mnt/cdrom", "/media/x", false, true});
    EXPECT_EQ(p.images, 5);
    EXPECT_EQ(p.changed, 3);
    EXPECT_EQ(p.roots, 2);
    // A target equal to the source once its trailing slash is dropped changes nothing.
    EXPECT_EQ(PreviewDriveChange(roots, {"/mnt/cdrom", "/mnt/cdrom/", false, true}).changed, 0);
}

// Builds an image with a root in a scratch slot, saves it to file, frees the slot.
void saveImage(const std::string& file, const std::string& title, const std::string& root)
{
    // The last slot serves as scratch, away from the low slots the tests load into.
    const int32_t scratch = SLOT_COUNT - 1;
    {
        ImageBuilder b(scratch, title);
        // Without a root, the default root record is deleted outright, so the saved file has none.
        if (root.empty())
            kvs_Delete(b.db, kvsq_d2GetR(b.db, FSI_PATH_ROOT_DEFAULT));
        else
            kvs_dsWriteString(b.db, FSI_PATH_ROOT_DEFAULT, root, 1, 4);
    }
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    Slots[scratch].ImageFile = file;
    // The file name is set on the slot first, because SaveFSI writes the slot to that file.
    ASSERT_EQ(SaveFSI(scratch), SAVEFSI_OK);
    UnloadSlot(scratch);
}

std::string rootOf(KvsDB* db)
{
    std::string root;
    kvsq_dsReadString(db, FSI_PATH_ROOT_DEFAULT, "<none>", 1, 4, &root);
    return root;
}

std::string rootInFile(const std::string& file)
{
    KvsDB db{};
    // Reads the file into a standalone database, apart from any slot.
    EXPECT_EQ(kvs_dbLoad(&db, file, 3), KVS_OK);
    const std::string root = rootOf(&db);
    kvs_dbDestroy(&db);
    return root;
}

class DriveRun : public CatalogTest
{
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        // The root folder is set to the temp folder before ConfLoad and LP_start; ImagesFolder is
        // read only after them.
        SetRootFolder(tmp.path);
        ClearMode = false;
        ConfLoad();
        LP_start();
        images = ImagesFolder;
        // Two images on /mnt/cdrom and below it, one on /mnt/cdrom2, which matches the prefix only
        // as text, one with no root, and a file that is not an image.
        saveImage(images + "/Music/disc 1.fsi.kvs", "Disc 1", "/mnt/cdrom");
        saveImage(images + "/Music/disc 2.fsi.kvs", "Disc 2", "/mnt/cdrom/Music");
        saveImage(images + "/films.fsi.kvs", "Films", "/mnt/cdrom2");
        saveImage(images + "/bare.fsi.kvs", "Bare", "");
        writeFile(images + "/broken.fsi.kvs", "no image");
    }
    void TearDown() override
    {
        ConfEnd();
        CatalogTest::TearDown();
    }
    // Finds the slot loaded from a file below Images.
    int32_t slotOf(const std::string& rel) { return FindSlotByFile(images + "/" + rel, -1); }

    std::string images;
    std::vector<std::string> memo;
    // Collects, in order, the report lines that RunDriveChange sends.
    DriveMemo record = [this](const std::string& line) { memo.push_back(line); };
};

TEST_F(DriveRun, ChangesSavesAndReportsEveryImage)
{
    // One image is loaded before the run, from outside the Images folder.
    saveImage(tmp / "elsewhere/other.fsi.kvs", "Other", "/mnt/cdrom/Other");
    // Loaded into slot 0, so the run has to handle an image already in a slot besides the ones it
    // loads itself.
    ASSERT_EQ(LoadFSI(tmp / "elsewhere/other.fsi.kvs", 0), LOADFSI_OK);

    const std::vector<ImageRoot> before = ImageRootsForChange(images);
    // broken.fsi.kvs cannot be read as an image, so it is not among the roots.
    ASSERT_EQ(before.size(), 5u); // the loaded one and the four readable files
    EXPECT_EQ(before[0].title, "Other");
    const DriveChange change{"/mnt/cdrom", "/media/me/DISC", false, true};
    const DrivePreview preview = PreviewDriveChange(before, change);
    EXPECT_EQ(preview.changed, 3);
    EXPECT_EQ(preview.images, 5);
    // Three distinct roots now, because /mnt/cdrom/Other joins /mnt/cdrom and /mnt/cdrom/Music.
    EXPECT_EQ(preview.roots, 3);
    EXPECT_FALSE(Slots[1].Loaded); // counting loads nothing

    // The run loads every image, rewrites the matching roots, saves the changed images and reports
    // each step through record.
    const DriveChangeResult result = RunDriveChange(change, record);
    EXPECT_TRUE(result.ran);
    EXPECT_EQ(result.changed, 3);
    // loaded counts the four readable Images files plus the image already in slot 0.
    EXPECT_EQ(result.loaded, 5);
    EXPECT_EQ(result.saved, 3);
    EXPECT_EQ(rootInFile(images + "/Music/disc 1.fsi.kvs"), "/media/me/DISC");
    EXPECT_EQ(rootInFile(images + "/Music/disc 2.fsi.kvs"), "/media/me/DISC/Music");
    EXPECT_EQ(rootInFile(images + "/films.fsi.kvs"), "/mnt/cdrom2");
    EXPECT_EQ(rootInFile(images + "/bare.fsi.kvs"), "<none>");
    EXPECT_EQ(rootInFile(tmp / "elsewhere/other.fsi.kvs"), "/media/me/DISC/Other");
    // Every changed image was saved, so no slot is left modified.
    for (int32_t slot = 0; slot < SLOT_COUNT; ++slot)
        EXPECT_FALSE(Slots[slot].Modified) << slot;

    // Slots in slot order: the one loaded before, then the Images folder's
    // sub-folders before its own files.
    const std::string arrow = "  \xE2\x86\x92  ";
    // Only changed images are reported; films and bare show up only in the final count.
    EXPECT_THAT(memo,
                ElementsAre("Loading all images...",
                            "Changed:", "Image \"Other\" - letter is changed.",
                            "    /mnt/cdrom/Other" + arrow + "/media/me/DISC/Other",
                            "Image \"Other\" - saved.", "Image \"Disc 1\" - letter is changed.",
                            "    /mnt/cdrom" + arrow + "/media/me/DISC",
                            "Image \"Disc 1\" - saved.", "Image \"Disc 2\" - letter is changed.",
                            "    /mnt/cdrom/Music" + arrow + "/media/me/DISC/Music",
                            "Image \"Disc 2\" - saved.", "---", "Process finished. Changed: 3/5."));
    // The statistic under this key rises by one for each run that ran.
    EXPECT_EQ(variantToInt32(StatGet("U10.GO", intVariant(0)), 0), 1);
    EXPECT_THAT(ui.windowSteps, ::testing::Contains("refreshPanels"));
    EXPECT_GE(ui.events, static_cast<int>(memo.size())); // the window repaints after each line

    // Run again: nothing is left on the old prefix.
    memo.clear();
    // The first run saved the new roots, so the second finds nothing left to change but still
    // loads and counts five images.
    EXPECT_EQ(RunDriveChange(change, record).changed, 0);
    EXPECT_EQ(memo.back(), "Process finished. Changed: 0/5.");
    EXPECT_EQ(variantToInt32(StatGet("U10.GO", intVariant(0)), 0), 2);
}

TEST_F(DriveRun, WithoutSaveTheImagesAreOnlyModified)
{
    const std::string before = rootInFile(images + "/Music/disc 1.fsi.kvs");
    // With save off, the two /mnt/cdrom images change only in their slots, and their roots take
    // the letter form with backslashes.
    const DriveChangeResult result = RunDriveChange({"/mnt/cdrom", "E:", false, false}, record);
    EXPECT_EQ(result.changed, 2);
    EXPECT_EQ(result.saved, 0);
    const int32_t disc1 = slotOf("Music/disc 1.fsi.kvs");
    ASSERT_GE(disc1, 0);
    EXPECT_TRUE(Slots[disc1].Modified);
    EXPECT_EQ(rootOf(&Slots[disc1].DB), "E:");
    EXPECT_EQ(rootOf(&Slots[slotOf("Music/disc 2.fsi.kvs")].DB), "E:\\Music");
    // films' root lies outside the prefix, so its slot stays unmodified.
    EXPECT_FALSE(Slots[slotOf("films.fsi.kvs")].Modified);
    EXPECT_EQ(rootInFile(images + "/Music/disc 1.fsi.kvs"), before);
    EXPECT_EQ(
        std::count_if(memo.begin(), memo.end(),
                      [](const std::string& l) { return l.find("saved.") != std::string::npos; }),
        0);
}

TEST_F(DriveRun, AnImageThatCannotBeSavedStaysModified)
{
    // A path below a regular file cannot be written, even by root.
    writeFile(tmp / "plain", "x");
    // Loaded from a good file and then given an unwritable file name, so only the save fails.
    saveImage(tmp / "other.fsi.kvs", "Other", "D:\\Films");
    ASSERT_EQ(LoadFSI(tmp / "other.fsi.kvs", 0), LOADFSI_OK);
    Slots[0].ImageFile = tmp / "plain/other.fsi.kvs";

    const DriveChangeResult result = RunDriveChange({"D:", "/media/cd", false, true}, record);
    EXPECT_EQ(result.changed, 1);
    EXPECT_EQ(result.saved, 0);
    // A failed save leaves the new root in the slot and the slot still modified.
    EXPECT_TRUE(Slots[0].Modified);
    EXPECT_EQ(rootOf(&Slots[0].DB), "/media/cd/Films");
    // The registry tells of the failed save (and of the file that is no image).
    EXPECT_EQ(std::count_if(ui.messages.begin(), ui.messages.end(),
                            [&](const std::string& m) {
                                return m.find(tmp / "plain/other.fsi.kvs") != std::string::npos;
                            }),
              1);
    EXPECT_THAT(memo, ::testing::Not(::testing::Contains("Image \"Other\" - saved.")));
}

TEST_F(DriveRun, AChangeThatCannotDoAnythingDoesNotRun)
{
    // A letter moved onto itself in another case, an empty target, and an empty source without
    // all: each is refused before anything is loaded.
    for (const DriveChange& change :
         {DriveChange{"D:", "d:", false, true}, DriveChange{"/mnt", "", false, true},
          DriveChange{"", "/media", false, true}}) {
        EXPECT_FALSE(RunDriveChange(change, record).ran);
    }
    EXPECT_TRUE(memo.empty());
    EXPECT_FALSE(Slots[0].Loaded);
    EXPECT_EQ(variantToInt32(StatGet("U10.GO", intVariant(0)), 0), 0);
}

} // namespace
