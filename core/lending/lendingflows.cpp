/*
 * Turns the lending windows' actions into lending store calls. Each sets or reads Lending.Current,
 * then runs Borrow, LendDisk or Do_remind, so OpenLendDialog must run before ConfirmLend. The
 * choice texts come from the lines of one language string.
 */
#include "core/lending/lendingflows.h"

#include "base/logs.h"
#include "base/text.h"
#include "core/settings/lang.h"
#include "core/settings/settings.h"

namespace {

std::vector<std::string> choiceLines()
{
    std::vector<std::string> lines;
    // The string is split on CRLF, so a string with fewer lines gives fewer texts.
    SplitText(LP_String(15045), "\r\n", lines, false, false);
    return lines;
}

std::string lastComponent(std::string_view path)
{
    const std::size_t cut = path.find_last_of("\\/");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

} // namespace

std::vector<LendingEntry> ListedBorrowEntries()
{
    std::vector<LendingEntry> listed;
    for (LendingEntry& e : BorrowEntries()) {
        if (!e.Disk.empty() && e.Name != BorrowNotFound)
            listed.push_back(std::move(e));
    }
    return listed;
}

std::vector<std::string> LendChoiceTexts()
{
    return choiceLines();
}

std::vector<std::string> ReminderChoiceTexts()
{
    const std::vector<std::string> lines = choiceLines();
    std::vector<std::string> texts;
    for (std::size_t i = 2; i < 7; ++i)
        texts.push_back(i < lines.size() ? lines[i] : std::string());
    texts.push_back(lines.empty() ? std::string() : lines[0]);
    return texts;
}

LendDialogView OpenLendDialog(std::string_view key, std::string_view treeSelection)
{
    LendDialogView view;
    view.lendMode = key == BorrowNotFound;
    LendingEntry& current = Lending.Current;
    // Borrow reads the disk from Current, so it is set first. A found entry then replaces all of
    // Current.
    current.Disk = std::string(view.lendMode ? treeSelection : key);
    Borrow(BORROW_GET);
    view.disk = current.Disk;
    view.diskLabel = view.lendMode ? current.Disk : lastComponent(current.Disk);
    // A disk that has no entry shows an empty name, never the marker.
    if (!view.lendMode && current.Name != BorrowNotFound)
        view.name = current.Name;
    view.history = HistoryNames();
    view.remindIndex = variantToInt32(BSReadValue(BS_PATH_REMINDCOUNT, intVariant(0)), 0);
    return view;
}

void ConfirmLend(int32_t remindIndex, std::string_view name)
{
    StatAdd("BS.add", 1);
    // Acts on Lending.Current as OpenLendDialog left it.
    LendDisk(remindIndex, name);
}

void ReturnDisk(std::string_view disk)
{
    Lending.Current.Disk = std::string(disk);
    Borrow(BORROW_DELETE);
}

NextReminder NextReminderDate()
{
    NextReminder next;
    next.checkTime =
        variantToDateTime(BSReadValue(BS_PATH_CHECKTIME, dateTimeVariant(LendingNow())), 0.0);
    next.enabled = variantToBool(BSReadValue(BS_PATH_CHECK, boolVariant(true)), true);
    return next;
}

void ApplyReminderChoice(int32_t index)
{
    // An index outside 0..5 gives -1, which turns reminders off.
    Do_remind(ReminderChoiceDays(index));
}
