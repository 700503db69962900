// The run log: one per start, direct to a file in log mode, kept in memory
// otherwise and written only when a failure report is needed. Also the typed
// value lists (argument lists of mixed types) and their formatter.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// Type tags of a typed value.
enum VTag : int32_t
{
    vtInteger = 0,
    vtBoolean = 1,
    vtChar = 2,
    vtExtended = 3,
    vtString = 4, // short string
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
// LogArgs({"  SaveFSI.kvs_dbSave =", result}) with any integer type: integers
// that fit 32 bits (int, short, unsigned char...) are tagged vtInteger, wider
// or unsigned 32-bit ones (unsigned, long, long long, size_t) vtInt64.
struct TVarRec
{
    int32_t VType = vtInteger;
    int64_t I = 0;           // vtInteger, vtBoolean, vtInt64
    bool IsUnsigned = false; // I holds a uint64_t bit pattern (vtInt64 only)
    double D = 0.0;          // vtExtended
    std::string S;           // vtChar, vtString, vtPChar, vtAnsiString, class names, variant text
    const void* P = nullptr; // vtPointer

    TVarRec() = default;
    TVarRec(bool v) : VType(vtBoolean), I(v ? 1 : 0) {}
    TVarRec(char c) : VType(vtChar), S(1, c) {}

    // SFINAE rather than concepts: Qt's moc reads this header and does not
    // understand requires-clauses.
    template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                               !std::is_same_v<T, char>,
                                           int> = 0>
    TVarRec(T v)
    {
        if constexpr (sizeof(T) < 4 || (sizeof(T) == 4 && std::is_signed_v<T>)) {
            VType = vtInteger;
            I = static_cast<int64_t>(v);
        } else if constexpr (std::is_signed_v<T>) {
            VType = vtInt64;
            I = static_cast<int64_t>(v);
        } else {
            VType = vtInt64;
            I = static_cast<int64_t>(static_cast<uint64_t>(v));
            IsUnsigned = true;
        }
    }

    template <typename T, std::enable_if_t<std::is_enum_v<T>, int> = 0>
    TVarRec(T v) : TVarRec(static_cast<std::underlying_type_t<T>>(v))
    {}

    template <typename T, std::enable_if_t<std::is_floating_point_v<T>, int> = 0>
    TVarRec(T v) : VType(vtExtended), D(static_cast<double>(v))
    {}

    TVarRec(const char* s) : VType(vtAnsiString), S(s ? s : "") {}
    TVarRec(std::string s) : VType(vtAnsiString), S(std::move(s)) {}
    TVarRec(std::string_view s) : VType(vtAnsiString), S(s) {}
    TVarRec(const void* p) : VType(vtPointer), P(p) {}
    TVarRec(std::nullptr_t) : VType(vtPointer) {}

    // Any tag with its text: objects and classes carry their class name, a
    // variant its text conversion.
    static TVarRec tagged(int32_t tag, std::string text)
    {
        TVarRec r;
        r.VType = tag;
        r.S = std::move(text);
        return r;
    }
    static TVarRec variant(std::string text) { return tagged(vtVariant, std::move(text)); }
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

// Opens the log (see the mode word above). A direct log whose file cannot be
// opened falls back to buffered mode and the result is false.
bool LogOpen(TLOG& log, const std::string& fileName, int32_t mode, const std::string& dateFormat);
// Buffered: the text goes to Buffer as it is. Direct: "[" + stamp + "]  " + text
// and a line break go to the file. Any write error deactivates the log for good.
void LogWrite(TLOG& log, std::string_view text);
void LogBlank(TLOG& log);
// Writes the buffer to the file when buffered and (force or AutoWrite); then,
// with close, closes the file and ends the log. A buffered log that was never
// written is discarded by a close without force.
void LogFlush(TLOG& log, bool close, bool force);

// One value as text by its tag: tags 9, 10, 12 to 15 give an empty text.
std::string FormatValue(const TVarRec& value);
std::string FormatValues(const TValueList& values, std::string_view separator);
// FormatValues where a variant (tag 13) shows its text conversion.
std::string FormatValuesWithVariants(const TValueList& values, std::string_view separator);

// The process-wide stopwatch (monotonic clock, so it survives midnight and
// clock changes): seconds since the last start, to the millisecond.
void StartStopwatch();
double StopwatchSeconds();
void LogValues(TLOG& log, const TValueList& values, std::string_view separator);

// Date-time format language of the log and the settings: "yyyy", "yy", "mm",
// "m", "dd", "d", "hh", "h", "nn", "n", "ss", "s", "zzz", "z" (letters in any
// case), ":" the time separator, text in quotes as it stands, every other
// character for itself. Local time.
std::string FormatTimeStamp(std::string_view format, std::chrono::system_clock::time_point when);
std::string FormatTimeStamp(std::string_view format);

// Front ends, all writing to RunLog.
void LogLine(std::string_view text);
void LogTrace(std::string_view text);   // "[TheOut] " + text, only in LogMode
void SetStatus(std::string_view text);  // status bar (through Ui); "[SBS] " in LogMode
void LogArgs(const TValueList& values); // FormatValues(values, " ")

// LogsFolder + "/" + "dd.mm.yyyy hh.nn.ss" [+ " " + suffix] + ".log"
std::string LogFileName(std::string_view suffix = {});
