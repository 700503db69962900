/*
 * Keeps the run log and formats the values and time stamps written to it. A TLOG either writes
 * each line with a time stamp straight to its file, or keeps the bare lines in memory while it is
 * buffered or has no open file. LogFlush writes those lines only when forced or when AutoWrite is
 * set, and any write error deactivates the log for good. FormatTimeStamp renders local time from
 * letter runs in a format, and FormatValue turns tagged values into text.
 */
#include "base/logs.h"

#include "base/globals.h"
#include "base/ui.h"
#include "platform/io/files.h"

#include <cctype>
#include <cinttypes>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

TLOG RunLog;

namespace {

// Set at static start, so StopwatchSeconds measures from program start until StartStopwatch is
// called.
std::chrono::steady_clock::time_point g_stopwatchStart = std::chrono::steady_clock::now();

// The run log is a stream written as the program goes (so a crash keeps every
// line up to it), not a document saved whole: it is appended in place.
bool openLogFile(TLOG& log)
{
    const bool append = (log.Mode & 0xFF) == LOG_APPEND;
    // Without LOG_APPEND the file is truncated, so reopening it loses its earlier content.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    const int fd = ::open(log.FileName.c_str(), flags, 0644);
    if (fd < 0)
        return false;
    std::FILE* f = ::fdopen(fd, append ? "a" : "w");
    if (!f) {
        ::close(fd);
        return false;
    }
    log.LogFile = f;
    log.FileOpen = true;
    return true;
}

void closeLogFile(TLOG& log)
{
    if (log.LogFile)
        std::fclose(log.LogFile);
    log.LogFile = nullptr;
    log.FileOpen = false;
}

// A write error ends the log for good, without a word: logging must never
// become a failure of its own.
void deactivate(TLOG& log)
{
    closeLogFile(log);
    log.Active = false;
    log.Buffer.clear();
    log.Buffer.shrink_to_fit();
}

bool writeLine(std::FILE* f, std::string_view line)
{
    // A short write counts as failure; an empty line writes just the newline, which is what
    // LogBlank relies on.
    if (!line.empty() && std::fwrite(line.data(), 1, line.size(), f) != line.size())
        return false;
    return std::fputc('\n', f) != EOF;
}

std::string formatExtended(double v)
{
    if (std::isnan(v))
        return "NAN";
    if (std::isinf(v))
        return v > 0 ? "INF" : "-INF";
    if (v == 0.0)
        return "0";
    char buf[64];
    // %.15g switches to exponent form below 1e-4 and from 1e15 on. For example, "1.5e+20" becomes
    // "1.5E20", because atoi and to_string drop the exponent's plus sign and leading zeros.
    std::snprintf(buf, sizeof buf, "%.15g", v);
    std::string s(buf);
    const auto e = s.find('e');
    if (e == std::string::npos)
        return s;
    const int exponent = std::atoi(s.c_str() + e + 1);
    if (exponent == -5) {
        // Fixed notation reaches down to 0.00001, one decade further than %g.
        std::snprintf(buf, sizeof buf, "%.19f", v);
        s = buf;
        // For example, 1.5e-05 prints as 0.0000150000000000000 and is trimmed to "0.000015".
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.')
            s.pop_back();
        return s;
    }
    return s.substr(0, e) + "E" + std::to_string(exponent);
}

void appendNumber(std::string& out, int value, int width)
{
    char buf[16];
    // Zero-pads to the width but never cuts a wider value; 5 with width 2 gives "05".
    std::snprintf(buf, sizeof buf, "%0*d", width, value);
    out += buf;
}

// Length of the run of the letter c (either case) at format[i].
std::size_t runLength(std::string_view format, std::size_t i, char c)
{
    std::size_t n = 0;
    while (i + n < format.size() && std::tolower(static_cast<unsigned char>(format[i + n])) == c)
        ++n;
    return n;
}

} // namespace

