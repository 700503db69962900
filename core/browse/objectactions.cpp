/*
 * Carries out the content list's object actions apart from the windows: menu tags map to action
 * numbers through the settings' double-click table, and outside programs are looked up on PATH
 * with the argument lists they are started with. It also decides which menu entries are enabled.
 * RunObjectAction builds the paths of the selected objects below the slot's base path. It then
 * hands delete and properties back to the window, writes the clipboard, or builds a ShellRequest.
 * Every start passes through ShellExecuteM0, which probes each target on disk before the host runs
 * anything, and OpenWithRetry and OpenListWithRetry repeat it while the retry box answers Retry.
 * OpenFailureText tells a missing disc apart from other failures, and DesktopHandlerFor separately
 * reads the freedesktop association lists.
 */
#include "core/browse/objectactions.h"

#include "base/globals.h"
#include "base/logs.h"
#include "base/paths.h"
#include "base/text.h"
#include "core/catalog/fsi.h"
#include "core/catalog/objects.h"
#include "core/catalog/registry.h"
#include "core/settings/lang.h"
#include "core/settings/settings.h"
#include "platform/io/files.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// OutsidePrograms::of returns this for a role outside the enum, so callers always get a reference,
// here one with an empty path.
const OutsideProgram noProgram{};

// A path without its trailing separators; a root stays itself.
std::string withoutTrailing(std::string_view path)
{
    std::string out = ExcludeTrailingSeparators(path, SepBoth);
    // Stripping removed everything only when the path was all separators; "/" comes back as "/"
    // from its first character.
    if (out.empty() && !path.empty())
        out = std::string(path.substr(0, 1));
    return out;
}

// Single spaces, no quoting: the result only goes into ShellExecuteM0's log line, while the host
// receives the argument vector itself.
std::string joinArguments(const std::vector<std::string>& arguments)
{
    std::string out;
    for (const std::string& a : arguments) {
        if (!out.empty())
            out += ' ';
        out += a;
    }
    return out;
}

// The argument list of a role's program for one action.
std::vector<std::string> programArguments(const OutsideProgram& program, int32_t action,
                                          const std::string& path)
{
    // far2l takes -v to view and -e to edit; ACTION_FAR_VIEW on "/m/a.txt" gives {"-v",
    // "/m/a.txt"}, while its open and folder actions fall through to the bare path.
    if (program.command == "far2l") {
        if (action == ACTION_FAR_VIEW)
            return {"-v", path};
        if (action == ACTION_FAR_EDIT)
            return {"-e", path};
    }
    // Double Commander opens the path in the running one when there is one.
    if (program.command == "doublecmd")
        return {"-C", path};
    // Any other command gets the path as its only argument.
    return {path};
}

// Empty for a bare command name or an empty path, which leaves the request's working folder to the
// host.
std::string folderOf(const std::string& executable)
{
    const fs::path folder = fs::path(executable).parent_path();
    return folder.empty() ? std::string() : folder.string();
}

// The image's root as stored, in the file system's form; empty when none.
std::string imageRoot(int32_t slot)
{
    // An unloaded slot has no database to read; the empty root then makes rootIsThere answer true.
    if (!IsSlotLoaded(slot))
        return {};
    std::string root;
    // Reads the stored root with "" as default and converts it to native separators so it can be
    // tested on disk.
    kvsq_dsReadString(&Slots[slot].DB, FSI_PATH_ROOT_DEFAULT, "", 1, 4, &root);
    return NativePath(root);
}

bool rootIsThere(std::string_view root)
{
    if (root.empty())
        return true; // nothing to say about it
    // With error codes, a failing existence check counts the root as absent, while a failing
    // emptiness check leaves it counted as present.
    std::error_code ec;
    const fs::path path{std::string(root)};
    if (!fs::exists(path, ec))
        return false;
    // A mount point without its disc is an empty folder.
    return !(fs::is_directory(path, ec) && fs::is_empty(path, ec));
}

} // namespace

const std::array<ObjectActionRow, 15>& ObjectActionTable()
{
    return DoubleClickActions;
}

