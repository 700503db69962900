/*
 * Checks how mounts map to drive kinds, how volume serials are derived and shown, how label and
 * serial come from udev links or a libblkid probe, and which mounts listDrives offers. Most tests
 * build a FakeSystem tree with removable flags and device links, then pair it with mountinfo text
 * through a view. A few run on the live machine and check only what any Linux root holds.
 */
#include "fakesystem.h"
#include "platform/cdrom.h"
#include "platform/volumes.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace {

TEST(DriveTypes, EachKindOfMount)
{
    FakeSystem sys;
    // Each disk is reachable by its device number and by its partition name; removable is false
    // only for sda.
    sys.blockDevice("sda", "sda1", 8, 1, false);
    sys.blockDevice("sdb", "sdb1", 8, 17, true);
    // btrfs lists a virtual device number: found by name in class/block
    sys.blockDevice("sdc", "sdc2", 8, 34, true);
    // Empty text, as the mounts are parsed separately below and only the sysfs side of the view is
    // used.
    const SystemView view = sys.view({});
    const std::map<std::string, int> expected = {
        {"/", DriveFixed},
        {"/media/usb", DriveRemovable},
        {"/media/cdrom", DriveCdrom},
        {"/media/dvd", DriveCdrom},
        {"/mnt/nas", DriveRemote},
        {"/mnt/share", DriveRemote},
        {"/home/u/remote", DriveRemote},
        {"/mnt/vm", DriveRemote},
        {"/tmp", DriveRamDisk},
        {"/mnt/ram", DriveRamDisk},
        {"/proc", DriveFixed},
        {"/data", DriveRemovable},
        {"/var/lib/containers/x", DriveFixed},
        {"/media/ntfs", DriveFixed},
    };
    const auto mounts = parseMountInfo(readFixture("mountinfo-drives.txt"));
    // The map has one entry per fixture mount point, so a parse that drops or adds a line fails
    // here before any type is checked.
    ASSERT_EQ(mounts.size(), expected.size());
    for (const auto& m : mounts)
        EXPECT_EQ(driveTypeOfMount(m, view), expected.at(m.mountPoint)) << m.mountPoint;
}

TEST(DriveTypes, OpticalDeviceByNameWhateverTheFileSystem)
{
    FakeSystem sys;
    // No sysfs entry exists, yet the sr device name of the source makes it optical despite the
    // vfat file system.
    const auto mounts = parseMountInfo("1 0 11:2 / /media/disc ro - vfat /dev/sr2 ro\n");
    ASSERT_EQ(mounts.size(), 1u);
    EXPECT_EQ(driveTypeOfMount(mounts[0], sys.view({})), DriveCdrom);
}

TEST(DriveTypes, OfPaths)
{
    FakeSystem sys;
    const SystemView nfsRoot = sys.view("1 0 0:40 / / rw - nfs4 server:/ rw\n");
    // /usr falls under the nfs4 root, so it is remote; a path that doesn't exist or is empty gives
    // DriveNoRootDir.
    EXPECT_EQ(driveTypeOf("/usr", nfsRoot), DriveRemote);
    EXPECT_EQ(driveTypeOf("/no/such/kodal/path", nfsRoot), DriveNoRootDir);
    EXPECT_EQ(driveTypeOf("", nfsRoot), DriveNoRootDir);
    // a path no mount holds: undetermined
    EXPECT_EQ(driveTypeOf("/usr", sys.view({})), DriveUnknown);
    // a Windows drive is a missing relative path here
    EXPECT_EQ(driveTypeOf("X:", nfsRoot), DriveNoRootDir);
}

