// The program body's engine steps: switches, folders, the start-up header.
#include "auxkit/auxkit.h"
#include "base/folders.h"
#include "base/globals.h"
#include "base/logs.h"
#include "base/switches.h"
#include "core/startup/shell.h"
#include "platform/kvs/kvs.h"
#include "tests/kit/testkit.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <regex>
#include <unistd.h>

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;
using testkit::readFile;
using testkit::writeFile;

namespace {

// One row of the table: the arguments given and the StartSwitches that ParseSwitches must return
// for them.
struct SwitchCase
{
    std::vector<std::string> args;
    StartSwitches expected;
};

// Builds the expected switches field by field. An empty lp means no language override, which is
// the same as an "-lp:" with nothing after it.
StartSwitches make(bool logs, bool clear, bool notip, bool debi, bool tak, std::string lp = {})
{
    StartSwitches s;
    s.logs = logs;
    s.clear = clear;
    s.notip = notip;
    s.debi = debi;
    s.tak = tak;
    s.languageOverride = std::move(lp);
    return s;
}

TEST(Switches, AreReadAnywhereWithTheirRules)
{
    // The rows show these rules. A switch may start with '-' or '/' and may stand anywhere among
    // the arguments, and its name ignores case, except "Tak!", which must match exactly. Names
    // must match whole, so "logs", "--logs", "-logsx" and "-log" all fail. "-lp:" is seen only in
    // that exact form, takes the rest as the language, and the last one wins.
    const SwitchCase cases[] = {
        {{}, make(false, false, false, false, false)},
        {{"-logs"}, make(true, false, false, false, false)},
        {{"/logs"}, make(true, false, false, false, false)},
        {{"-LOGS"}, make(true, false, false, false, false)},
        {{"file.txt", "/Clear", "x"}, make(false, true, false, false, false)},
        {{"-NoTip", "-DEBI"}, make(false, false, true, true, false)},
        {{"-Tak!"}, make(false, false, false, false, true)},
        {{"/Tak!"}, make(false, false, false, false, true)},
        {{"-tak!"}, make(false, false, false, false, false)},
        {{"-TAK!"}, make(false, false, false, false, false)},
        {{"logs", "--logs", "-logsx", "-log"}, make(false, false, false, false, false)},
        {{"-lp:Russian"}, make(false, false, false, false, false, "Russian")},
        {{"-lp:"}, make(false, false, false, false, false, "")},
        {{"-lp:Russian", "-logs", "-lp:Default"},
         make(true, false, false, false, false, "Default")},
        {{"/lp:Russian", "-LP:Russian"}, make(false, false, false, false, false, "")},
    };
    for (const SwitchCase& c : cases) {
        const StartSwitches s = ParseSwitches(c.args);
        // Joins the arguments as "[a][b]" so a failing row names its case.
        std::string where;
        for (const std::string& a : c.args)
            where += "[" + a + "]";
        EXPECT_EQ(s.logs, c.expected.logs) << where;
        EXPECT_EQ(s.clear, c.expected.clear) << where;
        EXPECT_EQ(s.notip, c.expected.notip) << where;
        EXPECT_EQ(s.debi, c.expected.debi) << where;
        EXPECT_EQ(s.tak, c.expected.tak) << where;
        EXPECT_EQ(s.languageOverride, c.expected.languageOverride) << where;
    }
}

TEST(Switches, KeysHeldAtStartTurnModesOn)
{
    struct Case
    {
        StartKeys keys;
        bool log, debug, preview;
    };
    // The first key alone turns logging on and the second alone does nothing. Both together turn
    // logging, debug info and preview on.
    const Case cases[] = {
        {{false, false}, false, false, false},
        {{true, false}, true, false, false},
        {{false, true}, false, false, false},
        {{true, true}, true, true, true},
    };
    for (const Case& c : cases) {
        // Both steps run for each row because the debug and preview modes are checked only after
        // ApplyDebugSwitches.
        ApplyStartSwitches(StartSwitches{}, c.keys);
        ApplyDebugSwitches();
        EXPECT_EQ(LogMode, c.log);
        EXPECT_EQ(DebugInfoMode, c.debug);
        EXPECT_EQ(PreviewMode, c.preview);
    }
    // A mode is on when either its switch or the keys ask for it.
    ApplyStartSwitches(make(false, true, true, true, false, "Russian"), StartKeys{});
    ApplyDebugSwitches();
    EXPECT_TRUE(ClearMode);
    EXPECT_TRUE(NoTipsMode);
    EXPECT_TRUE(DebugInfoMode);
    EXPECT_FALSE(PreviewMode);
    EXPECT_EQ(LanguageOverride, "Russian");
    // Sets the shared modes back to their defaults, so later tests start with every mode off.
    ApplyStartSwitches(StartSwitches{}, StartKeys{});
    ApplyDebugSwitches();
}

TEST(Switches, ImageFilesAreTheArgumentsNamingImages)
{
    // Only arguments ending in ".fsi.kvs", in any case and with a name before it, are images.
    // "notes.kvs", ".fsi.kvs", ".fsi.kvs.bak", switches and the "xcb" value are all dropped.
    // Relative names are joined to the given folder, so "rock/b.FSI.KVS" under "/home/u" becomes
    // "/home/u/rock/b.FSI.KVS".
    const std::vector<std::string> args{"-logs",
                                        "/media/cd/Music.fsi.kvs",
                                        "rock/b.FSI.KVS",
                                        "-platform",
                                        "xcb",
                                        "notes.kvs",
                                        ".fsi.kvs",
                                        "/lp:Russian",
                                        "c.fsi.kvs.bak"};
    EXPECT_THAT(ImageFileArguments(args, "/home/u"),
                ElementsAreArray({"/media/cd/Music.fsi.kvs", "/home/u/rock/b.FSI.KVS"}));
    // Joining to "/" gives "/a.fsi.kvs", with no doubled separator.
    EXPECT_THAT(ImageFileArguments({"a.fsi.kvs"}, "/"), ElementsAreArray({"/a.fsi.kvs"}));
    EXPECT_TRUE(ImageFileArguments({"-clear", "/notip"}, "/home/u").empty());
}

TEST(RootFolder, LosesEveryTrailingSeparator)
{
    // Any run of trailing '/' and '\' is cut, so "C:\" becomes "C:". A lone "/" is kept, because
    // cutting it would leave nothing.
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/kodal", "/opt/kodal"},     {"/opt/kodal/", "/opt/kodal"},
        {"/opt/kodal//\\", "/opt/kodal"}, {"C:\\", "C:"},
        {"D:\\Kodal\\", "D:\\Kodal"},     {"/", "/"},
    };
    for (const auto& [given, expected] : cases) {
        SetRootFolder(given);
        EXPECT_EQ(RootFolder, expected) << given;
    }
    // The derived folders are built from the trimmed root, so "/opt/kodal/" gives ".../Images"
    // without a doubled separator.
    SetRootFolder("/opt/kodal/");
    EXPECT_EQ(ImagesFolder, "/opt/kodal/Images");
    EXPECT_EQ(LanguageFolder, "/opt/kodal/Language");
    EXPECT_EQ(LogsFolder, "/opt/kodal/Logs");
    EXPECT_EQ(LendingFile, "/opt/kodal/borrow.kvs");
}

