#include "base/globals.h"
#include "base/logs.h"
#include "base/ui.h"
#include "core/catalog/fsi.h"
#include "core/catalog/registry.h"
#include "core/lending/lendingstore.h"
#include "tests/kit/testkit.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

double fakeNow = 0.0;
double fakeClock()
{
    return fakeNow;
}

double at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0)
{
    return CivilToDateTime(CivilTime{year, month, day, hour, minute, second, ms});
}

constexpr double oneMs = 1.0 / 86400000.0;

using testkit::readFile;
using testkit::writeFile;

// The lending file as another reader sees it.
class StoredFile
{
public:
    StoredFile() { EXPECT_EQ(m_store.LoadFromFile(LendingFile, 3), KVS_OK); }

    KvsVariant value(std::string_view path) { return m_store.System->ReadValue(path, {}); }
    int32_t listCount(std::string_view path)
    {
        return kvs_tlCount(&m_store.DB, kvsq_d2GetR(&m_store.DB, path));
    }
    int32_t version() { return kvsq_dsReadInt32(&m_store.DB, "Bsystem\\id", 1, 1, 4); }
    TkvsObject& store() { return m_store; }

private:
    TkvsObject m_store;
};

class LendingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearMode = false;
        fakeNow = at(2024, 3, 15, 10, 30);
        SetLendingClock(&fakeClock);
        Lending.Current = LendingEntry{};
    }

    void TearDown() override
    {
        EndBS();
        SetLendingClock(nullptr);
        ClearMode = false;
    }

    void restart()
    {
        EndBS();
        RunLog.Buffer.clear();
        StartBS();
    }

    void lend(const std::string& disk, int32_t choice, const std::string& name)
    {
        Lending.Current = LendingEntry{};
        Lending.Current.Disk = disk;
        LendDisk(choice, name);
    }

    LendingEntry get(const std::string& disk)
    {
        Lending.Current = LendingEntry{};
        Lending.Current.Disk = disk;
        Borrow(BORROW_GET);
        return Lending.Current;
    }

    std::vector<std::string> disks()
    {
        std::vector<std::string> out;
        for (const LendingEntry& e : BorrowEntries())
            out.push_back(e.Disk + "=" + e.Name);
        return out;
    }

    // An image file below the Images folder that LoadFSI accepts.
    static void makeImage(const std::string& rel)
    {
        const fs::path file = fs::path(ImagesFolder) / rel;
        ASSERT_TRUE(testkit::writeEmptyImage(file.string()));
    }

    std::vector<fs::path> damagedFiles()
    {
        std::vector<fs::path> out;
        for (const auto& entry : fs::directory_iterator(m_tmp.path)) {
            if (entry.path().filename().string().starts_with("borrow.kvs.damaged-"))
                out.push_back(entry.path());
        }
        return out;
    }

    testkit::EngineState m_state{"lending"};
    const testkit::TempDir& m_tmp = m_state.dir;
    testkit::RecordingUi& m_ui = m_state.ui;
};

} // namespace

TEST_F(LendingTest, StartWithoutFileCreatesAnEmptyCurrentStore)
{
    StartBS();
    EXPECT_THAT(RunLog.Buffer, ElementsAre("StartBS", "StartBS. CreateNewBase", "StartBS. End."));
    ASSERT_TRUE(fs::exists(LendingFile));

    StoredFile file;
    EXPECT_EQ(file.version(), 2);
    EXPECT_GT(kvs_omFind(&file.store().DB, "Borrower"), 0);
    EXPECT_EQ(file.listCount("\\History"), 0);
    EXPECT_EQ(file.listCount("\\Borrowers"), 0);
    EXPECT_DOUBLE_EQ(variantToDateTime(file.value("\\Bsystem\\CheckTime"), -1), fakeNow);
    EXPECT_TRUE(variantToBool(file.value("\\Bsystem\\Check"), false));
    EXPECT_DOUBLE_EQ(Lending.CheckTime, fakeNow);
    EXPECT_TRUE(Lending.Check);
    EXPECT_TRUE(m_ui.messages.empty());
}