bool LogOpen(TLOG& log, const std::string& fileName, int32_t mode, const std::string& dateFormat)
{
    closeLogFile(log);
    log.Active = true;
    log.FileName = fileName;
    log.Mode = mode;
    log.DateFormat = dateFormat;
    // Buffered mode opens no file here; LogFlush opens it on the first write.
    log.Buffered = (mode & LOG_BUFFERED) != 0;
    log.AutoWrite = (mode & LOG_AUTOWRITE) != 0;
    log.Buffer.clear();
    if (log.Buffered)
        return true;
    if (openLogFile(log))
        return true;
    // No usable Logs folder: keep the lines in memory, the run goes on.
    log.Buffered = true;
    return false;
}

void LogWrite(TLOG& log, std::string_view text)
{
    if (!log.Active)
        return;
    if (log.Buffered || !log.FileOpen) {
        // Buffered lines are stored without the time stamp, and LogFlush writes them exactly as
        // they are.
        log.Buffer.emplace_back(text);
        return;
    }
    std::string line = "[" + FormatTimeStamp(log.DateFormat) + "]  ";
    line += text;
    // FlushEachLine pushes each line out at once; any failure deactivates the log.
    if (!writeLine(log.LogFile, line) || (log.FlushEachLine && std::fflush(log.LogFile) != 0))
        deactivate(log);
}

void LogBlank(TLOG& log)
{
    LogWrite(log, {});
}

void LogFlush(TLOG& log, bool close, bool force)
{
    if (!log.Active)
        return;
    // Buffered stays set after the write, so later LogWrite calls keep collecting in memory until
    // the next qualifying flush. With AutoWrite set, as ReportException leaves it, every flush
    // writes them.
    if (log.Buffered && (force || log.AutoWrite)) {
        if (!log.FileOpen && !openLogFile(log)) {
            deactivate(log);
            return;
        }
        for (const std::string& line : log.Buffer) {
            if (!writeLine(log.LogFile, line)) {
                deactivate(log);
                return;
            }
        }
        if (std::fflush(log.LogFile) != 0) {
            deactivate(log);
            return;
        }
        // A forced flush is a failure report: make it survive a crash that may
        // follow. A sync that fails loses nothing the flush has not written.
        if (force)
            (void)syncFile(::fileno(log.LogFile), log.FileName);
        log.Buffer.clear();
    }
    if (close) {
        // Closing a log that was written makes it inactive, so later LogWrite calls are ignored.
        if (log.FileOpen) {
            closeLogFile(log);
            log.Active = false;
        } else if (log.Buffered) {
            // Never written: the memory log of a clean run is dropped.
            log.Active = false;
            log.Buffer.clear();
            log.Buffer.shrink_to_fit();
        }
    }
}

std::string FormatValue(const TVarRec& value)
{
    switch (value.VType) {
    case vtInteger:
        // vtInteger keeps only the low 32 bits of I, read as signed.
        return std::to_string(static_cast<int32_t>(value.I));
    case vtInt64:
        if (value.IsUnsigned)
            return std::to_string(static_cast<uint64_t>(value.I));
        return std::to_string(value.I);
    case vtBoolean:
        return value.I ? "true" : "false";
    case vtExtended:
        return formatExtended(value.D);
    case vtPointer: {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%08" PRIXPTR, reinterpret_cast<uintptr_t>(value.P));
        return buf;
    }
    case vtChar:
    case vtString:
    case vtPChar:
    case vtObject:
    case vtClass:
    case vtAnsiString:
        return value.S;
    // vtVariant falls here and gives ""; FormatValuesWithVariants prints its S instead.
    default:
        return {};
    }
}

std::string FormatValues(const TValueList& values, std::string_view separator)
{
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += separator;
        out += FormatValue(values[i]);
    }
    return out;
}

void LogValues(TLOG& log, const TValueList& values, std::string_view separator)
{
    LogWrite(log, FormatValues(values, separator));
}

