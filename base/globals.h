// Process-wide state of the program body, read by every other unit. Folders are
// native paths (no trailing separator); the program body fills them at start,
// tests set them directly.
#pragma once

#include <cstdint>
#include <string>

extern std::string RootFolder;     // folder of the program (or the per-user data folder)
extern std::string ImagesFolder;   // RootFolder/Images unless the settings name another
extern std::string LanguageFolder; // RootFolder/Language
extern std::string LogsFolder;     // RootFolder/Logs
extern std::string LendingFile;    // RootFolder/borrow.kvs

extern bool LogMode;            // run log written straight to its file
extern bool ClearMode;          // clean start: settings not read, nothing loaded
extern bool NoTipsMode;         // tips ticker stays off
extern bool DebugInfoMode;      // developer menu and hidden controls visible
extern bool PreviewMode;        // unfinished features visible
extern bool ExitAfterException; // user chose to stop after an error: save nothing on exit
// A termination signal (logout, service stop) is closing Kodal: no one is
// there to answer, so questions are not asked (boxes answer Cancel) and the
// close query saves modified images unless "OnExit/Changes" says to ignore them.
extern bool ClosingUnattended;
extern int32_t ExitStatus; // what the program ends with: 1 when an image was left unsaved

extern std::string LanguageOverride; // pack name from "-lp:", empty when absent
extern int32_t CurrentImage;         // slot shown in the main window, -1 = none

// Sets every folder from root (RootFolder = root without trailing separators).
void SetRootFolder(const std::string& root);
