/*
 * Moves every value of the settings dialog between the settings store, the lending store and one
 * SettingsValues record, and builds the dialog's lists. ReadSettingsValues fills the record using
 * the dialog's own defaults. WriteSettingsValues writes the record back in a fixed order. Partway
 * through, it opens the chosen language pack and runs the caller's retranslate callback, so the
 * later writes and the Images folder check come after the windows are retranslated. The
 * double-click and icon-style tables are fixed arrays whose order is the list order. Their lookups
 * turn a stored value into a list row and back. Language and help lists come from walking folders
 * for *.ini and *.hlp files.
 */
#include "core/settings/settingsvalues.h"

#include "base/folderwalk.h"
#include "base/globals.h"
#include "base/logs.h"
#include "base/paths.h"
#include "base/text.h"
#include "base/ui.h"
#include "core/lending/lendingstore.h"
#include "core/settings/inifile.h"
#include "core/settings/lang.h"
#include "core/settings/settings.h"
#include "platform/io/files.h"
#include "platform/text/utf8.h"

// Each row pairs a submenu tag and an item tag, both passed to LP_String for captions, with the
// action number that is stored. A row's index is its position in the dialog's list. The last two
// rows have parent tag 0, so their caption is the item alone.
const std::array<ObjectActionRow, 15> DoubleClickActions = {{
    {3300, 3301, 11},
    {3300, 3302, 12},
    {3303, 3304, 21},
    {3303, 3305, 22},
    {3303, 3306, 23},
    {3303, 3307, 24},
    {3308, 3309, 31},
    {3308, 3310, 32},
    {3308, 3311, 33},
    {3317, 3318, 61},
    {3317, 3319, 62},
    {3312, 3313, 41},
    {3312, 3314, 42},
    {0, 3315, 51},
    {0, 3316, 52},
}};

// The index in this array is the list row. IconStyleIndexOf falls back to row 0 when a stored name
// matches none of these.
const std::array<std::string_view, 6> IconStyleNames = {
    "Blue", "Blue (big)", "Light Blue", "Light Blue (big)", "WinXP (big)", "WinXP",
};

namespace {

// The default help file name is built from the website language, so it changes with WebsiteLang()
// rather than being a fixed text.
std::string defaultHelpFile()
{
    return "Kodal nil " + WebsiteLang() + ".hlp";
}

// Collects each path the walk reports, as the walk gives it (relative to folder), in walk order.
std::vector<std::string> walkFiles(const std::string& folder, std::string_view mask)
{
    std::vector<std::string> paths;
    WalkFolder(
        folder, mask,
        [&paths](const std::string& relPath, const WalkEntry&) { paths.push_back(relPath); }, {},
        true, {}, {}, {}, true);
    return paths;
}

// The search resumes at the erase point, so back-to-back copies are all removed: "a.ini.ini"
// becomes "a".
void removeAll(std::string& text, std::string_view part)
{
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
}

} // namespace