TEST_F(LendingTest, ClearModeStartsAfreshOverAnExistingFile)
{
    StartBS();
    lend("Music\\disc 1", 2, "Ann");
    ClearMode = true;
    restart();
    EXPECT_THAT(RunLog.Buffer, ElementsAre("StartBS", "StartBS. CreateNewBase", "StartBS. End."));
    EXPECT_TRUE(BorrowEntries().empty());
    EXPECT_EQ(StoredFile().listCount("\\Borrowers"), 0);
}

TEST_F(LendingTest, LendingReplacesTheEntryAndSurvivesARestart)
{
    StartBS();
    lend("Music\\disc 1", 2, "Ann");
    lend("Video\\film", 0, "");
    lend("Music\\disc 1", 4, "Bob");
    restart();

    EXPECT_THAT(disks(), ElementsAre("Video\\film=NoName", "Music\\disc 1=Bob"));
    const LendingEntry e = get("Music\\disc 1");
    EXPECT_EQ(e.Name, "Bob");
    EXPECT_DOUBLE_EQ(e.Time1, fakeNow);
    EXPECT_TRUE(e.Remind);
    EXPECT_FALSE(get("Video\\film").Remind);
    EXPECT_THAT(HistoryNames(), ElementsAre("Ann", "NoName", "Bob"));
    EXPECT_EQ(variantToInt32(BSReadValue(BS_PATH_REMINDCOUNT, {}), -5), 4);
}

TEST_F(LendingTest, HistoryKeepsEachNameOnce)
{
    StartBS();
    AddHistoryName("Ann");
    AddHistoryName("Back\\slash/name");
    AddHistoryName("Ann");
    AddHistoryName("ann"); // the store matches names without regard to case
    EXPECT_THAT(HistoryNames(), ElementsAre("ann", "Back\\slash/name"));
}

TEST_F(LendingTest, GetWithoutEntryGivesTheMarkerAndKeepsTheRest)
{
    StartBS();
    Lending.Current = LendingEntry{"Music\\disc 1", "someone", 1.5, 2.5, true};
    Borrow(BORROW_GET);
    EXPECT_EQ(Lending.Current.Name, "null7422050");
    EXPECT_EQ(Lending.Current.Disk, "Music\\disc 1");
    EXPECT_DOUBLE_EQ(Lending.Current.Time2, 2.5);
    EXPECT_TRUE(Lending.Current.Remind);

    lend("Music\\Disc 1", 1, "Ann");
    EXPECT_EQ(get("Music\\disc 1").Name, "null7422050") << "keys are compared exactly";
}

TEST_F(LendingTest, BorrowLogsOperationDiskAndTimes)
{
    StartBS();
    RunLog.Buffer.clear();
    Lending.Current = LendingEntry{"Music\\disc 1", "secret", at(2024, 3, 15, 9, 5, 7),
                                   at(2024, 3, 16, 23, 59, 59, 999), true};
    Borrow(BORROW_DELETE);
    EXPECT_THAT(RunLog.Buffer, ElementsAre("Borrow 3|Music\\disc 1||09:05:07|23:59:59|1"));
}

TEST_F(LendingTest, BStypeMatchesDisksByTheirLastName)
{
    StartBS();
    lend("Video\\disc", 2, "Ann");

    EXPECT_EQ(get("Music\\disc").Name, "null7422050");
    BSWriteValue(BS_PATH_BSTYPE, boolVariant(true));
    const LendingEntry found = get("Music\\disc");
    EXPECT_EQ(found.Name, "Ann");
    EXPECT_EQ(found.Disk, "Video\\disc") << "the stored disk comes back";

    lend("Music\\disc", 3, "Bob"); // replaces the shared entry
    EXPECT_THAT(disks(), ElementsAre("Music\\disc=Bob"));

    Lending.Current.Disk = "Video\\disc";
    Borrow(BORROW_DELETE);
    EXPECT_TRUE(BorrowEntries().empty());
}

