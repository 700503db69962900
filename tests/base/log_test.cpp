/*
 * Tests FormatValues and FormatTimeStamp on their own, then the global RunLog as the program uses
 * it. RunLogTest points the root at a temporary folder, resets RunLog and LogMode, and installs a
 * fake statistics store and a recording status bar. TearDown undoes all of this so the tests stay
 * independent. Without log mode the run log is buffered in memory and reaches disk only when an
 * exception or fatal stop is reported. With log mode each line is stamped and flushed as it is
 * written.
 */
#include "base/failure.h"
#include "base/globals.h"
#include "base/logs.h"
#include "base/stats.h"
#include "base/ui.h"
#include "tests/kit/testkit.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;
using testkit::readFile;

namespace {

// An in-memory Statistics store of named integers and texts. Unknown names return the fallback, so
// tests can preset and inspect the EXPT counters.
class FakeStatistics : public Statistics
{
public:
    int64_t getInt(std::string_view name, int64_t fallback) override
    {
        auto it = ints.find(std::string(name));
        return it == ints.end() ? fallback : it->second;
    }
    void setInt(std::string_view name, int64_t value) override { ints[std::string(name)] = value; }
    std::string getText(std::string_view name, std::string_view fallback) override
    {
        auto it = texts.find(std::string(name));
        return it == texts.end() ? std::string(fallback) : it->second;
    }
    void setText(std::string_view name, std::string_view value) override
    {
        texts[std::string(name)] = std::string(value);
    }

    std::map<std::string, int64_t> ints;
    std::map<std::string, std::string> texts;
};

// Closes any open file before resetting, so that the reused global TLOG does not carry a handle
// into the next test.
void resetLog(TLOG& log)
{
    if (log.LogFile)
        std::fclose(log.LogFile);
    log = TLOG{};
}

// Splits text at newlines and drops the breaks, so a final newline adds no empty line.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::stringstream ss(text);
    for (std::string line; std::getline(ss, line);)
        out.push_back(line);
    return out;
}

// A temporary program folder with a Logs folder, a fresh RunLog and fakes for
// the statistics and the status bar.
class RunLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetRootFolder(m_tmp.path);
        // LogsFolder is created before any test opens a log inside it.
        fs::create_directory(LogsFolder);
        LogMode = false;
        resetLog(RunLog);
        setStatistics(&m_stats);
        setUi(&m_ui);
    }

    void TearDown() override
    {
        resetLog(RunLog);
        setStatistics(nullptr);
        setUi(nullptr);
        LogMode = false;
    }

    // Opens RunLog the way the program body does at start.
    bool startRun()
    {
        // Log mode writes straight to a new file. Otherwise lines stay in memory. FlushEachLine
        // makes every line readable on disk at once, but only in log mode.
        const bool ok =
            LogOpen(RunLog, LogFileName(), LogMode ? LOG_CREATE : LOG_CREATE | LOG_BUFFERED,
                    "dd.mm.yyyy hh.nn:ss.zzz");
        RunLog.FlushEachLine = LogMode;
        return ok;
    }

    std::vector<fs::path> logFiles() const
    {
        // Lists the contents of LogsFolder, or nothing when it is missing, so tests can assert
        // exactly which files a run created.
        std::vector<fs::path> files;
        if (fs::is_directory(LogsFolder)) {
            for (const auto& entry : fs::directory_iterator(LogsFolder))
                files.push_back(entry.path());
        }
        return files;
    }

    testkit::TempDir m_tmp{"log"};
    FakeStatistics m_stats;
    testkit::RecordingUi m_ui;
};

// An explicit enumerator value, used to show that scoped enums are formatted as their number.
enum class Colour
{
    Red = 3
};

} // namespace