TEST(DriveTypes, RealMachine)
{
    EXPECT_EQ(driveTypeOf("/no/such/kodal/path"), DriveNoRootDir);
    EXPECT_EQ(driveTypeOf("/proc"), DriveFixed);
    const VolumeRef root = findVolume("/");
    EXPECT_TRUE(root.exists);
    EXPECT_TRUE(root.mounted);
    EXPECT_EQ(root.mountPoint, "/");
    EXPECT_NE(driveTypeOf("/"), DriveUnknown);
    // Only checked where /dev/shm is tmpfs; the trailing-slash case shows the path is normalised
    // before the mount point is reported.
    if (findVolume("/dev/shm").fsType == "tmpfs") {
        EXPECT_EQ(driveTypeOf("/dev/shm"), DriveRamDisk);
        EXPECT_EQ(findVolume("/dev/shm/").mountPoint, "/dev/shm");
    }
    EXPECT_EQ(opticalDeviceOf("/"), "");
    EXPECT_EQ(opticalDeviceOf("/no/such/kodal/path"), "");
}

TEST(VolumeSerial, DerivedFromTheUuid)
{
    const struct
    {
        const char* uuid;
        const char* fsType;
        std::optional<std::uint32_t> serial;
    } cases[] = {
        {"ABCD-1234", "vfat", 0xABCD1234u},
        {"abcd-1234", "exfat", 0xABCD1234u},
        {"ABCD-1234", "", 0xABCD1234u},
        {"0123456789ABCDEF", "ntfs", 0x89ABCDEFu},
        {"0123456789abcdef", "ntfs3", 0x89ABCDEFu},
        // ntfs-3g mounts show as fuseblk: the UUID's shape decides
        {"0123456789ABCDEF", "fuseblk", 0x89ABCDEFu},
        // other file systems: FNV-1a of the lower-case text without dashes
        {"3e6be9de-8139-4f5b-8d5a-1c9f4b3a2e10", "ext4", 0x710542A5u},
        {"3E6BE9DE-8139-4F5B-8D5A-1C9F4B3A2E10", "ext4", 0x710542A5u},
        {"3e6be9de81394f5b8d5a1c9f4b3a2e10", "ext4", 0x710542A5u},
        {"2023-05-01-12-00-00-00", "iso9660", 0xB3121603u},
        {"ABCD-1234", "ext4", 0x7CADE915u},
        {"0123456789ABCDEF", "hfsplus", 0x87BC333Du},
        // a FAT id of the wrong shape still gives a stable number
        {"ABCD-12345", "vfat", 0x65C5FD60u},
        {"", "vfat", std::nullopt},
        {"", "", std::nullopt},
    };
    // FAT-shaped ids and 16-digit NTFS ids read straight as hex in any case, NTFS by its last
    // eight digits (0123456789ABCDEF gives 0x89ABCDEF); all others are hashed, so ext4 ABCD-1234
    // differs from vfat's, and an empty uuid gives no serial.
    for (const auto& c : cases)
        EXPECT_EQ(deriveVolumeSerial(c.uuid, c.fsType), c.serial) << c.uuid << " " << c.fsType;
}

TEST(VolumeSerial, ShownAsTwoGroupsOfFourHexDigits)
{
    // Upper-case, zero-padded, high 16 bits then low 16 bits: 0x00FF00FF gives 00FF:00FF.
    EXPECT_EQ(formatVolumeSerial(0xABCD1234u), "ABCD:1234");
    EXPECT_EQ(formatVolumeSerial(0), "0000:0000");
    EXPECT_EQ(formatVolumeSerial(0x00FF00FFu), "00FF:00FF");
}

