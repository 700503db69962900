/*
 * Tells, for a path, which volume it is on, what kind of drive that volume is, and its label and
 * 32-bit serial, and lists the drives a user would browse. findVolumeIn resolves the path and
 * either takes a block device node as its own volume or picks the mount that holds the path.
 * classify and classifyDeviceNode turn the file system type, the device name and the sysfs
 * removable flag into a Drive constant. Labels and UUIDs come first from libblkid reading the
 * device, then from udev links under devDiskRoot, and deriveVolumeSerial turns a UUID into the
 * serial. Every system location comes from the SystemView argument.
 */
#include "platform/volumes.h"

#include "platform/io/files.h"

#include <algorithm>
#include <array>
#include <blkid/blkid.h>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Major number of SCSI optical drives (sr0, sr1, ...).
constexpr unsigned kOpticalMajor = 11;

bool startsWith(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

// "/run/media" is under "/run", but "/runner" is not.
bool isUnder(std::string_view path, std::string_view folder)
{
    return path == folder ||
           (startsWith(path, folder) && path.size() > folder.size() && path[folder.size()] == '/');
}

// "/dev/sdb1" gives "sdb1", and a path ending in "/" gives an empty name.
std::string baseName(std::string_view path)
{
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Kernel name of a mount's device ("sdb1" for /dev/sdb1 or a by-uuid link to
// it); empty when the source is not a device path.
std::string deviceNameOfSource(std::string_view source)
{
    // Sources such as "tmpfs" or "server:/export" give an empty name, which classify and
    // listDrives treat as no device.
    if (!startsWith(source, "/dev/"))
        return {};
    return baseName(realPathOr(std::string(source)));
}

// The sysfs folder of a block device: /sys/dev/block/MAJ:MIN, or
// /sys/class/block/NAME when the numbers do not name a device (btrfs).
std::string sysBlockDir(const SystemView& view, unsigned major, unsigned minor,
                        const std::string& name)
{
    // Major 0 goes straight to the name lookup. Major 8 with minor 1 looks for sysRoot +
    // "/dev/block/8:1".
    if (major != 0) {
        const std::string dir =
            view.sysRoot + "/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
        if (pathExists(dir))
            return dir;
    }
    // The name is joined only as a single component. A name containing "/", or equal to "." or
    // "..", is not used, so the lookup stays inside class/block.
    if (!name.empty() && name.find('/') == std::string::npos && name != "." && name != "..") {
        const std::string dir = view.sysRoot + "/class/block/" + name;
        if (pathExists(dir))
            return dir;
    }
    return {};
}

// A partition carries no removable flag of its own; its disk does.
bool isRemovableDevice(const SystemView& view, unsigned major, unsigned minor,
                       const std::string& name)
{
    const std::string dir = sysBlockDir(view, major, minor, name);
    if (dir.empty())
        return false;
    // When the device folder holds a "partition" entry, the disk's flag one level up is read; for
    // a folder ".../sdb/sdb1" that is ".../sdb/sdb1/../removable". Only a first line of exactly
    // "1" counts, and an unreadable flag counts as not removable.
    const std::string flag =
        pathExists(dir + "/partition") ? dir + "/../removable" : dir + "/removable";
    std::string value;
    return readFirstLine(flag, value) && value == "1";
}

int classify(std::string_view fsType, std::string_view source, unsigned major, unsigned minor,
             const SystemView& view)
{
    // The order decides mixed cases. Optical types and sr names come first, so a udf file system
    // on a removable disk is still DriveCdrom. Remote and RAM types are settled before any sysfs
    // lookup, and a source with no device name ends as fixed. For example, "server:/export" with
    // type "nfs4" is remote through the "nfs" prefix.
    if (isOpticalFsType(fsType))
        return DriveCdrom;
    const std::string name = deviceNameOfSource(source);
    if (isOpticalDeviceName(name))
        return DriveCdrom;
    if (isRemoteFsType(fsType))
        return DriveRemote;
    if (isRamFsType(fsType))
        return DriveRamDisk;
    if (!name.empty() && isRemovableDevice(view, major, minor, name))
        return DriveRemovable;
    return DriveFixed;
}

int classifyDeviceNode(const VolumeRef& v, const SystemView& view)
{
    const std::string name = baseName(v.device);
    // A bare device node has no file system type to go by, so the optical major or an sr name
    // marks it optical; otherwise only the removable flag decides.
    if (v.major == kOpticalMajor || isOpticalDeviceName(name))
        return DriveCdrom;
    return isRemovableDevice(view, v.major, v.minor, name) ? DriveRemovable : DriveFixed;
}

bool isProbeable(const std::string& source)
{
    // Only absolute paths that stat as a block device or a regular file can be probed, so "tmpfs"
    // or "server:/export" fail at once.
    if (source.empty() || source.front() != '/')
        return false;
    struct stat st
    {
    };
    return ::stat(source.c_str(), &st) == 0 && (S_ISBLK(st.st_mode) || S_ISREG(st.st_mode));
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::uint32_t hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<std::uint32_t>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<std::uint32_t>(c - 'a' + 10);
    // Every caller has checked isHex before this point.
    return static_cast<std::uint32_t>(c - 'A' + 10);
}

std::uint32_t hexOf(std::string_view digits)
{
    // Each digit shifts in four bits: "1A2B" gives 0x1A2B. Callers pass at most eight digits,
    // which fit in 32 bits.
    std::uint32_t v = 0;
    for (char c : digits)
        v = (v << 4) | hexValue(c);
    return v;
}

bool isFatShape(std::string_view u)
{
    // Matches the "1A2B-3C4D" form: nine characters, with a dash at index 4 and hex digits
    // everywhere else.
    if (u.size() != 9 || u[4] != '-')
        return false;
    for (std::size_t i = 0; i < u.size(); ++i) {
        if (i != 4 && !isHex(u[i]))
            return false;
    }
    return true;
}

bool isNtfsShape(std::string_view u)
{
    return u.size() == 16 && std::all_of(u.begin(), u.end(), isHex);
}

bool isFatType(std::string_view t)
{
    return t == "vfat" || t == "msdos" || t == "fat" || t == "fat12" || t == "fat16" ||
           t == "fat32" || t == "exfat";
}

bool isNtfsType(std::string_view t)
{
    return t == "ntfs" || t == "ntfs3";
}

} // namespace

bool isRemoteFsType(std::string_view t)
{
    // The array size must equal the number of names, because a larger size would pad the array
    // with empty views that match an empty type. Any type starting with "nfs", such as nfs or
    // nfs4, is remote as well.
    static constexpr std::array<std::string_view, 19> kRemote = {
        "cifs",   "smb3",        "smbfs",       "ncpfs",          "9p",
        "afs",    "ceph",        "glusterfs",   "fuse.glusterfs", "fuse.sshfs",
        "sshfs",  "fuse.rclone", "fuse.s3fs",   "davfs",          "fuse.davfs2",
        "lustre", "coda",        "fuse.cephfs", "virtiofs"};
    return startsWith(t, "nfs") || std::find(kRemote.begin(), kRemote.end(), t) != kRemote.end();
}

bool isRamFsType(std::string_view t)
{
    return t == "tmpfs" || t == "ramfs";
}

bool isOpticalFsType(std::string_view t)
{
    return t == "iso9660" || t == "udf";
}

bool isPseudoFsType(std::string_view t)
{
    // The size 23 must match the count of names, for the same reason as in isRemoteFsType.
    static constexpr std::array<std::string_view, 23> kPseudo = {
        "proc",       "sysfs",   "devtmpfs",  "devpts",          "cgroup",      "cgroup2",
        "mqueue",     "debugfs", "tracefs",   "securityfs",      "pstore",      "bpf",
        "configfs",   "fusectl", "hugetlbfs", "autofs",          "binfmt_misc", "efivarfs",
        "rpc_pipefs", "nsfs",    "selinuxfs", "fuse.gvfsd-fuse", "fuse.portal"};
    return std::find(kPseudo.begin(), kPseudo.end(), t) != kPseudo.end();
}

bool isOpticalDeviceName(std::string_view name)
{
    // Accepts "sr" followed by at least one digit and nothing else: "sr0" and "sr12" pass, while
    // "sr" and "sra" do not. The size check is needed because all_of over an empty range is true.
    if (name.size() < 3 || !startsWith(name, "sr"))
        return false;
    return std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isWindowsDriveForm(std::string_view arg)
{
    if (arg.size() < 2 || arg[1] != ':')
        return false;
    const char c = arg[0];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
        return false;
    // "C:" and "c:\dir" pass, while "C:/dir" and "C:dir" do not.
    return arg.size() == 2 || arg[2] == '\\';
}

VolumeRef findVolumeIn(const std::vector<MountEntry>& mounts, std::string_view path)
{
    VolumeRef v;
    // An empty result means the argument was empty or the current folder could not be read, and v
    // then reports that nothing exists.
    v.path = resolvePathForMount(path);
    if (v.path.empty())
        return v;
    struct stat st
    {
    };
    v.exists = ::stat(v.path.c_str(), &st) == 0;
    const MountEntry* mount = nullptr;
    // stat follows links, but an existing path has already been through realpath.
    if (v.exists && S_ISBLK(st.st_mode)) {
        // A device names its own volume, wherever (or whether) it is mounted.
        v.isDeviceNode = true;
        v.device = v.path;
        v.major = ::major(st.st_rdev);
        v.minor = ::minor(st.st_rdev);
        // Each absolute source goes through realPathOr before it is compared with the resolved
        // path. When the device is mounted more than once, the last entry wins.
        for (const auto& m : mounts) {
            if (startsWith(m.source, "/") && realPathOr(m.source) == v.path)
                mount = &m;
        }
    } else {
        mount = findMountOf(mounts, v.path);
    }
    // An existing path that no mount covers, or an unmounted device, returns here. A device still
    // carries its node and numbers.
    if (!mount)
        return v;
    v.mounted = true;
    v.mountPoint = mount->mountPoint;
    v.fsType = mount->fsType;
    v.source = mount->source;
    if (!v.isDeviceNode) {
        v.major = mount->major;
        v.minor = mount->minor;
        // device is set only for a probeable source, so "tmpfs" or a network share leaves it
        // empty. For device nodes, the numbers taken from stat are kept instead of the table's.
        if (isProbeable(mount->source))
            v.device = mount->source;
    }
    return v;
}

VolumeRef findVolume(std::string_view path, const SystemView& view)
{
    // Each call reads the mount table afresh.
    return findVolumeIn(readMountTable(view), path);
}

int driveTypeOfMount(const MountEntry& mount, const SystemView& view)
{
    return classify(mount.fsType, mount.source, mount.major, mount.minor, view);
}

int driveTypeOfVolume(const VolumeRef& v, const SystemView& view)
{
    // The order matters: a device node is classified by its node even when it is mounted, and an
    // existing path that no mount covers is DriveUnknown.
    if (!v.exists)
        return DriveNoRootDir;
    if (v.isDeviceNode)
        return classifyDeviceNode(v, view);
    if (!v.mounted)
        return DriveUnknown;
    return classify(v.fsType, v.source, v.major, v.minor, view);
}

int driveTypeOf(std::string_view path, const SystemView& view)
{
    return driveTypeOfVolume(findVolume(path, view), view);
}

bool probeVolumeIds(const std::string& device, VolumeIds& ids)
{
    // Opened non-blocking so an optical drive is not asked to close its tray.
    const int fd = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    FdCloser closer(fd);
    struct stat st
    {
    };
    // Only block devices and regular files are probed.
    if (::fstat(fd, &st) != 0 || !(S_ISBLK(st.st_mode) || S_ISREG(st.st_mode)))
        return false;
    if (S_ISBLK(st.st_mode)) {
        const int status = ::ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT);
        // Any other result, including -1 when the device rejects the request, lets probing
        // continue.
        if (status == CDS_NO_DISC || status == CDS_TRAY_OPEN || status == CDS_DRIVE_NOT_READY)
            return false;
    }
    blkid_probe pr = blkid_new_probe();
    if (!pr)
        return false;
    bool found = false;
    if (blkid_probe_set_device(pr, fd, 0, 0) == 0) {
        blkid_probe_enable_superblocks(pr, 1);
        blkid_probe_set_superblocks_flags(pr, BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID |
                                                  BLKID_SUBLKS_TYPE);
        // Only a result of 0 fills ids; when nothing is found or the probe fails, ids is left
        // untouched. The value pointers belong to the probe, so they are copied into strings
        // before blkid_free_probe. A found volume is marked known even when it has no label or
        // UUID.
        if (blkid_do_safeprobe(pr) == 0) {
            VolumeIds out;
            const char* value = nullptr;
            std::size_t len = 0;
            if (blkid_probe_lookup_value(pr, "TYPE", &value, &len) == 0 && value)
                out.type = value;
            if (blkid_probe_lookup_value(pr, "UUID", &value, &len) == 0 && value)
                out.uuid = value;
            if (blkid_probe_lookup_value(pr, "LABEL", &value, &len) == 0 && value)
                out.label = value;
            out.known = true;
            ids = std::move(out);
            found = true;
        }
    }
    blkid_free_probe(pr);
    return found;
}

std::string unescapeUdevName(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        // An escape needs four characters: "My\x20Disk" gives "My Disk". A shorter or non-hex
        // escape stays literal.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && isHex(name[i + 2]) &&
            isHex(name[i + 3])) {
            out.push_back(static_cast<char>(hexOf(name.substr(i + 2, 2))));
            i += 3;
            continue;
        }
        out.push_back(name[i]);
    }
    return out;
}

