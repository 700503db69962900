// The engine side of the program body: the run log's start-up header and the
// orderly end. The Qt side (app/application.h) calls these in order; the
// switches and folders it reads first are in base/.
#pragma once

#include <cstdint>
#include <string>

inline constexpr const char* KodalVersionText = "Kodal 0.93";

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

// The end of the program body: "Application.end", the settings object
// destroyed, the run log finished without forcing.
void ProgramEnd();
