// Any bytes through the pack decoder and the INI reader. Nothing may crash or
// hang, and whatever was read must come back unchanged after the writer's text
// is read again.
#include "core/settings/inifile.h"
#include "core/settings/packtext.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    IniFile ini;
    ini.parse(DecodePackText(bytes));

    IniFile again;
    again.parse(ini.toText());
    for (const std::string& section : ini.sectionNames()) {
        if (!again.hasSection(section))
            std::abort();
        for (const auto& [key, value] : ini.entries(section)) {
            if (again.readString(section, key, "\n") != value)
                std::abort();
        }
    }
    if (again.sectionNames() != ini.sectionNames())
        std::abort();
    return 0;
}
