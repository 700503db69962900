// What the lending windows (borrowers, lend dialog, reminder) show and do,
// between their controls and the lending store. Each passes one entry at a
// time through the store's current entry.
#pragma once

#include "core/lending/lendingstore.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The entries the borrowers and reminder windows list, in store order: every
// one except those with an empty Disk or the not-found marker as Name.
std::vector<LendingEntry> ListedBorrowEntries();

// The lend dialog's reminder choices: the lines of string 15045.
std::vector<std::string> LendChoiceTexts();
// The reminder window's: lines 3 to 7 of string 15045, then line 1.
std::vector<std::string> ReminderChoiceTexts();

// What the lend dialog shows for a lending key.
struct LendDialogView
{
    bool lendMode = false;            // the key was the not-found marker
    std::string disk;                 // the disk lent or edited
    std::string diskLabel;            // lend mode: the whole path; edit: its last component
    std::string name;                 // edit mode: the borrower; lend mode: empty
    std::vector<std::string> history; // names entered before, in store order
    int32_t remindIndex = 0;          // the choice used last ("\Bsystem\RemindCount")
};
// Makes the disk current and loads its entry: the not-found marker lends the
// image selected in the tree (treeSelection, its NodePath), any other key
// edits that disk's entry.
LendDialogView OpenLendDialog(std::string_view key, std::string_view treeSelection);
// The lend dialog's "[Ok]": counts "BS.add" and lends the current disk to name
// with the reminder choice (the store replaces its entry and writes the file).
void ConfirmLend(int32_t remindIndex, std::string_view name);

// The disk comes back: every entry of its key goes (the file is written).
void ReturnDisk(std::string_view disk);

// The borrowers window's reminder date: "\Bsystem\CheckTime" (now when
// missing), shown enabled while "\Bsystem\Check" is on (default on).
struct NextReminder
{
    double checkTime = 0.0;
    bool enabled = true;
};
NextReminder NextReminderDate();

// The reminder window's choice (0 tomorrow .. 5 don't remind) as Do_remind.
void ApplyReminderChoice(int32_t index);