class FolderTest : public ::testing::Test
{
protected:
    // A new temp folder for each test, with dir declared after tmp because it is set up from it.
    testkit::TempDir tmp{"startup"};
    const fs::path dir{tmp.path};
};

TEST_F(FolderTest, WritableProgramFolderIsTheRoot)
{
    bool perUser = true;
    // A program folder that can be written becomes the root, perUser is set to false, and the
    // per-user data folder is never created.
    EXPECT_EQ(ChooseRootFolder(dir.string(), (dir / "data").string(), &perUser), dir.string());
    EXPECT_FALSE(perUser);
    EXPECT_FALSE(fs::exists(dir / "data"));
}

TEST_F(FolderTest, InstalledProgramUsesASeededPerUserFolder)
{
    // An installed layout: prefix/bin (not ours to write), prefix/share/kodal.
    const fs::path share = dir / "prefix/share/kodal";
    ASSERT_TRUE(writeFile(share / "Language/Default.ini", "[Info]\r\n"));
    ASSERT_TRUE(writeFile(share / "Help/Kodal nil en.hlp", "<html></html>"));
    ASSERT_TRUE(writeFile(share / "export.kvs", "templates"));
    const fs::path data = dir / "data";
    ASSERT_TRUE(writeFile(data / "kodal/Language/Default.ini", "edited by the user"));

    bool perUser = false;
    // prefix/bin does not exist, so the root becomes data/kodal, with Images and Logs created and
    // the files from share/kodal copied in. Default.ini was already in the user folder, so the
    // user's copy is kept and not overwritten.
    const std::string root =
        ChooseRootFolder((dir / "prefix/bin").string(), data.string(), &perUser);
    EXPECT_TRUE(perUser);
    EXPECT_EQ(root, (data / "kodal").string());
    EXPECT_TRUE(fs::is_directory(data / "kodal/Images"));
    EXPECT_TRUE(fs::is_directory(data / "kodal/Logs"));
    EXPECT_EQ(readFile(data / "kodal/export.kvs"), "templates");
    EXPECT_EQ(readFile(data / "kodal/Help/Kodal nil en.hlp"), "<html></html>");
    EXPECT_EQ(readFile(data / "kodal/Language/Default.ini"), "edited by the user");
}

