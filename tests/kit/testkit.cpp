/*
 * Test support for the core tests: TempDir makes a folder with mkdtemp and removes it by walking
 * directory handles; readFile and writeFile move whole files; RecordingUi appends each engine call
 * to a per-kind list and answers from queues; CountingStatistics keeps numbers in a map;
 * writeEmptyImage builds a minimal image through the kvs calls. EngineState installs the engine's
 * process-wide globals in its constructor body, after dir, ui and stats exist, and undoes them in
 * its destructor body, before those members are destroyed, so the run log is closed before dir
 * removes the folder.
 */
#include "tests/kit/testkit.h"

#include "base/globals.h"
#include "base/logs.h"
#include "core/catalog/fsi.h"
#include "core/catalog/registry.h"
#include "core/create/scan.h"
#include "core/settings/lang.h"
#include "core/settings/settings.h"
#include "platform/kvs/kvs.h"

#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace testkit {

namespace {

// Empties the folder open at fd. Sub-folders get their owner's permissions
// back before they are entered; handles instead of paths, so no depth is too
// deep.
void clearFolder(int fd)
{
    // The descriptor is duplicated because closedir closes whatever fdopendir was given, and the
    // caller still needs fd for the unlinkat calls below and closes it itself.
    DIR* d = ::fdopendir(::dup(fd));
    if (d == nullptr)
        return;
    // Names are collected and the stream closed before anything is removed, so deleting entries
    // never disturbs readdir and the recursion does not hold this stream open.
    std::vector<std::pair<std::string, bool>> names;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        bool folder = e->d_type == DT_DIR;
        // Some file systems leave d_type unset; fstatat without following links then decides, so a
        // link to a folder counts as a file and is unlinked, never entered.
        if (e->d_type == DT_UNKNOWN) {
            struct stat st
            {
            };
            folder = ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        names.emplace_back(name, folder);
    }
    ::closedir(d);
    for (const auto& [name, folder] : names) {
        // Owner read, write and search are restored first, so a folder a test locked can be opened
        // and emptied; a failure here only makes the later removal fail quietly.
        if (folder) {
            ::fchmodat(fd, name.c_str(), 0700, 0);
            // O_NOFOLLOW refuses to enter an entry that has turned into a link; if the open fails,
            // the rmdir-style unlinkat below still runs and simply fails on a non-empty folder.
            const int sub =
                ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                clearFolder(sub);
                ::close(sub);
            }
            ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(fd, name.c_str(), 0);
        }
    }
}

} // namespace

TempDir::TempDir(std::string_view label)
{
    // mkdtemp rewrites the XXXXXX in place, so pattern must be a writable buffer and afterwards
    // holds the real name, for example label "test" giving ".../kodal-test-" plus six random
    // characters.
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("kodal-" + std::string(label) + "-XXXXXX"))
            .string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    path = pattern;
}

// Every step ignores errors so the destructor never throws; the root gets 0700 first in case the
// test took its permissions away.
TempDir::~TempDir()
{
    ::chmod(path.c_str(), 0700);
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        clearFolder(fd);
        ::close(fd);
    }
    ::rmdir(path.c_str());
}

std::string TempDir::operator/(std::string_view rel) const
{
    // No normalisation: rel "a/b" gives path + "/a/b", and a rel with a leading slash gives a
    // doubled separator.
    return path + "/" + std::string(rel);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    // A file that failed to open inserts nothing, so an unreadable path yields an empty string
    // rather than an error.
    bytes << in.rdbuf();
    return bytes.str();
}

