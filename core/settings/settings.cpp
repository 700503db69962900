/*
 * Keeps the program's settings in a single key-value store object, Settings, created by ConfLoad()
 * and released by ConfEnd(). The typed ConfRead* and ConfWrite* helpers turn values into variants
 * and back, returning defaults or false while no store exists, and Stat* keep counters under
 * "Stat/" in the same store. ConfLoad() loads the settings file, or writes first-start defaults
 * when there is none or it was refused, keeping a refused file aside. ConfApplyRead() then reads
 * the main window's values, and ConfSave() writes them back and saves the file. The statistics
 * hook routes other units' counters into Settings and must be detached before Settings is
 * released.
 */
#include "core/settings/settings.h"

#include "base/globals.h"
#include "base/keepaside.h"
#include "base/logs.h"
#include "base/paths.h"
#include "base/stats.h"
#include "base/text.h"
#include "base/ui.h"
#include "core/catalog/registry.h"
#include "core/settings/lang.h"
#include "platform/io/files.h"

#include <cstdio>

std::unique_ptr<TkvsObject> Settings;

namespace {

constexpr int32_t LoadMode = 3;
constexpr int32_t SaveMode = 2;

std::string statPath(std::string_view name)
{
    // Every statistic lives under "Stat/", so "VER" becomes "Stat/VER".
    std::string path = "Stat/";
    path += name;
    return path;
}

// Counters and texts of the failure handler and the other units go through
// base/stats.h; this puts them into the settings store.
class SettingsStatistics : public Statistics
{
public:
    // Integer and boolean values keep their full 64 bits; any other type goes through the 32-bit
    // conversion, with the fallback cut to 32 bits as well.
    int64_t getInt(std::string_view name, int64_t fallback) override
    {
        KvsVariant def;
        def.type = KVS_VAR_INT;
        def.i = fallback;
        const KvsVariant v = StatGet(name, def);
        if (v.type == KVS_VAR_INT || v.type == KVS_VAR_BOOL)
            return v.i;
        return variantToInt32(v, static_cast<int32_t>(fallback));
    }
    void setInt(std::string_view name, int64_t value) override
    {
        KvsVariant v;
        v.type = KVS_VAR_INT;
        v.i = value;
        StatSet(name, v);
    }
    std::string getText(std::string_view name, std::string_view fallback) override
    {
        return variantToText(StatGet(name, textVariant(fallback)), fallback);
    }
    void setText(std::string_view name, std::string_view value) override
    {
        StatSet(name, textVariant(value));
    }
};

// One instance serves the whole run; ConfLoad() installs it and ConfEnd() removes it.
SettingsStatistics g_statistics;

// Keeps a settings file the store refused, so a damaged file never silently
// costs the user every setting: it stays beside the new one under a dated name.
std::string keepDamagedFile(const std::string& path)
{
    // Filled by the keep-aside call when it fails and used only for the log line.
    int error = 0;
    std::string aside = KeepDamagedFileAside(path, error);
    // An empty name means the file could not be kept; the caller then leaves that sentence out of
    // its message.
    if (aside.empty())
        LogLine("[ERROR] ConfLoad: cannot keep the damaged settings file aside: " +
                systemErrorText(error));
    return aside;
}

void writeFirstStartDefaults()
{
    LogLine(" Set Default settings");
    TDSystem& sys = *Settings->System;
    sys.ForceDir("Startup");
    sys.ForceDir("Paths");
    sys.ForceDir("Windows/Main");
    ConfWriteText("Main/StyleName", "WinXP (big)");
    // In clear mode the defaults are reversed: no image loading at startup, the wizard value 1
    // instead of -1 and tree and list hints off.
    ConfWriteBool("startup/load all images", !ClearMode);
    ConfWriteInt("startup/wizard", ClearMode ? 1 : -1);
    ConfWriteBool("windows/main/Tree/Hint", !ClearMode);
    ConfWriteBool("windows/main/V0/Hint", !ClearMode);
    ConfWriteText("Paths/Images", "Images");

    std::vector<std::string> masks;
    SplitText("*info*.txt;*ReadMe*.txt;*Text document*.txt;DirInfo*;File*id.diz;Descript.ion;"
              "ReadMe;Read.Me;Files.bbs;",
              ";", masks, true, true);
    // Only ASCII capitals are lowered; other bytes stay as they are.
    for (std::string& mask : masks)
        for (char& c : mask)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
    ConfWriteStrings("windows/form1/include masks", masks);
}

// "Paths/Images": empty or "Images" keeps RootFolder/Images.
void applyImagesFolder()
{
    const std::string configured = ConfReadText("Paths/Images", "");
    std::string folder;
    // Both an empty entry and "Images" mean the folder beside the program root.
    if (configured.empty() || configured == "Images")
        folder = RootFolder + "/Images";
    else
        folder = NativePath(configured);
    std::string trimmed = ExcludeTrailingSeparators(folder, SepBoth);
    // When trimming removes everything, the first character of the folder is kept, so the result
    // is never empty unless the folder was.
    ImagesFolder = trimmed.empty() ? folder.substr(0, 1) : trimmed;
}

} // namespace

