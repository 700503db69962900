// The drives image creation offers and works with: mounted volumes (removable
// first), optical drives (their device, or their mount point when a disc is
// mounted), and any folder the user picks. Kodal mounts nothing by itself: a
// disc that is in but not mounted is reported, and mounting it through udisks2
// is offered. Everything goes through DriveAccess, so tests stand in a fake.
#pragma once

#include "platform/volumes.h"

#include <string>
#include <vector>

class DriveAccess
{
public:
    virtual ~DriveAccess() = default;

    // Mounted volumes a user would catalogue and optical drives without a disc.
    virtual std::vector<DriveEntry> drives();
    // A disc is in the optical drive (device or mount point).
    virtual bool mediaPresent(const std::string& drive);
    // Where the device is mounted; empty when it is not.
    virtual std::string mountPointOf(const std::string& device);
    // "udisksctl mount -b DEVICE" (an argument list, never a shell); true when
    // it ran and succeeded.
    virtual bool mount(const std::string& device);
    // The optical drive's door: open (unmounting the disc first) and close.
    virtual void openDoor(const std::string& drive);
    virtual void closeDoor(const std::string& drive);
    // Label of the volume holding path; false when it cannot be known.
    virtual bool label(const std::string& path, std::string& label);
    // Drive type 0..6 of the volume holding path.
    virtual int driveType(const std::string& path);
};

// The real machine's drives.
DriveAccess& systemDrives();

struct SourceDrive
{
    std::string Path;   // what the user scans: mount point, or the device of an empty drive
    std::string Device; // block device when known
    std::string Label;  // volume label; empty when none
    int Type = DriveUnknown;
};

// The drives the create dialog and the wizard's step pages offer, removable
// volumes first, then optical drives, then the rest (fixed, remote, RAM), each
// group in mount-table order.
std::vector<SourceDrive> SourceDrives(DriveAccess& drives);

// ListCdDrives: the optical drives, one per device (its mount point as Path
// when a disc is mounted), for quick creation.
std::vector<SourceDrive> OpticalDrives(DriveAccess& drives);

// The optical device a path names: the path itself when it is one ("/dev/sr0"),
// else empty.
bool IsOpticalDevicePath(const std::string& path);

// Before a scan: an optical device is replaced by the mount point of its disc.
// No disc: message 1028. A disc not mounted: question 1026, and on Yes the
// mount through udisks2 (message 1027 when that fails). False when the scan
// cannot start; source then stays as it was. Any other path is used as given.
bool ResolveScanSource(DriveAccess& drives, std::string& source);
