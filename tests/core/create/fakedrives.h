// Optical drives whose discs a test puts in and takes out (creation tests and
// the wizard's window test).
#pragma once

#include "core/create/drives.h"

#include <map>
#include <string>
#include <vector>

namespace createkit {

// Optical drives a test controls: per device, whether a disc is in and where
// it is mounted (empty: not mounted); a mount request mounts it at mountTo.
class FakeDrives : public DriveAccess
{
public:
    struct Drive
    {
        bool disc = false;
        std::string mountedAt;
        std::string mountTo;
        std::string label;
        bool hasLabel = false;
    };

    std::vector<DriveEntry> drives() override
    {
        std::vector<DriveEntry> out;
        for (const auto& [device, d] : devices) {
            DriveEntry e;
            e.device = device;
            e.path = d.mountedAt.empty() ? device : d.mountedAt;
            e.type = DriveCdrom;
            out.push_back(e);
        }
        for (const DriveEntry& e : volumes)
            out.push_back(e);
        return out;
    }
    bool mediaPresent(const std::string& drive) override
    {
        const auto it = devices.find(drive);
        return it != devices.end() && it->second.disc;
    }
    std::string mountPointOf(const std::string& device) override
    {
        const auto it = devices.find(device);
        return it == devices.end() ? std::string() : it->second.mountedAt;
    }
    bool mount(const std::string& device) override
    {
        calls.push_back("mount " + device);
        Drive& d = devices[device];
        if (!d.disc || d.mountTo.empty())
            return false;
        d.mountedAt = d.mountTo;
        return true;
    }
    void openDoor(const std::string& drive) override
    {
        calls.push_back("eject " + drive);
        for (auto& [device, d] : devices) {
            if (device == drive || (!d.mountedAt.empty() && d.mountedAt == drive)) {
                d.disc = false;
                d.mountedAt.clear();
            }
        }
    }
    void closeDoor(const std::string& drive) override { calls.push_back("insert " + drive); }
    bool label(const std::string& path, std::string& label) override
    {
        for (const auto& [device, d] : devices) {
            if (d.hasLabel && (path == device || path == d.mountedAt)) {
                label = d.label;
                return true;
            }
        }
        return false;
    }
    int driveType(const std::string& path) override
    {
        for (const auto& [device, d] : devices)
            if (path == device || (!d.mountedAt.empty() && path == d.mountedAt))
                return DriveCdrom;
        return DriveFixed;
    }

    // Puts a disc (the folder content) into device, mounted there at once.
    void insert(const std::string& device, const std::string& content, const std::string& label)
    {
        Drive& d = devices[device];
        d.disc = true;
        d.mountedAt = content;
        d.mountTo = content;
        d.label = label;
        d.hasLabel = true;
    }

    std::map<std::string, Drive> devices;
    std::vector<DriveEntry> volumes;
    std::vector<std::string> calls;
};

} // namespace createkit