std::string FormatTimeStamp(std::string_view format, std::chrono::system_clock::time_point when)
{
    using namespace std::chrono;
    const auto sinceEpoch = when.time_since_epoch();
    // duration_cast truncates toward zero, so before the epoch the remainder is negative and one
    // second is borrowed: -1250 ms gives -2 s and 750 ms.
    auto secs = duration_cast<seconds>(sinceEpoch);
    auto millis = duration_cast<milliseconds>(sinceEpoch - secs).count();
    if (millis < 0) {
        millis += 1000;
        secs -= seconds(1);
    }
    const std::time_t t = static_cast<std::time_t>(secs.count());
    std::tm tm{};
    if (!::localtime_r(&t, &tm))
        return {};

    std::string out;
    std::size_t i = 0;
    while (i < format.size()) {
        const char raw = format[i];
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(raw)));
        // Text between matching quotes is copied without the quotes, and an unclosed quote copies
        // the rest of the format. For example, "'at' h" gives "at 9" at nine o'clock.
        if (raw == '"' || raw == '\'') {
            const auto end = format.find(raw, i + 1);
            const auto stop = end == std::string_view::npos ? format.size() : end;
            out.append(format.substr(i + 1, stop - i - 1));
            i = stop + 1;
            continue;
        }
        const std::size_t run = runLength(format, i, c);
        switch (c) {
        case 'y':
            // Four or more y's give a four-digit year and use up four letters; one to three give
            // two digits and use up at most two.
            if (run >= 4) {
                appendNumber(out, tm.tm_year + 1900, 4);
                i += 4;
            } else {
                appendNumber(out, (tm.tm_year + 1900) % 100, 2);
                i += run >= 2 ? 2 : 1;
            }
            continue;
        case 'm':
        case 'd':
        case 'h':
        case 'n':
        case 's': {
            // The letter is lower-cased, so "M" and "m" both mean month; minutes are "n".
            const int v = c == 'm'   ? tm.tm_mon + 1
                          : c == 'd' ? tm.tm_mday
                          : c == 'h' ? tm.tm_hour
                          : c == 'n' ? tm.tm_min
                                     : tm.tm_sec;
            // A run of two or more gives two digits and uses two letters, while a single letter
            // gives the bare number; "h:nn" at 9:05 gives "9:05".
            const int width = run >= 2 ? 2 : 1;
            appendNumber(out, v, width);
            i += static_cast<std::size_t>(width);
            continue;
        }
        case 'z': {
            // "zzz" gives three padded digits, and a shorter run gives the bare milliseconds, for
            // example 42 ms as "42".
            const int width = run >= 3 ? 3 : 1;
            appendNumber(out, static_cast<int>(millis), width);
            i += static_cast<std::size_t>(width);
            continue;
        }
        default:
            // ':' is the system's time separator, which is ':' here.
            out += raw;
            ++i;
        }
    }
    return out;
}

std::string FormatTimeStamp(std::string_view format)
{
    return FormatTimeStamp(format, std::chrono::system_clock::now());
}

void LogLine(std::string_view text)
{
    LogWrite(RunLog, text);
}

void LogTrace(std::string_view text)
{
    if (!LogMode)
        return;
    std::string line = "[TheOut] ";
    line += text;
    LogWrite(RunLog, line);
}

void SetStatus(std::string_view text)
{
    ui().statusText(text);
    // The status bar always gets the text; the log gets it only in LogMode and only when it is not
    // empty.
    if (LogMode && !text.empty()) {
        std::string line = "[SBS] ";
        line += text;
        LogWrite(RunLog, line);
    }
}

void LogArgs(const TValueList& values)
{
    LogValues(RunLog, values, " ");
}

std::string LogFileName(std::string_view suffix)
{
    // Names are precise only to the second, so calls within one second return the same name. The
    // suffix "Exception" gives "<stamp> Exception.log", and an empty suffix adds no space.
    std::string name = LogsFolder + "/" + FormatTimeStamp("dd.mm.yyyy hh.nn.ss");
    if (!suffix.empty()) {
        name += ' ';
        name += suffix;
    }
    name += ".log";
    return name;
}

void StartStopwatch()
{
    g_stopwatchStart = std::chrono::steady_clock::now();
}

double StopwatchSeconds()
{
    const auto elapsed = std::chrono::steady_clock::now() - g_stopwatchStart;
    const double ms = std::chrono::duration<double, std::milli>(elapsed).count();
    // Rounded to whole milliseconds first, so 1234.6 ms gives 1.235.
    return std::round(ms) / 1000.0;
}

std::string FormatValuesWithVariants(const TValueList& values, std::string_view separator)
{
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += separator;
        out += values[i].VType == vtVariant ? values[i].S : FormatValue(values[i]);
    }
    return out;
}
