/*
 * Builds a fake sysfs and udev tree inside the fixture's scratch root from relative paths, and
 * hands tests a SystemView that reads that tree and takes its mount table from given text instead
 * of a file.
 */
#include "fakesystem.h"

namespace fs = std::filesystem;

void FakeSystem::file(const std::string& relative, const std::string& text) const
{
    testkit::writeFile(path(relative), text);
}

void FakeSystem::folder(const std::string& relative) const
{
    fs::create_directories(m_root / relative);
}

void FakeSystem::link(const std::string& relative, const std::string& target) const
{
    const fs::path p = m_root / relative;
    fs::create_directories(p.parent_path());
    fs::create_symlink(target, p);
}

void FakeSystem::blockDevice(const std::string& disk, const std::string& partition, unsigned major,
                             unsigned minor, bool removable) const
{
    const std::string diskDir = "sys/devices/pci0000:00/bus/block/" + disk;
    file(diskDir + "/removable", removable ? "1\n" : "0\n");
    file(diskDir + "/" + partition + "/partition", "1\n");
    // Both links use relative targets that climb two folders from sys/dev/block or sys/class/block
    // back to sys, so they resolve inside the fake root and never reach the real /sys.
    link("sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor),
         "../../devices/pci0000:00/bus/block/" + disk + "/" + partition);
    link("sys/class/block/" + partition,
         "../../devices/pci0000:00/bus/block/" + disk + "/" + partition);
}

SystemView FakeSystem::view(const std::string& mountInfo) const
{
    SystemView v;
    v.sysRoot = path("sys");
    v.devDiskRoot = path("dev/disk");
    v.useMountInfoText = true;
    v.mountInfoText = mountInfo;
    return v;
}

std::string readFixture(const std::string& name)
{
    return testkit::readFile(std::string(KODAL_FIXTURES) + "/platform/" + name);
}
