/*
 * Tests the registry of numbered image slots in Slots, using CatalogTest's fixture. The fixture's
 * ui collects messages, progress and splash texts, and RunLog holds the log lines. The tests cover
 * loading and saving image files, spotting an image already loaded under another path, and
 * refusing files that are not images. They also cover packing and swapping slots, lookups by file
 * and serial, combo-box lines, and loading a whole images folder through Images_LoadAll. saveImage
 * makes files on disk through a scratch slot, the last one by default, and frees it again. This
 * leaves the slots under test empty.
 */
#include "catalogkit.h"
#include "core/catalog/objects.h"
#include "core/settings/lang.h"
#include "platform/kvs/testing.h"
#include "tests/kit/unprivileged.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <gmock/gmock.h>

namespace {

using namespace catalogkit;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Builds an image in a scratch slot, saves it to file and frees the slot.
void saveImage(const std::string& file, const std::string& title, int32_t scratch = SLOT_COUNT - 1)
{
    {
        ImageBuilder b(scratch, title);
        b.file(b.image, title + ".txt", 1);
    }
    // SaveFSI is given a path whose folders may not exist yet, so they are made first.
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    Slots[scratch].ImageFile = file;
    // An ASSERT inside a void helper only returns from the helper. The calling test records the
    // failure and goes on.
    ASSERT_EQ(SaveFSI(scratch), SAVEFSI_OK);
    // Freeing the scratch slot lets the caller load the saved file into any slot, including that
    // one.
    UnloadSlot(scratch);
}

using Registry = CatalogTest;

TEST_F(Registry, LoadBindsTheSlot)
{
    const std::string file = tmp / "Disc.fsi.kvs";
    saveImage(file, "My disc");
    int32_t found = -1;
    // The third argument receives the slot that holds the image: here the requested slot 3.
    ASSERT_EQ(LoadFSI(file, 3, &found), LOADFSI_OK);
    EXPECT_EQ(found, 3);
    const VirtualPanel& p = Slots[3];
    EXPECT_TRUE(p.Loaded);
    EXPECT_FALSE(p.Modified);
    EXPECT_EQ(p.Title, "My disc");
    EXPECT_EQ(p.ImageFile, file);
    // ImageDirId must equal the node the slot's own database finds under the name "image".
    EXPECT_EQ(p.ImageDirId, kvsq_d2GetR(const_cast<KvsDB*>(&p.DB), "image"));
    EXPECT_GT(p.DirMaskId, 0);
    EXPECT_GT(p.FileMaskId, 0);
    EXPECT_GT(p.RootsId, 0);
    EXPECT_GT(p.RpsId, 0);
    // After a load, navigation starts at the image root with depth 0.
    EXPECT_EQ(p.DB.NavStack[0], p.ImageDirId);
    EXPECT_EQ(p.DB.NavDepth, 0);
    EXPECT_TRUE(logged("[TheOut] LoadFSI()> open " + file));
    EXPECT_TRUE(logged("[TheOut] LoadFSI()> init done"));
    // The slot's messages go to the run log.
    IV(&Slots[3].DB, "hello");
    EXPECT_TRUE(logged("[TheOut] VPanel>hello"));
}

// The same file under another name (a link, "." in the path) is one image;
// a name differing in letter case is another file on Linux.
TEST_F(Registry, AnImageIsNotLoadedTwiceWhateverItsPathIsCalled)
{
    const std::string file = tmp / "Disc.fsi.kvs";
    saveImage(file, "d");
    ASSERT_EQ(LoadFSI(file, 0), LOADFSI_OK);
    // A link gives a second name for the same file on disk.
    std::filesystem::create_symlink(file, tmp / "link.fsi.kvs");
    int32_t found = -1;
    // Both other names resolve to the loaded file. LoadFSI answers LOADFSI_ALREADY, reports slot 0
    // through found, and leaves slot 4 unloaded.
    for (const std::string& other : {tmp / "./Disc.fsi.kvs", tmp / "link.fsi.kvs"}) {
        found = -1;
        EXPECT_EQ(LoadFSI(other, 4, &found), LOADFSI_ALREADY) << other;
        EXPECT_EQ(found, 0) << other;
        EXPECT_FALSE(Slots[4].Loaded);
    }
    EXPECT_THAT(ui.progress, ElementsAre(" - Already loaded.", " - Already loaded."));
    EXPECT_TRUE(logged("[TheOut] LoadFSI()> image already uploaded"));
    // Found even when there is no free slot to load into.
    EXPECT_EQ(LoadFSI(file, -1, &found), LOADFSI_ALREADY);

    // A save writes a new file in the old one's place: the link still leads
    // to the loaded image.
    ASSERT_EQ(SaveFSI(0), SAVEFSI_OK);
    EXPECT_EQ(FindLoadedImage(tmp / "link.fsi.kvs"), 0);

    // On a case-sensitive file system DISC.fsi.kvs is a separate copy. It loads into slot 4 of its
    // own, while the link still maps to slot 0.
    std::filesystem::copy_file(file, tmp / "DISC.fsi.kvs");
    EXPECT_EQ(LoadFSI(tmp / "DISC.fsi.kvs", 4, &found), LOADFSI_OK);
    EXPECT_EQ(found, 4);
    EXPECT_EQ(FindLoadedImage(tmp / "link.fsi.kvs"), 0);
}

TEST_F(Registry, WhatIsNoImageIsRefusedAndTheSlotFreed)
{
    // A kvs database of another identity, a text file, a missing file, a folder.
    KvsDB other{};
    kvs_dbStart(&other);
    kvs_dbCreateDefault(&other, 0);
    // Writing "FSI Old" at the format-id path gives this database an identity the test expects
    // LoadFSI to reject.
    kvs_dsWriteString(&other, FSI_PATH_FORMAT_ID, "FSI Old", 1, 4);
    ASSERT_EQ(kvs_dbSave(&other, tmp / "other.fsi.kvs", 2), KVS_OK);
    kvs_dbDestroy(&other);
    writeFile(tmp / "text.fsi.kvs", "just some text\n");
    std::filesystem::create_directory(tmp / "folder.fsi.kvs");

    // Every kind of non-image gets the same result and exactly one message quoting the full path,
    // and the slot stays unloaded.
    for (const char* name :
         {"other.fsi.kvs", "text.fsi.kvs", "missing.fsi.kvs", "folder.fsi.kvs"}) {
        SCOPED_TRACE(name);
        ui.messages.clear();
        const std::string file = tmp / name;
        EXPECT_EQ(LoadFSI(file, 2), LOADFSI_WRONG_FORMAT);
        EXPECT_FALSE(Slots[2].Loaded);
        EXPECT_THAT(ui.messages, ElementsAre("\"" + file + "\" - wrong FSI format!"));
    }
    EXPECT_TRUE(logged("[TheOut] LoadFSI()> ERROR wrong format"));
    // A slot number equal to SLOT_COUNT is out of range. Even for a file of the wrong format the
    // answer is LOADFSI_NO_SLOT, so the slot check takes precedence.
    EXPECT_EQ(LoadFSI(tmp / "text.fsi.kvs", SLOT_COUNT), LOADFSI_NO_SLOT);
}

TEST_F(Registry, UnloadAndPackMovesTheSlotsAboveDown)
{
    // Slot i holds a single file of i bytes, so FolderTotal(i, -1) tells which image ended up in a
    // slot after the move.
    for (int32_t i = 0; i <= 5; ++i) {
        ImageBuilder b(i, "image " + std::to_string(i));
        b.file(b.image, "f" + std::to_string(i), i);
    }
    UnloadAndPack(2);
    for (int32_t i = 0; i <= 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(Slots[i].Loaded);
        // Slots 0 and 1 keep their images. From 2 up each slot holds the image from one above, so
        // slot 2 now has image 3.
        const int want = i < 2 ? i : i + 1;
        EXPECT_EQ(Slots[i].Title, "image " + std::to_string(want));
        // The moved database still works: its node 0 and its objects.
        std::string title;
        // Reading node 0 through the moved KvsDB shows the database still works in its new place.
        kvs_sGet(&Slots[i].DB, 0, &title);
        EXPECT_EQ(title, "image " + std::to_string(want));
        EXPECT_EQ(FolderTotal(i, -1), want);
    }
    EXPECT_FALSE(Slots[5].Loaded);
    // Six images minus one leaves slot 5 as the lowest free slot.
    EXPECT_EQ(FirstFreeSlot(), 5);
}

TEST_F(Registry, SwappedSlotsKeepWorkingDatabases)
{
    ImageBuilder a(0, "A");
    a.file(a.image, "a.txt", 10);
    ImageBuilder b(1, "B");
    // B's only file sits inside a folder, so its total of 20 is counted through a subfolder.
    b.file(b.childrenOf(b.folder(b.image, "dir")), "b.txt", 20);
    // Each file path travels with its image. After the swap, saving slot 0 writes B.fsi.kvs.
    Slots[0].ImageFile = tmp / "A.fsi.kvs";
    Slots[1].ImageFile = tmp / "B.fsi.kvs";
    SwapSlots(0, 1);

    EXPECT_EQ(Slots[0].Title, "B");
    EXPECT_EQ(Slots[1].Title, "A");
    EXPECT_EQ(FolderTotal(0, -1), 20);
    EXPECT_EQ(FolderTotal(1, -1), 10);
    // Both can still change and be written and read back.
    EXPECT_TRUE(SetImageComment(0, "now B", false));
    EXPECT_EQ(SaveFSI(0), SAVEFSI_OK);
    EXPECT_EQ(SaveFSI(1), SAVEFSI_OK);
    UnloadSlot(0);
    UnloadSlot(1);
    // Loading B.fsi.kvs back into slot 7 shows that the comment set on slot 0, which held B after
    // the swap, was saved into B's file.
    ASSERT_EQ(LoadFSI(tmp / "B.fsi.kvs", 7), LOADFSI_OK);
    std::string diz;
    kvsq_dsReadString(&Slots[7].DB, FSI_PATH_INFO_DIZ, "", 1, 4, &diz);
    EXPECT_EQ(diz, "now B");
    EXPECT_EQ(FolderTotal(7, -1), 20);
}

TEST_F(Registry, AFailedSaveIsReportedAndTheImageStaysModified)
{
    // A path below a regular file cannot be written, even by root.
    writeFile(tmp / "plain", "x");
    ImageBuilder b(0);
    Slots[0].ImageFile = tmp / "plain/Disc.fsi.kvs";
    // Modified is cleared first, so the check below shows that the failed save itself marks the
    // image modified.
    Slots[0].Modified = false;
    const int32_t result = SaveFSI(0);
    // A failed save returns a positive code, and both the message and the log line quote it.
    EXPECT_GT(result, 0);
    EXPECT_TRUE(Slots[0].Modified);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_THAT(ui.messages[0], HasSubstr(tmp / "plain/Disc.fsi.kvs"));
    EXPECT_THAT(ui.messages[0], HasSubstr("Error (" + std::to_string(result) + ")"));
    EXPECT_TRUE(logged("  SaveFSI.kvs_dbSave = " + std::to_string(result)));
    EXPECT_FALSE(std::filesystem::exists(tmp / "plain/Disc.fsi.kvs"));

    // Once the place is writable again, the same slot saves.
    Slots[0].ImageFile = tmp / "Disc.fsi.kvs";
    EXPECT_EQ(SaveFSI(0), SAVEFSI_OK);
    EXPECT_FALSE(Slots[0].Modified);
}

TEST_F(Registry, AFailedSaveTellsTheSystemsReason)
{
    ImageBuilder b(0);
    // A full disk, through the store's write hook.
    Slots[0].ImageFile = tmp / "Disc.fsi.kvs";
    // The store's test hook makes writes fail after 100 bytes. Passing -1 right after the call
    // restores normal writing for the rest of the run.
    kvs::testing::setWriteFailureAfter(100);
    const int32_t full = SaveFSI(0);
    kvs::testing::setWriteFailureAfter(-1);
    EXPECT_EQ(full, KVS_E_IO);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_THAT(ui.messages[0],
                HasSubstr("cannot write \"" + Slots[0].ImageFile + "\": No space left on device"));

    // A folder the user may not write.
    const std::string locked = tmp / "locked";
    std::filesystem::create_directories(locked);
    Slots[0].ImageFile = locked + "/Disc.fsi.kvs";
    // unprivileged::run performs the check without root rights, since root could write the folder
    // anyway. chmod 0555 leaves it readable and enterable but not writable. The lambda returns
    // true only if the error code, the message count and the message text all match.
    const auto outcome = unprivileged::run(tmp.path, [&] {
        ::chmod(locked.c_str(), 0555);
        return SaveFSI(0) == KVS_E_IO && ui.messages.size() == 2 &&
               ui.messages[1].find("cannot write \"" + Slots[0].ImageFile +
                                   "\": Permission denied") != std::string::npos;
    });
    EXPECT_EQ(outcome, unprivileged::Passed) << unprivileged::describe(outcome);
}

TEST_F(Registry, SavingAnUnchangedImageWritesANewModificationTime)
{
    ImageBuilder b(0);
    // The modification time stored before saving. Nothing else changes the image, so any
    // difference comes from the save.
    const int32_t before = kvsq_dsReadInt32(b.db, FSI_PATH_INFO_MODRTIME, 0, 1, 4);
    Slots[0].ImageFile = tmp / "Disc.fsi.kvs";
    // low and high bracket the save. The saved time, turned into a date-time, must lie between
    // them.
    const int32_t low = PackedNow();
    ASSERT_EQ(SaveFSI(0), SAVEFSI_OK);
    const int32_t high = PackedNow();
    EXPECT_TRUE(logged("  SaveFSI.kvs_dbSave = 0"));

    KvsDB saved{};
    // Loading the file into a fresh KvsDB shows what was written to disk rather than what the slot
    // holds in memory.
    ASSERT_EQ(kvs_dbLoad(&saved, tmp / "Disc.fsi.kvs", 3), KVS_OK);
    const int32_t after = kvsq_dsReadInt32(&saved, FSI_PATH_INFO_MODRTIME, 0, 1, 4);
    kvs_dbDestroy(&saved);
    EXPECT_NE(after, before);
    EXPECT_GE(PackedToDateTime(after), PackedToDateTime(low));
    EXPECT_LE(PackedToDateTime(after), PackedToDateTime(high));
}

TEST_F(Registry, NothingIsSavedForNoImage)
{
    // A negative slot, an empty one and one past the end all give SAVEFSI_NO_IMAGE, and none of
    // them writes a log line.
    EXPECT_EQ(SaveFSI(-1), SAVEFSI_NO_IMAGE);
    EXPECT_EQ(SaveFSI(9), SAVEFSI_NO_IMAGE);
    EXPECT_EQ(SaveFSI(SLOT_COUNT), SAVEFSI_NO_IMAGE);
    EXPECT_TRUE(RunLog.Buffer.empty());
}

TEST_F(Registry, FindSlotsByFileAndSerial)
{
    ImageBuilder a(0);
    ImageBuilder b(1);
    ImageBuilder c(2);
    Slots[0].ImageFile = "/img/A.fsi.kvs";
    // Slots 1 and 2 share a path that differs from slot 0's only in letter case.
    Slots[1].ImageFile = "/img/a.fsi.kvs";
    Slots[2].ImageFile = "/img/a.fsi.kvs";
    kvs_dsWriteInt32(b.db, FSI_PATH_INFO_SN, 0x1234, 1, 4);
    kvs_dsWriteInt32(c.db, FSI_PATH_INFO_SN, 0x1234, 1, 4);

    // The second argument is the slot to search after, and -1 searches from the start. The next
    // match after 1 is 2. A.fsi.kvs after slot 0 finds nothing, because the file lookup heeds
    // letter case.
    EXPECT_EQ(FindSlotByFile("/img/a.fsi.kvs", -1), 1);
    EXPECT_EQ(FindSlotByFile("/img/a.fsi.kvs", 1), 2);
    EXPECT_EQ(FindSlotByFile("/img/A.fsi.kvs", 0), -1);
    EXPECT_EQ(FindSlotBySerial(0x1234, -1), 1);
    EXPECT_EQ(FindSlotBySerial(0x1234, 1), 2);
    EXPECT_EQ(FindSlotBySerial(0x9999, -1), -1);
    // A slot without a serial reads as -1.
    EXPECT_EQ(FindSlotBySerial(-1, -1), 0);
}

TEST_F(Registry, EmptyImages)
{
    EXPECT_TRUE(IsImageEmpty(0));
    // Slot -1 counts as empty rather than as an error.
    EXPECT_TRUE(IsImageEmpty(-1));
    ImageBuilder b(0);
    // A new builder image with no files in it still counts as empty.
    EXPECT_TRUE(IsImageEmpty(0));
    b.file(b.image, "x", 1);
    EXPECT_FALSE(IsImageEmpty(0));
}

TEST_F(Registry, RelativeToImagesOnlyAtANameBoundary)
{
    ImagesFolder = "/data/Images";
    EXPECT_EQ(RelativeToImages("/data/Images/cat/a.fsi.kvs"), "/cat/a.fsi.kvs");
    // The images folder itself maps to the empty string.
    EXPECT_EQ(RelativeToImages("/data/Images"), "");
    // Images2 starts with the folder's text but is another name. A folder written in another
    // letter case is also outside, so both paths come back unchanged.
    EXPECT_EQ(RelativeToImages("/data/Images2/a.fsi.kvs"), "/data/Images2/a.fsi.kvs");
    EXPECT_EQ(RelativeToImages("/data/images/a.fsi.kvs"), "/data/images/a.fsi.kvs");
    EXPECT_EQ(RelativeToImages("/elsewhere/a"), "/elsewhere/a");
    // At most 255 characters, counted as characters, not bytes.
    std::string longPath = "/data/Images/";
    for (int i = 0; i < 300; ++i)
        longPath += "\xD0\x96"; // Ж
    const std::string rest = RelativeToImages(longPath);
    // 300 two-byte characters are cut to 255 characters: the leading slash plus 254 of them, which
    // is 509 bytes.
    EXPECT_EQ(rest.size(), 1u + 254u * 2u);
    ImagesFolder.clear();
}

TEST_F(Registry, ImagesComboLinesNameEverySlotUpToTheHighestLoaded)
{
    // With nothing loaded there are no lines at all, not even blank ones.
    EXPECT_TRUE(ImagesComboLines().empty());
    ImagesFolder = "/data/Images";
    // Slot 0's title equals its relative path except for letter case, so its line is the path
    // alone.
    ImageBuilder a(0, "music/disc 1");
    // Unlike RelativeToImages, the combo lines drop the images folder even when the path spells it
    // in another letter case. Slot 1 stays free and shows as a single blank.
    ImageBuilder c(2, "  ");
    ImageBuilder d(3, "Holiday");
    Slots[0].ImageFile = "/data/images/Music/Disc 1.fsi.kvs"; // the folder in another case
    // A file outside the images folder keeps its full path. Its upper-case ending is still
    // removed, and its blank title adds nothing.
    Slots[2].ImageFile = "/elsewhere/loose.FSI.KVS";
    Slots[3].ImageFile = "/data/Images/Photos/2024.fsi.kvs";
    // A title that says the same as the path, or nothing, is left out; a free
    // slot below the highest loaded one is a blank line.
    EXPECT_THAT(ImagesComboLines(),
                ElementsAre("Music/Disc 1", " ", "/elsewhere/loose", "Photos/2024 - \"Holiday\""));
    ImagesFolder.clear();
}

class LoadAll : public CatalogTest
{
protected:
    // Lays out saved images under tmp/Images in two levels of subfolders, with names in mixed
    // letter case. It adds a file with an ending after .fsi.kvs, a file that is not a database,
    // and a text file without the image ending.
    void SetUp() override
    {
        CatalogTest::SetUp();
        root = tmp / "Images";
        saveImage(root + "/a/b/2.fsi.kvs", "2");
        saveImage(root + "/a/1.fsi.kvs", "1");
        saveImage(root + "/B/3.fsi.kvs", "3");
        saveImage(root + "/Z.fsi.kvs", "Z");
        saveImage(root + "/c.fsi.kvs.bak", "c");
        writeFile(root + "/bad.fsi.kvs", "not a database");
        writeFile(root + "/notes.txt", "ignored");
        ImagesFolder = root;
        checks = 0;
        // The handler counts how often the after-load step runs. checks is static so the
        // capture-less lambda can reach it.
        setAfterLoadAllHandler([] { ++checks; });
    }
    void TearDown() override
    {
        // The handler is cleared so that later tests do not call back into this fixture.
        setAfterLoadAllHandler(nullptr);
        ImagesFolder.clear();
        CatalogTest::TearDown();
    }
    // Collects the titles of loaded slots in slot order.
    std::vector<std::string> titles() const
    {
        std::vector<std::string> t;
        for (const VirtualPanel& p : Slots) {
            if (p.Loaded)
                t.push_back(p.Title);
        }
        return t;
    }

