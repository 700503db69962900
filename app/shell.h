// The engine side of the program body: command-line switches, the program's
// folders, the run log's start-up header, the close query over modified
// images and the orderly end. The Qt side (app/Kodal.h) calls these in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* KodalVersionText = "Kodal 0.93";

// Switches found on the command line. A switch is an argument made of "-" or
// "/" and the switch name; "Tak!" must match exactly, the others in any case;
// "-lp:" + name sets the language pack (the last one wins, an empty name
// counts as none).
struct StartSwitches
{
    bool logs = false;
    bool clear = false;
    bool notip = false;
    bool debi = false;
    bool tak = false;
    std::string languageOverride;
};

// args: the arguments after the program name.
StartSwitches ParseSwitches(const std::vector<std::string>& args);

// Modifier keys held when the program starts.
struct StartKeys
{
    bool shift = false;
    bool ctrl = false;
};

// Sets LogMode, ClearMode, NoTipsMode and LanguageOverride from the switches
// and keys (Shift: log mode; Ctrl+Shift: log, debug and preview modes), and
// keeps both for ApplyDebugSwitches.
void ApplyStartSwitches(const StartSwitches& switches, StartKeys keys);
// Sets DebugInfoMode and PreviewMode (the main window's creation reads them);
// without arguments from what ApplyStartSwitches kept.
void ApplyDebugSwitches(const StartSwitches& switches, StartKeys keys);
void ApplyDebugSwitches();

// The command line as one text: arguments joined by blanks, an argument with
// blanks or nothing in it quoted.
std::string CommandLineText(const std::vector<std::string>& argv);

// Folder of the running program (from /proc/self/exe); empty when unknown.
std::string ExecutableFolder();
// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share.
std::string UserDataHome();
// The program folder when it is writable; otherwise userDataHome + "/kodal",
// created and seeded from the installed share folder (exeFolder/../share/kodal)
// with what is missing there: Language, Help, export.kvs, and empty Images and
// Logs folders. perUser tells which was chosen.
std::string ChooseRootFolder(const std::string& exeFolder, const std::string& userDataHome,
                             bool* perUser = nullptr);
// Copies what root lacks from share (recursively, never overwriting); makes
// Images and Logs. False when root cannot be created.
bool SeedRootFolder(const std::string& root, const std::string& share);

// Name of a Windows version number as the start-up header shows it; numbers
// without a name give an empty text.
std::string OsName(int32_t version);

// Opens RunLog: in LogMode a new file written directly, else kept in memory;
// time stamps "dd.mm.yyyy hh.nn:ss.zzz". False when the log file could not be
// created (the log then stays in memory).
bool OpenRunLog();

// Writes the start-up header (its first lines, then the time format
// "nn:ss.zzz", then the module and system lines, "Starting..." and
// "Application.Initialize()").
void WriteStartupHeader(const std::string& commandLine);

// The close query over every loaded, modified image: asks (or follows
// "OnExit/Changes") per image, saves those to be saved, shows progress through
// ui(). False when the user cancelled, or when an image could not be saved
// (the program then keeps running so nothing is lost).
bool CloseQueryImages();

// The end of the program body: "Application.end", the settings object
// destroyed, the run log finished without forcing.
void ProgramEnd();
// Module end: every image slot unloaded unless ExitAfterException.
void UnloadAllSlots();
