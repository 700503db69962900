#include "base/folders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool isWritableFolder(const std::string& folder)
{
    std::error_code ec;
    return !folder.empty() && fs::is_directory(folder, ec) &&
           ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// An install (bin/ beside share/kodal/) keeps no data beside the program, even
// where bin/ may be written (~/.local, a prefix of one's own).
bool isInstalled(const std::string& exeFolder, const std::string& share)
{
    std::error_code ec;
    return !fs::exists(fs::path(exeFolder) / "export.kvs", ec) &&
           fs::is_regular_file(fs::path(share) / "export.kvs", ec);
}

// Copies what to lacks from from, recursively, keeping what the user already
// has (an edited pack, say). Folders are made with the user's own modes, not
// copied from an install that may be read-only, so files can go into them.
void copyMissing(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(from, ec);
    if (fs::is_regular_file(status)) {
        fs::copy_file(from, to, fs::copy_options::skip_existing, ec);
        return;
    }
    if (!fs::is_directory(status))
        return;
    fs::create_directories(to, ec);
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec))
        copyMissing(it->path(), to / it->path().filename());
}

} // namespace

std::string ExecutableFolder()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    return exe.parent_path().string();
}

std::string UserDataHome()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home && home[0] ? home : "/tmp") + "/.local/share";
}

bool SeedRootFolder(const std::string& root, const std::string& share)
{
    std::error_code ec;
    fs::create_directories(root, ec);
    if (!fs::is_directory(root, ec))
        return false;
    for (const char* folder : {"Images", "Logs"})
        fs::create_directories(fs::path(root) / folder, ec);
    if (!fs::is_directory(share, ec))
        return true;
    for (const char* name : {"Language", "Help", "export.kvs"})
        copyMissing(fs::path(share) / name, fs::path(root) / name);
    return true;
}

std::string ChooseRootFolder(const std::string& exeFolder, const std::string& userDataHome,
                             bool* perUser)
{
    if (perUser)
        *perUser = false;
    const std::string share = (fs::path(exeFolder).parent_path() / "share" / "kodal").string();
    if (isWritableFolder(exeFolder) && !isInstalled(exeFolder, share))
        return exeFolder;
    const std::string root = userDataHome + "/kodal";
    if (!SeedRootFolder(root, share))
        return exeFolder; // nowhere to write: run from the program folder all the same
    if (perUser)
        *perUser = true;
    return root;
}