TEST_F(LendingTest, ValuesSetFromOutsideReachTheFile)
{
    StartBS();
    BSWriteValue(BS_PATH_BSTYPE, boolVariant(true));
    EXPECT_FALSE(variantToBool(StoredFile().value("\\Bsystem\\BStype"), false));
    get("Music\\disc"); // a look-up writes what is pending
    EXPECT_TRUE(variantToBool(StoredFile().value("\\Bsystem\\BStype"), false));

    BSWriteValue(BS_PATH_BSTYPE, boolVariant(false));
    EndBS(); // and so does the end of the run
    EXPECT_FALSE(variantToBool(StoredFile().value("\\Bsystem\\BStype"), true));
}

TEST_F(LendingTest, ReminderChoicesGiveTheirDueMoments)
{
    struct Case
    {
        int32_t choice;
        double due;
        bool remind;
    };
    const double day = at(2024, 3, 15);
    const Case cases[] = {
        {0, day, false},                             // don't remind
        {1, day, true},                              // today: due at once
        {2, at(2024, 3, 15, 23, 59, 59, 999), true}, // tomorrow
        {3, at(2024, 3, 17, 23, 59, 59, 997), true}, // day after tomorrow
        {6, day + 14 - 14 * oneMs, true},            // in two weeks
        {9, day, false},                             // outside the list
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        fakeNow = at(2024, 3, 15, 10, 30);
        StartBS();
        lend("Music\\disc", c.choice, "Ann");
        const LendingEntry e = get("Music\\disc");
        EXPECT_NEAR(e.Time2, c.due, oneMs / 10);
        EXPECT_EQ(e.Remind, c.remind);

        fakeNow = e.Time2 - oneMs;
        EXPECT_EQ(DueCount(), 0);
        fakeNow = e.Time2; // equal counts as reached
        EXPECT_EQ(DueCount(), 1);
        EXPECT_EQ(LentCount(), 1);
        EXPECT_EQ(variantToInt32(BSReadValue(BS_PATH_REMINDCOUNT, {}), -5),
                  c.choice == 9 ? -1 : c.choice);
        EndBS();
        fs::remove(LendingFile);
    }
}

TEST_F(LendingTest, LendingMovesTheReminderCheckEarlierOnly)
{
    StartBS();
    Do_remind(7);
    lend("a", 6, "Ann"); // in two weeks: later than the check, which stays
    EXPECT_NEAR(variantToDateTime(BSReadValue(BS_PATH_CHECKTIME, {}), 0), DayOffsetDate(7), oneMs);
    lend("b", 2, "Bob"); // tomorrow: earlier
    EXPECT_NEAR(variantToDateTime(BSReadValue(BS_PATH_CHECKTIME, {}), 0), DayOffsetDate(1), oneMs);
    EXPECT_NEAR(variantToDateTime(StoredFile().value("\\Bsystem\\CheckTime"), 0), DayOffsetDate(1),
                oneMs);
}

