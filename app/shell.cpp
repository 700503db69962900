/*
 * Turns the command line and start-up keys into the program's mode globals, picks a root folder
 * (the program folder, or a seeded per-user folder), opens the run log and writes its header, and
 * runs the exit path. ParseSwitches feeds ApplyStartSwitches, which stores its inputs in
 * file-level state so the argument-free ApplyDebugSwitches can repeat the debug decision later;
 * ApplyStartSwitches must therefore run first. OpenRunLog reads LogMode, so it belongs after
 * ApplyStartSwitches. CloseQueryImages walks the slot table, asking the user or following the
 * OnExit/Changes setting, and saves through SaveFSI before ProgramEnd and UnloadAllSlots run.
 */
#include "app/shell.h"

#include "app/globals.h"
#include "app/logs.h"
#include "app/ui.h"
#include "auxkit/auxkit.h"
#include "catalog/registry.h"
#include "config/lang.h"
#include "config/settings.h"
#include "lending/bsystem.h"
#include "platform/text/utf8.h"
#include "store/kvs.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool isSwitch(const std::string& arg, std::string_view name, bool exactCase)
{
    // The length test comes first, so arg[0] is read only when arg holds exactly one prefix
    // character plus the name; "-logsx" or a bare "-" fail here.
    if (arg.size() != name.size() + 1 || (arg[0] != '-' && arg[0] != '/'))
        return false;
    const std::string_view rest = std::string_view(arg).substr(1);
    // Example: "/LOGS" with exactCase false matches "logs", while "-tak!" fails against "Tak!"
    // because exactCase is true there.
    return exactCase ? rest == name : kodal::text::equalsNoCase(rest, name);
}

bool isWritableFolder(const std::string& folder)
{
    // The error_code overload keeps is_directory from throwing, and an error reads as not a
    // folder; W_OK|X_OK asks that entries can be created in it.
    std::error_code ec;
    return !folder.empty() && fs::is_directory(folder, ec) &&
           ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// Filled by ApplyStartSwitches so the parameterless ApplyDebugSwitches can replay the same inputs;
// all false until then.
StartSwitches g_switches;
StartKeys g_keys;

} // namespace

StartSwitches ParseSwitches(const std::vector<std::string>& args)
{
    StartSwitches s;
    for (const std::string& arg : args) {
        // Tested before the named switches: "-lp:" needs a dash, is case-sensitive, and each
        // occurrence overwrites the last; arguments that match nothing are ignored.
        if (arg.compare(0, 4, "-lp:") == 0)
            s.languageOverride = arg.substr(4);
        else if (isSwitch(arg, "logs", false))
            s.logs = true;
        else if (isSwitch(arg, "clear", false))
            s.clear = true;
        else if (isSwitch(arg, "notip", false))
            s.notip = true;
        else if (isSwitch(arg, "debi", false))
            s.debi = true;
        else if (isSwitch(arg, "Tak!", true))
            s.tak = true;
    }
    return s;
}

void ApplyStartSwitches(const StartSwitches& switches, StartKeys keys)
{
    // Shift alone turns logging on even without -logs; the other modes come only from switches.
    LogMode = switches.logs || keys.shift;
    ClearMode = switches.clear;
    NoTipsMode = switches.notip;
    LanguageOverride = switches.languageOverride;
    g_switches = switches;
    g_keys = keys;
}

void ApplyDebugSwitches(const StartSwitches& switches, StartKeys keys)
{
    // Ctrl and Shift together force both debug modes; Ctrl alone changes nothing here.
    const bool developerKeys = keys.ctrl && keys.shift;
    DebugInfoMode = switches.debi || developerKeys;
    PreviewMode = switches.tak || developerKeys;
}

void ApplyDebugSwitches()
{
    ApplyDebugSwitches(g_switches, g_keys);
}

std::string CommandLineText(const std::vector<std::string>& argv)
{
    std::string line;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        if (i > 0)
            line += ' ';
        const std::string& arg = argv[i];
        // Only blanks and tabs trigger quoting. Example: {"kodal", "my file", ""} gives kodal "my
        // file" "".
        if (arg.empty() || arg.find_first_of(" \t") != std::string::npos)
            line += '"' + arg + '"';
        else
            line += arg;
    }
    return line;
}

std::string ExecutableFolder()
{
    std::error_code ec;
    // On an error (no /proc, say) the folder is empty, which isWritableFolder rejects, sending
    // ChooseRootFolder to the per-user folder.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    return exe.parent_path().string();
}

std::string UserDataHome()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative or empty XDG_DATA_HOME is ignored, as the XDG base directory rules require; with
    // no HOME either the result is /tmp/.local/share.
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home && home[0] ? home : "/tmp") + "/.local/share";
}

bool SeedRootFolder(const std::string& root, const std::string& share)
{
    std::error_code ec;
    fs::create_directories(root, ec);
    // Success is judged by root being a folder afterwards, so an already existing root counts as
    // well.
    if (!fs::is_directory(root, ec))
        return false;
    // Errors here are ignored; these folders are best-effort.
    for (const char* folder : {"Images", "Logs"})
        fs::create_directories(fs::path(root) / folder, ec);
    // A missing share folder is not a failure: the root is usable, only unseeded.
    if (!fs::is_directory(share, ec))
        return true;
    for (const char* name : {"Language", "Help", "export.kvs"}) {
        const fs::path from = fs::path(share) / name;
        // Items missing from share are skipped one by one, and copy errors are ignored.
        if (!fs::exists(from, ec))
            continue;
        // skip_existing keeps what the user already has (an edited pack, say).
        fs::copy(from, fs::path(root) / name,
                 fs::copy_options::recursive | fs::copy_options::skip_existing, ec);
    }
    return true;
}