int32_t ActionOfTag(int32_t itemTag)
{
    // First row with the tag wins; a tag in no row gives ACTION_NONE.
    for (const ObjectActionRow& row : ObjectActionTable())
        if (row.itemTag == itemTag)
            return row.action;
    return ACTION_NONE;
}

bool IsDefaultActionTag(int32_t tag, int32_t doubleClickAction)
{
    // Only the first row with the action is consulted; a parentTag of 0 means none, so tag 0 never
    // matches through it.
    for (const ObjectActionRow& row : ObjectActionTable())
        if (row.action == doubleClickAction)
            return tag == row.itemTag || (row.parentTag != 0 && tag == row.parentTag);
    return false;
}

// ---- Outside programs -------------------------------------------------------

const OutsideProgram& OutsidePrograms::of(ProgramRole role) const
{
    switch (role) {
    case ProgramRole::Far:
        return far;
    case ProgramRole::Player:
        return player;
    case ProgramRole::Commander:
        return commander;
    }
    return noProgram;
}

// Each list is built once and is non-empty, which FindOutsidePrograms' candidates.front() relies
// on.
const std::vector<std::string>& ProgramCandidates(ProgramRole role)
{
    // far2l and Double Commander take the paths as FAR and Total Commander
    // did; any player that plays the files and folders it is given will do.
    static const std::vector<std::string> far = {"far2l"};
    static const std::vector<std::string> player = {"audacious", "vlc"};
    static const std::vector<std::string> commander = {"doublecmd"};
    switch (role) {
    case ProgramRole::Far:
        return far;
    case ProgramRole::Player:
        return player;
    case ProgramRole::Commander:
        return commander;
    }
    // An out-of-range role gets the far list, so front() stays valid.
    return far;
}

std::string ProgramDisplayName(std::string_view command)
{
    if (command == "audacious")
        return "Audacious";
    if (command == "vlc")
        return "VLC";
    if (command == "doublecmd")
        return "Double Commander";
    // Unknown commands are shown as given, so "far2l" stays "far2l".
    return std::string(command);
}

