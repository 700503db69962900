// Quick creation over fake drives: a pile of discs put in, scanned, named,
// saved and ejected one after the other.
#include "core/create/autoname.h"
#include "core/create/quickcreation.h"
#include "core/create/wizardsteps.h"
#include "tests/core/create/createkit.h"

#include <gmock/gmock.h>

using namespace createkit;
using ::testing::ElementsAre;

namespace {

class QuickCreationTest : public CreateTest
{
protected:
    void SetUp() override
    {
        CreateTest::SetUp();
        QuickSetFromCommonSettings(quick.Set, OptionsDefault, "me", "/dev/sr0");
        quick.Drive = "/dev/sr0";
        drives.devices["/dev/sr0"];
        quick.RunningChanged = [this] { running.push_back(ScanRunning); };
    }
    // Every real disc has its own serial; the test's folders share one volume.
    bool scanDisc()
    {
        if (!quick.scan())
            return false;
        kvs_dsWriteInt32(&Slots[quick.Slot].DB, FSI_PATH_INFO_SN, ++serial, 1, 4);
        return true;
    }
    // A disc with one file, its label, in the drive and mounted.
    void putIn(const std::string& name, const std::string& label)
    {
        write("discs/" + name + "/" + name + ".txt");
        drives.insert("/dev/sr0", (dir / "discs" / name).string(), label);
    }
    QuickCreation::NameInput named(const std::string& name, const std::string& folder = "\\")
    {
        QuickCreation::NameInput in;
        in.DiscName = name;
        in.Description = "about " + name;
        in.Folder = folder;
        return in;
    }

