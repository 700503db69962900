// kodal-cli volume PATH
#include "auxkit/auxkit.h"
#include "cli/commands.h"
#include "platform/volumes.h"

#include <ostream>

namespace {

// Any type code not listed here prints as "undetermined".
const char* driveTypeName(int type)
{
    switch (type) {
    case DriveNoRootDir:
        return "no such path";
    case DriveRemovable:
        return "removable";
    case DriveFixed:
        return "fixed";
    case DriveRemote:
        return "remote";
    case DriveCdrom:
        return "optical";
    case DriveRamDisk:
        return "RAM disk";
    default:
        return "undetermined";
    }
}

void row(std::ostream& out, const char* name, const std::string& value)
{
    // Pads each label to 14 columns. The longest labels used, "mount point:" and "file system:" at
    // 12 characters, still get two blanks before the value.
    out << name << std::string(14 - std::char_traits<char>::length(name), ' ') << value << "\n";
}

} // namespace

int runVolume(const CliArgs& args, std::ostream& out, std::ostream& err)
{
    if (args.size() != 1 || args[0].empty()) {
        err << "kodal-cli volume: expected one PATH (see kodal-cli volume --help)\n";
        return CliUsage;
    }
    const std::string& path = args[0];
    // Drive-letter forms are refused as usage errors before any volume lookup.
    if (isWindowsDriveForm(path)) {
        err << "kodal-cli volume: \"" << path
            << "\" is a Windows drive; give a mount point or any path on the volume\n";
        return CliUsage;
    }
    const VolumeRef volume = findVolume(path);
    // A path that does not exist returns CliFailed rather than CliUsage.
    if (!volume.exists) {
        err << "kodal-cli volume: \"" << path << "\" does not exist\n";
        return CliFailed;
    }
    const int type = driveTypeOfVolume(volume, realSystem());
    std::string label;
    // Label and serial are read from the given path. Each shows "(unknown)" when its read fails,
    // and a label read as empty shows "(none)".
    const bool hasLabel = GetLabel(path, &label);
    std::uint32_t serial = 0;
    const bool hasSerial = GetSerialNumber(path, &serial);

    row(out, "path:", volume.path);
    row(out, "mount point:", volume.mounted ? volume.mountPoint : "(not mounted)");
    row(out, "file system:", volume.fsType.empty() ? "(unknown)" : volume.fsType);
    row(out, "device:", volume.device.empty() ? "(none)" : volume.device);
    // The raw code is printed beside its name, so an "undetermined" type can still be told apart.
    row(out, "drive type:", std::to_string(type) + " (" + driveTypeName(type) + ")");
    row(out, "label:", !hasLabel ? "(unknown)" : label.empty() ? "(none)" : label);
    row(out, "serial:", hasSerial ? formatVolumeSerial(serial) : "(unknown)");
    return CliOk;
}
