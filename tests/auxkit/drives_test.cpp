// The volume and drive exports on this machine: paths stand for drives, a
// Windows "X:" is never found, and failures leave the out arguments alone.
#include "auxkit/auxkit.h"
#include "platform/volumes.h"

#include <gtest/gtest.h>

namespace {

TEST(AuxkitModule, DescribesItself)
{
    std::string info;
    GetModuleInfo(&info);
    EXPECT_EQ(info.rfind("Kodal Additional functions Module, build 9 D561B", 0), 0u) << info;
    EXPECT_EQ(info.find('\n'), std::string::npos);
    EXPECT_EQ(GetWindowsVersion(), -1);
}

TEST(AuxkitDrives, WindowsDrivesAreNotFound)
{
    for (const char* drive : {"X:", "C:", "D:\\music", "c:\\"}) {
        std::uint32_t serial = 0x11223344;
        std::string label = "kept";
        EXPECT_FALSE(GetSerialNumber(drive, &serial)) << drive;
        EXPECT_EQ(serial, 0x11223344u);
        EXPECT_FALSE(GetLabel(drive, &label)) << drive;
        EXPECT_EQ(label, "kept");
        EXPECT_FALSE(MCI_MediaPresent(drive)) << drive;
        EXPECT_FALSE(DiskIsIn(drive)) << drive;
    }
}

TEST(AuxkitDrives, MissingPathsFailAndLeaveOutputs)
{
    std::uint32_t serial = 7;
    std::string label = "kept";
    EXPECT_FALSE(GetSerialNumber("/no/such/kodal/path", &serial));
    EXPECT_FALSE(GetLabel("/no/such/kodal/path", &label));
    EXPECT_FALSE(GetSerialNumber("", &serial));
    EXPECT_FALSE(GetLabel("", &label));
    EXPECT_EQ(serial, 7u);
    EXPECT_EQ(label, "kept");
    EXPECT_FALSE(DiskIsIn("/no/such/kodal/path"));
    EXPECT_FALSE(MCI_MediaPresent(""));
}

TEST(AuxkitDrives, VolumesWithoutADeviceHaveAnEmptyLabelAndNoSerial)
{
    // /proc on every Linux; /dev/shm is a tmpfs on Debian and in containers.
    for (const char* path : {"/proc", "/dev/shm"}) {
        const VolumeRef volume = findVolume(path);
        if (!volume.mounted || !volume.device.empty())
            continue;
        std::string label = "kept";
        EXPECT_TRUE(GetLabel(path, &label)) << path;
        EXPECT_EQ(label, "") << path;
        std::uint32_t serial = 7;
        EXPECT_FALSE(GetSerialNumber(path, &serial)) << path;
        EXPECT_EQ(serial, 7u);
        EXPECT_TRUE(DiskIsIn(path)) << path;
    }
}

TEST(AuxkitDrives, AnyPathOnAVolumeGivesItsSerial)
{
    // The root volume's serial may be unknown here (no rights to probe the
    // device, no udev links), but a folder on it must give the same answer.
    std::uint32_t rootSerial = 1;
    std::uint32_t folderSerial = 2;
    const bool rootKnown = GetSerialNumber("/", &rootSerial);
    const bool folderKnown = GetSerialNumber("/usr/../usr", &folderSerial);
    if (findVolume("/usr").mountPoint != "/")
        GTEST_SKIP() << "/usr is a volume of its own here";
    EXPECT_EQ(rootKnown, folderKnown);
    if (rootKnown) {
        EXPECT_EQ(rootSerial, folderSerial);
    }
}

TEST(AuxkitDrives, RootIsNotAnOpticalDrive)
{
    EXPECT_TRUE(DiskIsIn("/"));
    EXPECT_FALSE(MCI_MediaPresent("/"));
}

} // namespace
