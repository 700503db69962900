/*
 * Finds the optical device behind a drive path, asks the kernel about drive and disc through
 * CD-ROM ioctls, and moves the tray. opticalDeviceOf goes through findVolume, then judges the
 * device by major number or name. cdOpenDoor unmounts through udisksctl, run by runProgram, before
 * ejecting. Each ioctl opens the device afresh through openDevice and closes it with FdCloser.
 */
#include "platform/cdrom.h"

#include "platform/io/files.h"
#include "platform/volumes.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// udisks may wait on a busy disc or a polkit agent; the caller is the UI thread.
constexpr int kUnmountTimeoutMs = 20000;

int openDevice(const std::string& device)
{
    // Non-blocking: without it, opening an empty drive may close its tray.
    return ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

bool isOpticalVolume(const VolumeRef& v)
{
    // The last path component is tested by name: "/dev/sr0" gives "sr0"; major 11 is accepted
    // whatever the name.
    const auto slash = v.device.rfind('/');
    const std::string name = slash == std::string::npos ? v.device : v.device.substr(slash + 1);
    return v.major == 11 || isOpticalDeviceName(name);
}

void sleepMs(int ms)
{
    // 1250 ms splits into {1 s, 250000000 ns}.
    timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    // nanosleep writes the time left back into ts, so an interrupted sleep resumes with the
    // remainder rather than starting over.
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

} // namespace

std::string opticalDeviceOf(std::string_view drive, const SystemView& view)
{
    const VolumeRef v = findVolume(drive, view);
    if (!v.exists || v.device.empty())
        return {};
    if (v.isDeviceNode)
        return isOpticalVolume(v) ? v.device : std::string();
    // A disc image mounted from a file is not a drive with a door.
    struct stat st
    {
    };
    // A source that is not a block device (an image file, say) yields empty.
    if (::stat(v.device.c_str(), &st) != 0 || !S_ISBLK(st.st_mode))
        return {};
    VolumeRef dev;
    // The resolved path is what is returned, so a link to the node reports the node itself; the
    // major comes from st_rdev.
    dev.device = realPathOr(v.device);
    dev.major = ::major(st.st_rdev);
    return isOpticalVolume(dev) ? dev.device : std::string();
}

int cdDriveStatus(const std::string& device)
{
    const int fd = openDevice(device);
    if (fd < 0)
        return -1;
    FdCloser closer(fd);
    const int status = ::ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT);
    // Any negative ioctl result becomes -1, the single value for "cannot be asked".
    return status < 0 ? -1 : status;
}

bool cdMediaPresent(const std::string& device, const SystemView& view)
{
    const int status = cdDriveStatus(device);
    if (status == CDS_DISC_OK)
        return true;
    // Drives that cannot tell: a mounted disc is surely in.
    return (status == CDS_NO_INFO || status < 0) && isDeviceMounted(device, view);
}

bool isDeviceMounted(const std::string& device, const SystemView& view)
{
    // Both sides are resolved, so a link and the node it points to compare equal. Sources not
    // starting with '/' name no device node and are skipped.
    const std::string target = realPathOr(device);
    for (const auto& m : readMountTable(view)) {
        if (!m.source.empty() && m.source.front() == '/' && realPathOr(m.source) == target)
            return true;
    }
    return false;
}

bool runProgram(const std::vector<std::string>& argv, int timeoutMs)
{
    if (argv.empty())
        return false;
    std::vector<char*> args;
    // The pointers borrow argv's strings and stay valid while argv lives; posix_spawnp needs the
    // array ended by nullptr.
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return false;
    // Standard input opens /dev/null read-only, output and error write-only, so the child never
    // reads from or writes to the caller's streams.
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                         0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    int status = 0;
    // Polls every 50 ms. waited counts sleeps, not real time: a 20000 ms timeout allows 400
    // sleeps, then kills.
    for (int waited = 0;; waited += 50) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            break;
        if (r < 0 && errno != EINTR)
            return false;
        if (waited >= timeoutMs) {
            ::kill(pid, SIGKILL);
            // Reaps the killed child so no zombie is left.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return false;
        }
        sleepMs(50);
    }
    // Only a normal exit with code 0 counts; death by a signal gives false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void cdOpenDoor(const std::string& device, const SystemView& view)
{
    // The unmount is tried when mounted, but its result is ignored: the eject is attempted either
    // way.
    if (isDeviceMounted(device, view))
        runProgram({"udisksctl", "unmount", "--no-user-interaction", "-b", device},
                   kUnmountTimeoutMs);
    const int fd = openDevice(device);
    if (fd < 0)
        return;
    FdCloser closer(fd);
    // Failures stay silent: the callers have nothing to tell the user.
    (void)::ioctl(fd, CDROMEJECT, 0);
}

void cdCloseDoor(const std::string& device)
{
    const int fd = openDevice(device);
    if (fd < 0)
        return;
    FdCloser closer(fd);
    (void)::ioctl(fd, CDROMCLOSETRAY, 0);
}