bool writeFile(const std::string& path, std::string_view bytes)
{
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A bare file name has an empty parent, which create_directories would reject; folder errors
    // are ignored because a failed write reports them anyway.
    if (!parent.empty())
        std::filesystem::create_directories(parent, ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes, so the fail check also covers errors that show only on the final write.
    out.close();
    return !out.fail();
}

// ---- RecordingUi ------------------------------------------------------------------

void RecordingUi::processEvents()
{
    // The count is raised before the callback, so the first call passes 1; onEvents lets a test
    // act in the middle of an engine run.
    ++events;
    if (onEvents)
        onEvents(events);
}

void RecordingUi::progressClear()
{
    calls.emplace_back("progressClear");
}

void RecordingUi::progressText(std::string_view text)
{
    progress.emplace_back(text);
}

void RecordingUi::progressRange(int64_t min, int64_t max)
{
    calls.push_back("progressRange " + std::to_string(min) + ".." + std::to_string(max));
}

void RecordingUi::progressPosition(int64_t position)
{
    positions.push_back(position);
}

void RecordingUi::progressShow(bool visible)
{
    calls.emplace_back(visible ? "progressShow" : "progressHide");
}

void RecordingUi::splashStart()
{
    calls.emplace_back("splashStart");
}

void RecordingUi::splashText(std::string_view text)
{
    splash.emplace_back(text);
}

void RecordingUi::splashProgress(double fraction)
{
    fractions.push_back(fraction);
}

void RecordingUi::splashStop()
{
    calls.emplace_back("splashStop");
}

void RecordingUi::scanProgress(ScanTarget target, std::string_view text)
{
    scanTargets.push_back(target);
    scanTexts.emplace_back(text);
}

void RecordingUi::statusText(std::string_view text)
{
    status.emplace_back(text);
}

void RecordingUi::message(std::string_view text, std::string_view caption, UiIcon icon)
{
    messages.emplace_back(text);
    // messages and messageBoxes grow together, so the same index refers to the same box in both.
    messageBoxes.push_back({std::string(text), std::string(caption), icon});
}

UiReply RecordingUi::ask(const UiQuestion& question)
{
    questions.push_back(question);
    // Once the queue is used up every question gets defaultAnswer, Cancel without "for all" unless
    // a test changes it.
    if (answers.empty())
        return defaultAnswer;
    const UiReply reply = answers.front();
    answers.pop_front();
    return reply;
}

std::optional<std::string> RecordingUi::chooseFolder(std::string_view prompt,
                                                     std::string_view /*initial*/)
{
    folderPrompts.emplace_back(prompt);
    if (folders.empty())
        return defaultFolder;
    // Queued entries may be empty optionals, which answer the prompt as if no folder was chosen;
    // the initial folder is ignored.
    std::optional<std::string> folder = std::move(folders.front());
    folders.pop_front();
    return folder;
}

void RecordingUi::changePanel(int32_t slot)
{
    windowSteps.push_back("changePanel " + std::to_string(slot));
}

void RecordingUi::updatePanel()
{
    windowSteps.emplace_back("updatePanel");
}

void RecordingUi::updateImagesCombo()
{
    windowSteps.emplace_back("updateImagesCombo");
}

void RecordingUi::refreshPanels()
{
    windowSteps.emplace_back("refreshPanels");
}

void RecordingUi::globalUpdate()
{
    windowSteps.emplace_back("globalUpdate");
}

void RecordingUi::checkCurrentPanel()
{
    windowSteps.emplace_back("checkCurrentPanel");
}

bool writeEmptyImage(const std::string& path, std::string_view root)
{
    std::error_code ec;
    // Unlike writeFile, the parent is not checked for emptiness; the error from a bare name lands
    // in ec and is ignored.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    KvsDB db{};
    kvs_dbStart(&db);
    kvs_dbCreateDefault(&db, 0);
    int32_t id = 0;
    kvs_dsWriteString(&db, FSI_PATH_FORMAT_ID, FSI_FORMAT_ID, 1, 4);
    kvs_dsWriteString(&db, FSI_PATH_ROOT_DEFAULT, root, 1, 4);
    kvs_dsForceCreateDir(&db, FSI_PATH_IMAGE, &id, 1, 4);
    kvs_dsForceCreateDir(&db, FSI_PATH_RPS, &id, 1, 4);
    kvs_dsForceCreateDir(&db, FSI_PATH_MASKS_DIR, &id, 1, 4);
    kvs_dsForceCreateDir(&db, FSI_PATH_MASKS_FILE, &id, 1, 4);
    int32_t dirMask = 0, fileMask = 0;
    // The masks are created only after the format, root and four object paths exist, and the save
    // runs only if CreateFsiMasks succeeded; the database is destroyed on both outcomes.
    const bool ok =
        CreateFsiMasks(&db, &dirMask, &fileMask) && kvs_dbSave(&db, path, FSI_SAVE_MODE) == KVS_OK;
    kvs_dbDestroy(&db);
    return ok;
}

std::vector<std::string> RecordingUi::questionTexts() const
{
    std::vector<std::string> texts;
    for (const UiQuestion& q : questions)
        texts.push_back(q.text);
    return texts;
}

void RecordingUi::answerWith(std::initializer_list<UiAnswer> queued)
{
    // The queue is replaced, not appended to, and each answer gets a false "for all" flag.
    answers.clear();
    for (const UiAnswer a : queued)
        answers.push_back({a, false});
}

int64_t CountingStatistics::getInt(std::string_view name, int64_t fallback)
{
    // The transparent comparator lets find take a string_view without building a string; setInt
    // does build one for the key.
    const auto it = counts.find(name);
    return it == counts.end() ? fallback : it->second;
}

void CountingStatistics::setInt(std::string_view name, int64_t value)
{
    counts[std::string(name)] = value;
}

int64_t CountingStatistics::count(std::string_view name) const
{
    // A const twin of getInt for assertions, reading 0 for names never set.
    const auto it = counts.find(name);
    return it == counts.end() ? 0 : it->second;
}

namespace {

void resetRunLog()
{
    // The open log file is closed before RunLog is replaced, so a log left by an earlier test is
    // not leaked.
    if (RunLog.LogFile != nullptr)
        std::fclose(RunLog.LogFile);
    RunLog = TLOG{};
}

} // namespace

EngineState::EngineState(std::string_view label) : dir(label)
{
    SetRootFolder(dir.path);
    std::error_code ec;
    std::filesystem::create_directories(ImagesFolder, ec);
    LP_start();
    // The log is reset before LogOpen so this test's run.log in its own folder replaces any
    // earlier one.
    resetRunLog();
    LogOpen(RunLog, dir / "run.log", LOG_CREATE | LOG_BUFFERED, "");
    LogMode = false;
    Settings = std::make_unique<TkvsObject>();
    setUi(&ui);
    setStatistics(&stats);
    ScanRunning = false;
    CurrentImage = -1;
}

EngineState::~EngineState()
{
    // Slots are unloaded while this object's Ui and statistics are still installed, and only then
    // are the globals cleared.
    for (int32_t i = 0; i < SLOT_COUNT; ++i)
        UnloadSlot(i);
    setUi(nullptr);
    setStatistics(nullptr);
    Settings.reset();
    resetRunLog();
    LogMode = false;
    ScanRunning = false;
    CurrentImage = -1;
}

std::vector<std::string> EngineState::logLines() const
{
    // A copy of RunLog.Buffer, so later logging does not change lines a test already holds.
    return {RunLog.Buffer.begin(), RunLog.Buffer.end()};
}

} // namespace testkit
