// The settings store: one kvs database, "kodal.conf.kvs" in RootFolder, held
// for the whole run. Settings are typed values at "/"-separated paths matched
// without regard to case; every reader passes its own default, and writing a
// key creates it. The file is written only at exit (ConfSave). Usage counters
// live in the same store under "Stat/".
#pragma once

#include "core/store/kvsobjectmodel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The settings object; null before ConfLoad and after ConfEnd. Every reader
// below answers its default while there is none.
extern std::unique_ptr<TkvsObject> Settings;

// Name of the settings file in RootFolder.
inline constexpr std::string_view SettingsFileName = "kodal.conf.kvs";
// Native path of the settings file.
std::string SettingsFilePath();

// Creates Settings and reads the file (unless ClearMode), or writes the
// first-start defaults. A damaged file is renamed aside ("kodal.conf.kvs" +
// ".damaged-" + time stamp), logged and reported once through ui(), and the
// run goes on with first-start defaults. Installs the statistics.
void ConfLoad();

// Typed reads with the reader's default: a missing key, or a value that cannot
// be converted, gives the default. Texts that are numbers read as integers;
// "true"/"false" and numbers read as booleans.
bool ConfReadBool(std::string_view path, bool def);
int32_t ConfReadInt(std::string_view path, int32_t def);
std::string ConfReadText(std::string_view path, std::string_view def);
KvsVariant ConfReadValue(std::string_view path, const KvsVariant& def);
// Typed writes; false when the store refused the path.
bool ConfWriteBool(std::string_view path, bool value);
bool ConfWriteInt(std::string_view path, int32_t value);
bool ConfWriteText(std::string_view path, std::string_view value);
bool ConfWriteValue(std::string_view path, const KvsVariant& value);
// String lists (a directory whose link list holds text nodes). Reading a
// missing list gives an empty one and false.
bool ConfReadStrings(std::string_view path, std::vector<std::string>& strings);
bool ConfWriteStrings(std::string_view path, const std::vector<std::string>& strings);

// Usage counters and values under "Stat/" + name.
void StatSet(std::string_view name, const KvsVariant& value);
KvsVariant StatGet(std::string_view name, const KvsVariant& def);
// StatGet (name, 0) + delta, written back: a missing counter stores delta.
void StatAdd(std::string_view name, int32_t delta);

// The separator shown for the paths of an image: the image's own
// ".conf/info/slash" when set, else "\" or "/" by "main/winslash"; empty for
// slot -1 or a slot that is not loaded.
std::string SlashOf(int32_t slot);
// The separator shown for paths of no one image (categories, search places):
// "\" or "/" by "main/winslash".
std::string ShownSlash();
// Default of "main/winslash": the platform's separator.
#ifdef _WIN32
inline constexpr bool WinSlashDefault = true;
#else
inline constexpr bool WinSlashDefault = false;
#endif

// What the main window shows, read in ConfApply's order. The window fills the
// "current" fields before the call (they are the defaults of keys that have
// none of their own) and applies the result.
struct ConfApplyValues
{
    bool blockAutoRunCreate = true;
    bool blockAutoRunMain = false;

    // Only read at start (later = false).
    bool startValues = false;
    int32_t height = 579, width = 818, left = 67, top = 83;
    bool maximized = false;
    int32_t l1State = 1, l2State = 1;
    int32_t p1 = 170, p12 = 88;
    int32_t panel1Width = 203;
    int32_t columns[3] = {180, 64, 335};
    bool imagesLoaded = false; // Images_LoadAll ran

    bool treeShowRoot = true, treeShowLines = true, treeShowButtons = true;
    bool hotTrack = false;
    int32_t sortMode = -1;
    bool sortDescending = false;
    bool rowSelect = true;
    bool gridLines = false;
    int32_t doubleClickAction = 11;
    int32_t hintIntervalMs = 500;
    std::string helpFile; // file name in the "Help" folder
    int32_t viewStyle = 0;
};

// The engine half of ConfApply: logs "ConfApply()", reads every value in order
// and, at start (later = false) unless ClearMode, loads every image under
// ImagesFolder when "Startup/load all images" is set, making slot 0 current
// when it then holds an image. current supplies the present column widths and
// sort state. The window applies the result and logs ConfApplyEndLine.
ConfApplyValues ConfApplyRead(bool later, const ConfApplyValues& current);
inline constexpr std::string_view ConfApplyEndLine = "ConfApply() end";

// Window state written by ConfSave.
struct MainWindowState
{
    bool maximized = false;
    int32_t height = 579, width = 818, left = 67, top = 83; // normal geometry
    int32_t panel1Width = 203;
    int32_t p1 = 170, p12 = 88;
    int32_t l1State = 1, l2State = 1;
    std::string helpFile;
    int32_t columns[3] = {180, 64, 335};
    int32_t viewStyle = 0;
    int32_t sortMode = -1;
    bool sortDescending = false;
};

// Writes the window state and "Stat/VER", then saves the settings file
// (atomically). False, with a log line and a message, when it cannot be written.
bool ConfSave(const MainWindowState& state);

// Destroys Settings (end of the program body) and uninstalls the statistics.
void ConfEnd();