std::string SettingsFilePath()
{
    return RootFolder + "/" + std::string(SettingsFileName);
}

void ConfLoad()
{
    LogLine("ConfLoad()");
    Settings = std::make_unique<TkvsObject>();
    // The hook is installed before loading, so counters work from here on, even when the file is
    // refused.
    setStatistics(&g_statistics);

    const std::string file = SettingsFilePath();
    bool loaded = false;
    // Clear mode ignores an existing file and starts from defaults.
    if (!ClearMode && pathExists(file)) {
        LogLine(" Load settings");
        const int32_t result = Settings->LoadFromFile(file, LoadMode);
        if (result == KVS_OK) {
            loaded = true;
        } else {
            LogArgs({"[ERROR] ConfLoad: settings file refused, code", result});
            const std::string aside = keepDamagedFile(file);
            // The failed load left an empty database; start it afresh all the same.
            Settings = std::make_unique<TkvsObject>();
            std::string text = "The settings file \"" + file +
                               "\" is damaged and could not be read. Kodal starts with "
                               "default settings.";
            if (!aside.empty()) {
                LogLine("[INFO] ConfLoad: damaged settings file kept as " + aside);
                text += "\nThe damaged file was kept as \"" + aside + "\".";
            }
            ui().message(text, "Kodal", UiIcon::Warning);
        }
    }
    // A loaded file only sets the images folder; defaults are written only when nothing was
    // loaded, refused files included.
    if (loaded)
        applyImagesFolder();
    else
        writeFirstStartDefaults();

    // Written after loading or defaults, so the override wins over the stored pack for this run.
    if (!LanguageOverride.empty())
        ConfWriteText("main/language pack", LanguageOverride);
    LogLine("ConfLoad() end");
}

KvsVariant ConfReadValue(std::string_view path, const KvsVariant& def)
{
    // Before ConfLoad() or after ConfEnd() every read gives its default.
    if (!Settings)
        return def;
    return Settings->System->ReadValue(path, def);
}

bool ConfReadBool(std::string_view path, bool def)
{
    const KvsVariant v = ConfReadValue(path, boolVariant(def));
    // A value that is no flag must not stop the run: it reads as the default.
    if (variantToBool(v, false) != variantToBool(v, true))
        LogLine("[ERROR] Settings: \"" + std::string(path) + "\" holds no true or false: \"" +
                variantToText(v, "") + "\"");
    return variantToBool(v, def);
}

int32_t ConfReadInt(std::string_view path, int32_t def)
{
    const KvsVariant v = ConfReadValue(path, intVariant(def));
    const int32_t n = variantToInt32(v, def);
    // A value that is no number must not stop the run: it reads as the default.
    if (v.type == KVS_VAR_TEXT && variantToInt32(v, 0) == 0 && variantToInt32(v, 1) == 1)
        LogLine("[ERROR] Settings: \"" + std::string(path) + "\" holds no number: \"" + v.s + "\"");
    return n;
}

