#pragma once
// Keeping a file Kodal refused to read beside the new one, so a damaged file
// never silently costs the user what it held.

#include <string>

// Renames path to path + ".damaged-<yyyymmdd-hhnnss>" (with "-<ms>" added when
// that name is taken) and returns the new name; on failure returns "" and
// sets error to the errno.
std::string KeepDamagedFileAside(const std::string& path, int& error);