    std::string root;
    static inline int checks = 0;
};

TEST_F(LoadAll, SubFoldersFirstThenFilesInNameOrder)
{
    Images_LoadAll(root + "/");
    // a before B (letter case ignored); a\b before a; "bad" refused, its slot
    // reused; a name with ".fsi.kvs" inside is taken.
    EXPECT_THAT(titles(), ElementsAre("2", "1", "3", "c", "Z"));
    // Splash texts show each file relative to the root without .fsi.kvs. bad is read and then
    // refused, and c.fsi.kvs.bak keeps its whole name. The window update comes last.
    EXPECT_THAT(ui.splash, ElementsAre("Reading \"a/b/2\"", "Reading \"a/1\"", "Reading \"B/3\"",
                                       "Reading \"bad\"", "Reading \"c.fsi.kvs.bak\"",
                                       "Reading \"Z\"", "Updating window"));
    EXPECT_THAT(ui.messages, ElementsAre("\"" + root + "/bad.fsi.kvs\" - wrong FSI format!"));
    EXPECT_THAT(ui.calls, ElementsAre("splashStart", "splashStop"));
    ASSERT_FALSE(ui.fractions.empty());
    // Progress only rises and ends at exactly 1.
    EXPECT_DOUBLE_EQ(ui.fractions.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(ui.fractions.begin(), ui.fractions.end()));
    // A load of the whole images folder runs the after-load handler once, and the window steps
    // follow in a fixed order.
    EXPECT_EQ(checks, 1);
    EXPECT_THAT(ui.windowSteps, ElementsAre("updateImagesCombo", "updatePanel"));
    EXPECT_TRUE(logged("Images_LoadAll()"));
    EXPECT_TRUE(logged("[TheOut] Images_LoadAll()> update all"));
    EXPECT_EQ(RunLog.Buffer.back(), "Images_LoadAll() end");
}

TEST_F(LoadAll, ACategoryAloneKeepsTheLendingEntries)
{
    // Loading only subfolder a picks up its two images, but checks stays 0: the after-load handler
    // does not run.
    Images_LoadAll(root + "/a");
    EXPECT_THAT(titles(), ElementsAre("2", "1"));
    EXPECT_EQ(checks, 0);
}

TEST_F(LoadAll, WhenTheSlotsRunOutNothingMoreIsLoadedAndTheUserIsToldOnce)
{
    for (int32_t i = 0; i < SLOT_COUNT; ++i)
        if (i != 1)
            Slots[i].Loaded = true; // held elsewhere; no database needed here
    // Only slot 1 is free. The first file in load order, a/b/2, takes it, and every later file
    // finds no slot.
    Images_LoadAll(root);
    EXPECT_EQ(Slots[1].Title, "2");
    EXPECT_EQ(FirstFreeSlot(), -1);
    // The user gets a single message however many files are left, and the window is still updated
    // at the end.
    EXPECT_THAT(ui.messages, ElementsAre(LP_String(3107)));
    EXPECT_THAT(ui.splash.back(), "Updating window");
}

TEST_F(LoadAll, LoadImageFilesShowsTheLastImageLoaded)
{
    const std::string one = root + "/a/1.fsi.kvs";
    const std::string two = root + "/Z.fsi.kvs";
    // The result is the slot of the last file loaded: Z lands in slot 1, after 1 took slot 0.
    EXPECT_EQ(LoadImageFiles({one, two}), 1);
    EXPECT_THAT(ui.progress, ElementsAre("Reading \"" + one + "\"", "Reading \"" + two + "\"",
                                         "Updating window"));
    // The last file already loaded: the shown image stays as it is.
    EXPECT_EQ(LoadImageFiles({two, one}), -1);
    // A file that fails to load also gives -1. The two images loaded before are left as they were.
    EXPECT_EQ(LoadImageFiles({root + "/bad.fsi.kvs"}), -1);
    EXPECT_THAT(titles(), ElementsAre("1", "Z"));
}

} // namespace