TEST_F(LendingTest, ReminderShowsOnlyWhenDueOnAndPassed)
{
    struct Case
    {
        const char* what;
        int32_t choice;     // lend dialog choice
        int32_t remindDays; // Do_remind before the restart; -2 = none
        double restartAt;
        bool shows;
    };
    const Case cases[] = {
        {"due, on, check passed", 1, -2, at(2024, 3, 15, 10, 31), true},
        {"tomorrow not reached yet", 2, -2, at(2024, 3, 15, 12, 0), false},
        {"tomorrow reached", 2, -2, at(2024, 3, 16, 0, 0), true},
        {"entry without reminder", 0, -2, at(2024, 3, 20), false},
        {"check moved to the end of tomorrow", 1, 1, at(2024, 3, 15, 23, 0), false},
        {"check passed again", 1, 1, at(2024, 3, 16, 0, 0), true},
        {"don't remind", 1, -1, at(2024, 4, 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fakeNow = at(2024, 3, 15, 10, 30);
        StartBS();
        lend("Music\\disc", c.choice, "Ann");
        if (c.remindDays != -2)
            Do_remind(c.remindDays);
        fakeNow = c.restartAt;
        restart();
        EXPECT_EQ(BS_showquick(), c.shows);
        EndBS();
        fs::remove(LendingFile);
    }
}

TEST_F(LendingTest, DoRemindOffAndOnAgain)
{
    StartBS();
    RunLog.Buffer.clear();
    Do_remind(-1);
    EXPECT_THAT(RunLog.Buffer, ElementsAre("Do_remind"));
    StoredFile off;
    EXPECT_FALSE(variantToBool(off.value("\\Bsystem\\Check"), true));
    EXPECT_NEAR(variantToDateTime(off.value("\\Bsystem\\CheckTime"), 0), at(2024, 3, 14) + oneMs,
                oneMs / 10);

    Do_remind(0);
    StoredFile on;
    EXPECT_TRUE(variantToBool(on.value("\\Bsystem\\Check"), false));
    EXPECT_DOUBLE_EQ(variantToDateTime(on.value("\\Bsystem\\CheckTime"), 0), at(2024, 3, 15));
}

TEST_F(LendingTest, CountsSkipMarkerEntriesAndSameNameCheck)
{
    StartBS();
    lend("Music\\disc", 2, "Ann");
    lend("Video\\film", 1, "Bob");
    Lending.Current = LendingEntry{"Other\\x", std::string(BorrowNotFound), 0, 0, true};
    Borrow(BORROW_ADD);
    EXPECT_EQ(LentCount(), 2);
    EXPECT_EQ(DueCount(), 1);
    EXPECT_TRUE(SameNameFree());

    lend("Video\\disc", 2, "Cid");
    EXPECT_FALSE(SameNameFree());
}

TEST_F(LendingTest, OldFormatIsConverted)
{
    {
        TkvsObject old;
        kvs_dsWriteString(&old.DB, "Music/disc 1", "Ann", 1, 4);
        kvs_dsWriteString(&old.DB, "Music/Rock/loud", "Bob", 1, 4);
        kvs_dsWriteString(&old.DB, "solo", "Cid", 1, 4);
        kvs_dsWriteString(&old.DB, "skipped", "null", 1, 4);
        kvs_dsWriteInt32(&old.DB, "Bsystem/ID", 1, 1, 4);
        kvs_dsForceCreateDir(&old.DB, "Empty/folder", nullptr, 1, 4);
        ASSERT_EQ(old.SaveToFile(LendingFile, 2), KVS_OK);
    }
    StartBS();
    EXPECT_THAT(RunLog.Buffer, ElementsAre("StartBS", "StartBS. Old format detected",
                                           "StartBS. Convert to new BStype success", "StartBS",
                                           "StartBS. End.", "StartBS. End."));
    EXPECT_THAT(disks(), ElementsAre("Music\\disc 1=Ann", "Music\\Rock\\loud=Bob", "solo=Cid"));
    for (const LendingEntry& e : BorrowEntries()) {
        EXPECT_DOUBLE_EQ(e.Time1, fakeNow);
        EXPECT_DOUBLE_EQ(e.Time2, fakeNow);
        EXPECT_FALSE(e.Remind);
    }
    StoredFile file;
    EXPECT_EQ(file.version(), 2);
    EXPECT_EQ(variantToInt32(file.value("\\Bsystem\\RemindCount"), -1), 0);
    EXPECT_TRUE(m_ui.messages.empty());
}

TEST_F(LendingTest, UnreadableFileIsKeptAsideAndANewOneStarted)
{
    struct Case
    {
        const char* what;
        void (*make)();
    };
    const Case cases[] = {
        {"not a store", [] { writeFile(LendingFile, "borrowed: Ann\n"); }},
        {"empty file", [] { writeFile(LendingFile, ""); }},
        {"an image",
         [] {
             TkvsObject image;
             const int32_t mask = image.CreateObjectMask("FileMask", TValueList{"name"}, 0);
             int32_t id = 0;
             image.CreateObject(mask, id, 1);
             kvs_dsWriteString(&image.DB, ".conf/format/id", "FSI Std", 1, 4);
             image.SaveToFile(LendingFile, 2);
         }},
        {"current version without its lists",
         [] {
             TkvsObject half;
             kvs_dsWriteInt32(&half.DB, "Bsystem/ID", 2, 1, 4);
             half.SaveToFile(LendingFile, 2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        const std::string original = readFile(LendingFile);
        m_ui.messages.clear();
        RunLog.Buffer.clear();
        StartBS();

        const std::vector<fs::path> aside = damagedFiles();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(readFile(aside[0]), original);
        ASSERT_EQ(m_ui.messages.size(), 1u);
        EXPECT_THAT(m_ui.messages[0], HasSubstr(aside[0].string()));
        EXPECT_THAT(RunLog.Buffer, ::testing::Contains("StartBS. CreateNewBase"));
        EXPECT_EQ(StoredFile().version(), 2);
        lend("Music\\disc", 2, "Ann");
        EXPECT_EQ(get("Music\\disc").Name, "Ann");

        EndBS();
        fs::remove(aside[0]);
    }
}

TEST_F(LendingTest, CheckForBadRunsAfterLoadingEverythingOnly)
{
    makeImage("Music/disc.fsi.kvs");
    makeImage("Video/Film.FSI.KVS");
    StartBS();
    lend("Music\\disc", 2, "Ann");
    lend("Video\\Film", 2, "Bob");
    lend("Gone\\old", 2, "Cid");
    lend("Music\\Disc", 2, "Dan"); // another letter case is another disk

    Images_LoadAll(ImagesFolder + "/Music");
    EXPECT_EQ(BorrowEntries().size(), 4u);

    for (int32_t slot = 0; slot < SLOT_COUNT; ++slot)
        UnloadSlot(slot);
    RunLog.Buffer.clear();
    Images_LoadAll(ImagesFolder);
    EXPECT_THAT(RunLog.Buffer, ::testing::Contains("Check_for_bad"));
    EXPECT_THAT(disks(), ElementsAre("Music\\disc=Ann", "Video\\Film=Bob"));
    EXPECT_EQ(StoredFile().listCount("\\Borrowers"), 2);

    for (int32_t slot = 0; slot < SLOT_COUNT; ++slot)
        UnloadSlot(slot);
}

TEST_F(LendingTest, CheckForBadKeepsTheEntriesOfImagesThatFoundNoSlot)
{
    makeImage("Music/disc.fsi.kvs");
    makeImage("Music/lent.fsi.kvs");
    StartBS();
    lend("Music\\lent", 2, "Ann");
    lend("Gone\\old", 2, "Bob");
    // A key climbing out of the Images folder names no image, file or not.
    ASSERT_TRUE(writeFile(m_tmp / "outside.fsi.kvs", "x"));
    lend("..\\outside", 2, "Cid");
    // Every slot but one in use: disc takes it, lent is left unloaded.
    for (int32_t slot = 1; slot < SLOT_COUNT; ++slot)
        Slots[slot].Loaded = true; // held elsewhere; no database needed here
    Images_LoadAll(ImagesFolder);
    EXPECT_EQ(Slots[0].ImageFile, ImagesFolder + "/Music/disc.fsi.kvs");
    EXPECT_EQ(FirstFreeSlot(), -1);

    // The image still on disk keeps its entry; the others lose theirs.
    EXPECT_THAT(RunLog.Buffer, ::testing::Contains("Check_for_bad"));
    EXPECT_THAT(disks(), ElementsAre("Music\\lent=Ann"));
    EXPECT_EQ(StoredFile().listCount("\\Borrowers"), 1);

    for (int32_t slot = 0; slot < SLOT_COUNT; ++slot)
        UnloadSlot(slot);
}
