// Volumes and drives: which volume holds a path, its drive type, label and
// 32-bit serial number, and the list of drives a user would catalogue. A drive
// here is a mount point, or the device of an optical drive with no mounted disc.
#pragma once

#include "platform/mounts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The system's drive-type numbers, as stored in images.
enum DriveTypeCode : int
{
    DriveUnknown = 0,   // undetermined
    DriveNoRootDir = 1, // the path does not exist
    DriveRemovable = 2,
    DriveFixed = 3,
    DriveRemote = 4,
    DriveCdrom = 5,
    DriveRamDisk = 6,
};

// What is known about the volume that holds a path.
struct VolumeRef
{
    bool exists = false;       // the path exists
    bool mounted = false;      // a mount holds the path (mount fields are set)
    bool isDeviceNode = false; // the path is a block device itself (/dev/sr0)
    std::string path;          // resolved absolute path
    std::string mountPoint;
    std::string fsType;
    std::string source; // the mount's source as listed
    std::string device; // a device (or image file) to probe; empty for tmpfs, nfs...
    unsigned major = 0;
    unsigned minor = 0;
};

VolumeRef findVolume(std::string_view path, const SystemView& view = realSystem());
VolumeRef findVolumeIn(const std::vector<MountEntry>& mounts, std::string_view path);

// Drive type (0..6) of the volume holding a path.
int driveTypeOf(std::string_view path, const SystemView& view = realSystem());
int driveTypeOfVolume(const VolumeRef& volume, const SystemView& view);
// Drive type of a mounted file system, from its type, source and sysfs.
int driveTypeOfMount(const MountEntry& mount, const SystemView& view);

bool isRemoteFsType(std::string_view fsType);
bool isRamFsType(std::string_view fsType);
bool isOpticalFsType(std::string_view fsType);
// Kernel and system file systems nobody catalogues (proc, sysfs, cgroup...).
bool isPseudoFsType(std::string_view fsType);
// "sr0", "sr12": the kernel's names of optical drives.
bool isOpticalDeviceName(std::string_view name);

// A Windows drive argument ("X:", "X:\dir"): accepted, and never found here.
bool isWindowsDriveForm(std::string_view arg);

// Label, UUID and type of a volume as libblkid or udev's links know them.
struct VolumeIds
{
    bool known = false; // the volume was identified (probe or links)
    std::string label;  // empty when the volume has none
    std::string uuid;
    std::string type;
};

// Probes a device (or image file) with libblkid; false when it cannot be read
// or holds no recognised file system.
bool probeVolumeIds(const std::string& device, VolumeIds& ids);
// Looks the device up among devDiskRoot/by-label and by-uuid (readable without
// privileges); false when neither names it.
bool lookupVolumeLinks(const std::string& device, const SystemView& view, VolumeIds& ids);
// udev escapes blanks and odd bytes in link names as \xHH.
std::string unescapeUdevName(std::string_view name);

// The 32-bit serial number of a volume from its UUID text: FAT-style "ABCD-1234"
// gives 0xABCD1234, NTFS's 16 hex digits give their low 32 bits, any other UUID
// a stable hash of its text (case and dashes ignored). Empty UUID: none.
std::optional<std::uint32_t> deriveVolumeSerial(std::string_view uuid, std::string_view fsType);

// A serial as users see it: two groups of four upper-case hex digits, "ABCD:1234".
std::string formatVolumeSerial(std::uint32_t serial);

// Label of the volume holding path. False when the path does not exist, no
// mount holds it, or the volume cannot be identified. A volume without a
// device (tmpfs, network shares) has an empty label.
bool volumeLabel(std::string_view path, std::string& label, const SystemView& view = realSystem());
// Serial of the volume holding path; false when none is known.
bool volumeSerial(std::string_view path, std::uint32_t& serial,
                  const SystemView& view = realSystem());

struct DriveEntry
{
    std::string path;   // mount point, or the device of an empty optical drive
    std::string device; // device node when known
    std::string fsType; // empty for an optical drive without a mounted disc
    int type = DriveUnknown;
};

// The mounts a user would catalogue (pseudo file systems and system folders
// such as /proc, /sys, /dev and /run left out, one entry per mount point) plus
// the optical drives listed in sysfs that have no mounted disc.
std::vector<DriveEntry> listDrives(const SystemView& view = realSystem());
// Whether a mount is one a user would catalogue (pure).
bool isUserMount(const MountEntry& mount);
