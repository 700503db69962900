// The create dialog's start-scan flow and its settings, with a scripted Ui and
// fake drives.
#include "core/create/createflow.h"
#include "core/create/createsettings.h"
#include "tests/core/create/createkit.h"
#include "tests/kit/unprivileged.h"

#include <gmock/gmock.h>

using namespace createkit;
using ::testing::ElementsAre;

namespace {

// Fixture that runs StartScanFlow with fake drives and a scripted Ui. The runningChanged hook
// appends the value of ScanRunning at each change, so tests can check that the flag rose and then
// fell.
class CreateFlowTest : public CreateTest
{
protected:
    // A request over a small source: a folder with one file, one file at the top.
    CreateRequest request(const std::string& baseName = "Disc one")
    {
        // The source holds one folder and one top-level file, so the scan result has two top
        // entries. The tests expect the folder "sub" to be listed before "b.txt".
        write("src/sub/a.txt");
        write("src/b.txt");
        CreateRequest r;
        r.Settings = LoadCreateDialogSettings();
        r.Settings.DoneMessage = false;
        r.Source = (dir / "src").string();
        r.BaseName = baseName;
        // The category uses backslash separators; the test below shows it mapping to
        // Images/Music/Rock under the test directory.
        r.MoveFolder = "\\Music\\Rock";
        r.FileName = baseName;
        // With Auto2 off, FileName is used as given. FileNameFollowsTheBaseNameAfterTheCaseRule
        // turns Auto2 on and shows a stale FileName being replaced by one derived from BaseName.
        r.Settings.Auto2 = false;
        r.Description = "my disc";
        return r;
    }
    CreateResult run(CreateRequest& r)
    {
        CreateFlowHooks hooks;
        hooks.drives = &drives;
        // The lambda captures this, so every callback appends to this fixture's running vector.
        // The vector is not cleared between runs within one test.
        hooks.runningChanged = [this] { running.push_back(ScanRunning); };
        return StartScanFlow(r, hooks);
    }

