/*
 * Connects DriveAccess to the platform's drive, mount and door calls, and builds the drive lists
 * that the create dialog and quick creation offer. SourceDrives lists every drive grouped by kind,
 * and OpticalDrives keeps one entry per optical device. ResolveScanSource turns an optical device
 * path into the folder its disc is mounted on, through the Ui, before a scan.
 */
#include "core/create/drives.h"

#include "auxkit/auxkit.h"
#include "base/ui.h"
#include "core/settings/lang.h"
#include "platform/cdrom.h"
#include "platform/mounts.h"

#include <algorithm>

namespace {

// udisksctl may wait for the desktop's authentication agent.
constexpr int kMountTimeoutMs = 60'000;

// Sort ranks: removable 0, optical 1, everything else 2.
int groupOf(int type)
{
    switch (type) {
    case DriveRemovable:
        return 0;
    case DriveCdrom:
        return 1;
    default:
        return 2;
    }
}

SourceDrive sourceDriveOf(DriveAccess& drives, const DriveEntry& entry)
{
    SourceDrive d;
    d.Path = entry.path;
    d.Device = entry.device;
    d.Type = entry.type;
    // An empty optical drive has no volume to ask.
    if (!IsOpticalDevicePath(entry.path) && !drives.label(entry.path, d.Label))
        d.Label.clear();
    return d;
}

} // namespace

std::vector<DriveEntry> DriveAccess::drives()
{
    return listDrives();
}

bool DriveAccess::mediaPresent(const std::string& drive)
{
    return MCI_MediaPresent(drive);
}

std::string DriveAccess::mountPointOf(const std::string& device)
{
    std::string point;
    // Every entry is checked and the last match is kept: a device mounted at /a and then at /b
    // gives /b.
    for (const MountEntry& m : readMountTable())
        if (m.source == device)
            point = m.mountPoint; // the last mount of the device is the visible one
    return point;
}

bool DriveAccess::mount(const std::string& device)
{
    return runProgram({"udisksctl", "mount", "-b", device}, kMountTimeoutMs);
}

void DriveAccess::openDoor(const std::string& drive)
{
    CDD(drive, 0);
}

void DriveAccess::closeDoor(const std::string& drive)
{
    CDD(drive, 1);
}

bool DriveAccess::label(const std::string& path, std::string& label)
{
    return GetLabel(path, &label);
}

int DriveAccess::driveType(const std::string& path)
{
    return driveTypeOf(path);
}

DriveAccess& systemDrives()
{
    // One instance, built on the first call and shared by every caller after that.
    static DriveAccess drives;
    return drives;
}

bool IsOpticalDevicePath(const std::string& path)
{
    constexpr std::string_view dev = "/dev/";
    // Something must follow "/dev/": "/dev/" alone is false, while "/dev/sr0" passes the prefix
    // test and "sr0" goes to the name check.
    return path.size() > dev.size() && path.compare(0, dev.size(), dev) == 0 &&
           isOpticalDeviceName(std::string_view(path).substr(dev.size()));
}

std::vector<SourceDrive> SourceDrives(DriveAccess& drives)
{
    std::vector<SourceDrive> out;
    for (const DriveEntry& e : drives.drives())
        out.push_back(sourceDriveOf(drives, e));
    // The sort is stable, so drives keep the order drives() gave within each group.
    std::stable_sort(out.begin(), out.end(), [](const SourceDrive& a, const SourceDrive& b) {
        return groupOf(a.Type) < groupOf(b.Type);
    });
    return out;
}

std::vector<SourceDrive> OpticalDrives(DriveAccess& drives)
{
    std::vector<SourceDrive> out;
    for (const DriveEntry& e : drives.drives()) {
        if (e.type != DriveCdrom)
            continue;
        // A disc mounted twice is still one drive.
        const std::string device = e.device.empty() ? e.path : e.device;
        if (std::any_of(out.begin(), out.end(), [&](const SourceDrive& d) {
                return !device.empty() && d.Device == device;
            }))
            continue;
        SourceDrive d = sourceDriveOf(drives, e);
        // The key is stored as Device so that later entries of the same device are compared with
        // it.
        d.Device = device;
        out.push_back(std::move(d));
    }
    return out;
}

bool ResolveScanSource(DriveAccess& drives, std::string& source)
{
    if (!IsOpticalDevicePath(source))
        return true;
    std::string point = drives.mountPointOf(source);
    // A disc that is already mounted is used directly, without a question.
    if (point.empty()) {
        if (!drives.mediaPresent(source)) {
            ui().message(LP_Format(1028, {source}), "", UiIcon::Warning);
            return false;
        }
        UiQuestion question;
        question.title = LP_String(1000);
        question.text = LP_Format(1026, {source});
        question.cancel = false;
        if (ui().ask(question).answer != UiAnswer::Yes)
            return false;
        // A mount that reports success but leaves no mount point in the table counts as a failure
        // too. On every false return, source is left as it was.
        if (!drives.mount(source) || (point = drives.mountPointOf(source)).empty()) {
            ui().message(LP_Format(1027, {source}), "", UiIcon::Error);
            return false;
        }
    }
    source = point;
    return true;
}