SettingsValues ReadSettingsValues()
{
    SettingsValues v;
    v.loadAllImages = ConfReadBool("startup/load all images", true);
    // The default -1 is not 0, so a missing key shows the wizard. Only a stored 0 turns it off.
    v.showWizard = ConfReadInt("startup/wizard", -1) != 0;
    v.showBorrowers = variantToBool(BSReadValue(BS_PATH_CHECK, boolVariant(false)), false);
    v.showTip = ConfReadBool("startup/t", true);
    v.onExit = ConfReadInt("OnExit/Changes", 0);

    v.sortTree = ConfReadBool("windows/main/SortTree", true);
    v.treeShowRoot = ConfReadBool("windows/main/Tree/ShowRoot", true);
    v.treeShowLines = ConfReadBool("windows/main/Tree/ShowLines", true);
    v.treeShowButtons = ConfReadBool("windows/main/Tree/ShowButtons", true);
    v.treeHint = ConfReadBool("windows/main/Tree/Hint", true);

    v.turnVisible = ConfReadBool("windows/main/TurnVisible", true);
    v.hotTrack = ConfReadBool("windows/main/V0/HotTrack", false);
    v.rowSelect = ConfReadBool("windows/main/V0/RowSelect", false);
    v.gridLines = ConfReadBool("windows/main/V0/GridLines", false);
    v.listHint = ConfReadBool("windows/main/V0/Hint", true);
    v.hintOnlyComment = ConfReadBool("windows/main/V0/Hint.OnlyComment", false);
    v.calcDirSize = ConfReadBool("windows/main/CalcDirSize", true);
    v.doubleClickAction = ConfReadInt("windows/main/V0/DoubleClickAction", 11);

    v.styleName = ConfReadText("Main/StyleName", "WinXP (big)");
    v.hintFollow = ConfReadBool("windows/main/Hint.Follow", false);
    v.hintDelay = ConfReadBool("windows/main/Hint.Delay", true);
    v.hintDelayValue = ConfReadInt("windows/main/Hint.DelayValue", 7);

    v.languagePack = ConfReadText("main/language pack", "Default");
    v.helpFile = ConfReadText("paths/Help path", defaultHelpFile());

    v.imagesFolder = ConfReadText("paths/images", "Images");
    // The record holds the inverse of the stored flag. With "main/winslash" false, forwardSlashes
    // is true.
    v.forwardSlashes = !ConfReadBool("main/winslash", WinSlashDefault);
    v.blockAutoRunMain = ConfReadBool("Main/BlockAutoRun/Main", false);
    v.blockAutoRunCreate = ConfReadBool("Main/BlockAutoRun/Create", true);
    v.sameNameOneDisc = variantToBool(BSReadValue(BS_PATH_BSTYPE, boolVariant(false)), false);
    return v;
}

void WriteSettingsValues(const SettingsValues& v, const std::function<void()>& retranslate)
{
    // The tip flag is written only in the developer modes, so in a normal run the dialog cannot
    // change it.
    LogLine("Options.ApplyConf()");
    if (DebugInfoMode || PreviewMode)
        ConfWriteBool("startup/t", v.showTip);

    ConfWriteBool("startup/load all images", v.loadAllImages);
    ConfWriteInt("startup/wizard", v.showWizard ? 1 : 0);
    ConfWriteText("main/language pack", v.languagePack);
    ConfWriteInt("OnExit/Changes", v.onExit);
    ConfWriteBool("windows/main/TurnVisible", v.turnVisible);
    ConfWriteBool("windows/main/V0/HotTrack", v.hotTrack);
    ConfWriteBool("windows/main/V0/RowSelect", v.rowSelect);
    ConfWriteBool("windows/main/V0/GridLines", v.gridLines);
    ConfWriteBool("windows/main/V0/Hint", v.listHint);
    ConfWriteBool("windows/main/V0/Hint.OnlyComment", v.hintOnlyComment);
    ConfWriteBool("windows/main/CalcDirSize", v.calcDirSize);
    // With no row chosen the stored action stays as it was.
    if (DoubleClickRowOf(v.doubleClickAction) >= 0)
        ConfWriteInt("windows/main/V0/DoubleClickAction", v.doubleClickAction);
    ConfWriteBool("windows/main/SortTree", v.sortTree);
    ConfWriteBool("windows/main/Tree/ShowRoot", v.treeShowRoot);
    ConfWriteBool("windows/main/Tree/ShowLines", v.treeShowLines);
    ConfWriteBool("windows/main/Tree/ShowButtons", v.treeShowButtons);
    ConfWriteBool("windows/main/Tree/Hint", v.treeHint);

    // This compares against the lending store's value before anything here writes it. Do_remind
    // runs only on a real change of the checkbox.
    if (v.showBorrowers != variantToBool(BSReadValue(BS_PATH_CHECK, boolVariant(false)), false))
        Do_remind(v.showBorrowers ? 0 : -1);
    BSWriteValue(BS_PATH_BSTYPE, boolVariant(v.sameNameOneDisc));
    // The BStype choice is also mirrored into the usage counters under "Stat/BS.type2".
    StatSet("BS.type2", boolVariant(v.sameNameOneDisc));

    // A blank or all-space pack name falls back to "Default.ini". The pack is opened before
    // retranslate, so the callback sees the new strings.
    std::string pack = TrimText(v.languagePack);
    if (pack.empty())
        pack = "Default";
    LP_Open(LanguageFolder + "/" + pack + ".ini");
    if (retranslate)
        retranslate();

    ConfWriteText("paths/Help path", v.helpFile);
    ConfWriteText("Main/StyleName", v.styleName);
    ConfWriteBool("windows/main/Hint.Follow", v.hintFollow);
    ConfWriteBool("windows/main/Hint.Delay", v.hintDelay);
    ConfWriteInt("windows/main/Hint.DelayValue", v.hintDelayValue);
    ConfWriteBool("main/winslash", !v.forwardSlashes);

    // Paths match without regard to case, so "Paths/Images" is the same key that
    // ReadSettingsValues reads as "paths/images".
    const std::string oldImages = ConfReadText("Paths/Images", "Images");
    // A changed, non-empty folder is stored only if it exists. The restart message is shown in
    // either case.
    if (v.imagesFolder != oldImages && !v.imagesFolder.empty()) {
        if (isFolder(v.imagesFolder))
            ConfWriteText("Paths/Images", v.imagesFolder);
        ui().message(LP_String(5043), "Kodal", UiIcon::Information);
    }
    // An empty field, or the plain "Images", always stores "Images", even when the block above
    // stored nothing.
    if (v.imagesFolder.empty() || v.imagesFolder == "Images")
        ConfWriteText("Paths/Images", "Images");

    ConfWriteBool("Main/BlockAutoRun/Main", v.blockAutoRunMain);
    ConfWriteBool("Main/BlockAutoRun/Create", v.blockAutoRunCreate);
    LogLine("Options.ApplyConf() end");
}

