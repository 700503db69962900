// Another cataloguer's file, read as the format this target is built for
// (IMPORT_FORMAT) and built into images in memory (a dry run): whatever the
// bytes, the import ends with images or with an error that says why, never
// both, and never with more objects than its limit.
#include "core/import/import.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ImportOptions options;
    options.DryRun = true;
    options.Format = static_cast<ImportFormat>(IMPORT_FORMAT);
    options.MaxObjects = 20000;
    options.MaxInputBytes = uint64_t{16} << 20;
    const ImportReport report = ImportCatalogueBytes(
        std::string_view(reinterpret_cast<const char*>(data), size), "fuzz", options);
    if (report.Ok == report.Error.empty() && (report.Ok != report.Images.empty())) {
        int64_t objects = 0;
        for (const ImportedImage& image : report.Images)
            objects += image.Folders + image.Files + image.ArchiveEntries;
        if (objects <= options.MaxObjects)
            return 0;
    }
    std::abort();
}
