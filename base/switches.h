// Command-line switches and the modifier keys held at start, and the mode
// flags they set.
#pragma once

#include <string>
#include <vector>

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

// The image files named on the command line (what a file manager passes for
// a double-clicked "*.fsi.kvs", letter case aside), in their order, made
// absolute against workingFolder; every other argument (switches, Qt's own
// options) is left out.
std::vector<std::string> ImageFileArguments(const std::vector<std::string>& args,
                                            const std::string& workingFolder);

// The command line as one text: arguments joined by blanks, an argument with
// blanks or nothing in it quoted.
std::string CommandLineText(const std::vector<std::string>& argv);
