/*
 * Reports the module's fixed description and, on this platform, -1 as the Windows version.
 */
#include "auxkit/auxkit.h"

void GetModuleInfo(std::string* info)
{
    if (!info)
        return;
    try {
        *info = "Kodal Additional functions Module, build 9 D561B (Linux); "
                "made by the Kodal developers";
    } catch (...) {
    }
}

int GetWindowsVersion()
{
    return -1;
}