TEST(VolumeIds, UdevLinksGiveLabelAndUuid)
{
    FakeSystem sys;
    // The device nodes are zero-filled files, which probe as nothing, so the answers for sdb1 can
    // only come from its udev links.
    sys.file("dev/sdb1", std::string(4096, '\0'));
    sys.file("dev/sdb2", std::string(4096, '\0'));
    sys.link("dev/disk/by-label/My\\x20Disk", "../../sdb1");
    sys.link("dev/disk/by-uuid/ABCD-1234", "../../sdb1");
    // A uuid link to another device must not be taken for sdb1.
    sys.link("dev/disk/by-uuid/0000-1111", "../../elsewhere");
    sys.folder("mnt/usb/music");
    sys.folder("mnt/other");
    const SystemView view = sys.view(
        "40 1 8:17 / " + sys.path("mnt/usb") + " rw - vfat " + sys.path("dev/sdb1") + " rw\n" +
        "41 1 8:18 / " + sys.path("mnt/other") + " rw - ext4 " + sys.path("dev/sdb2") + " rw\n");
    std::string label = "kept";
    // A path inside the mount is enough; the link's \x20 comes back as a space.
    EXPECT_TRUE(volumeLabel(sys.path("mnt/usb/music"), label, view));
    EXPECT_EQ(label, "My Disk");
    std::uint32_t serial = 0;
    EXPECT_TRUE(volumeSerial(sys.path("mnt/usb/music"), serial, view));
    EXPECT_EQ(serial, 0xABCD1234u);

    // no link names the other device: nothing is known about it
    label = "kept";
    serial = 7;
    // On failure the out-values are left untouched.
    EXPECT_FALSE(volumeLabel(sys.path("mnt/other"), label, view));
    EXPECT_FALSE(volumeSerial(sys.path("mnt/other"), serial, view));
    EXPECT_EQ(label, "kept");
    EXPECT_EQ(serial, 7u);
}

TEST(VolumeIds, UdevNamesAreUnescaped)
{
    EXPECT_EQ(unescapeUdevName("My\\x20Disk\\x2fA"), "My Disk/A");
    EXPECT_EQ(unescapeUdevName("plain"), "plain");
    // An escape short of two hex digits stays as written.
    EXPECT_EQ(unescapeUdevName("bad\\x2"), "bad\\x2");
}

// A 1.44 MB FAT12 floppy image with volume id 1234-ABCD and label "KODAL TEST".
std::string fatFloppyImage()
{
    // 2880 sectors of 512 bytes, all zero apart from what is written below.
    std::string img(2880 * 512, '\0');
    const auto put = [&](std::size_t at, std::initializer_list<unsigned> bytes) {
        for (unsigned b : bytes)
            img[at++] = static_cast<char>(b);
    };
    const auto text = [&](std::size_t at, const std::string& s) { img.replace(at, s.size(), s); };
    put(0, {0xEB, 0x3C, 0x90});
    text(3, "MSDOS5.0");
    put(11, {0x00, 0x02, 0x01, 0x01, 0x00, 0x02, 0xE0, 0x00, 0x40, 0x0B, 0xF0, 0x09, 0x00, 0x12,
             0x00, 0x02, 0x00});
    put(38, {0x29, 0xCD, 0xAB, 0x34, 0x12});
    text(43, "KODAL TEST ");
    text(54, "FAT12   ");
    put(510, {0x55, 0xAA});
    for (std::size_t fat : {1u, 10u})
        put(fat * 512, {0xF0, 0xFF, 0xFF});
    text(19 * 512, "KODAL TEST ");
    put(19 * 512 + 11, {0x08});
    return img;
}

TEST(VolumeIds, ProbedWithLibblkid)
{
    FakeSystem sys;
    sys.file("floppy.img", fatFloppyImage());
    sys.folder("mnt/floppy");
    VolumeIds ids;
    // The label is padded with a trailing space in the image and comes back without it.
    ASSERT_TRUE(probeVolumeIds(sys.path("floppy.img"), ids));
    EXPECT_EQ(ids.type, "vfat");
    EXPECT_EQ(ids.uuid, "1234-ABCD");
    EXPECT_EQ(ids.label, "KODAL TEST");

    // No udev links exist here, so label and serial come from the mounted file itself; the id
    // 1234-ABCD becomes 0x1234ABCD.
    const SystemView view = sys.view("50 1 7:0 / " + sys.path("mnt/floppy") + " ro - vfat " +
                                     sys.path("floppy.img") + " ro\n");
    std::string label;
    std::uint32_t serial = 0;
    EXPECT_TRUE(volumeLabel(sys.path("mnt/floppy"), label, view));
    EXPECT_EQ(label, "KODAL TEST");
    EXPECT_TRUE(volumeSerial(sys.path("mnt/floppy"), serial, view));
    EXPECT_EQ(serial, 0x1234ABCDu);
    // a disc image mounted from a file has no door to open
    EXPECT_EQ(opticalDeviceOf(sys.path("mnt/floppy"), view), "");

    // garbage probes as nothing
    sys.file("zeros.img", std::string(65536, '\0'));
    // Both a zero-filled image and a missing file make the probe return false.
    EXPECT_FALSE(probeVolumeIds(sys.path("zeros.img"), ids));
    EXPECT_FALSE(probeVolumeIds(sys.path("missing.img"), ids));
}