TEST_F(FolderTest, WritableInstallStillKeepsDataPerUser)
{
    // An install into a prefix of one's own: bin/ may be written, but it
    // holds no export.kvs of its own while share/kodal does.
    ASSERT_TRUE(writeFile(dir / "prefix/bin/kodal", "program"));
    ASSERT_TRUE(writeFile(dir / "prefix/share/kodal/export.kvs", "templates"));
    const fs::path data = dir / "data";

    bool perUser = false;
    EXPECT_EQ(ChooseRootFolder((dir / "prefix/bin").string(), data.string(), &perUser),
              (data / "kodal").string());
    EXPECT_TRUE(perUser);
    EXPECT_EQ(readFile(data / "kodal/export.kvs"), "templates");
    EXPECT_FALSE(fs::exists(dir / "prefix/bin/Images"));

    // A build folder (export.kvs beside the program) stays the root.
    ASSERT_TRUE(writeFile(dir / "prefix/bin/export.kvs", "templates"));
    // With export.kvs beside the program, the call picks bin again and sets perUser back to false.
    EXPECT_EQ(ChooseRootFolder((dir / "prefix/bin").string(), data.string(), &perUser),
              (dir / "prefix/bin").string());
    EXPECT_FALSE(perUser);
}

TEST(UserDataHome, FollowsXdgWhenAbsolute)
{
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string keep = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", "/var/tmp/xdg", 1);
    // An absolute XDG_DATA_HOME is used as it is. A relative one is ignored, and the folder falls
    // back to HOME plus "/.local/share".
    EXPECT_EQ(UserDataHome(), "/var/tmp/xdg");
    ::setenv("XDG_DATA_HOME", "relative/path", 1);
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(UserDataHome(), "/home/someone/.local/share");
    // Puts XDG_DATA_HOME back as it was, so later tests see the same environment.
    if (saved)
        ::setenv("XDG_DATA_HOME", keep.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

TEST(StartupHeader, OsNames)
{
    // Each number in the table maps to its fixed name, and numbers outside it, such as 6, 15, 19
    // or -2, give an empty string.
    const std::pair<int32_t, const char*> cases[] = {
        {-1, "Windows_Unknown"},
        {0, "Windows_32s"},
        {1, "Windows_95"},
        {2, "Windows_95_OSR2"},
        {3, "Windows_98"},
        {4, "Windows_98_SE"},
        {5, "Windows_Me"},
        {16, "Windows_NT"},
        {17, "Windows_2000"},
        {18, "Windows_XP"},
        {6, ""},
        {10, ""},
        {15, ""},
        {19, ""},
        {-2, ""},
    };
    for (const auto& [number, name] : cases)
        EXPECT_EQ(OsName(number), name) << number;
}

TEST(StartupHeader, CommandLineQuotesArgumentsWithBlanks)
{
    // Only arguments holding a blank, or empty ones, are put in double quotes. All arguments are
    // joined with single spaces.
    EXPECT_EQ(CommandLineText({"/opt/kodal/bin/kodal", "-logs", "-lp:My Pack", ""}),
              "/opt/kodal/bin/kodal -logs \"-lp:My Pack\" \"\"");
}

TEST_F(FolderTest, HeaderLinesAreExact)
{
    SetRootFolder(dir.string());
    LogMode = false;
    RunLog = TLOG{};
    // With LogMode off the run log opens in memory, so OpenRunLog succeeds without a Logs folder.
    ASSERT_TRUE(OpenRunLog());
    EXPECT_TRUE(RunLog.Buffered);
    WriteStartupHeader("kodal -logs");

    std::string aux;
    // The expected auxkit line is built from the library's own report, so this check does not
    // depend on that text.
    GetModuleInfo(&aux);
    const std::vector<std::string> expected = {
        "",
        "Kodal 0.93",
        "Logs",
        "",
        "",
        std::string("kvs:     ") + kvs_GetModuleInfo(),
        "auxkit: " + aux,
        "cmd:     kodal -logs",
        "root:    " + dir.string(),
        "OS:      Windows_Unknown (-1)",
        "",
        "Starting...",
        "Application.Initialize()",
    };
    EXPECT_THAT(RunLog.Buffer, ElementsAreArray(expected));
    EXPECT_EQ(RunLog.DateFormat, "nn:ss.zzz");
    LogFlush(RunLog, true, false);
    // Flushing a buffered log writes nothing into the root folder.
    EXPECT_TRUE(fs::is_empty(dir)); // a memory log leaves nothing behind
}

TEST_F(FolderTest, LogModeWritesStampedLinesStraightToTheLogsFolder)
{
    SetRootFolder(dir.string());
    // With a Logs folder present, the log goes to a file there, and each line is written as soon
    // as it is logged.
    fs::create_directories(LogsFolder);
    LogMode = true;
    RunLog = TLOG{};
    ASSERT_TRUE(OpenRunLog());
    EXPECT_FALSE(RunLog.Buffered);
    EXPECT_TRUE(RunLog.FlushEachLine);
    WriteStartupHeader("kodal");
    const std::string file = RunLog.FileName;
    LogFlush(RunLog, true, false);
    LogMode = false;

    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // The file holds the same 13 header lines as the memory header.
    ASSERT_EQ(lines.size(), 13u);
    const std::regex longStamp(R"(\[\d\d\.\d\d\.\d{4} \d\d\.\d\d:\d\d\.\d{3}\]  .*)");
    const std::regex shortStamp(R"(\[\d\d:\d\d\.\d{3}\]  .*)");
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], i < 4 ? longStamp : shortStamp)) << lines[i];
    // find plus 3 skips the "]  " after the stamp, which leaves only the logged text.
    EXPECT_EQ(lines[1].substr(lines[1].find("]  ") + 3), "Kodal 0.93");
    EXPECT_EQ(lines[12].substr(lines[12].find("]  ") + 3), "Application.Initialize()");
}

TEST_F(FolderTest, LogModeWithoutALogsFolderKeepsTheLogInMemory)
{
    SetRootFolder(dir.string());
    LogMode = true;
    RunLog = TLOG{};
    // OpenRunLog fails without a Logs folder but falls back to the buffer, so LogLine still keeps
    // its line.
    EXPECT_FALSE(OpenRunLog());
    EXPECT_TRUE(RunLog.Buffered);
    LogLine("still logged");
    EXPECT_EQ(RunLog.Buffer.back(), "still logged");
    LogFlush(RunLog, true, false);
    // LogMode is global and is turned off so it does not reach later tests.
    LogMode = false;
}

} // namespace