    FakeDrives drives;
    std::vector<bool> running;
};

TEST_F(CreateFlowTest, ScanSavesWhereTheFieldsSayAndShowsTheImage)
{
    CreateRequest r = request();
    const CreateResult result = run(r);

    ASSERT_EQ(result.Outcome, CreateOutcome::Saved);
    // The target path is built as Images, then the category folders, then FileName plus
    // ".fsi.kvs": "\\Music\\Rock" and "Disc one" give Images/Music/Rock/Disc one.fsi.kvs.
    const fs::path file = dir / "Images/Music/Rock/Disc one.fsi.kvs";
    EXPECT_EQ(result.ImageFile, file.string());
    EXPECT_TRUE(fs::is_regular_file(file));
    ASSERT_TRUE(IsSlotLoaded(result.Slot));
    EXPECT_FALSE(Slots[result.Slot].Modified);
    EXPECT_EQ(Slots[result.Slot].Title, "Disc one");
    EXPECT_THAT(topNames(result.Slot), ElementsAre("sub", "b.txt"));
    EXPECT_EQ(readText(&Slots[result.Slot].DB, FSI_PATH_INFO_DIZ), "my disc");
    EXPECT_EQ(CurrentImage, result.Slot);
    EXPECT_THAT(
        ui.windowSteps,
        ElementsAre("globalUpdate", "changePanel " + std::to_string(result.Slot), "updatePanel"));
    // inOrder checks only that these lines appear in this order among the log lines; other lines
    // may sit between them.
    EXPECT_TRUE(inOrder(logLines(), {"CreateFSI_Std()", "CreateFSI_Std() normal end",
                                     "  Save to panel [ " + std::to_string(result.Slot) +
                                         " ], fname= " + file.string(),
                                     "  SaveFSI.kvs_dbSave = 0"}));
    // The links follow the flag; the dialog is asked to close; the memo empties.
    EXPECT_THAT(running, ElementsAre(true, false));
    EXPECT_FALSE(ScanRunning);
    EXPECT_TRUE(result.Close);
    EXPECT_EQ(r.Description, "");
    EXPECT_EQ(stats.counts["U1.GO"], 1);
    // Saved with the settings: the source on top of the history, the category.
    EXPECT_THAT(LoadCreateDialogSettings().Paths, ElementsAre(r.Source));
    EXPECT_EQ(ConfReadText("create/MoveFolder", ""), "\\Music\\Rock");
    // EjectCd is on by default, as the settings test shows. After a successful save, the source
    // path is ejected once, and this is the only drive call made.
    EXPECT_EQ(drives.calls, std::vector<std::string>{"eject " + r.Source});
}

TEST_F(CreateFlowTest, ExclusionsOfTheSettingsReachTheScan)
{
    CreateRequest r = request();
    // The pattern "SUB" removes the folder "sub", so matching ignores case; only the top-level
    // file is left.
    r.Settings.ExcludePatterns = {"SUB"};
    const CreateResult result = run(r);
    ASSERT_EQ(result.Outcome, CreateOutcome::Saved);
    EXPECT_THAT(topNames(result.Slot), ElementsAre("b.txt"));
}

TEST_F(CreateFlowTest, ExistingImageKeptWhenTheUserSaysNo)
{
    // An image already sits at the target path. Answering No to the overwrite question stops the
    // flow before any scan: no log line, no slot taken and the old bytes untouched.
    const fs::path file = write("Images/Music/Rock/Disc one.fsi.kvs", "old image");
    CreateRequest r = request();
    ui.answerWith({UiAnswer::No});
    const CreateResult result = run(r);

    EXPECT_EQ(result.Outcome, CreateOutcome::NotStarted);
    ASSERT_EQ(ui.questions.size(), 1u);
    // The question shows the target relative to the Images folder, with forward slashes.
    EXPECT_EQ(ui.questions[0].text, LP_Format(1041, {"/Music/Rock/Disc one.fsi.kvs"}));
    EXPECT_EQ(read(file), "old image");
    EXPECT_FALSE(inOrder(logLines(), {"CreateFSI_Std()"}));
    EXPECT_FALSE(ScanRunning);
    EXPECT_EQ(FirstFreeSlot(), 0);
}

// The first run loads an image into a slot. Replacing that image on a second run reuses the same
// slot, and the file on disk holds the new description.
TEST_F(CreateFlowTest, ExistingImageReplacedInTheSlotThatHeldIt)
{
    CreateRequest first = request();
    const int32_t slot = run(first).Slot;
    CreateRequest again = request();
    again.Description = "second";
    ui.answerWith({UiAnswer::Yes});
    const CreateResult result = run(again);

    ASSERT_EQ(result.Outcome, CreateOutcome::Saved);
    EXPECT_EQ(result.Slot, slot);
    KvsDB saved{};
    // kvs_dbLoad returns 0 on success; the loaded database is destroyed once the check is done.
    ASSERT_EQ(kvs_dbLoad(&saved, result.ImageFile, 3), 0);
    EXPECT_EQ(readText(&saved, FSI_PATH_INFO_DIZ), "second");
    kvs_dbDestroy(&saved);
}

// With Auto2 off, a ':' in FileName is rejected before anything runs: no runningChanged call is
// made and no category folder is created.
TEST_F(CreateFlowTest, WrongFileNameCharacterStopsBeforeAnything)
{
    CreateRequest r = request();
    r.FileName = "a:b";
    const CreateResult result = run(r);
    EXPECT_EQ(result.Outcome, CreateOutcome::BadFileName);
    EXPECT_THAT(ui.messages, ElementsAre(LP_String(1037)));
    EXPECT_TRUE(running.empty());
    EXPECT_FALSE(fs::exists(dir / "Images/Music"));
}

// RChange 1 upper-cases BaseName to "A:B?C". The title keeps ':' and '?', while the file name
// drops them and becomes "ABC". The RCH counter goes up once.
TEST_F(CreateFlowTest, FileNameFollowsTheBaseNameAfterTheCaseRule)
{
    CreateRequest r = request("a:b?c");
    r.Settings.Auto2 = true;
    r.FileName = "stale";
    r.Settings.RChange = 1; // ALL CAPITAL
    const CreateResult result = run(r);
    ASSERT_EQ(result.Outcome, CreateOutcome::Saved);
    EXPECT_EQ(r.BaseName, "A:B?C");
    EXPECT_EQ(result.ImageFile, (dir / "Images/Music/Rock/ABC.fsi.kvs").string());
    EXPECT_EQ(Slots[result.Slot].Title, "A:B?C");
    EXPECT_EQ(stats.counts["RCH"], 1);
}

// An empty FileName falls back to AngMask, with '?' replaced by a running number. Here the number
// is three digits wide, matching the default AngCharsMin of 3, so the first run gives "Disc 001"
// and the second "Disc 002".
TEST_F(CreateFlowTest, EmptyFileNameUsesAutomaticNaming)
{
    CreateRequest r = request();
    r.FileName.clear();
    r.MoveFolder = "\\";
    r.Settings.AngMask = "Disc ?";
    EXPECT_EQ(run(r).ImageFile, (dir / "Images/Disc 001.fsi.kvs").string());
    CreateRequest next = request();
    next.FileName.clear();
    next.MoveFolder = "\\";
    next.Settings.AngMask = "Disc ?";
    EXPECT_EQ(run(next).ImageFile, (dir / "Images/Disc 002.fsi.kvs").string());
}

TEST_F(CreateFlowTest, CategoryNeverLeavesTheImagesFolder)
{
    // The folder ".." and "." parts are dropped. Backslashes, doubled separators and a trailing
    // separator all collapse, and "\\" alone is the Images folder itself.
    EXPECT_EQ(CategoryFolder("\\..\\..\\etc\\.\\x"), ImagesFolder + "/etc/x");
    EXPECT_EQ(CategoryFolder("\\"), ImagesFolder);
    EXPECT_EQ(CategoryFolder("Music/Rock\\\\Live\\"), ImagesFolder + "/Music/Rock/Live");
}

// Twenty extra folders keep the scan busy long enough for the Ui's fifth event, which clears
// ScanRunning. The cancelled run leaves no file and no slot taken, and it does not eject the
// source.
TEST_F(CreateFlowTest, StoppedScanLeavesNoImage)
{
    for (int i = 0; i < 20; ++i)
        write("src/d" + std::to_string(i) + "/f");
    CreateRequest r = request();
    ui.onEvents = [](int n) {
        if (n == 5)
            ScanRunning = false;
    };
    const CreateResult result = run(r);
    EXPECT_EQ(result.Outcome, CreateOutcome::Cancelled);
    EXPECT_FALSE(fs::exists(dir / "Images/Music/Rock/Disc one.fsi.kvs"));
    EXPECT_EQ(FirstFreeSlot(), 0);
    EXPECT_EQ(ui.scanTargets.back(), ScanTarget::CreateDialog);
    EXPECT_EQ(ui.scanTexts.back(), LP_String(1036));
    EXPECT_THAT(running, ElementsAre(true, false));
    EXPECT_TRUE(drives.calls.empty());
}

// No runs first, then Yes. Each pass uses its own file name so the two passes cannot collide, and
// the question list is cleared so each pass sees exactly one question.
TEST_F(CreateFlowTest, EmptyImageIsKeptOnlyWhenWanted)
{
    for (const UiAnswer answer : {UiAnswer::No, UiAnswer::Yes}) {
        fs::create_directories(dir / "empty");
        CreateRequest r = request();
        r.Source = (dir / "empty").string();
        r.FileName = answer == UiAnswer::Yes ? "kept" : "dropped";
        ui.answerWith({answer});
        ui.questions.clear();
        const CreateResult result = run(r);
        EXPECT_THAT(ui.questionTexts(), ElementsAre(LP_Format(1043, {"Disc one"})));
        if (answer == UiAnswer::No) {
            EXPECT_EQ(result.Outcome, CreateOutcome::Dropped);
            EXPECT_EQ(result.Status, LP_String(1044));
            EXPECT_FALSE(fs::exists(dir / "Images/Music/Rock/dropped.fsi.kvs"));
            EXPECT_EQ(FirstFreeSlot(), 0);
        } else {
            EXPECT_EQ(result.Outcome, CreateOutcome::Saved);
            EXPECT_TRUE(fs::exists(dir / "Images/Music/Rock/kept.fsi.kvs"));
        }
    }
}

// Removing every write bit from the Images folder makes the save fail. The work runs under
// unprivileged::run because a privileged process could still write there. All the checks are
// folded into one bool returned from the child.
TEST_F(CreateFlowTest, FailedSaveIsReportedAndTheImageStaysLoaded)
{
    CreateRequest r = request();
    r.MoveFolder = "\\";
    fs::permissions(ImagesFolder, fs::perms::owner_read | fs::perms::owner_exec |
                                      fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
    const auto outcome = unprivileged::run(dir.string(), [&] {
        const CreateResult result = run(r);
        // When the save fails, the image stays loaded, is marked Modified and becomes current. The
        // dialog is not asked to close, and exactly one error message is shown.
        return result.Outcome == CreateOutcome::SaveFailed && IsSlotLoaded(result.Slot) &&
               Slots[result.Slot].Modified && !result.Close && ui.messages.size() == 1 &&
               ui.messages[0].find("Error (") != std::string::npos &&
               !fs::exists(result.ImageFile) && CurrentImage == result.Slot;
    });
    EXPECT_EQ(outcome, unprivileged::Passed) << unprivileged::describe(outcome);
}

TEST_F(CreateFlowTest, UnmountedDiscIsMountedOnlyWhenTheUserAgrees)
{
    write("disc/track.mp3");
    // The reference into devices stays valid, so the changes made below reach the fake drive
    // before later runs.
    FakeDrives::Drive& d = drives.devices["/dev/sr0"];
    CreateRequest r = request();
    r.Source = "/dev/sr0";

    // No disc at all.
    EXPECT_EQ(run(r).Outcome, CreateOutcome::NotStarted);
    EXPECT_THAT(ui.messages, ElementsAre(LP_Format(1028, {"/dev/sr0"})));
    // A disc, not mounted; the user declines.
    d.disc = true;
    d.mountTo = (dir / "disc").string();
    ui.answerWith({UiAnswer::No});
    EXPECT_EQ(run(r).Outcome, CreateOutcome::NotStarted);
    EXPECT_THAT(ui.questionTexts(), ElementsAre(LP_Format(1026, {"/dev/sr0"})));
    // Declining the mount question makes no drive call at all.
    EXPECT_TRUE(drives.calls.empty());
    // The user agrees: mounted through udisks2, and its folder is scanned.
    ui.answerWith({UiAnswer::Yes});
    const CreateResult result = run(r);
    ASSERT_EQ(result.Outcome, CreateOutcome::Saved);
    // After the user agrees, the device is mounted, the mount folder is scanned and stored as the
    // root default, and then that folder, not the device path, is ejected.
    EXPECT_THAT(drives.calls, ElementsAre("mount /dev/sr0", "eject " + d.mountTo));
    EXPECT_THAT(topNames(result.Slot), ElementsAre("track.mp3"));
    EXPECT_EQ(readText(&Slots[result.Slot].DB, FSI_PATH_ROOT_DEFAULT), d.mountTo);
    // The history keeps what the user chose.
    EXPECT_EQ(r.Settings.Paths.front(), "/dev/sr0");
}

// Two loaded images of the same disc serial, the new one in slot 1.
class SameDiscTest : public CreateTest
{
protected:
    // Both slots get a default database with the same serial 0x1234ABCD and a real file on disk.
    // Slot 1 plays the image just made.
    void SetUp() override
    {
        CreateTest::SetUp();
        for (int32_t slot : {0, 1}) {
            VirtualPanel& p = Slots[slot];
            kvs_dbStart(&p.DB);
            kvs_dbCreateDefault(&p.DB, 0);
            kvs_dsWriteInt32(&p.DB, FSI_PATH_INFO_SN, 0x1234ABCD, 1, 4);
            p.Loaded = true;
            p.ImageFile = write(slot == 0 ? "Images/old.fsi.kvs" : "Images/new.fsi.kvs").string();
        }
    }
};

// Fixed, remote and RAM-disk drives are never asked and keep both images. Disc and removable
// drives ask the question: No keeps both, while Cancel or closing the question cancels. In every
// case, the old image stays loaded and on disk.
TEST_F(SameDiscTest, AskedOnlyForDiscDrivesAndAnswered)
{
    const std::string oldFile = Slots[0].ImageFile;
    struct Case
    {
        int driveType;
        UiAnswer answer;
        SameDiscAnswer expected;
        bool asked;
    };
    const Case cases[] = {
        {DriveFixed, UiAnswer::Yes, SameDiscAnswer::KeepBoth, false},
        {DriveRemote, UiAnswer::Yes, SameDiscAnswer::KeepBoth, false},
        {DriveRamDisk, UiAnswer::Yes, SameDiscAnswer::KeepBoth, false},
        {DriveCdrom, UiAnswer::No, SameDiscAnswer::KeepBoth, true},
        {DriveRemovable, UiAnswer::Cancel, SameDiscAnswer::Cancel, true},
        {DriveCdrom, UiAnswer::Closed, SameDiscAnswer::Cancel, true},
    };
    for (const Case& c : cases) {
        ui.questions.clear();
        ui.answerWith({c.answer});
        EXPECT_EQ(CheckSameDisc(1, c.driveType), c.expected) << c.driveType;
        EXPECT_EQ(ui.questions.size(), c.asked ? 1u : 0u) << c.driveType;
        EXPECT_TRUE(IsSlotLoaded(0));
        EXPECT_TRUE(fs::exists(oldFile));
    }
    // The serial 0x1234ABCD is shown as its high and low 16-bit halves, "1234:ABCD", next to the
    // old image's path relative to Images.
    EXPECT_EQ(ui.questions.back().text, LP_Format(1045, {"/old.fsi.kvs", "1234:ABCD"}));

    // Yes: one image file, under the old image's path.
    ui.answerWith({UiAnswer::Yes});
    // Yes unloads the old slot and deletes its file, and slot 1 takes over the old file path.
    EXPECT_EQ(CheckSameDisc(1, DriveCdrom), SameDiscAnswer::ReplacedOld);
    EXPECT_FALSE(IsSlotLoaded(0));
    EXPECT_FALSE(fs::exists(oldFile));
    EXPECT_EQ(Slots[1].ImageFile, oldFile);
}

// An existing entry moves to the top without being duplicated, a new one is prepended, and an
// empty source is ignored.
TEST(CreateSettings, HistoryMovesTheSourceToTheTop)
{
    std::vector<std::string> history{"/a", "/b", "/c"};
    AddSourceToHistory(history, "/c");
    EXPECT_THAT(history, ElementsAre("/c", "/a", "/b"));
    AddSourceToHistory(history, "/d");
    EXPECT_THAT(history, ElementsAre("/d", "/c", "/a", "/b"));
    AddSourceToHistory(history, "");
    EXPECT_EQ(history.size(), 4u);
}

TEST_F(CreateFlowTest, SettingsHaveTheirDefaultsAndComeBackAsWritten)
{
    const CreateDialogSettings defaults = LoadCreateDialogSettings();
    EXPECT_TRUE(defaults.Auto2 && defaults.EjectCd && defaults.CloseAfter && defaults.AutoDiz);
    EXPECT_FALSE(defaults.Auto1);
    EXPECT_EQ(defaults.ILimit1, 10000);
    EXPECT_EQ(defaults.ILimit2, 1000);
    EXPECT_EQ(defaults.AngMask, "?");
    EXPECT_EQ(defaults.AngCharsMin, 3);
    EXPECT_EQ(defaults.MoveFolder, "\\");
    EXPECT_TRUE(defaults.ExcludePatterns.empty());
    EXPECT_TRUE(defaults.Archives);
    EXPECT_FALSE(defaults.Checksums);

    CreateDialogSettings s = defaults;
    s.Paths = {"/media/cd", "/home"};
    s.IncludeMasks = {"*.nfo"};
    s.Creator = "me";
    s.ILimit1 = 55;
    s.Bbs = false;
    s.AngCharsMin = 5;
    // ExclusionsOfText splits on ';', trims each part and drops empty parts. ExclusionsText joins
    // the parts back with "; ".
    s.ExcludePatterns = ExclusionsOfText(" $RECYCLE.BIN ;; .Trash-* ");
    s.Archives = false;
    s.Checksums = true;
    // RChange is saved as 8 but loads back as 0.
    s.RChange = 8; // only the case menu writes it
    SaveCreateDialogSettings(s);
    const CreateDialogSettings back = LoadCreateDialogSettings();
    EXPECT_EQ(back.Paths, s.Paths);
    EXPECT_EQ(back.IncludeMasks, s.IncludeMasks);
    EXPECT_EQ(back.Creator, "me");
    EXPECT_EQ(back.ILimit1, 55);
    EXPECT_FALSE(back.Bbs);
    EXPECT_EQ(back.AngCharsMin, 5);
    EXPECT_THAT(back.ExcludePatterns, ElementsAre("$RECYCLE.BIN", ".Trash-*"));
    EXPECT_EQ(ExclusionsText(back.ExcludePatterns), "$RECYCLE.BIN; .Trash-*");
    EXPECT_FALSE(back.Archives);
    EXPECT_TRUE(back.Checksums);
    TScanSet set;
    ApplyScanChoices(set, back);
    EXPECT_TRUE(set.Checksums);
    EXPECT_FALSE(set.ReadArchives);
    EXPECT_EQ(back.RChange, 0);
    // Saving also leaves bLimit1 stored as true.
    EXPECT_TRUE(ConfReadBool("windows/form1/bLimit1", false));

    // Stored numbers outside the boxes' ranges come back inside them.
    ConfWriteInt("windows/form1/iLimit1", -4);
    ConfWriteInt("create/ANG/CharsMin", 40);
    EXPECT_EQ(LoadCreateDialogSettings().ILimit1, LimitBytesMin);
    EXPECT_EQ(LoadCreateDialogSettings().AngCharsMin, AngCharsMinHigh);
}

TEST(CreateSettings, MasksAreKeptLowerCased)
{
    // Masks are trimmed and lower-cased, including non-ASCII letters such as Ä; a blank mask
    // becomes empty.
    EXPECT_EQ(NormalizeMask("  *ReadMe*.TXT "), "*readme*.txt");
    EXPECT_EQ(NormalizeMask("ÄRZTE*"), "ärzte*");
    EXPECT_EQ(NormalizeMask("   "), "");
}

// Removable volumes come first, in the given order. Optical drives follow, then fixed volumes,
// then remote ones.
TEST_F(CreateFlowTest, DrivesAreOfferedRemovableFirst)
{
    auto volume = [](const char* path, int type) {
        DriveEntry e;
        e.path = path;
        e.type = type;
        return e;
    };
    drives.volumes = {volume("/", DriveFixed), volume("/media/stick", DriveRemovable),
                      volume("/mnt/share", DriveRemote), volume("/media/usb2", DriveRemovable)};
    drives.insert("/dev/sr1", "/media/cd", "DISC");
    // operator[] adds /dev/sr0 as a drive with no disc and no mount.
    drives.devices["/dev/sr0"];
    std::vector<std::string> paths;
    for (const SourceDrive& d : SourceDrives(drives))
        paths.push_back(d.Path);
    EXPECT_THAT(paths, ElementsAre("/media/stick", "/media/usb2", "/dev/sr0", "/media/cd", "/",
                                   "/mnt/share"));
    std::vector<std::string> optical;
    for (const SourceDrive& d : OpticalDrives(drives))
        optical.push_back(d.Device + " " + d.Path + " " + d.Label);
    // A drive with no mount lists its device as its path and has an empty label.
    EXPECT_THAT(optical, ElementsAre("/dev/sr0 /dev/sr0 ", "/dev/sr1 /media/cd DISC"));
}

} // namespace