TEST(Drives, ListsWhatAUserWouldCatalogue)
{
    FakeSystem sys;
    sys.folder("m/usb");
    sys.folder("m/cd");
    // A mount point that is a file, not a folder, is not listed as a drive.
    sys.file("m/hosts"); // containers bind single files
    sys.folder("sys/class/block/sr0");
    sys.folder("sys/class/block/sr1");
    sys.folder("sys/class/block/sda");
    const std::string table = "1 0 0:20 / /proc rw - proc proc rw\n"
                              "2 0 0:21 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
                              "3 0 0:22 / /run/user/1000 rw - tmpfs tmpfs rw\n"
                              "4 0 8:49 / " +
                              sys.path("m/usb") +
                              " rw - vfat /dev/sdd1 rw\n"
                              "5 0 8:50 / " +
                              sys.path("m/hosts") +
                              " rw - ext4 /dev/sda1 rw\n"
                              "6 0 11:1 / " +
                              sys.path("m/cd") +
                              " ro - iso9660 /dev/sr1 ro\n"
                              "7 0 8:51 / " +
                              sys.path("m/usb") +
                              " rw - ext4 /dev/sdd2 rw\n"
                              "8 0 0:23 / " +
                              sys.path("m/gone") + " rw - ext4 /dev/sde1 rw\n";
    // Of eight mounts, proc, cgroup2 and the user tmpfs are left out, as are the bound file and
    // the missing m/gone; the two mounts on m/usb give one drive, the later ext4 one. sr0 has no
    // mount yet appears by its /dev path with no file system type, while sda, not optical, appears
    // nowhere.
    const auto drives = listDrives(sys.view(table));
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[0].path, sys.path("m/usb"));
    EXPECT_EQ(drives[0].fsType, "ext4");
    EXPECT_EQ(drives[0].device, "/dev/sdd2");
    EXPECT_EQ(drives[1].path, sys.path("m/cd"));
    EXPECT_EQ(drives[1].type, DriveCdrom);
    EXPECT_EQ(drives[2].path, "/dev/sr0");
    EXPECT_EQ(drives[2].type, DriveCdrom);
    EXPECT_EQ(drives[2].fsType, "");
}

TEST(Drives, RealMachineListsTheRootAndNoSystemFolders)
{
    const auto drives = listDrives();
    EXPECT_TRUE(std::any_of(drives.begin(), drives.end(),
                            [](const DriveEntry& d) { return d.path == "/"; }));
    for (const auto& d : drives) {
        // rfind(prefix, 0) returns 0 only when the path starts with the prefix, so != 0 means it
        // doesn't.
        EXPECT_NE(d.path.rfind("/proc", 0), 0u) << d.path;
        EXPECT_NE(d.path.rfind("/sys", 0), 0u) << d.path;
        EXPECT_NE(d.fsType, "devpts") << d.path;
    }
}

TEST(Drives, WindowsDriveForms)
{
    // A letter and a colon, alone or followed by a backslash path; a digit, two letters or a colon
    // later in the path don't count.
    for (const char* yes : {"C:", "x:", "D:\\music"})
        EXPECT_TRUE(isWindowsDriveForm(yes)) << yes;
    for (const char* no : {"", "C", "/media/c:", "1:", "ab:"})
        EXPECT_FALSE(isWindowsDriveForm(no)) << no;
}

} // namespace