std::string ConfReadText(std::string_view path, std::string_view def)
{
    return variantToText(ConfReadValue(path, textVariant(def)), def);
}

bool ConfWriteValue(std::string_view path, const KvsVariant& value)
{
    // Without a store every write reports false.
    if (!Settings)
        return false;
    return Settings->System->WriteValue(path, value) == KVS_OK;
}

bool ConfWriteBool(std::string_view path, bool value)
{
    return ConfWriteValue(path, boolVariant(value));
}

bool ConfWriteInt(std::string_view path, int32_t value)
{
    return ConfWriteValue(path, intVariant(value));
}

bool ConfWriteText(std::string_view path, std::string_view value)
{
    return ConfWriteValue(path, textVariant(value));
}

bool ConfReadStrings(std::string_view path, std::vector<std::string>& strings)
{
    // The list is emptied, so a caller never sees stale strings.
    if (!Settings) {
        strings.clear();
        return false;
    }
    // ReadStrings and WriteStrings report success as 0.
    return Settings->Utils->ReadStrings(path, strings) == 0;
}

bool ConfWriteStrings(std::string_view path, const std::vector<std::string>& strings)
{
    if (!Settings)
        return false;
    return Settings->Utils->WriteStrings(path, strings) == 0;
}

void StatSet(std::string_view name, const KvsVariant& value)
{
    ConfWriteValue(statPath(name), value);
}

KvsVariant StatGet(std::string_view name, const KvsVariant& def)
{
    return ConfReadValue(statPath(name), def);
}

void StatAdd(std::string_view name, int32_t delta)
{
    // A missing or unreadable counter starts from 0.
    const int32_t current = variantToInt32(StatGet(name, intVariant(0)), 0);
    // The sum is taken in 64 bits and clamped: INT32_MAX plus 5 stays INT32_MAX instead of
    // wrapping to a negative count.
    const int64_t sum = static_cast<int64_t>(current) + delta;
    const int32_t clamped = sum > INT32_MAX   ? INT32_MAX
                            : sum < INT32_MIN ? INT32_MIN
                                              : static_cast<int32_t>(sum);
    StatSet(name, intVariant(clamped));
}

std::string SlashOf(int32_t slot)
{
    // A slot out of range or not loaded has no separator, and the result is empty.
    if (slot < 0 || slot >= SLOT_COUNT || !Slots[slot].Loaded)
        return {};
    std::string own;
    kvsq_dsReadString(&Slots[slot].DB, ".conf/info/slash", "", 1, 4, &own);
    // The image's own separator wins; without one the global setting is used.
    if (!own.empty())
        return own;
    return ShownSlash();
}

std::string ShownSlash()
{
    return ConfReadBool("main/winslash", WinSlashDefault) ? "\\" : "/";
}

