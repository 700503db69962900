// Run-log side of the failure handler and of the fatal stop. The window side
// releases any update lock, calls these, shows the message and then goes on or
// ends the process.
#pragma once

#include <string>
#include <string_view>

// Caption of the failure message box.
inline constexpr std::string_view ExceptionCaption = "Kodal exception";

// Message of the fatal stop (missing program files).
#ifdef _WIN32
inline constexpr std::string_view FatalStopMessage =
    "Kodal program files corrupted!\r\nPlease reinstall program.";
#else
inline constexpr std::string_view FatalStopMessage =
    "Kodal program files corrupted!\nPlease reinstall program.";
#endif

// Records an exception that reached the event loop: a memory log not yet on
// disk becomes a report file named with the suffix "Exception"; the
// "[EXCEPTION] " line and everything logged so far are written there (or to the
// regular log in log mode), later lines follow at every flush, and the "EXPT"
// counter and "EXPT.LOG" text of the statistics are updated. Returns the file
// to name in the message box. RunLog.Active is false afterwards when the
// report could not be written.
std::string ReportException(std::string_view message);

// Writes "[FATAL ERROR] Kodal system files corrupted!" and finishes the run
// log with close and force, so a memory log reaches its file.
void ReportFatalStop();
