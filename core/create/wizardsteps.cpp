/*
 * Holds the wizard's logic without any window. A table lookup turns a page number into its title
 * and Back/Next state, and "startup/wizard" is decoded and saved here. Scan presets and the
 * per-page steps fill a TScanSet as the user moves forward through the step-by-step or quick
 * pages. StepScan then copies the set, runs CreateFSI_Std into the first free slot and, only if
 * the scan completed, marks the slot loaded and shows it.
 */
#include "core/create/wizardsteps.h"

#include "auxkit/auxkit.h"
#include "base/globals.h"
#include "base/paths.h"
#include "base/text.h"
#include "base/ui.h"
#include "core/catalog/registry.h"
#include "core/create/createflow.h"
#include "core/settings/lang.h"
#include "core/settings/settings.h"

#include <algorithm>
#include <filesystem>

namespace {

// Distinct from -1, which means no target page.
constexpr int kSame = -2; // the target stays as it is

// One kRows entry per page that has buttons. Pages without an entry keep the back and next passed
// in, with both buttons disabled. Page 28 is the only row whose Back is kSame.
struct PageRow
{
    int page;
    int title;     // string number
    int titleWith; // fills "%1" of title; 0: none
    const char* suffix;
    int back, next; // kSame: unchanged
    bool backOn, nextOn;
};

// clang-format off
constexpr PageRow kRows[] = {
    {0,  12002, 0,     "",     -1, 1,  false, true},
    {1,  12005, 0,     "",     0,  -1, true,  false},
    {3,  12031, 12032, "",     1,  4,  true,  true},
    {4,  12031, 12038, "",     3,  5,  true,  true},
    {5,  12031, 12046, "",     4,  6,  true,  true},
    {6,  12031, 12052, "",     5,  7,  true,  true},
    {7,  12031, 12064, "",     6,  3,  true,  true},
    {9,  12180, 12181, "",     1,  10, true,  true},
    {10, 12180, 12190, "",     9,  11, true,  true},
    {11, 12180, 12200, "",     10, 12, true,  true},
    {12, 12180, 12211, "",     11, 1,  true,  false},
    {26, 12270, 12272, "",     1,  -1, true,  true},
    {27, 12270, 12275, " [1]", 26, 30, true,  true},
    {28, 12270, 12273, "",     kSame, 29, true, false},
    {29, 12270, 12274, "",     28, 28, true,  true},
    {30, 12270, 12275, " [2]", 27, 28, true,  true},
};
// clang-format on

} // namespace

// The first row matching page wins. For example, page 27 gets string 12270 formatted with 12275 as
// "%1", plus " [1]"; page 30 gets the same title with " [2]".
WizardPageView WizardPageOf(int page, int back, int next, bool selectChosen)
{
    WizardPageView view;
    view.Back = back;
    view.Next = next;
    for (const PageRow& row : kRows) {
        if (row.page != page)
            continue;
        view.Title = row.titleWith == 0 ? LP_String(row.title)
                                        : LP_Format(row.title, {LP_String(row.titleWith)});
        view.Title += row.suffix;
        // For page 28, Back is 27 when "select..." was chosen on page 26, else 26.
        view.Back = row.back != kSame ? row.back
                    : page == WizardPages::QuickScan
                        ? (selectChosen ? WizardPages::QuickOptions : WizardPages::QuickSettings)
                        : back;
        view.Next = row.next;
        view.BackEnabled = row.backOn;
        view.NextEnabled = row.nextOn;
        return view;
    }
    // No row: Title is empty and the buttons stay disabled.
    return view;
}

int WizardEntryPage(int menuTag)
{
    switch (menuTag) {
    case 3066:
        return WizardPages::QuickSettings;
    case 3067:
        return WizardPages::CreateSource;
    case 3069:
        return WizardPages::ExportAbout;
    default:
        return -1;
    }
}

// 0 opens the menu with the box unticked, and 1 opens it with the box ticked. 256 and -1 start at
// the intro with the box ticked and 1 written. Any other value starts at the intro with the box
// unticked.
WizardStartup DecodeStartupWizard(int32_t value)
{
    WizardStartup s;
    switch (value) {
    case 0:
        s.Page = WizardPages::Menu;
        break;
    case 1:
        s.Page = WizardPages::Menu;
        s.BoxTicked = true;
        break;
    case 256:
    case -1: // what the first start's defaults hold: nobody has chosen yet
        s.BoxTicked = true;
        s.WriteOne = true;
        break;
    default:
        break;
    }
    return s;
}

WizardSettings LoadWizardSettings()
{
    WizardSettings s;
    s.StartupWizard = ConfReadInt("startup/wizard", 256);
    s.ExportFpf = ConfReadBool("export/fpf", true);
    // Out-of-range formats are pulled into 0..2, so 5 becomes 2 and -3 becomes 0.
    s.ExportFormat = std::clamp<int32_t>(ConfReadInt("export/format", 0), 0, 2);
    s.ExportRun = ConfReadBool("export/run", true);
    s.RChange = ConfReadInt("create/RChange", 0);
    return s;
}

// StartupWizard and RChange are not written. "startup/wizard" comes from the box alone.
void SaveWizardSettings(const WizardSettings& settings, bool showOnStart)
{
    ConfWriteBool("export/fpf", settings.ExportFpf);
    ConfWriteInt("export/format", settings.ExportFormat);
    ConfWriteBool("export/run", settings.ExportRun);
    ConfWriteInt("startup/wizard", showOnStart ? 1 : 0);
}

