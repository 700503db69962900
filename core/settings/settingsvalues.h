// What the settings dialog shows and writes: every value it edits, read from
// the settings and the lending store with the dialog's own defaults, and
// written back in the dialog's order. The dialog only moves these values
// between its controls and this record.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct SettingsValues
{
    // "Main" page.
    bool loadAllImages = true;  // "startup/load all images"
    bool showWizard = true;     // "startup/wizard" not 0
    bool showBorrowers = false; // lending "\Bsystem\Check"
    bool showTip = true;        // "startup/t" (developer modes only)
    int32_t onExit = 0;         // "OnExit/Changes": 0 ask, 1 save, 2 ignore
    // "Images tree" page.
    bool sortTree = true;
    bool treeShowRoot = true;
    bool treeShowLines = true;
    bool treeShowButtons = true;
    bool treeHint = true;
    // "Image window" page.
    bool turnVisible = true;
    bool hotTrack = false;
    bool rowSelect = false;
    bool gridLines = false;
    bool listHint = true;
    bool hintOnlyComment = false;
    bool calcDirSize = true;
    int32_t doubleClickAction = 11; // an action number; one in no row is not written
    // "Interface" page.
    std::string styleName = "WinXP (big)";
    bool hintFollow = false;
    bool hintDelay = true;
    int32_t hintDelayValue = 7; // tenths of a second, 1..15
    // "Language" page.
    std::string languagePack = "Default"; // as shown; empty when none is chosen
    std::string helpFile;                 // as shown; empty when none is chosen
    // "Another" page.
    std::string imagesFolder = "Images";
    bool forwardSlashes = true; // the inverse of "main/winslash"
    bool blockAutoRunMain = false;
    bool blockAutoRunCreate = true;
    bool sameNameOneDisc = false; // lending "\Bsystem\BStype"
};

// Reads every value with the dialog's defaults (which differ from the main
// window's for "windows/main/V0/RowSelect" and "windows/main/Hint.DelayValue").
SettingsValues ReadSettingsValues();

// Writes the values back (the dialog's "[Ok]" and "[Apply]"), logged as
// "Options.ApplyConf()" ... "Options.ApplyConf() end": the settings in memory,
// the lending reminders through Do_remind only when "Show borrowers" changed,
// BStype into the open lending store. The language pack chosen is opened and
// retranslate (the windows' LP_Upload) runs. A new Images folder is stored
// when it exists; a change of it asks for a restart (string 5043, through Ui).
void WriteSettingsValues(const SettingsValues& values, const std::function<void()>& retranslate);

// ---- Lists of the dialog ----------------------------------------------------

// The object actions in their table order: the submenu's tag (0 for none), the
// item's tag and the action number a double click may run.
struct ObjectActionRow
{
    int32_t parentTag;
    int32_t itemTag;
    int32_t action;
};
extern const std::array<ObjectActionRow, 15> DoubleClickActions;
// The rows of the double-click list: "parent - item", or the item alone.
std::vector<std::string> DoubleClickCaptions();
// The row of an action number; -1 when it is in no row.
int32_t DoubleClickRowOf(int32_t action);

// The icon styles, in list order.
extern const std::array<std::string_view, 6> IconStyleNames;
// The style equal to name without regard to case; 0 ("Blue") when none is.
int32_t IconStyleIndexOf(std::string_view name);

// Language packs in languageFolder and its sub-folders, in walk order: the
// path below the folder (backslash-separated) with every ".ini" taken out
// ("Russian", "old\Russian").
std::vector<std::string> LanguagePackEntries(const std::string& languageFolder);
// Help files ("*.hlp") in helpFolder and its sub-folders: their paths below it.
std::vector<std::string> HelpFileEntries(const std::string& helpFolder);
// The last entry equal to value without regard to case; -1 when none is.
int32_t EntryIndexOf(const std::vector<std::string>& entries, std::string_view value);
// Five lines (CR LF between them) about the pack packName in languageFolder:
// " Language: ...", " Version: ...", " Codepage: ...", " Translator: ...",
// " Comment: ...", empty values when the file cannot be read.
std::string LanguagePackInfo(const std::string& languageFolder, std::string_view packName);

// The message that refuses BStype while two lent disks share a name.
inline constexpr std::string_view BStypeRefusedText =
    "Невозможно включить эту опцию.\r\nНекоторые одноименные диски содержат записи о должниках.";
