// A scratch folder standing in for /sys, /dev/disk and mount points, removed
// when the test ends.
#pragma once

#include "platform/mounts.h"
#include "tests/kit/testkit.h"

#include <filesystem>
#include <string>

class FakeSystem
{
public:
    const std::filesystem::path& root() const { return m_root; }
    std::string path(const std::string& relative) const { return (m_root / relative).string(); }

    // Creates a file with the given text (and its folders).
    void file(const std::string& relative, const std::string& text = {}) const;
    void folder(const std::string& relative) const;
    void link(const std::string& relative, const std::string& target) const;

    // A block device disk/partition pair in the fake sysfs, reachable both by
    // dev/block/MAJ:MIN and class/block/NAME.
    void blockDevice(const std::string& disk, const std::string& partition, unsigned major,
                     unsigned minor, bool removable) const;

    // A view over this folder's sysfs and /dev/disk with the given mountinfo text.
    SystemView view(const std::string& mountInfo) const;

private:
    testkit::TempDir m_tmp{"platform"};
    const std::filesystem::path m_root{m_tmp.path};
};

std::string readFixture(const std::string& name);