ConfApplyValues ConfApplyRead(bool later, const ConfApplyValues& current)
{
    LogLine("ConfApply()");
    ConfApplyValues v = current;
    v.blockAutoRunCreate = ConfReadBool("Main/BlockAutoRun/Create", true);
    v.blockAutoRunMain = ConfReadBool("Main/BlockAutoRun/Main", false);

    // The first call (later false) also reads the window geometry, column widths and loads the
    // images; a later call keeps the caller's values for those.
    v.startValues = !later;
    // Reset on every call, so it is true only when this call loaded the images.
    v.imagesLoaded = false;
    if (!later) {
        v.height = ConfReadInt("windows/main/height", 579);
        v.width = ConfReadInt("windows/main/width", 818);
        v.left = ConfReadInt("windows/main/left", 67);
        v.top = ConfReadInt("windows/main/top", 83);
        v.maximized = ConfReadBool("windows/main/wsMax", false);
        v.l1State = ConfReadInt("windows/main/L1.State", 1);
        v.l2State = ConfReadInt("windows/main/L2.State", 1);
        v.p1 = ConfReadInt("windows/main/P1", 170);
        v.p12 = ConfReadInt("windows/main/P12", 88);
        v.panel1Width = ConfReadInt("windows/main/panel1 w", 203);
        for (int i = 0; i < 3; ++i)
            v.columns[i] =
                ConfReadInt("windows/main/column " + std::to_string(i), current.columns[i]);
        if (!ClearMode && ConfReadBool("Startup/load all images", true)) {
            Images_LoadAll(ImagesFolder);
            v.imagesLoaded = true;
            // The first image becomes current only when slot 0 was filled by the load.
            if (Slots[0].Loaded)
                CurrentImage = 0;
        }
    }

    v.treeShowRoot = ConfReadBool("Windows/Main/Tree/ShowRoot", true);
    v.treeShowLines = ConfReadBool("Windows/Main/Tree/ShowLines", true);
    v.treeShowButtons = ConfReadBool("Windows/Main/Tree/ShowButtons", true);

    v.hotTrack = ConfReadBool("windows/main/V0/HotTrack", false);
    v.sortMode = ConfReadInt("windows/main/LVSortMode", current.sortMode);
    v.sortDescending = ConfReadBool("windows/main/LVSortModeR", current.sortDescending);
    v.rowSelect = ConfReadBool("windows/main/V0/RowSelect", true);
    v.gridLines = ConfReadBool("windows/main/V0/GridLines", false);

    v.doubleClickAction = ConfReadInt("windows/main/V0/DoubleClickAction", 11);
    // The stored value counts tenths of a second: the default 5 gives 500 ms.
    v.hintIntervalMs = ConfReadInt("windows/main/Hint.DelayValue", 5) * 100;
    // The default name depends on WebsiteLang(), so it follows the pack open at this moment, or
    // "en" with none.
    v.helpFile = ConfReadText("paths/Help path", "Kodal nil " + WebsiteLang() + ".hlp");

    v.viewStyle = ConfReadInt("windows/main/viewstyle", 0);
    LogLine("[INFO] windows/main/viewstyle = " + std::to_string(v.viewStyle));
    return v;
}

bool ConfSave(const MainWindowState& state)
{
    if (!Settings)
        return false;
    // The version is recorded on every save, before anything else is written.
    StatSet("VER", textVariant("0.93"));

    ConfWriteBool("windows/main/wsMax", state.maximized);
    // Position and size are written only for a normal window, so a maximized window keeps the last
    // normal size for the next start.
    if (!state.maximized) {
        ConfWriteInt("windows/main/height", state.height);
        ConfWriteInt("windows/main/width", state.width);
        ConfWriteInt("windows/main/left", state.left);
        ConfWriteInt("windows/main/top", state.top);
    }
    ConfWriteInt("windows/main/panel1 w", state.panel1Width);
    ConfWriteInt("windows/main/P12", state.p12);
    ConfWriteInt("windows/main/P1", state.p1);
    ConfWriteInt("windows/main/L1.State", state.l1State);
    ConfWriteInt("windows/main/L2.State", state.l2State);
    ConfWriteText("paths/Help path", state.helpFile);
    for (int i = 0; i < 3; ++i)
        ConfWriteInt("windows/main/column " + std::to_string(i), state.columns[i]);
    ConfWriteInt("windows/main/viewstyle", state.viewStyle);
    ConfWriteInt("windows/main/LVSortMode", state.sortMode);
    ConfWriteBool("windows/main/LVSortModeR", state.sortDescending);

    const std::string file = SettingsFilePath();
    const int32_t result = Settings->SaveToFile(file, SaveMode);
    if (result == KVS_OK)
        return true;
    LogArgs({"[ERROR] ConfSave: settings file not written, code", result});
    std::string reason;
    // The store's own error text, when it has one, is added to the message in parentheses.
    kvs_dbLastErrorText(&Settings->DB, &reason);
    ui().message("The settings could not be written to \"" + file + "\"" +
                     (reason.empty() ? std::string() : " (" + reason + ")") +
                     ". The changes of this run are lost.",
                 "Kodal", UiIcon::Error);
    return false;
}

void ConfEnd()
{
    // The hook is removed before the store goes; afterwards every read gives its default and every
    // write fails.
    setStatistics(nullptr);
    Settings.reset();
}
