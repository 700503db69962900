// Volume serial and label, the optical drive's door and media state.
#include "auxkit/auxkit.h"
#include "platform/cdrom.h"
#include "platform/io/files.h"
#include "platform/volumes.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace {

bool pathExists(std::string_view path)
{
    struct stat st
    {
    };
    // Only existence is tested, so a file path counts as well as a folder.
    return !path.empty() && ::stat(std::string(path).c_str(), &st) == 0;
}

// A drive argument that names nothing here stands for the current folder's
// drive, as a lone letter does on Windows; "X:" forms are simply not found.
std::string driveOrCurrent(std::string_view drive)
{
    // Example: an existing "/media/usb" is used as given; "" or a missing path falls back to the
    // current folder, or to an empty text if that cannot be read.
    if (pathExists(drive))
        return std::string(drive);
    std::string cwd;
    return currentFolder(cwd) ? cwd : std::string();
}

} // namespace

bool GetSerialNumber(std::string_view path, std::uint32_t* serial)
{
    if (!serial || path.empty() || isWindowsDriveForm(path))
        return false;
    try {
        // A local value is filled first and copied out only after volumeSerial succeeds.
        std::uint32_t value = 0;
        if (!volumeSerial(path, value))
            return false;
        *serial = value;
        return true;
    } catch (...) {
        return false;
    }
}

bool GetLabel(std::string_view root, std::string* label)
{
    if (!label || root.empty() || isWindowsDriveForm(root))
        return false;
    try {
        std::string value;
        if (!volumeLabel(root, value))
            return false;
        *label = std::move(value);
        return true;
    } catch (...) {
        return false;
    }
}

void CDD(std::string_view drive, int action)
{
    if (isWindowsDriveForm(drive) || (action != 0 && action != 1))
        return;
    try {
        // Unlike MCI_MediaPresent, an empty or missing drive falls back to the current folder, so
        // the door moved is that of the drive holding it.
        const std::string device = opticalDeviceOf(driveOrCurrent(drive));
        // No optical device behind the path: nothing happens.
        if (device.empty())
            return;
        if (action == 0)
            cdOpenDoor(device);
        else
            cdCloseDoor(device);
    } catch (...) {
    }
}

bool MCI_MediaPresent(std::string_view drive)
{
    if (drive.empty() || isWindowsDriveForm(drive))
        return false;
    try {
        const std::string device = opticalDeviceOf(drive);
        return !device.empty() && cdMediaPresent(device);
    } catch (...) {
        return false;
    }
}

bool DiskIsIn(std::string_view drive)
{
    if (isWindowsDriveForm(drive))
        return false;
    try {
        // Only an empty drive falls back; a non-empty path is looked up as given.
        const std::string target = drive.empty() ? driveOrCurrent(drive) : std::string(drive);
        const VolumeRef v = findVolume(target);
        if (!v.exists)
            return false;
        const std::string optical = opticalDeviceOf(target);
        // An optical drive answers by disc presence, whatever its volume record says about
        // mounting.
        if (!optical.empty())
            return cdMediaPresent(optical);
        if (v.isDeviceNode) {
            // A card reader or USB bay without a card refuses to open (ENOMEDIUM).
            const int fd = ::open(v.device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
            // Opening is the whole test; the descriptor is held only until return.
            if (fd < 0)
                return false;
            FdCloser closer(fd);
            return true;
        }
        // Any other volume counts as present when it is mounted.
        return v.mounted;
    } catch (...) {
        return false;
    }
}
