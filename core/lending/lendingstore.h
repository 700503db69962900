// The lending store: who borrowed which disk, when, and when to remind the
// user. One store database, LendingFile ("borrow.kvs"), opened by StartBS and
// written whole (atomically) after every change. The windows pass one entry at
// a time through the current entry of the lending state.
#pragma once

#include "core/store/kvsobjectmodel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Stands for a missing entry wherever a borrower name is passed; never stored
// as a borrower.
inline constexpr std::string_view BorrowNotFound = "null7422050";
// Borrower of a disk lent without a name.
inline constexpr std::string_view BorrowNoName = "NoName";
// Format version of the lending file.
inline constexpr int32_t LendingFormatVersion = 2;

// Store paths.
inline constexpr std::string_view BS_PATH_ID = "Bsystem\\ID";
inline constexpr std::string_view BS_PATH_CHECKTIME = "\\Bsystem\\CheckTime";
inline constexpr std::string_view BS_PATH_CHECK = "\\Bsystem\\Check";
inline constexpr std::string_view BS_PATH_REMINDCOUNT = "\\Bsystem\\RemindCount";
inline constexpr std::string_view BS_PATH_BSTYPE = "\\Bsystem\\BStype";
inline constexpr std::string_view BS_PATH_HISTORY = "\\History";
inline constexpr std::string_view BS_PATH_BORROWERS = "\\Borrowers";
inline constexpr std::string_view BS_MASK = "Borrower";

// Item indices of an entry object.
inline constexpr int32_t BS_ITEM_DISK = 0;
inline constexpr int32_t BS_ITEM_NAME = 1;
inline constexpr int32_t BS_ITEM_TIME1 = 2;
inline constexpr int32_t BS_ITEM_TIME2 = 3;
inline constexpr int32_t BS_ITEM_REMIND = 4;

// One lent disk. Disk is the image's path below the Images folder without
// ".fsi.kvs", backslash-separated ("Music\disc 1"); times are date-times.
struct LendingEntry
{
    std::string Disk;
    std::string Name;
    double Time1 = 0.0; // lent at
    double Time2 = 0.0; // reminder (return) date
    bool Remind = false;
};

// What the lending subsystem keeps for the whole run.
struct LendingState
{
    std::unique_ptr<TkvsObject> Store; // the open lending store; null before StartBS
    int32_t MaskId = -1;
    int32_t HistoryId = -1;
    int32_t BorrowersId = -1;
    double CheckTime = 0.0;        // as read at start
    bool Check = true;             // as read at start
    bool Due = false;              // set by StartBS when an entry asking for a reminder is due
    bool BorrowersRequest = false; // the reminder window asked for the borrowers window
    LendingEntry Current;          // the entry passed to and from Borrow
};

extern LendingState Lending;

// ---- Time -------------------------------------------------------------------

// The clock of the lending store: the present local date-time. Tests install
// their own; null restores the system clock.
using LendingClock = double (*)();
void SetLendingClock(LendingClock clock);
double LendingNow();

// Today 00:00 plus days times 23:59:59.999: 1 is today 23:59:59.999, 3 the end
// of the day after tomorrow, 0 today 00:00, -1 the day before's first moment
// less a millisecond.
double DayOffsetDate(int32_t days);

// Day offsets of the lend dialog's reminder list (0 "don't remind" .. 6 "in two
// weeks"); 0 for an index outside the list.
int32_t LendChoiceDays(int32_t index);
// Day offsets of the reminder window's list (0 "tomorrow" .. 5 "don't remind",
// which gives -1); -1 for an index outside the list.
int32_t ReminderChoiceDays(int32_t index);

// ---- Operations -------------------------------------------------------------

// Opens LendingFile, or creates it when it is missing or ClearMode is on;
// converts a file of the old format. A file that exists but cannot be read as a
// lending store is kept aside under a dated name, the user is told, and a new
// store is started. Always leaves an open store.
void StartBS();
// End of the run: writes changes that no later write carried (values set with
// BSWriteValue) unless ExitAfterException, then frees the store.
void EndBS();

// Borrow operations on the current entry.
inline constexpr int32_t BORROW_GET = 1;    // entry of Current.Disk into Current
inline constexpr int32_t BORROW_ADD = 2;    // Current appended as a new entry
inline constexpr int32_t BORROW_DELETE = 3; // every entry of Current.Disk's key removed
// Runs the operation, then writes the file. Get without an entry sets
// Current.Name to BorrowNotFound and leaves the other fields.
void Borrow(int32_t operation);

// Lends Current.Disk (the lend dialog's "[Ok]"): replaces its entries with one
// lent now to name (empty or the marker: "NoName"), reminding by the lend
// dialog's choice index; remembers the choice and the name and moves the
// reminder check earlier when needed. A choice outside the list lends without a
// reminder and stores -1.
void LendDisk(int32_t choiceIndex, std::string_view name);

// Next reminder check at DayOffsetDate (days); -1 turns reminders off.
void Do_remind(int32_t days);

// Drops entries whose image is neither loaded nor an image file under the
// Images folder any more (and entries whose name is the marker). An image left
// unloaded (all slots in use) keeps its entry. Run after loading the whole
// Images folder.
void Check_for_bad();

// Whether the start-up reminder window should show: an entry is due, reminders
// are on and CheckTime has passed.
bool BS_showquick();

// Records a borrower name under "\History" (once per name).
void AddHistoryName(std::string_view name);
// The names under "\History" in the order they were added.
std::vector<std::string> HistoryNames();

// Entries whose name is not the marker; of those, the ones whose Time2 is not
// later than now.
int32_t LentCount();
int32_t DueCount();
// False when two entries share the last path component of their Disk.
bool SameNameFree();

// Every entry of "\Borrowers" in list order, as stored.
std::vector<LendingEntry> BorrowEntries();

// The key an entry is matched by: the disk itself, or its last path component
// when "\Bsystem\BStype" is true.
std::string DiskKey(std::string_view disk);

// Values of the lending store by path ("\Bsystem\Check", ...); the default when
// there is no store or no value. Writing changes the open store only; the file
// gets it with the next write.
KvsVariant BSReadValue(std::string_view path, const KvsVariant& def);
void BSWriteValue(std::string_view path, const KvsVariant& value);
// Writes the store to LendingFile; false (and a log line) when it failed.
bool BSSave();
