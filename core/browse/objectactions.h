// What the object actions of the content list do, without the windows: the
// action table and its menu tags, the outside programs found on PATH and the
// argument lists they are started with, the paths of the selected rows, the
// clipboard texts, which menu entries are enabled, and the shell's error
// texts. The window supplies a host that starts programs (never through a
// shell, never waiting), shows the retry boxes and holds the clipboard; tests
// supply a fake one.
#pragma once

#include "core/settings/settingsvalues.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// ActionType numbers.
inline constexpr int32_t ACTION_NONE = -1;
inline constexpr int32_t ACTION_OPEN = 11;
inline constexpr int32_t ACTION_SHOW = 12;
inline constexpr int32_t ACTION_FAR_OPEN = 21;
inline constexpr int32_t ACTION_FAR_VIEW = 22;
inline constexpr int32_t ACTION_FAR_EDIT = 23;
inline constexpr int32_t ACTION_FAR_FOLDER = 24;
inline constexpr int32_t ACTION_PLAY = 31;
inline constexpr int32_t ACTION_PLAY_FOLDER = 32;
inline constexpr int32_t ACTION_PLAY_IMAGE = 33;
inline constexpr int32_t ACTION_CLIPBOARD_ADD = 41;
inline constexpr int32_t ACTION_CLIPBOARD_COPY = 42;
inline constexpr int32_t ACTION_DELETE = 51;
inline constexpr int32_t ACTION_PROPERTIES = 52;
inline constexpr int32_t ACTION_COMMANDER_OPEN = 61;
inline constexpr int32_t ACTION_COMMANDER_FOLDER = 62;

// The actions in menu order: the settings' table (the settings dialog lists
// them so).
const std::array<ObjectActionRow, 15>& ObjectActionTable();
// The action of a menu item's tag; ACTION_NONE when no row has it.
int32_t ActionOfTag(int32_t itemTag);
// Default marking: a menu item is drawn as its menu's default when its tag is
// the item tag, or the parent tag, of the double-click action's row.
bool IsDefaultActionTag(int32_t tag, int32_t doubleClickAction);

// ---- Outside programs -------------------------------------------------------

// The Linux counterparts of FAR manager, Winamp and Total Commander.
enum class ProgramRole
{
    Far,
    Player,
    Commander
};
struct OutsideProgram
{
    std::string path;       // the executable found; empty when none is
    std::string command;    // its command name ("far2l", "vlc")
    std::string name;       // what menus call it ("far2l", "VLC")
    bool preferred = false; // the first of its role's list (the one the texts name)
};
struct OutsidePrograms
{
    OutsideProgram far, player, commander;
    const OutsideProgram& of(ProgramRole role) const;
};
// The programs tried for a role, in order of preference; the first one is
// the name the built-in texts carry.
const std::vector<std::string>& ProgramCandidates(ProgramRole role);
// What menus call a command.
std::string ProgramDisplayName(std::string_view command);
// An executable file of that name in a folder of PATH; empty when none.
std::string FindOnPath(std::string_view command);
using ExecutableFinder = std::function<std::string(std::string_view command)>;
// The first candidate of each role that finder finds (FindOnPath by default).
// When none is, the role keeps its preferred command with an empty path.
OutsidePrograms FindOutsidePrograms(const ExecutableFinder& finder = FindOnPath);

// ---- Enabling ---------------------------------------------------------------

// v0menuPopup and Object1Click: which entries are enabled.
struct ObjectMenuState
{
    bool open = false;       // 3301
    bool show = false;       // 3302
    bool player = false;     // the player's submenu
    bool play = false;       // 3309
    bool playFolder = false; // 3310
    bool playImage = false;  // 3311
    bool commander = false;  // the commander's submenu
    bool commanderOpen = false;
    bool commanderFolder = false;
    bool far = false;      // far2l's submenu
    bool farItems = false; // its Open, View, Edit
    bool farFolder = false;
    bool text = false; // the clipboard submenu
    bool remove = false;
    bool properties = false;
};
ObjectMenuState ObjectMenuStateOf(bool currentSlot, bool listNotEmpty, bool selection,
                                  const OutsidePrograms& programs);

// ---- Starting ---------------------------------------------------------------

