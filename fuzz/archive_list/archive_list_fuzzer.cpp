// Any bytes through the archive listing. Nothing may crash or hang, no entry
// may break the limits, and a listing never says more entries than it gave.
#include "platform/archive/entrylist.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kodal::archive::Limits limits;
    limits.maxEntries = 10000;
    limits.maxNameBytes = 4096;
    uint64_t seen = 0;
    const kodal::archive::ListResult r =
        kodal::archive::listArchiveMemory(data, size, limits, [&](const kodal::archive::Entry& e) {
            ++seen;
            if (e.name.size() > limits.maxNameBytes || e.size < 0)
                std::abort();
            return true;
        });
    if (r.entries != seen || seen > limits.maxEntries)
        std::abort();
    return 0;
}
