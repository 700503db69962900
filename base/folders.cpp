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
    for (const char* name : {"Language", "Help", "export.kvs"}) {
        const fs::path from = fs::path(share) / name;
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
