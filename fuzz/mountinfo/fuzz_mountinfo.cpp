// Mount tables come from the kernel, but a view can point anywhere: parsing and
// the look-ups over what was parsed must hold for any bytes.
#include "platform/mounts.h"
#include "platform/volumes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto mounts = parseMountInfo(text);
    for (const auto& m : mounts) {
        if (m.mountPoint.empty() || m.mountPoint.front() != '/')
            std::abort();
        const MountEntry* found = findMountOf(mounts, m.mountPoint + "/sub");
        // Every mount point holds its own sub-folders (or a later mount on top does).
        if (!found || found->mountPoint.size() < m.mountPoint.size())
            std::abort();
        (void)isUserMount(m);
        (void)deriveVolumeSerial(m.source, m.fsType);
    }
    (void)normalizeAbsolutePath(text);
    (void)unescapeMountField(text);
    return 0;
}