TEST(FormatValuesTest, EachTagFormatsAsItsKind)
{
    const size_t biggest = SIZE_MAX;
    const long long big = 5368709120LL;
    const unsigned above32 = 4000000000u;
    const uint8_t small = 200;
    const int negative = -17;
    const std::string text = "abc";
    struct Case
    {
        TVarRec value;
        std::string expected;
    };
    // Every value converts implicitly to a TVarRec. Floats keep 15 significant digits, so 0.1+0.2
    // gives "0.3" and 1/3 gives fifteen 3s, and large or tiny values use an E exponent. Pointers
    // print as eight zero-padded upper-case hex digits. Tags that have no text form give an empty
    // string.
    const Case cases[] = {
        {negative, "-17"},
        {big, "5368709120"},
        {biggest, "18446744073709551615"},
        {above32, "4000000000"},
        {small, "200"},
        {Colour::Red, "3"},
        {true, "true"},
        {false, "false"},
        {'x', "x"},
        {1.5, "1.5"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {1e20, "1E20"},
        {1.5e-7, "1.5E-7"},
        {0.00001, "0.00001"},
        {-2.5f, "-2.5"},
        {reinterpret_cast<const void*>(uintptr_t{0xABCDEF}), "00ABCDEF"},
        {text, "abc"},
        {"literal", "literal"},
        {std::string_view("view"), "view"},
        {TVarRec::tagged(vtObject, "TForm3"), "TForm3"},
        {TVarRec::tagged(vtClass, "TForm3"), "TForm3"},
        {TVarRec::tagged(vtString, "short"), "short"},
        {TVarRec::tagged(vtPChar, "pchar"), "pchar"},
        {TVarRec::tagged(vtWideString, "wide"), ""},
        {TVarRec::tagged(vtWideChar, "w"), ""},
        {TVarRec::tagged(vtPWideChar, "w"), ""},
        {TVarRec::tagged(vtCurrency, "1"), ""},
        {TVarRec::tagged(vtInterface, "i"), ""},
        {TVarRec::variant("7"), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatValues({c.value}, " "), c.expected) << "tag " << c.value.VType;

    // A long long is tagged vtInt64 and an int vtInteger.
    EXPECT_EQ(TVarRec(big).VType, vtInt64);
    EXPECT_EQ(TVarRec(negative).VType, vtInteger);
    // Values are joined by the separator, and an empty list gives an empty string.
    EXPECT_EQ(FormatValues({1, "a", true}, ", "), "1, a, true");
    EXPECT_EQ(FormatValues({}, ", "), "");
}

TEST(FormatTimeStampTest, FormatLanguage)
{
    // tm_mon counts from zero, so 2 prints as 03. tm_isdst -1 lets mktime decide daylight saving,
    // and the 45 ms fill the zzz field as "045".
    std::tm tm{};
    tm.tm_year = 2024 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 5;
    tm.tm_hour = 7;
    tm.tm_min = 8;
    tm.tm_sec = 9;
    tm.tm_isdst = -1;
    const auto when =
        std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(45);
    EXPECT_EQ(FormatTimeStamp("dd.mm.yyyy hh.nn:ss.zzz", when), "05.03.2024 07.08:09.045");
    EXPECT_EQ(FormatTimeStamp("nn:ss.zzz", when), "08:09.045");
    // Single letters drop the zero padding, quoted text is copied literally, and capital DD is
    // also the padded day.
    EXPECT_EQ(FormatTimeStamp("d.m.yy h:n:s 'dd' DD", when), "5.3.24 7:8:9 dd 05");
}

TEST_F(RunLogTest, FileNameRule)
{
    // The default name is the start time in the dd.mm.yyyy hh.nn.ss form under LogsFolder, with
    // dots in place of colons.
    EXPECT_THAT(LogFileName(), MatchesRegex(LogsFolder + "/[0-9]{2}\\.[0-9]{2}\\.[0-9]{4} "
                                                         "[0-9]{2}\\.[0-9]{2}\\.[0-9]{2}\\.log"));
    // A suffix goes after a space, just before the .log extension.
    EXPECT_THAT(LogFileName("Exception"), MatchesRegex(".*/[0-9. ]+ Exception\\.log"));
}

TEST_F(RunLogTest, CleanRunWithoutLogModeLeavesNoFile)
{
    EXPECT_TRUE(startRun());
    LogLine("Kodal 0.93");
    // LogTrace is dropped outside log mode, while SetStatus still reaches the status bar but not
    // the buffer.
    LogTrace("only in log mode");
    SetStatus("ready");
    EXPECT_THAT(RunLog.Buffer, ElementsAre("Kodal 0.93"));
    EXPECT_THAT(m_ui.status, ElementsAre("ready"));

    // A final flush with true as the second argument ends the log. A clean buffered run discards
    // its memory, so no file appears and no statistics are touched.
    LogFlush(RunLog, true, false);
    EXPECT_TRUE(logFiles().empty());
    EXPECT_FALSE(RunLog.Active);
    EXPECT_TRUE(m_stats.ints.empty());
}

TEST_F(RunLogTest, ExceptionsCollectTheWholeRunInOneReport)
{
    startRun();
    LogLine("Kodal 0.93");
    LogBlank(RunLog);
    // LogArgs separates values with a space, and the first text ends with one, hence the two
    // spaces before 1.25.
    LogArgs({"UpdatePanel() huge update time ", 1.25, size_t{12}});

    // The first exception writes the buffered lines so far, plus the exception line, to a new
    // Exception log and returns that name.
    const std::string report = ReportException("Access violation");
    EXPECT_THAT(report, MatchesRegex(".* Exception\\.log"));
    ASSERT_EQ(logFiles(), std::vector<fs::path>{report});
    EXPECT_EQ(readFile(report), "Kodal 0.93\n\nUpdatePanel() huge update time  1.25 12\n"
                                "[EXCEPTION] Access violation\n");

    LogLine("after the first");
    // A second exception reuses the same report, so one run makes one report. Later lines keep
    // going into it.
    EXPECT_EQ(ReportException("Division by zero"), report);
    LogLine("after the second");
    LogFlush(RunLog, true, false);

    ASSERT_EQ(logFiles().size(), 1u);
    EXPECT_EQ(readFile(report), "Kodal 0.93\n\nUpdatePanel() huge update time  1.25 12\n"
                                "[EXCEPTION] Access violation\nafter the first\n"
                                "[EXCEPTION] Division by zero\nafter the second\n");
    // EXPT counts the exceptions, and EXPT.LOG gains one timestamped line for each.
    EXPECT_EQ(m_stats.ints["EXPT"], 2);
    EXPECT_THAT(lines(m_stats.texts["EXPT.LOG"]),
                ElementsAre(MatchesRegex("[0-9.]+ [0-9.:]+ Access violation"),
                            MatchesRegex("[0-9.]+ [0-9.:]+ Division by zero")));
}

TEST_F(RunLogTest, ExceptionLogKeepsEarlierHistory)
{
    // Preset history: the counter goes from 4 to 5, and the new line is appended after the old
    // text.
    m_stats.ints["EXPT"] = 4;
    m_stats.texts["EXPT.LOG"] = "older\n";
    startRun();
    ReportException("boom");
    EXPECT_EQ(m_stats.ints["EXPT"], 5);
    EXPECT_THAT(m_stats.texts["EXPT.LOG"], MatchesRegex("older\n.* boom\n"));
}

TEST_F(RunLogTest, LogModeWritesStampedLinesAndTheExceptionToTheRegularLog)
{
    LogMode = true;
    ASSERT_TRUE(startRun());
    const std::string regular = RunLog.FileName;
    LogLine("start");
    // A new DateFormat takes effect from the next line on.
    RunLog.DateFormat = "nn:ss.zzz";
    LogTrace("trace");
    SetStatus("ready");
    SetStatus("");

    // In log mode the regular file serves as the report, so no separate Exception file is made.
    EXPECT_EQ(ReportException("boom"), regular);
    EXPECT_THAT(m_ui.status, ElementsAre("ready", ""));
    // The empty status reaches the bar but adds no line. Traces, status texts and exceptions are
    // marked by their bracketed tags.
    ASSERT_EQ(logFiles(), std::vector<fs::path>{regular});
    // Flushed line by line: readable before the log is finished.
    EXPECT_THAT(
        lines(readFile(regular)),
        ElementsAre(MatchesRegex("\\[[0-9]{2}\\.[0-9]{2}\\.[0-9]{4} [0-9]{2}\\.[0-9]{2}:[0-9]{2}\\."
                                 "[0-9]{3}\\]  start"),
                    MatchesRegex("\\[[0-9]{2}:[0-9]{2}\\.[0-9]{3}\\]  \\[TheOut\\] trace"),
                    MatchesRegex("\\[[0-9:.]+\\]  \\[SBS\\] ready"),
                    MatchesRegex("\\[[0-9:.]+\\]  \\[EXCEPTION\\] boom")));
    LogFlush(RunLog, true, false);
    EXPECT_FALSE(RunLog.Active);
}

TEST_F(RunLogTest, UnusableLogsFolderFallsBackToMemory)
{
    // A folder below a regular file cannot be created or opened, even by root.
    const fs::path plain = m_tmp / "plain";
    ASSERT_TRUE(testkit::writeFile(plain, "x"));
    // LogsFolder is pointed below a plain file so that opening the log must fail.
    LogsFolder = (plain / "Logs").string();

    LogMode = true;
    // A failed open returns false, yet it leaves the log active and buffered so lines are kept in
    // memory.
    EXPECT_FALSE(startRun());
    EXPECT_TRUE(RunLog.Active);
    EXPECT_TRUE(RunLog.Buffered);
    LogLine("kept in memory");
    EXPECT_THAT(RunLog.Buffer, ElementsAre("kept in memory"));

    // The report name is still formed, but the write fails, the log goes inactive and no file
    // appears. The exception is counted anyway.
    const std::string report = ReportException("boom");
    EXPECT_THAT(report, MatchesRegex(LogsFolder + "/.* Exception\\.log"));
    EXPECT_FALSE(RunLog.Active);
    EXPECT_FALSE(fs::exists(report));
    EXPECT_EQ(m_stats.ints["EXPT"], 1);
    LogLine("dropped"); // an inactive log takes lines without complaint
    EXPECT_TRUE(RunLog.Buffer.empty());
}

TEST_F(RunLogTest, WriteErrorDeactivatesTheLog)
{
    // /dev/full opens normally but fails every write, which drives the error path.
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    TLOG direct;
    ASSERT_TRUE(LogOpen(direct, "/dev/full", LOG_APPEND, "nn:ss"));
    direct.FlushEachLine = true;
    // Flushing each line makes the write error immediate and deactivates the log. The later write
    // and flush are then ignored.
    LogWrite(direct, "line");
    EXPECT_FALSE(direct.Active);
    LogWrite(direct, "more");
    LogFlush(direct, true, true);

    TLOG buffered;
    ASSERT_TRUE(LogOpen(buffered, "/dev/full", LOG_APPEND | LOG_BUFFERED, "nn:ss"));
    LogWrite(buffered, "line");
    // A buffered log meets the error at flush time and drops its buffer along with it.
    LogFlush(buffered, false, true);
    EXPECT_FALSE(buffered.Active);
    EXPECT_TRUE(buffered.Buffer.empty());
}

TEST_F(RunLogTest, OpenModesAppendOrCreate)
{
    const std::string file = LogsFolder + "/existing.log";
    // LOG_APPEND keeps the old line and LOG_CREATE truncates it. The file is rewritten before each
    // mode runs.
    for (const auto& [mode, expectOld] :
         {std::pair{LOG_APPEND, true}, std::pair{LOG_CREATE, false}}) {
        ASSERT_TRUE(testkit::writeFile(file, "old\n"));
        TLOG log;
        ASSERT_TRUE(LogOpen(log, file, mode, "ss"));
        LogWrite(log, "new");
        LogFlush(log, true, false);
        // Direct logs stamp each line with the date format in brackets, followed by two spaces.
        EXPECT_THAT(readFile(file), MatchesRegex(expectOld ? "old\n\\[[0-9]{2}\\]  new\n"
                                                           : "\\[[0-9]{2}\\]  new\n"))
            << "mode " << mode;
    }
    // A buffered log with auto-write reaches its file at every flush.
    TLOG autoLog;
    ASSERT_TRUE(LogOpen(autoLog, file, LOG_CREATE | LOG_BUFFERED | LOG_AUTOWRITE, "ss"));
    LogWrite(autoLog, "one");
    LogFlush(autoLog, false, false);
    // With LOG_AUTOWRITE a non-final flush writes the buffer, and buffered lines carry no stamp.
    EXPECT_EQ(readFile(file), "one\n");
    LogFlush(autoLog, true, false);
}

TEST_F(RunLogTest, FatalStopWritesTheMemoryLog)
{
    startRun();
    const std::string name = RunLog.FileName;
    LogLine("CreateForm TWizardForm, WizardForm");
    // Writes the memory buffer to the run's regular file name, adds a fixed fatal line, and ends
    // the log.
    ReportFatalStop();
    EXPECT_EQ(readFile(name), "CreateForm TWizardForm, WizardForm\n"
                              "[FATAL ERROR] Kodal system files corrupted!\n");
    EXPECT_FALSE(RunLog.Active);
}