enum class ShellKind
{
    Open,       // the desktop's opener for the file or folder
    ShowItem,   // the file manager showing the item in its folder
    OpenFolder, // the file manager (or the opener) on a folder
    Program     // an outside program with an argument list
};

// What the host starts. Paths use the file system's separator.
struct ShellRequest
{
    ShellKind kind = ShellKind::Open;
    std::string program;                // Program: the executable
    std::vector<std::string> arguments; // Open, ShowItem, OpenFolder: the one path
    std::string directory;              // working folder; empty: the host's own
    std::string verb;                   // "open" or "explore", for the log
    std::vector<std::string> targets;   // catalogued paths that must be there first
};

// Shell result codes: above 32 means started.
inline constexpr int32_t SHELL_STARTED = 42;
inline constexpr int32_t SHELL_FILE_NOT_FOUND = 2;
inline constexpr int32_t SHELL_PATH_NOT_FOUND = 3;
inline constexpr int32_t SHELL_ACCESS_DENIED = 5;
inline constexpr int32_t SHELL_NO_ASSOCIATION = 31;

enum class RetryAnswer
{
    Retry,
    Cancel, // Cancel, or Abort in the list's box
    Ignore
};

class ObjectActionHost
{
public:
    virtual ~ObjectActionHost() = default;
    // Starts request without waiting for it; a shell result code.
    virtual int32_t execute(const ShellRequest& request) = 0;
    // The error box: Retry and Cancel, or Abort, Retry and Ignore (withIgnore).
    virtual RetryAnswer askRetry(std::string_view caption, std::string_view text,
                                 bool withIgnore) = 0;
    virtual std::string clipboardText() = 0;
    virtual void setClipboardText(std::string_view text) = 0;
};

// Whether the desktop has a program for a file of these MIME types (its own
// type first, then those it inherits from), from the freedesktop association
// lists under the XDG folders: mimeapps.list, mimeinfo.cache and the MimeType
// lines of *.desktop files. Unknown when there are no such lists at all.
enum class HandlerKnown
{
    Yes,
    No,
    Unknown
};
HandlerKnown DesktopHandlerFor(const std::vector<std::string>& mimeTypes);

// Whether a catalogued path can be opened: 0 when it is there and readable,
// else SHELL_FILE_NOT_FOUND (its folder is there), SHELL_PATH_NOT_FOUND or
// SHELL_ACCESS_DENIED.
int32_t ProbeTarget(const std::string& path);
// ShellErrorText: string 3267 with the file and the text of the code.
std::string ShellErrorText(int32_t code, std::string_view file);
// The text of a failed start: when a catalogued file is not there and neither
// is its image's root (a folder that is missing or empty, as an unmounted
// disc's mount point is), words saying the disc or drive is not there and to
// retry after inserting it; else ShellErrorText.
std::string OpenFailureText(int32_t code, std::string_view file, std::string_view root);

// ShellExecuteM0: logs "ShellExecuteM0(): " with file, parameters, folder, show
// command and verb, checks the targets, and has the host start the request.
// failed, when given, receives the path the code is about (a target that is
// not there, or the program).
int32_t ShellExecuteM0(const ShellRequest& request, ObjectActionHost& host,
                       std::string* failed = nullptr);
// Until it starts or the user cancels the error box. True when started.
bool OpenWithRetry(const ShellRequest& request, std::string_view root, ObjectActionHost& host);
// request once for each path (its one argument and target): Abort stops the
// list, Retry repeats the path, Ignore goes on with the next.
void OpenListWithRetry(const std::vector<std::string>& paths, const ShellRequest& request,
                       std::string_view root, ObjectActionHost& host);

// What Open1Click leaves to the window.
enum class ActionOutcome
{
    Done,
    DeleteEntries, // action 51
    Properties     // action 52
};

// Open1Click's work for action on the objects of the selected rows (list
// order) of slot's current folder: logs "Open()", "  ActionType =" and the
// number, builds the paths (asking for the image's root through the Ui when
// it has none; cancelling ends the command) and starts, copies or hands back
// the action; logs "Open() end". Programs get paths with the file system's
// separator, the clipboard the image's own (SlashOf).
ActionOutcome RunObjectAction(int32_t action, int32_t slot, const std::vector<int32_t>& selected,
                              const OutsidePrograms& programs, ObjectActionHost& host);