    FakeDrives drives;
    QuickCreation quick{drives};
    std::vector<bool> running;
    int32_t serial = 100;
};

TEST_F(QuickCreationTest, PileOfDiscsInScannedNamedEjectedNext)
{
    quick.enterScanPage();
    // The drive is empty: the page waits.
    QuickCreation::Tick t = quick.tick();
    EXPECT_EQ(t.Status, 12300);
    EXPECT_EQ(t.Hint, 12301);
    EXPECT_FALSE(t.Start);

    for (const std::string disc : {"first", "second"}) {
        putIn(disc, disc + " disc");
        t = quick.tick();
        EXPECT_EQ(t.Status, 12302) << disc;
        ASSERT_TRUE(t.Start) << disc;
        ASSERT_TRUE(scanDisc()) << disc;
        ASSERT_GE(quick.Slot, 0);
        EXPECT_EQ(topNames(quick.Slot), std::vector<std::string>{disc + ".txt"});
        EXPECT_FALSE(Slots[quick.Slot].Modified);

        const std::string name = quick.discName(CaseStartCapital);
        EXPECT_EQ(name, (disc == "first" ? "First disc" : "Second disc"));
        EXPECT_EQ(QuickCreation::fileLabel(" a:b? "), "ab");
        const int32_t slot = quick.Slot;
        const QuickCreation::NameResult r = quick.saveImage(named(name));
        EXPECT_FALSE(r.Refused);
        EXPECT_TRUE(r.Saved);
        EXPECT_EQ(r.Next, WizardPages::QuickScan);
        EXPECT_EQ(r.ImageFile, (dir / "Images" / (name + ".fsi.kvs")).string());
        EXPECT_TRUE(fs::is_regular_file(r.ImageFile));
        EXPECT_EQ(Slots[slot].Title, name);
        EXPECT_EQ(readText(&Slots[slot].DB, FSI_PATH_INFO_DIZ), "about " + name);
        EXPECT_EQ(quick.Slot, -1); // the image now belongs to the loaded ones
        EXPECT_EQ(CurrentImage, slot);
        EXPECT_EQ(drives.calls.back(), "eject /dev/sr0");

        // Ready for the next disc.
        quick.enterScanPage();
        t = quick.tick();
        EXPECT_EQ(t.Status, 12300);
        EXPECT_FALSE(t.Start);
    }
    EXPECT_EQ(running, (std::vector<bool>{true, false, true, false}));
}

TEST_F(QuickCreationTest, SameDiscReplacedKeepsTheNameAndCategoryTyped)
{
    // An earlier image of the disc, in another category under another name.
    quick.enterScanPage();
    quick.tick();
    putIn("first", "first");
    ASSERT_TRUE(quick.tick().Start);
    ASSERT_TRUE(quick.scan());
    const int32_t disc = 0x5EED;
    kvs_dsWriteInt32(&Slots[quick.Slot].DB, FSI_PATH_INFO_SN, disc, 1, 4);
    ui.answerWith({UiAnswer::Yes}); // the category "Old" is made
    const QuickCreation::NameResult old = quick.saveImage(named("Old name", "\\Old"));
    ASSERT_TRUE(old.Saved);

    // The same disc again: Yes replaces the old image, and the new one goes
    // where the page said it would.
    quick.enterScanPage();
    quick.tick();
    putIn("first", "first");
    ASSERT_TRUE(quick.tick().Start);
    ASSERT_TRUE(quick.scan());
    kvs_dsWriteInt32(&Slots[quick.Slot].DB, FSI_PATH_INFO_SN, disc, 1, 4);
    ui.answerWith({UiAnswer::Yes, UiAnswer::Yes});
    const QuickCreation::NameResult r = quick.saveImage(named("New name", "\\New"));
    EXPECT_TRUE(r.Saved);
    EXPECT_EQ(r.ImageFile, (dir / "Images" / "New" / "New name.fsi.kvs").string());
    EXPECT_TRUE(fs::is_regular_file(r.ImageFile));
    EXPECT_FALSE(fs::exists(old.ImageFile));
}

TEST_F(QuickCreationTest, DiscAlreadyInDoesNotStartByItself)
{
    putIn("waiting", "W");
    quick.enterScanPage();
    EXPECT_FALSE(quick.tick().Start);
    EXPECT_FALSE(quick.tick().Start);
    drives.openDoor("/dev/sr0");
    EXPECT_FALSE(quick.tick().Start);
    putIn("waiting", "W");
    EXPECT_TRUE(quick.tick().Start);
}

TEST_F(QuickCreationTest, AFolderTypedAsTheDriveIsThereToBeScanned)
{
    // No optical drive: the user typed a folder. It never starts by itself,
    // and it counts as a disc in, so Scan can scan it.
    write("folder/a.txt");
    quick.Drive = (dir / "folder").string();
    quick.enterScanPage();
    const QuickCreation::Tick t = quick.tick();
    EXPECT_EQ(t.Status, 12302);
    EXPECT_FALSE(t.Start);
    EXPECT_TRUE(quick.LastMediaPresent);
    ASSERT_TRUE(quick.scan());
    EXPECT_EQ(topNames(quick.Slot), std::vector<std::string>{"a.txt"});
}

TEST_F(QuickCreationTest, ManualModeNeverStarts)
{
    quick.DriveControl = false;
    quick.enterScanPage();
    putIn("manual", "M");
    const QuickCreation::Tick t = quick.tick();
    EXPECT_EQ(t.Status, 12304);
    EXPECT_EQ(t.Hint, 12305);
    EXPECT_FALSE(t.Start);
}

TEST_F(QuickCreationTest, UnmountedDiscGetsTimeToBeMountedThenTheUserIsAsked)
{
    quick.enterScanPage();
    quick.tick();
    write("discs/late/x.txt");
    FakeDrives::Drive& d = drives.devices["/dev/sr0"];
    d.disc = true;
    d.mountTo = (dir / "discs/late").string();
    // Four ticks (three seconds) for the desktop's own mount.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(quick.tick().Start) << i;
    ASSERT_TRUE(quick.tick().Start);
    ui.answerWith({UiAnswer::Yes});
    ASSERT_TRUE(scanDisc());
    EXPECT_THAT(drives.calls, ElementsAre("mount /dev/sr0"));
    EXPECT_THAT(ui.questionTexts(), ElementsAre(LP_Format(1026, {"/dev/sr0"})));
}

TEST_F(QuickCreationTest, StoppedScanKeepsNoSlot)
{
    putIn("stopped", "S");
    ui.onEvents = [](int) { ScanRunning = false; };
    EXPECT_FALSE(quick.scan());
    EXPECT_EQ(quick.Slot, -1);
    EXPECT_EQ(FirstFreeSlot(), 0);
    EXPECT_FALSE(ScanRunning);
}

TEST_F(QuickCreationTest, FolderIsCleanedAndCreatedWhenWanted)
{
    putIn("disc", "Disc");
    ASSERT_TRUE(scanDisc());
    ui.answerWith({UiAnswer::Yes});
    const QuickCreation::NameResult r = quick.saveImage(named("Disc", "sub\\a|b"));
    EXPECT_EQ(r.Folder, "sub\\ab");
    EXPECT_THAT(ui.questionTexts(), ElementsAre(LP_Format(12335, {"sub\\ab"})));
    EXPECT_EQ(r.ImageFile, (dir / "Images/sub/ab/Disc.fsi.kvs").string());
    EXPECT_TRUE(fs::is_regular_file(r.ImageFile));
    EXPECT_EQ(ConfReadText("/wizard/create/path", ""), "sub\\a|b");
}

TEST_F(QuickCreationTest, FolderQuestionAnswers)
{
    putIn("disc", "Disc");
    // Cancel stays on the page with the image kept.
    ASSERT_TRUE(scanDisc());
    ui.answerWith({UiAnswer::Cancel});
    EXPECT_TRUE(quick.saveImage(named("Disc", "new")).Refused);
    EXPECT_GE(quick.Slot, 0);
    // No stores the image in the Images folder itself.
    ui.answerWith({UiAnswer::No});
    const QuickCreation::NameResult r = quick.saveImage(named("Disc", "new"));
    EXPECT_FALSE(r.Refused);
    EXPECT_EQ(r.Folder, "");
    EXPECT_EQ(r.ImageFile, (dir / "Images/Disc.fsi.kvs").string());
    EXPECT_FALSE(fs::exists(dir / "Images/new"));
}

TEST_F(QuickCreationTest, EmptyNameUsesAutomaticNaming)
{
    putIn("disc", "");
    ASSERT_TRUE(scanDisc());
    const QuickCreation::NameResult r = quick.saveImage(named(""));
    EXPECT_EQ(r.Label, "001");
    EXPECT_EQ(r.ImageFile, (dir / "Images/001.fsi.kvs").string());
}

TEST_F(QuickCreationTest, ExistingFileAndEmptyImageQuestions)
{
    const fs::path old = write("Images/Disc.fsi.kvs", "old");
    putIn("disc", "Disc");
    // No keeps the old file and drops the scanned image; the page moves on.
    ASSERT_TRUE(scanDisc());
    ui.answerWith({UiAnswer::No});
    QuickCreation::NameResult r = quick.saveImage(named("Disc"));
    EXPECT_FALSE(r.Refused);
    EXPECT_FALSE(r.Saved);
    EXPECT_EQ(read(old), "old");
    EXPECT_EQ(quick.Slot, -1);
    EXPECT_EQ(FirstFreeSlot(), 0);
    // Cancel stays.
    putIn("disc", "Disc");
    ASSERT_TRUE(scanDisc());
    ui.answerWith({UiAnswer::Cancel});
    EXPECT_TRUE(quick.saveImage(named("Disc")).Refused);
    // Yes replaces it.
    ui.answerWith({UiAnswer::Yes});
    r = quick.saveImage(named("Disc"));
    EXPECT_TRUE(r.Saved);
    EXPECT_NE(read(old), "old");

    // An empty disc is kept only when wanted.
    fs::create_directories(dir / "discs/empty");
    drives.insert("/dev/sr0", (dir / "discs/empty").string(), "Empty");
    ASSERT_TRUE(scanDisc());
    ui.answerWith({UiAnswer::No});
    ui.questions.clear();
    r = quick.saveImage(named("Empty"));
    EXPECT_THAT(ui.questionTexts(), ElementsAre(LP_Format(1043, {"New image"})));
    EXPECT_FALSE(r.Saved);
    EXPECT_FALSE(fs::exists(dir / "Images/Empty.fsi.kvs"));
}

TEST_F(QuickCreationTest, BackFromNamingDropsTheImage)
{
    putIn("disc", "Disc");
    ASSERT_TRUE(scanDisc());
    const int32_t slot = quick.Slot;
    quick.discard();
    EXPECT_FALSE(IsSlotLoaded(slot));
    EXPECT_EQ(quick.Slot, -1);
}

} // namespace