std::string ChooseRootFolder(const std::string& exeFolder, const std::string& userDataHome,
                             bool* perUser)
{
    if (perUser)
        *perUser = false;
    if (isWritableFolder(exeFolder))
        return exeFolder;
    const std::string root = userDataHome + "/kodal";
    // Example: exeFolder /usr/bin gives /usr/share/kodal; an empty exeFolder gives the relative
    // path share/kodal.
    const std::string share = (fs::path(exeFolder).parent_path() / "share" / "kodal").string();
    if (!SeedRootFolder(root, share))
        return exeFolder; // nowhere to write: run from the program folder all the same
    if (perUser)
        *perUser = true;
    return root;
}

std::string OsName(int32_t version)
{
    // Codes 0 to 5 and 16 to 18 have names; -1, which GetWindowsVersion returns on this platform,
    // gives Windows_Unknown.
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
    // FlushEachLine follows LogMode, so only in log mode is each line written through as it comes.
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
    // The lines above carry full date stamps; everything after uses this shorter format.
    RunLog.DateFormat = "nn:ss.zzz";
    LogLine("");

    const char* kvsInfo = kvs_GetModuleInfo();
    // A null module text is logged as empty.
    LogLine(std::string("kvs:     ") + (kvsInfo ? kvsInfo : ""));
    std::string auxInfo;
    GetModuleInfo(&auxInfo);
    LogLine("auxkit: " + auxInfo);
    LogLine("cmd:     " + commandLine);
    LogLine("root:    " + RootFolder);
    const int32_t os = GetWindowsVersion();
    // Example: -1 logs "OS:      Windows_Unknown (-1)".
    LogLine("OS:      " + OsName(os) + " (" + std::to_string(os) + ")");

    LogLine("");
    LogLine("Starting...");
    LogLine("Application.Initialize()");
}

bool CloseQueryImages()
{
    int64_t modified = 0;
    // The first pass only counts, to size the progress bar; with nothing modified the exit goes
    // ahead without any dialog.
    for (const VirtualPanel& slot : Slots)
        if (slot.Loaded && slot.Modified)
            ++modified;
    if (modified == 0)
        return true;

    Ui& u = ui();
    u.progressClear();
    u.progressRange(0, modified);
    u.progressShow(true);
    // Called on every return after the bar is shown, so it never stays visible.
    auto hideProgress = [&u] {
        u.progressShow(false);
        u.progressClear();
    };

    bool haveAnswerForAll = false;
    UiAnswer answerForAll = UiAnswer::No;
    int64_t done = 0;
    for (int32_t i = 0; i < SLOT_COUNT; ++i) {
        VirtualPanel& slot = Slots[i];
        if (!slot.Loaded || !slot.Modified)
            continue;
        u.progressText(LP_Format(3112, {slot.ImageFile}));

        // Read per image: 1 saves all without asking, 2 discards all, and either overrides an
        // earlier for-all answer; other values leave the choice to the user.
        const int32_t onExit = ConfReadInt("OnExit/Changes", 0);
        if (onExit == 1 || onExit == 2) {
            haveAnswerForAll = true;
            answerForAll = onExit == 1 ? UiAnswer::Yes : UiAnswer::No;
        }

        UiAnswer answer = answerForAll;
        if (!haveAnswerForAll) {
            UiQuestion q;
            q.title = LP_String(3114);
            q.text = LP_Format(3116, {slot.Title}) + "\n" + LP_Format(3117, {slot.ImageFile});
            q.forAllEnabled = true;
            q.forAllChecked = false;
            const UiReply reply = u.ask(q);
            answer = reply.answer;
            // A closed dialog never becomes the answer for the rest; it is not Yes or Cancel, so
            // that image is left unsaved and the loop goes on.
            if (reply.forAll && answer != UiAnswer::Closed) {
                haveAnswerForAll = true;
                answerForAll = answer;
            }
        }

        // Cancel stops the whole exit; images saved earlier in this loop stay saved.
        if (answer == UiAnswer::Cancel) {
            hideProgress();
            return false;
        }
        if (answer == UiAnswer::Yes) {
            u.progressText(LP_String(3115));
            if (SaveFSI(i) != SAVEFSI_OK) {
                // The failure was reported; keep running so the image is not lost.
                LogLine("[ERROR] Close query: \"" + slot.ImageFile + "\" not saved, exit stopped");
                hideProgress();
                return false;
            }
        }
        // The position counts only modified images, matching the range set above.
        u.progressPosition(++done);
        u.processEvents();
    }
    hideProgress();
    return true;
}

void ProgramEnd()
{
    LogLine("Application.end");
    ConfEnd();
    EndBS();
    // The alternative search empties its result list here once it keeps one.
    LogFlush(RunLog, true, false);
}

void UnloadAllSlots()
{
    // After an exception the slots are left as they are.
    if (ExitAfterException)
        return;
    for (int32_t i = 0; i < SLOT_COUNT; ++i)
        UnloadSlot(i);
}
