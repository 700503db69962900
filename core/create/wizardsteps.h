// The wizard's rules without its window: the page table (titles, Back and
// Next targets, which buttons work), the show-on-start setting, its other
// settings, the scan presets, and the steps of the step-by-step creation
// pages and the quick creation's settings pages.
#pragma once

#include "core/create/createsettings.h"
#include "core/create/scan.h"

#include <cstdint>
#include <string>
#include <vector>

// Page numbers; the rest are empty, reserved or placeholders.
namespace WizardPages {
inline constexpr int Intro = 0;
inline constexpr int Menu = 1;
inline constexpr int CreateSource = 3;
inline constexpr int CreateNames = 4;
inline constexpr int CreateFolder = 5;
inline constexpr int CreateOptions = 6;
inline constexpr int CreateProcess = 7;
inline constexpr int ExportAbout = 9;
inline constexpr int ExportWhat = 10;
inline constexpr int ExportWhere = 11;
inline constexpr int ExportProgress = 12;
inline constexpr int QuickSettings = 26;
inline constexpr int QuickOptions = 27;
inline constexpr int QuickScan = 28;
inline constexpr int QuickName = 29;
inline constexpr int QuickLimits = 30;
inline constexpr int Count = 32;
} // namespace WizardPages

// The page a main-window wizard entry opens, by its string number: "Menu"
// (3065) the current page (-1), quick creation (3066) 26, image creation
// (3067) 3, export (3069) 9; -1 for any other.
int WizardEntryPage(int menuTag);

// What SetPage shows for a page.
struct WizardPageView
{
    std::string Title;
    int Back = -1; // target page, -1 none
    int Next = -1;
    bool BackEnabled = false;
    bool NextEnabled = false;
};

// The page table. back and next are the current targets, kept for pages
// without a row (whose buttons are both disabled); selectChosen is whether the
// scan options list of page 26 has "select..." (its fifth entry) selected.
WizardPageView WizardPageOf(int page, int back, int next, bool selectChosen);

// "startup/wizard" as the wizard reads it (default 256): where it starts,
// whether the show-on-start box is ticked, and whether 1 is to be written at
// once. A value never written by the wizard (256, or the -1 of a first start)
// starts at the introduction with the box ticked.
struct WizardStartup
{
    int Page = WizardPages::Intro;
    bool BoxTicked = false;
    bool WriteOne = false;
};
WizardStartup DecodeStartupWizard(int32_t value);

// Conf12load and its counterpart.
struct WizardSettings
{
    int32_t StartupWizard = 256; // "startup/wizard"
    bool ExportFpf = true;       // "export/fpf"
    int32_t ExportFormat = 0;    // "export/format": 0 HTML pages, 1 CSV, 2 JSON Lines
    bool ExportRun = true;       // "export/run"
    int32_t RChange = 0;         // "create/RChange"
};
WizardSettings LoadWizardSettings();
// Writes "export/fpf", "export/run" and "startup/wizard" (1 or 0 from the box).
void SaveWizardSettings(const WizardSettings& settings, bool showOnStart);

// Presets 0 default, 1 minimal, 2 maximal: Folder a single backslash, every
// field the table does not name zero or empty.
TScanSet ScanPreset(int preset);

// Entries of the quick creation's scan options list (string 12284).
inline constexpr int OptionsDefault = 0, OptionsMinimum = 1, OptionsMaximum = 2,
                     OptionsSelected = 3, OptionsSelect = 4;

// Page 26 forward: the quick set from the common settings (preset by the
// options entry, masks from string 2100, the creator); drive is what the scan
// will read: the optical drive's device or mount point.
void QuickSetFromCommonSettings(TScanSet& set, int optionsEntry, const std::string& creator,
                                const std::string& drive);
// Where page 26 leads: 27 for "select...", else 28.
int NextAfterQuickSettings(int optionsEntry);
// "wizard/create/options" as stored: "select..." is kept as "selected".
int StoredOptionsEntry(int optionsEntry);

// Page 30 forward: the quick set takes the description, limit and time
// options of pages 27 and 30.
void QuickSetFromOptions(TScanSet& set, const CreateDialogSettings& options);

// Page 3 forward: the step set is preset 0 with the default masks, saved at
// the end of the scan, reading source (a trailing separator added).
void StepSetFromSource(TScanSet& set, const std::string& source);
// Page 4 forward: ImageFile the trimmed file name, or "base." and a number
// from 0 to 999 when that is empty; Title the description.
void StepSetNames(TScanSet& set, const std::string& fileName, const std::string& description,
                  unsigned randomNumber);
// Page 5 forward.
void StepSetFolder(TScanSet& set, const std::string& folder);
// Page 6 forward.
void StepSetAutoDescription(TScanSet& set, bool autoDiz);

// Page 7: the scan into the first free slot, saved to the image file the set
// names (Images folder, Folder, ImageFile and ".fsi.kvs"). The slot when the
// scan completed (the image then shown in the main window), else -1. No free
// slot: message 3107.
int32_t StepScan(TScanSet& set);