std::string FindOnPath(std::string_view command)
{
    // A name containing a slash is a path, not a command, and is not searched for; neither is an
    // empty name.
    if (command.empty() || command.find('/') != std::string_view::npos)
        return {};
    const char* path = std::getenv("PATH");
    std::vector<std::string> folders;
    // An unset PATH yields no folders and so no match.
    SplitText(path ? path : "", ":", folders, false, true);
    for (const std::string& folder : folders) {
        const std::string candidate = folder + "/" + std::string(command);
        struct stat st
        {
        };
        // Needs a regular file this process may execute; folders are tried in PATH order and the
        // first hit wins.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

OutsidePrograms FindOutsidePrograms(const ExecutableFinder& finder)
{
    OutsidePrograms found;
    for (ProgramRole role : {ProgramRole::Far, ProgramRole::Player, ProgramRole::Commander}) {
        const std::vector<std::string>& candidates = ProgramCandidates(role);
        // The default when no candidate is found: the preferred command and name with an empty
        // path, which disables the role's submenu.
        OutsideProgram program{
            {}, candidates.front(), ProgramDisplayName(candidates.front()), true};
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const std::string path = finder(candidates[i]);
            if (!path.empty()) {
                // preferred only for the list's first entry; with vlc found but not audacious the
                // player is {vlc's path, "vlc", "VLC", false}.
                program = {path, candidates[i], ProgramDisplayName(candidates[i]), i == 0};
                break;
            }
        }
        (role == ProgramRole::Far      ? found.far
         : role == ProgramRole::Player ? found.player
                                       : found.commander) = program;
    }
    return found;
}

// ---- Enabling ---------------------------------------------------------------

ObjectMenuState ObjectMenuStateOf(bool currentSlot, bool listNotEmpty, bool selection,
                                  const OutsidePrograms& programs)
{
    ObjectMenuState s;
    s.open = selection;
    s.show = currentSlot;
    // Program submenus need both the current slot and a found executable; the items inside them
    // depend only on selection or the current slot, and playFolder also needs a non-empty list.
    s.player = !programs.player.path.empty() && currentSlot;
    s.play = selection;
    s.playFolder = currentSlot && listNotEmpty;
    s.playImage = currentSlot;
    s.commander = !programs.commander.path.empty() && currentSlot;
    s.commanderOpen = selection;
    s.commanderFolder = currentSlot;
    s.far = !programs.far.path.empty() && currentSlot;
    s.farItems = selection;
    s.farFolder = currentSlot;
    s.text = selection;
    s.remove = selection;
    s.properties = selection;
    return s;
}

// ---- Starting ---------------------------------------------------------------

namespace {

std::string lowerAscii(std::string_view text)
{
    std::string out(text);
    // Only ASCII letters are lowered; other bytes pass untouched, which is enough for section
    // names and MIME types.
    for (char& ch : out)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    return out;
}

// The folders of an XDG list variable, or its default.
std::vector<std::string> xdgFolders(const char* variable, std::string_view fallback)
{
    const char* value = std::getenv(variable);
    std::vector<std::string> folders;
    // An unset or empty variable takes the fallback; unset XDG_DATA_DIRS gives /usr/local/share
    // and /usr/share.
    SplitText(value && *value ? value : fallback, ":", folders, false, true);
    return folders;
}

std::string xdgHome(const char* variable, std::string_view below)
{
    const char* value = std::getenv(variable);
    // Only an absolute value is used; otherwise HOME plus below, e.g. "/home/u/.config", with /tmp
    // when HOME is unset or empty.
    if (value && value[0] == '/')
        return value;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/" + std::string(below);
}

// Reads the keys of the given sections (lower-cased; an empty section list
// takes the MimeType line of a desktop entry) that have a value into types.
// False when the file cannot be read.
bool readAssociations(const std::string& file, const std::vector<std::string>& sections,
                      std::vector<std::string>& types)
{
    // Association lists are small; a hostile one is read no further than this.
    constexpr std::size_t cap = 4 << 20;
    std::string text;
    // An unreadable file returns false, so it does not count towards anyList in DesktopHandlerFor.
    if (!readSmallFile(file, cap, text))
        return false;
    std::vector<std::string> lines;
    SplitText(text, "\n", lines, true, true);
    std::string section;
    for (const std::string& line : lines) {
        // The whole header line, brackets included, is lowered, so "[Default Applications]"
        // matches "[default applications]".
        if (line.front() == '[') {
            section = lowerAscii(line);
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = TrimText(std::string_view(line).substr(0, eq));
        const std::string value = TrimText(std::string_view(line).substr(eq + 1));
        if (sections.empty()) {
            // Desktop entries: only the exact key MimeType counts; "Text/Plain;image/png;" adds
            // "text/plain" and "image/png".
            if (section == "[desktop entry]" && key == "MimeType") {
                std::vector<std::string> listed;
                SplitText(lowerAscii(value), ";", listed, true, true);
                types.insert(types.end(), listed.begin(), listed.end());
            }
            continue;
        }
        // In the list sections the key is the MIME type; it counts once its value names something,
        // i.e. is neither empty nor a bare ";".
        for (const std::string& wanted : sections)
            if (section == wanted && !value.empty() && value != ";")
                types.push_back(lowerAscii(key));
    }
    return true;
}

} // namespace

HandlerKnown DesktopHandlerFor(const std::vector<std::string>& mimeTypes)
{
    const std::vector<std::string> listSections = {"[default applications]",
                                                   "[added associations]"};
    std::vector<std::string> known;
    bool anyList = false;
    // The user's folder comes first, then the system ones; every list read adds to known and none
    // overrides another.
    std::vector<std::string> configFolders = {xdgHome("XDG_CONFIG_HOME", ".config")};
    for (const std::string& f : xdgFolders("XDG_CONFIG_DIRS", "/etc/xdg"))
        configFolders.push_back(f);
    for (const std::string& folder : configFolders)
        anyList = readAssociations(folder + "/mimeapps.list", listSections, known) || anyList;

    std::vector<std::string> dataFolders = {xdgHome("XDG_DATA_HOME", ".local/share")};
    for (const std::string& f : xdgFolders("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
        dataFolders.push_back(f);
    for (const std::string& data : dataFolders) {
        const std::string apps = data + "/applications";
        anyList = readAssociations(apps + "/mimeapps.list", listSections, known) || anyList;
        // A data folder with a mimeinfo.cache has its .desktop files skipped.
        if (readAssociations(apps + "/mimeinfo.cache", {"[mime cache]"}, known)) {
            anyList = true;
            continue;
        }
        // Without a cache the desktop entries themselves say what they open.
        std::error_code ec;
        // The error-code form ends the loop silently when the applications folder is missing or
        // unreadable.
        for (fs::directory_iterator it(apps, ec), endIt; !ec && it != endIt; it.increment(ec))
            if (it->path().extension() == ".desktop")
                anyList = readAssociations(it->path().string(), {}, known) || anyList;
    }
    // Unknown only when no file in any folder could be read at all.
    if (!anyList)
        return HandlerKnown::Unknown;
    // Matching ignores ASCII case, and any type of the list matching gives Yes.
    for (const std::string& type : mimeTypes)
        for (const std::string& k : known)
            if (k == lowerAscii(type))
                return HandlerKnown::Yes;
    return HandlerKnown::No;
}

int32_t ProbeTarget(const std::string& path)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0) {
        // EACCES means a folder on the way cannot be searched.
        if (errno == EACCES)
            return SHELL_ACCESS_DENIED;
        // Otherwise the parent decides: "/media/cd/a.txt" missing with "/media/cd" present gives
        // SHELL_FILE_NOT_FOUND, and with "/media/cd" missing gives SHELL_PATH_NOT_FOUND.
        const fs::path parent = fs::path(path).parent_path();
        struct stat folder
        {
        };
        return ::stat(parent.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode)
                   ? SHELL_FILE_NOT_FOUND
                   : SHELL_PATH_NOT_FOUND;
    }
    // A folder must be readable and searchable to be opened; a file only readable.
    const int mode = S_ISDIR(st.st_mode) ? R_OK | X_OK : R_OK;
    return ::access(path.c_str(), mode) == 0 ? 0 : SHELL_ACCESS_DENIED;
}

std::string ShellErrorText(int32_t code, std::string_view file)
{
    static const struct
    {
        int32_t code;
        int32_t text;
    } texts[] = {{0, 3270},  {2, 3271},  {3, 3272},  {5, 3274},  {8, 3281},  {11, 3273}, {26, 3282},
                 {27, 3275}, {28, 3278}, {29, 3277}, {30, 3276}, {31, 3280}, {32, 3279}};
    // Codes absent from texts keep this generic text formatted with the number; the codes are
    // distinct, so at most one row replaces it.
    std::string reason = LP_Format(3268, {code});
    for (const auto& t : texts)
        if (t.code == code)
            reason = LP_String(t.text);
    return LP_Format(3267, {std::string(file), reason});
}

std::string OpenFailureText(int32_t code, std::string_view file, std::string_view root)
{
    // Only not-found codes consult the root; an empty root counts as present, so ShellErrorText is
    // used.
    if ((code == SHELL_FILE_NOT_FOUND || code == SHELL_PATH_NOT_FOUND) && !rootIsThere(root))
        return LP_Format(3290, {std::string(file), std::string(root)});
    return ShellErrorText(code, file);
}

int32_t ShellExecuteM0(const ShellRequest& request, ObjectActionHost& host, std::string* failed)
{
    const bool program = request.kind == ShellKind::Program;
    const std::string path = request.arguments.empty() ? std::string() : request.arguments.front();
    // file and parameters only feed the log line; ShowItem logs a fixed pseudo file name with the
    // path as its parameter.
    const std::string file = program                               ? request.program
                             : request.kind == ShellKind::ShowItem ? "FileManager1.ShowItems"
                                                                   : path;
    const std::string parameters =
        program ? joinArguments(request.arguments)
                : (request.kind == ShellKind::ShowItem ? path : std::string());
    LogLine("ShellExecuteM0(): " + file + " " + parameters + " " + request.directory + " 5 " +
            request.verb);
    // Targets are probed in order before the host is called; the first failure is reported and
    // nothing is started.
    for (const std::string& target : request.targets) {
        if (const int32_t code = ProbeTarget(target); code != 0) {
            if (failed)
                *failed = target;
            return code;
        }
    }
    const int32_t code = host.execute(request);
    // Set even when the start succeeds: the program for Program requests, the first argument
    // otherwise.
    if (failed)
        *failed = program ? request.program : path;
    return code;
}

bool OpenWithRetry(const ShellRequest& request, std::string_view root, ObjectActionHost& host)
{
    while (true) {
        std::string failed;
        const int32_t code = ShellExecuteM0(request, host, &failed);
        // Each pass probes again, so Retry after inserting the disc can succeed.
        if (code > 32)
            return true;
        // The box offers no Ignore here; any answer but Retry gives up.
        if (host.askRetry(LP_String(3269), OpenFailureText(code, failed, root), false) !=
            RetryAnswer::Retry)
            return false;
    }
}

void OpenListWithRetry(const std::vector<std::string>& paths, const ShellRequest& request,
                       std::string_view root, ObjectActionHost& host)
{
    for (const std::string& path : paths) {
        // A copy per path carries that path as its single argument and target; kind, verb, program
        // and directory come from request.
        ShellRequest one = request;
        one.arguments = {path};
        one.targets = {path};
        while (true) {
            std::string failed;
            const int32_t code = ShellExecuteM0(one, host, &failed);
            if (code > 32)
                break;
            const RetryAnswer answer =
                host.askRetry(LP_String(3269), OpenFailureText(code, failed, root), true);
            // Ignore skips to the next path; Cancel (Abort) drops all remaining ones.
            if (answer == RetryAnswer::Ignore)
                break;
            if (answer != RetryAnswer::Retry)
                return;
        }
    }
}

namespace {

// The paths of the selected objects below base; objects whose facts cannot
// be read, or whose names cannot be real names, are left out.
std::vector<std::string> selectedPaths(int32_t slot, const std::vector<int32_t>& selected,
                                       const std::string& base)
{
    std::vector<std::string> paths;
    TGOI info;
    // GOI fills info for each object; ones failing either check are skipped, so paths can be
    // shorter than selected.
    for (int32_t object : selected) {
        if (GOI(object, info, slot) && IsSafeObjectName(info.Name))
            paths.push_back(base + info.Name);
    }
    return paths;
}

std::string clipboardLines(const std::vector<std::string>& paths)
{
    std::string text;
    // Each path, the last included, ends with a newline, so ACTION_CLIPBOARD_ADD appends whole
    // lines.
    for (const std::string& path : paths)
        text += path + "\n";
    return text;
}

void runProgram(const OutsideProgram& program, int32_t action, const std::string& path,
                std::string_view root, ObjectActionHost& host)
{
    ShellRequest request;
    request.kind = ShellKind::Program;
    request.program = program.path;
    request.directory = folderOf(program.path);
    request.verb = "open";
    request.arguments = programArguments(program, action, path);
    request.targets = {path};
    // Programs get a retry box without Ignore, and their working folder is their own folder.
    OpenWithRetry(request, root, host);
}

} // namespace

ActionOutcome RunObjectAction(int32_t action, int32_t slot, const std::vector<int32_t>& selected,
                              const OutsidePrograms& programs, ObjectActionHost& host)
{
    LogLine("Open()");
    LogArgs({"  ActionType =", action});
    // Every return passes through end so "Open() end" is logged on each path out.
    const auto end = [](ActionOutcome outcome) {
        LogLine("Open() end");
        return outcome;
    };
    // Nothing is done for an unloaded slot or ACTION_NONE.
    if (!IsSlotLoaded(slot) || action == ACTION_NONE)
        return end(ActionOutcome::Done);
    // Delete and properties are handed back before any path is built.
    if (action == ACTION_DELETE)
        return end(ActionOutcome::DeleteEntries);
    if (action == ACTION_PROPERTIES)
        return end(ActionOutcome::Properties);
    bool known = false;
    for (const ObjectActionRow& row : ObjectActionTable())
        known = known || row.action == action;
    if (!known)
        return end(ActionOutcome::Done);

    // The root question, when the image has none, comes here once.
    const std::string base = ObjectBasePath(slot, NativeSeparator);
    // An empty base ends the command with nothing started.
    if (base.empty())
        return end(ActionOutcome::Done);
    const std::vector<std::string> paths = selectedPaths(slot, selected, base);
    const std::string folder = withoutTrailing(base);
    const std::string root = imageRoot(slot);

    switch (action) {
    case ACTION_OPEN:
        // Each selected path is opened on its own, with Ignore offered between them.
        if (!paths.empty()) {
            ShellRequest request;
            request.kind = ShellKind::Open;
            request.verb = "open";
            OpenListWithRetry(paths, request, root, host);
        }
        break;
    case ACTION_SHOW:
        // With nothing selected the folder is shown without targets or retry box, and its result
        // is dropped.
        if (paths.empty()) {
            ShellRequest request;
            request.kind = ShellKind::OpenFolder;
            request.verb = "explore";
            request.arguments = {folder};
            ShellExecuteM0(request, host);
        } else {
            ShellRequest request;
            request.kind = ShellKind::ShowItem;
            request.verb = "open";
            request.arguments = {paths.front()};
            request.targets = {paths.front()};
            OpenWithRetry(request, root, host);
        }
        break;
    case ACTION_FAR_OPEN:
    case ACTION_FAR_VIEW:
    case ACTION_FAR_EDIT:
        // Only the first selected path is used; with nothing selected nothing starts.
        if (!programs.far.path.empty() && !paths.empty())
            runProgram(programs.far, action, paths.front(), root, host);
        break;
    case ACTION_FAR_FOLDER:
        if (!programs.far.path.empty())
            runProgram(programs.far, action, folder, root, host);
        break;
    case ACTION_PLAY:
    case ACTION_PLAY_FOLDER:
    case ACTION_PLAY_IMAGE: {
        ShellRequest request;
        request.kind = ShellKind::Program;
        // Without a player the shell is asked for the preferred one by name.
        request.program = programs.player.path.empty()
                              ? ProgramCandidates(ProgramRole::Player).front()
                              : programs.player.path;
        // Empty when no player was found, leaving the working folder to the host.
        request.directory = folderOf(programs.player.path);
        request.verb = "open";
        // ACTION_PLAY passes every selected path in one argument list; the targets equal the
        // arguments, so each is probed before the start.
        request.arguments = action == ACTION_PLAY ? paths
                            : action == ACTION_PLAY_FOLDER
                                ? std::vector<std::string>{folder}
                                : std::vector<std::string>{withoutTrailing(root)};
        request.targets = request.arguments;
        OpenWithRetry(request, root, host);
        break;
    }
    case ACTION_CLIPBOARD_ADD:
    case ACTION_CLIPBOARD_COPY: {
        // The clipboard gets the paths as the window shows them.
        const std::string shown = ObjectBasePath(slot, SlashOf(slot));
        const std::string lines = clipboardLines(selectedPaths(slot, selected, shown));
        // ADD appends to the current clipboard text; COPY replaces it.
        host.setClipboardText(action == ACTION_CLIPBOARD_ADD ? host.clipboardText() + lines
                                                             : lines);
        break;
    }
    case ACTION_COMMANDER_OPEN:
        if (!programs.commander.path.empty() && !paths.empty())
            runProgram(programs.commander, action, paths.front(), root, host);
        break;
    case ACTION_COMMANDER_FOLDER:
        if (!programs.commander.path.empty())
            runProgram(programs.commander, action, base, root, host);
        break;
    // Remaining table actions start nothing.
    default:
        break;
    }
    return end(ActionOutcome::Done);
}
