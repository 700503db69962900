// The mount table as the kernel reports it in /proc/self/mountinfo, and the
// mount that holds a path. Parsing is a pure function of the text so damaged or
// unusual tables can be tested; the system's own files are read through a
// SystemView so tests can stand in a fake /proc, /sys and /dev/disk.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// One line of mountinfo, with the octal escapes (\040, \011, \012, \134) of the
// path fields undone.
struct MountEntry
{
    int id = 0;
    int parentId = 0;
    unsigned major = 0;
    unsigned minor = 0;
    std::string root;       // the part of the file system seen at mountPoint
    std::string mountPoint; // absolute, native
    std::string options;
    std::string fsType; // "ext4", "fuse.sshfs", ...
    std::string source; // "/dev/sda1", "server:/export", "tmpfs", ...
    std::string superOptions;
};

// Where the platform layer looks for the system's state. The defaults are the
// real machine; tests point them at fixtures.
struct SystemView
{
    std::string mountInfoFile = "/proc/self/mountinfo";
    std::string sysRoot = "/sys";          // sysfs (block devices, removable flag)
    std::string devDiskRoot = "/dev/disk"; // udev's by-label / by-uuid links
    bool useMountInfoText = false;         // take mountInfoText instead of the file
    std::string mountInfoText;
};

const SystemView& realSystem();

// Lines that do not have the mountinfo shape are skipped.
std::vector<MountEntry> parseMountInfo(std::string_view text);
// Undoes the kernel's octal escapes; a backslash not followed by three octal
// digits stays as it is.
std::string unescapeMountField(std::string_view field);

// The table of the view; empty when it cannot be read. The file is read with a
// size cap so a hostile or runaway file cannot exhaust memory.
std::vector<MountEntry> readMountTable(const SystemView& view = realSystem());

// The mount holding an absolute, normalised path: the longest mount point that
// is the path or one of its parent folders (matched at a "/" boundary). When a
// mount point is mounted over, the later entry wins. Null when none matches.
const MountEntry* findMountOf(const std::vector<MountEntry>& mounts, std::string_view path);

// An absolute path for mount look-ups: realpath when the path exists, otherwise
// the path made absolute against the current folder with ".", ".." and repeated
// separators folded away lexically. Empty for an empty argument.
std::string resolvePathForMount(std::string_view path);
// The lexical part of resolvePathForMount (pure).
std::string normalizeAbsolutePath(std::string_view path);
