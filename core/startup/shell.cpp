/*
 * Writes the run log's opening and performs the program's closing steps. OpenRunLog must run
 * first; it picks the log mode. WriteStartupHeader then logs version, module, command line, root
 * folder and Windows version lines, switching the time stamp format partway through. ProgramEnd
 * logs the end, tears down settings and the lending store, and flushes the log last.
 */
#include "core/startup/shell.h"

#include "auxkit/auxkit.h"
#include "base/globals.h"
#include "base/logs.h"
#include "base/ui.h"
#include "core/catalog/registry.h"
#include "core/lending/lendingstore.h"
#include "core/settings/lang.h"
#include "core/settings/settings.h"
#include "platform/kvs/kvs.h"
#include "platform/text/utf8.h"

#include <climits>

std::string OsName(int32_t version)
{
    // Unnamed codes, such as 6 or 19, fall to the default and give an empty name. The header line
    // still shows the number.
    switch (version) {
    case -1:
        return "Windows_Unknown";
    case 0:
        return "Windows_32s";
    case 1:
        return "Windows_95";
    case 2:
        return "Windows_95_OSR2";
    case 3:
        return "Windows_98";
    case 4:
        return "Windows_98_SE";
    case 5:
        return "Windows_Me";
    case 16:
        return "Windows_NT";
    case 17:
        return "Windows_2000";
    case 18:
        return "Windows_XP";
    default:
        return {};
    }
}

bool OpenRunLog()
{
    // In LogMode the file is written unbuffered and flushed after each line. Otherwise output is
    // buffered.
    const int32_t mode = LogMode ? LOG_CREATE : (LOG_CREATE | LOG_BUFFERED);
    const bool ok = LogOpen(RunLog, LogFileName(), mode, "dd.mm.yyyy hh.nn:ss.zzz");
    RunLog.FlushEachLine = LogMode;
    return ok;
}

void WriteStartupHeader(const std::string& commandLine)
{
    LogLine("");
    LogLine(KodalVersionText);
    LogLine("Logs");
    LogLine("");
    // Only the lines before this one carry the full date; every later line shows only minutes,
    // seconds and milliseconds.
    RunLog.DateFormat = "nn:ss.zzz";
    LogLine("");

    // A null module text is logged as empty rather than passed to std::string.
    const char* kvsInfo = kvs_GetModuleInfo();
    LogLine(std::string("kvs:     ") + (kvsInfo ? kvsInfo : ""));
    std::string auxInfo;
    GetModuleInfo(&auxInfo);
    LogLine("auxkit: " + auxInfo);
    LogLine("cmd:     " + commandLine);
    LogLine("root:    " + RootFolder);
    const int32_t os = GetWindowsVersion();
    LogLine("OS:      " + OsName(os) + " (" + std::to_string(os) + ")");

    LogLine("");
    LogLine("Starting...");
    LogLine("Application.Initialize()");
}

void ProgramEnd()
{
    LogLine("Application.end");
    // Settings are destroyed before the lending store is ended. The flush comes last, so lines
    // logged by either step reach the log.
    ConfEnd();
    EndBS();
    // The alternative search empties its result list here once it keeps one.
    LogFlush(RunLog, true, false);
}