bool lookupVolumeLinks(const std::string& device, const SystemView& view, VolumeIds& ids)
{
    const std::string target = realPathOr(device);
    VolumeIds out;
    // by-label is read before by-uuid, and kind[3] is 'l' only for "by-label". Each folder stops
    // at its first link that resolves to the device, and a missing folder is skipped.
    for (const char* kind : {"by-label", "by-uuid"}) {
        const std::string dirPath = view.devDiskRoot + "/" + kind;
        DIR* dir = ::opendir(dirPath.c_str());
        if (!dir)
            continue;
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            if (realPathOr(dirPath + "/" + name) != target)
                continue;
            if (kind[3] == 'l')
                out.label = unescapeUdevName(name);
            else
                out.uuid = unescapeUdevName(name);
            out.known = true;
            break;
        }
        ::closedir(dir);
    }
    // Finding either link is enough, so the label or the UUID may stay empty. When neither is
    // found, ids is left as it was.
    if (!out.known)
        return false;
    ids = std::move(out);
    return true;
}

std::optional<std::uint32_t> deriveVolumeSerial(std::string_view uuid, std::string_view fsType)
{
    if (uuid.empty())
        return std::nullopt;
    // ntfs-3g mounts show as "fuseblk": then the UUID's shape tells the family.
    const bool typeKnown = !fsType.empty() && fsType != "fuseblk";
    // A FAT UUID "1A2B-3C4D" gives 0x1A2B << 16 | 0x3C4D = 0x1A2B3C4D, and a sixteen-digit NTFS
    // UUID keeps its last eight digits. A known type of another family, such as ext4 with a
    // FAT-shaped UUID, falls through to the hash.
    if (isFatShape(uuid) && (isFatType(fsType) || !typeKnown))
        return (hexOf(uuid.substr(0, 4)) << 16) | hexOf(uuid.substr(5, 4));
    if (isNtfsShape(uuid) && (isNtfsType(fsType) || !typeKnown))
        return hexOf(uuid.substr(8, 8));
    // FNV-1a over the UUID text, lower-cased and without dashes, so the udev
    // link name and libblkid's spelling give the same number.
    std::uint32_t h = 2166136261u;
    // Unsigned arithmetic wraps, so the product stays within 32 bits. "ABCD-EF01" and "abcdef01"
    // give the same number.
    for (char c : uuid) {
        if (c == '-')
            continue;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

std::string formatVolumeSerial(std::uint32_t serial)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // All nine places start as ':', and the digits fill indexes 0 to 3 and 5 to 8, so 0x1A2B3C4D
    // becomes "1A2B:3C4D" in upper case.
    std::string out(9, ':');
    for (int i = 0; i < 8; ++i)
        out[static_cast<std::size_t>(i < 4 ? i : i + 1)] = kDigits[(serial >> (28 - 4 * i)) & 0xF];
    return out;
}

bool volumeLabel(std::string_view path, std::string& label, const SystemView& view)
{
    const VolumeRef v = findVolume(path, view);
    const int type = driveTypeOfVolume(v, view);
    // DriveNoRootDir means the path is missing, and DriveUnknown means an existing path that no
    // mount covers.
    if (type == DriveUnknown || type == DriveNoRootDir)
        return false;
    // A volume with no device to probe, such as tmpfs or a network share, succeeds with an empty
    // label.
    if (v.device.empty()) {
        label.clear();
        return true;
    }
    VolumeIds ids;
    // A found volume may still have an empty label.
    if (probeVolumeIds(v.device, ids) || lookupVolumeLinks(v.device, view, ids)) {
        label = ids.label;
        return true;
    }
    return false;
}

bool volumeSerial(std::string_view path, std::uint32_t& serial, const SystemView& view)
{
    const VolumeRef v = findVolume(path, view);
    if (!v.exists || v.device.empty())
        return false;
    VolumeIds ids;
    std::optional<std::uint32_t> value;
    // The probed type is preferred over the mount's, which matters for "fuseblk" mounts. When the
    // probe fails or yields no UUID, the udev links are tried with the mount's type.
    if (probeVolumeIds(v.device, ids))
        value = deriveVolumeSerial(ids.uuid, ids.type.empty() ? v.fsType : ids.type);
    if (!value && lookupVolumeLinks(v.device, view, ids))
        value = deriveVolumeSerial(ids.uuid, v.fsType);
    if (!value)
        return false;
    serial = *value;
    return true;
}

bool isUserMount(const MountEntry& m)
{
    if (isPseudoFsType(m.fsType))
        return false;
    const std::string_view mp = m.mountPoint;
    // Under /run only /run/media counts, so /run/lock is skipped, while "/" and /home pass.
    if (isUnder(mp, "/run"))
        return isUnder(mp, "/run/media");
    for (std::string_view system : {"/proc", "/sys", "/dev", "/snap"}) {
        if (isUnder(mp, system))
            return false;
    }
    return true;
}

std::vector<DriveEntry> listDrives(const SystemView& view)
{
    const auto mounts = readMountTable(view);
    // The last mount on a mount point is the one visible there.
    std::vector<const MountEntry*> visible;
    // visible keeps the order in which mount points first appear, but each slot ends up pointing
    // at the last entry for that point.
    for (const auto& m : mounts) {
        auto same = std::find_if(visible.begin(), visible.end(), [&](const MountEntry* v) {
            return v->mountPoint == m.mountPoint;
        });
        if (same != visible.end())
            *same = &m;
        else
            visible.push_back(&m);
    }
    std::vector<DriveEntry> drives;
    std::vector<std::string> mountedDevices;
    // Names are gathered from every entry, hidden ones included, so an optical drive mounted
    // anywhere is not listed a second time below.
    for (const auto& m : mounts) {
        const std::string name = deviceNameOfSource(m.source);
        if (!name.empty())
            mountedDevices.push_back(name);
    }
    for (const MountEntry* m : visible) {
        struct stat st
        {
        };
        // Containers bind single files (/etc/hosts); only folders are drives.
        if (!isUserMount(*m) || ::stat(m->mountPoint.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        DriveEntry d;
        d.path = m->mountPoint;
        // Only sources under /dev give a device, and the type comes from the entry on top.
        d.device = startsWith(m->source, "/dev/") ? m->source : std::string();
        d.fsType = m->fsType;
        d.type = driveTypeOfMount(*m, view);
        drives.push_back(std::move(d));
    }
    std::vector<std::string> optical;
    if (DIR* dir = ::opendir((view.sysRoot + "/class/block").c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            if (isOpticalDeviceName(e->d_name))
                optical.emplace_back(e->d_name);
        }
        ::closedir(dir);
    }
    // The readdir order is unspecified, so the names are sorted. The sort is by text, which puts
    // "sr10" before "sr2".
    std::sort(optical.begin(), optical.end());
    for (const auto& name : optical) {
        if (std::find(mountedDevices.begin(), mountedDevices.end(), name) != mountedDevices.end())
            continue;
        // An unmounted optical drive is listed by its device node, with an empty file system type.
        DriveEntry d;
        d.path = "/dev/" + name;
        d.device = d.path;
        d.type = DriveCdrom;
        drives.push_back(std::move(d));
    }
    return drives;
}
