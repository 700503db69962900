/*
 * Renames a file Kodal refused to read to a time-stamped name in the same place.
 */
#include "base/keepaside.h"

#include "base/logs.h"
#include "platform/io/files.h"

#include <cerrno>
#include <cstdio>

std::string KeepDamagedFileAside(const std::string& path, int& error)
{
    std::string aside = path + ".damaged-" + FormatTimeStamp("yyyymmdd-hhnnss");
    // When that name is already taken within the same second, the milliseconds are added, for
    // example "-042".
    if (pathExists(aside))
        aside += "-" + FormatTimeStamp("zzz");
    if (std::rename(path.c_str(), aside.c_str()) != 0) {
        error = errno;
        return {};
    }
    error = 0;
    return aside;
}
