// The run log: one per start, direct to a file in log mode, kept in memory
// otherwise and written only when a failure report is needed. Also the typed
// value lists (argument lists of mixed types) and their formatter.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// Type tags of a typed value.
enum VTag : int32_t {
    vtInteger = 0,
    vtBoolean = 1,
    vtChar = 2,
    vtExtended = 3,
    vtString = 4,     // short string
    vtPointer = 5,
    vtPChar = 6,
    vtObject = 7,
    vtClass = 8,
    vtWideChar = 9,
    vtPWideChar = 10,
    vtAnsiString = 11,
    vtCurrency = 12,
    vtVariant = 13,
    vtInterface = 14,
    vtWideString = 15,
    vtInt64 = 16,
};

// One element of a typed value list. Implicit constructors let callers write
// LogArgs({"  SaveFSI.kvs_dbSave =", result}).
struct TVarRec
{
    int32_t VType = vtInteger;
    int64_t I = 0;          // vtInteger, vtBoolean, vtInt64
    double D = 0.0;         // vtExtended
    std::string S;          // vtChar, vtString, vtPChar, vtAnsiString, class names
    const void* P = nullptr; // vtPointer

    TVarRec() = default;
    TVarRec(int v) : VType(vtInteger), I(v) {}
    TVarRec(int64_t v) : VType(vtInt64), I(v) {}
    TVarRec(bool v) : VType(vtBoolean), I(v ? 1 : 0) {}
    TVarRec(char c) : VType(vtChar), S(1, c) {}
    TVarRec(double v) : VType(vtExtended), D(v) {}
    TVarRec(const char* s) : VType(vtAnsiString), S(s ? s : "") {}
    TVarRec(std::string s) : VType(vtAnsiString), S(std::move(s)) {}
    TVarRec(std::string_view s) : VType(vtAnsiString), S(s) {}
    TVarRec(const void* p) : VType(vtPointer), P(p) {}
    static TVarRec tagged(int32_t tag, std::string text)
    {
        TVarRec r;
        r.VType = tag;
        r.S = std::move(text);
        return r;
    }
};

using TValueList = std::vector<TVarRec>;

// Mode word of LogOpen.
inline constexpr int32_t LOG_APPEND = 1;
inline constexpr int32_t LOG_CREATE = 2;
inline constexpr int32_t LOG_BUFFERED = 0x100;
inline constexpr int32_t LOG_AUTOWRITE = 0x200;

struct TLOG
{
    bool Active = false;
    bool FlushEachLine = false;
    std::string FileName;
    std::FILE* LogFile = nullptr;
    bool FileOpen = false;
    std::string DateFormat;
    int32_t Mode = 0;
    bool Buffered = false;
    bool AutoWrite = false;
    std::vector<std::string> Buffer;
};

extern TLOG RunLog;

bool LogOpen(TLOG& log, const std::string& fileName, int32_t mode, const std::string& dateFormat);
void LogWrite(TLOG& log, std::string_view text);
void LogBlank(TLOG& log);
void LogFlush(TLOG& log, bool close, bool force);

std::string FormatValues(const TValueList& values, std::string_view separator);
void LogValues(TLOG& log, const TValueList& values, std::string_view separator);

// Front ends, all writing to RunLog.
void LogLine(std::string_view text);
void LogTrace(std::string_view text);   // "[TheOut] " + text, only in LogMode
void SetStatus(std::string_view text);  // status bar (through Ui); "[SBS] " in LogMode
void LogArgs(const TValueList& values); // FormatValues(values, " ")

// LogsFolder + "/" + "dd.mm.yyyy hh.nn.ss" [+ " " + suffix] + ".log"
std::string LogFileName(std::string_view suffix = {});