std::vector<std::string> DoubleClickCaptions()
{
    std::vector<std::string> rows;
    for (const ObjectActionRow& row : DoubleClickActions) {
        // A zero parent tag means the action has no submenu, so no " - " prefix is added.
        rows.push_back(row.parentTag != 0
                           ? LP_String(row.parentTag) + " - " + LP_String(row.itemTag)
                           : LP_String(row.itemTag));
    }
    return rows;
}

int32_t DoubleClickRowOf(int32_t action)
{
    // This is a linear search over the 15 rows. For example, action 21 gives row 2, and an action
    // found in no row gives -1.
    for (std::size_t i = 0; i < DoubleClickActions.size(); ++i) {
        if (DoubleClickActions[i].action == action)
            return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t IconStyleIndexOf(std::string_view name)
{
    for (std::size_t i = 0; i < IconStyleNames.size(); ++i) {
        if (kodal::text::equalsNoCase(IconStyleNames[i], name))
            return static_cast<int32_t>(i);
    }
    return 0;
}

std::vector<std::string> LanguagePackEntries(const std::string& languageFolder)
{
    std::vector<std::string> entries;
    // The first character of each walk path is dropped, and every ".ini" in it is removed, so
    // "\Russian.ini" becomes "Russian".
    for (std::string path : walkFiles(languageFolder, "*.ini")) {
        path.erase(0, 1);
        removeAll(path, ".ini");
        entries.push_back(std::move(path));
    }
    return entries;
}

std::vector<std::string> HelpFileEntries(const std::string& helpFolder)
{
    std::vector<std::string> entries;
    for (const std::string& path : walkFiles(helpFolder, "*.hlp"))
        entries.push_back(ExcludeLeadingSeparators(path, SepBoth));
    return entries;
}

int32_t EntryIndexOf(const std::vector<std::string>& entries, std::string_view value)
{
    int32_t found = -1;
    // The loop does not stop at a match, so with two equal entries the later index wins.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (kodal::text::equalsNoCase(entries[i], value))
            found = static_cast<int32_t>(i);
    }
    return found;
}

std::string LanguagePackInfo(const std::string& languageFolder, std::string_view packName)
{
    IniFile pack;
    const std::string path = NativePath(languageFolder + "/" + std::string(packName) + ".ini");
    // On a failed load the ini is emptied, so each readString below returns "" and the five labels
    // still appear.
    if (!LoadPackIni(path, pack))
        pack.clear();
    const std::pair<int32_t, std::string_view> lines[] = {
        {5017, "Language"},   {5018, "Version"}, {5020, "Codepage"},
        {5019, "Translator"}, {5021, "Comment"},
    };
    std::string text;
    // Lines are joined by CR LF, with none after the last, and each line starts with a space.
    for (const auto& [label, key] : lines) {
        if (!text.empty())
            text += "\r\n";
        text += " " + LP_String(label) + ": " + pack.readString("Info", key, "");
    }
    return text;
}