// Any preset other than 1 turns on the description options. Limits are 1000/50 for preset 1,
// 20000/2000 for preset 2, and 10000/1000 for anything else.
TScanSet ScanPreset(int preset)
{
    TScanSet set;
    set.Folder = "\\";
    set.LimitBytesOn = true;
    set.LimitLinesOn = true;
    set.SymbolFilter = true;
    const bool full = preset != 1;
    set.AutoDiz = full;
    set.AutoDizId3 = full;
    set.IncludeByMask = full;
    set.AddFileTime = full;
    set.GroupDiz = full;
    set.LimitBytes = preset == 1 ? 1000 : preset == 2 ? 20000 : 10000;
    set.LimitLines = preset == 1 ? 50 : preset == 2 ? 2000 : 1000;
    return set;
}

void QuickSetFromCommonSettings(TScanSet& set, int optionsEntry, const std::string& creator,
                                const std::string& drive)
{
    // Minimum maps to preset 1 and Maximum to preset 2. Default, Selected and Select all map to
    // preset 0.
    set = ScanPreset(optionsEntry == OptionsMinimum ? 1 : optionsEntry == OptionsMaximum ? 2 : 0);
    set.SaveAtEnd = false;
    set.IncludeMasks = DefaultMaskList();
    set.Creator = creator;
    set.Source = drive;
}

int NextAfterQuickSettings(int optionsEntry)
{
    return optionsEntry == OptionsSelect ? WizardPages::QuickOptions : WizardPages::QuickScan;
}

int StoredOptionsEntry(int optionsEntry)
{
    return optionsEntry == OptionsSelect ? OptionsSelected : optionsEntry;
}

void QuickSetFromOptions(TScanSet& set, const CreateDialogSettings& o)
{
    set.AddFileTime = o.AddFileTime;
    ApplyScanChoices(set, o);
    set.AutoDiz = o.AutoDiz;
    set.SymbolFilter = o.SymbolFilter;
    // When AutoDiz is off, only ID3 and mask inclusion are switched off. Masks, limits and
    // GroupDiz keep their earlier values.
    if (set.AutoDiz) {
        set.AutoDizId3 = o.Id3;
        set.IncludeByMask = o.Include;
        set.IncludeMasks.clear();
        if (set.IncludeByMask)
            set.IncludeMasks = o.IncludeMasks;
        set.LimitBytesOn = o.Limit1;
        set.LimitLinesOn = o.Limit2;
        set.LimitBytes = o.ILimit1;
        set.LimitLines = o.ILimit2;
        set.GroupDiz = o.Bbs;
    } else {
        set.AutoDizId3 = false;
        set.IncludeByMask = false;
    }
}

void StepSetFromSource(TScanSet& set, const std::string& source)
{
    set = ScanPreset(0);
    set.IncludeMasks = DefaultMaskList();
    set.SaveAtEnd = true;
    // For example, "/media/cd" becomes "/media/cd/".
    set.Source = IncludeTrailingChar(source, '/');
}

void StepSetNames(TScanSet& set, const std::string& fileName, const std::string& description,
                  unsigned randomNumber)
{
    set.ImageFile = TrimText(fileName);
    set.Title = description;
    // For example, a blank name with randomNumber 123456 becomes "base.456".
    if (set.ImageFile.empty())
        set.ImageFile = "base." + std::to_string(randomNumber % 1000);
}

void StepSetFolder(TScanSet& set, const std::string& folder)
{
    set.Folder = folder;
}

void StepSetAutoDescription(TScanSet& set, bool autoDiz)
{
    set.AutoDiz = autoDiz;
    set.AutoDizId3 = autoDiz;
}

int32_t StepScan(TScanSet& set)
{
    // Set before the scan, because CreateFSI_Std treats a cleared flag as cancel.
    ScanRunning = true;
    ui().processEvents();
    const int32_t slot = FirstFreeSlot();
    if (slot < 0) {
        ScanRunning = false;
        ui().message(LP_String(3107), "", UiIcon::Error);
        return -1;
    }
    // The names were checked on page 4 only for being there: the file name
    // loses what a file name cannot hold.
    std::string name;
    DeleteFileNameWrongChars(set.ImageFile, &name);
    const std::string file = CategoryFolder(set.Folder) + "/" + name + std::string(FSI_EXTENSION);
    std::error_code ec;
    // The error_code overload reports a failure in ec instead of throwing.
    std::filesystem::create_directories(CategoryFolder(set.Folder), ec);
    // The scan works on a copy, so the caller's set keeps its ImageFile, Description and Creator.
    TScanSet scan = set;
    scan.ImageFile = file;
    scan.ProgressTarget = ScanTarget::WizardStatus;
    scan.Db = &Slots[slot].DB;
    scan.Description.clear();
    scan.Creator.clear();
    scan.AddFileTime = true;
    const ScanOutcome outcome = CreateFSI_Std(scan);
    // A cancelled scan leaves the slot empty again and returns -1.
    if (!ScanRunning)
        return -1;
    VirtualPanel& panel = Slots[slot];
    panel.Loaded = true;
    // A failed save leaves the image marked modified, so it still counts as unsaved.
    panel.Modified = outcome.SaveResult != 0;
    panel.Title = set.Title;
    RefreshSlot(slot, file);
    ShowNewImage(slot);
    ScanRunning = false;
    return slot;
}
