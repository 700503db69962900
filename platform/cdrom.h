// Optical drives: the device behind a drive argument, its door and whether a
// disc is in. Everything here is silent on failure: a drive that cannot be
// reached simply does nothing or reports no disc.
#pragma once

#include "platform/mounts.h"

#include <string>
#include <string_view>
#include <vector>

// The optical device (e.g. "/dev/sr0") of a drive: the device itself, or the
// device of the optical disc mounted at or above the path. Empty when the path
// is not on an optical drive or does not exist.
std::string opticalDeviceOf(std::string_view drive, const SystemView& view = realSystem());

// The drive's status through CDROM_DRIVE_STATUS (CDS_NO_DISC, CDS_TRAY_OPEN,
// CDS_DRIVE_NOT_READY, CDS_DISC_OK, ...), or -1 when it cannot be asked.
int cdDriveStatus(const std::string& device);
// A disc is in and readable.
bool cdMediaPresent(const std::string& device, const SystemView& view = realSystem());

// Opens the door, unmounting the disc first (udisks2, when present, so no root
// is needed). Closes the door.
void cdOpenDoor(const std::string& device, const SystemView& view = realSystem());
void cdCloseDoor(const std::string& device);

// Whether a mount of the table has this device as its source.
bool isDeviceMounted(const std::string& device, const SystemView& view = realSystem());

// Runs a program with an argument list (never a shell), its standard streams
// on /dev/null, waiting at most timeoutMs. True when it ran and exited with 0.
bool runProgram(const std::vector<std::string>& argv, int timeoutMs);
