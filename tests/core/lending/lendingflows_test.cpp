// What the lending windows show and do: the rows they list, the two choice
// lists, the lend dialog in both modes and its "[Ok]", a disk returned, the
// borrowers window's reminder date, and the reminder window's six choices.
#include "base/globals.h"
#include "base/logs.h"
#include "core/catalog/fsi.h"
#include "core/lending/lendingflows.h"
#include "core/settings/lang.h"
#include "core/settings/settings.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using ::testing::ElementsAre;

namespace {

double fakeNow = 0.0;
double fakeClock()
{
    return fakeNow;
}

double at(int year, int month, int day, int hour = 0, int minute = 0)
{
    return CivilToDateTime(CivilTime{year, month, day, hour, minute, 0, 0});
}

class LendingFlows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kodal-flows-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        SetRootFolder(dir.string());
        ClearMode = false;
        RunLog = TLOG{};
        RunLog.Active = true;
        RunLog.Buffered = true;
        fakeNow = at(2024, 3, 15, 10, 30);
        SetLendingClock(&fakeClock);
        LP_start();
        ConfLoad();
        StartBS();
    }
    void TearDown() override
    {
        EndBS();
        ConfEnd();
        SetLendingClock(nullptr);
        RunLog = TLOG{};
        fs::remove_all(dir);
    }
    void lend(const std::string& disk, int32_t choice, const std::string& name)
    {
        Lending.Current = LendingEntry{};
        Lending.Current.Disk = disk;
        LendDisk(choice, name);
    }
    void addRaw(const std::string& disk, const std::string& name)
    {
        Lending.Current = LendingEntry{disk, name, fakeNow, fakeNow, false};
        Borrow(BORROW_ADD);
    }

    fs::path dir;
};

TEST_F(LendingFlows, ListsEveryEntryButEmptyDisksAndTheMarker)
{
    lend("Music\\disc 1", 2, "Ann");
    addRaw("", "Nobody");
    addRaw("Music\\ghost", std::string(BorrowNotFound));
    lend("Video\\film", 0, "Bob");
    std::vector<std::string> rows;
    for (const LendingEntry& e : ListedBorrowEntries())
        rows.push_back(e.Disk + "=" + e.Name);
    EXPECT_THAT(rows, ElementsAre("Music\\disc 1=Ann", "Video\\film=Bob"));
    EXPECT_EQ(BorrowEntries().size(), 4u); // still in the store
}

TEST_F(LendingFlows, ChoiceListsComeFromOneString)
{
    EXPECT_THAT(LendChoiceTexts(),
                ElementsAre("don't remind", "today", "tomorrow", "day after tomorrow", "in 5 days",
                            "in the week", "in two weeks"));
    EXPECT_THAT(ReminderChoiceTexts(), ElementsAre("tomorrow", "day after tomorrow", "in 5 days",
                                                   "in the week", "in two weeks", "don't remind"));
}

TEST_F(LendingFlows, LendModeTakesTheTreeSelectionAndStartsEmpty)
{
    lend("Video\\film", 4, "Bob"); // remembers choice 4 and the name
    const LendDialogView view = OpenLendDialog(BorrowNotFound, "Music\\disc 1");
    EXPECT_TRUE(view.lendMode);
    EXPECT_EQ(view.disk, "Music\\disc 1");
    EXPECT_EQ(view.diskLabel, "Music\\disc 1");
    EXPECT_EQ(view.name, "");
    EXPECT_THAT(view.history, ElementsAre("Bob"));
    EXPECT_EQ(view.remindIndex, 4);
    EXPECT_EQ(Lending.Current.Disk, "Music\\disc 1");

    // "[Ok]": lent now, due by the choice, counted.
    ConfirmLend(2, "Ann");
    Lending.Current.Disk = "Music\\disc 1";
    Borrow(BORROW_GET);
    EXPECT_EQ(Lending.Current.Name, "Ann");
    EXPECT_DOUBLE_EQ(Lending.Current.Time1, fakeNow);
    EXPECT_DOUBLE_EQ(Lending.Current.Time2, DayOffsetDate(1));
    EXPECT_TRUE(Lending.Current.Remind);
    EXPECT_EQ(variantToInt32(StatGet("BS.add", intVariant(0)), 0), 1);
    EXPECT_THAT(HistoryNames(), ElementsAre("Bob", "Ann"));
}

TEST_F(LendingFlows, EditModeShowsTheLastComponentAndTheBorrower)
{
    lend("Music\\disc 1", 3, "Ann");
    BSWriteValue(BS_PATH_REMINDCOUNT, intVariant(5));
    const LendDialogView view = OpenLendDialog("Music\\disc 1", "Video\\film");
    EXPECT_FALSE(view.lendMode);
    EXPECT_EQ(view.disk, "Music\\disc 1");
    EXPECT_EQ(view.diskLabel, "disc 1");
    EXPECT_EQ(view.name, "Ann");
    EXPECT_EQ(view.remindIndex, 5); // the choice used last, not the entry's

    // Changing it replaces the entry; an empty name lends to "NoName".
    ConfirmLend(0, "");
    ASSERT_EQ(BorrowEntries().size(), 1u);
    EXPECT_EQ(BorrowEntries()[0].Name, "NoName");
    EXPECT_FALSE(BorrowEntries()[0].Remind);

    // A disk without an entry shows no borrower, never the marker.
    EXPECT_EQ(OpenLendDialog("Music\\other", "").name, "");
}

TEST_F(LendingFlows, ReturningADiskRemovesItsEntries)
{
    lend("Music\\disc 1", 2, "Ann");
    lend("Video\\film", 2, "Bob");
    ReturnDisk("Music\\disc 1");
    ASSERT_EQ(ListedBorrowEntries().size(), 1u);
    EXPECT_EQ(ListedBorrowEntries()[0].Disk, "Video\\film");
}

TEST_F(LendingFlows, ReminderChoicesSetTheNextReminder)
{
    const struct
    {
        int32_t index;
        double checkTime;
        bool check;
    } cases[] = {
        {0, at(2024, 3, 15) + 1 * (86399999.0 / 86400000.0), true},
        {1, at(2024, 3, 15) + 3 * (86399999.0 / 86400000.0), true},
        {2, at(2024, 3, 15) + 5 * (86399999.0 / 86400000.0), true},
        {3, at(2024, 3, 15) + 7 * (86399999.0 / 86400000.0), true},
        {4, at(2024, 3, 15) + 14 * (86399999.0 / 86400000.0), true},
        {5, at(2024, 3, 15) - 86399999.0 / 86400000.0, false},
    };
    for (const auto& c : cases) {
        ApplyReminderChoice(c.index);
        const NextReminder next = NextReminderDate();
        EXPECT_NEAR(next.checkTime, c.checkTime, 1e-9) << c.index;
        EXPECT_EQ(next.enabled, c.check) << c.index;
    }
}

} // namespace
