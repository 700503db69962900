// Writes an "FSI Std" image of many files for the listing benchmark
// (bench/imagemaker.h: the scanner's layout, one file in ten described).
#include "bench/benchargs.h"
#include "bench/imagemaker.h"

#include <cstdio>

int main(int argc, char** argv)
{
    long long files = 1000000;
    long long folders = 50000;
    benchargs::Parser args(
        "bench_catalog_image [--files N] [--folders N] IMAGE",
        "Writes an image of generated files, laid out as the scanner lays one out.");
    args.number("--files", &files, "file objects (default 1000000)");
    args.number("--folders", &folders, "folder objects (default 50000)");
    const std::vector<std::string> pos = args.parse(argc, argv, 1, 1);
    if (files > 20000000 || folders > 1000000)
        args.fail("at most 20000000 files and 1000000 folders");
    benchimage::ImageMaker maker(20240504);
    const int32_t saved =
        maker.make(pos[0], static_cast<int>(files), static_cast<int>(folders), "Listing benchmark");
    if (saved != KVS_OK) {
        std::fprintf(stderr, "save failed: %d\n", saved);
        return 1;
    }
    return 0;
}
