// Start-up with a large collection: makes a generated Images folder (images
// in category folders, laid out as the scanner lays them out) and loads it
// with Images_LoadAll, as the program does at start.
//
//   bench_startup make [--images N] [--files N] [--categories N] IMAGES
//   bench_startup load IMAGES
//
// load prints key=value lines: images, files, wall_s, cpu_s, rss_kib (growth
// of the resident set), peak_rss_kib, name_bytes, bytes_per_file_beyond_names,
// splash_updates and the longest time between two splash updates
// (splash_gap_s: how long the window would go without a repaint).
#include "base/globals.h"
#include "base/ui.h"
#include "bench/benchargs.h"
#include "bench/imagemaker.h"
#include "core/catalog/readahead.h"
#include "core/catalog/registry.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <time.h>

namespace {

namespace fs = std::filesystem;

// Only differences between two readings mean anything, because the steady clock's epoch is
// unspecified.
double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Counts processor time of every thread in the process. With load-ahead spreading the work over
// threads, cpu_s can exceed wall_s.
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// VmRSS and VmHWM of this process, KiB.
void memory(long& rss, long& peak)
{
    // Each line looks like "VmRSS:   123456 kB". substr(6) keeps the spaces and the number, and
    // std::stol skips the leading blanks and stops at " kB", giving 123456. If the file cannot be
    // read, both outputs keep whatever the caller put in them.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            peak = std::stol(line.substr(6));
        else if (line.rfind("VmRSS:", 0) == 0)
            rss = std::stol(line.substr(6));
    }
}

// The splash as the program shows it: only the moments it is updated.
class SplashClock : public Ui
{
public:
    // Each splash call counts as one moment the window would repaint; the text and the fraction
    // are not kept.
    void splashText(std::string_view) override { tick(); }
    void splashProgress(double) override { tick(); }
    // Messages go to stderr so that load problems stay visible without a window; the title and
    // icon are dropped.
    void message(std::string_view text, std::string_view, UiIcon) override
    {
        std::fprintf(stderr, "message: %.*s\n", static_cast<int>(text.size()), text.data());
    }
    // Call this right before the load. m_last starts at 0, so without it the first gap would be
    // the whole steady-clock reading.
    void start() { m_last = wallSeconds(); }
    int updates = 0;
    double longestGap = 0;

private:
    // A gap runs from start() or the previous update to this one. The stretch after the last
    // update until the load returns is never measured.
    void tick()
    {
        const double now = wallSeconds();
        longestGap = std::max(longestGap, now - m_last);
        m_last = now;
        ++updates;
    }
    double m_last = 0;
};

// Image i goes into category folder i % categories, so with 20 categories image 45 lands in cat005
// as disc00045.fsi.kvs. The name buffer is reused for the folder name and then for the file name.
int make(const std::string& folder, long long images, long long files, long long categories)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    benchimage::ImageMaker maker(20240701);
    for (long long i = 0; i < images; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "cat%03lld", i % categories);
        const fs::path dir = fs::path(folder) / name;
        fs::create_directories(dir, ec);
        std::snprintf(name, sizeof name, "disc%05lld.fsi.kvs", i);
        // Files spread evenly; about 200 files to a folder.
        const long long count = files * (i + 1) / images - files * i / images;
        // With 10000 files this passes 50 folders; an image with fewer than 400 files gets one
        // folder.
        const int32_t saved = maker.make((dir / name).string(), static_cast<int>(count),
                                         static_cast<int>(std::max(1LL, count / 200)), name);
        // Writing stops at the first failure. Images already written stay on disk.
        if (saved != KVS_OK) {
            std::fprintf(stderr, "cannot write %s: %d\n", (dir / name).c_str(), saved);
            return 1;
        }
    }
    return 0;
}

// setUi must come before Images_LoadAll so that splash calls reach the clock. It is reset
// afterwards because splash dies with this frame. Memory is sampled outside the timed span.
int load(const std::string& folder)
{
    SplashClock splash;
    setUi(&splash);
    long rss0 = 0, peak0 = 0;
    memory(rss0, peak0);
    const double w0 = wallSeconds(), c0 = cpuSeconds();
    splash.start();
    Images_LoadAll(folder);
    const double wall = wallSeconds() - w0, cpu = cpuSeconds() - c0;
    long rss1 = 0, peak1 = 0;
    memory(rss1, peak1);
    setUi(nullptr);

    long long images = 0, fileObjects = 0, nameBytes = 0;
    // Only loaded slots count. A file is an object node for which kvs_oRead returns the slot's
    // FileMaskId, and its item length is added to name_bytes.
    for (VirtualPanel& p : Slots) {
        if (!p.Loaded)
            continue;
        ++images;
        KvsItemValue item{};
        for (int32_t id = 0; id < p.DB.NodeCount; ++id) {
            if (p.DB.NodeKinds[id] != KVS_KIND_OBJECT ||
                kvs_oRead(&p.DB, id, &item, 1) != p.FileMaskId)
                continue;
            ++fileObjects;
            nameBytes += item.length;
        }
    }
    // Growth in bytes. For example, 1,000,000 KiB of growth, 300,000,000 name bytes and 10,000,000
    // files give (1,024,000,000 − 300,000,000) / 10,000,000 = 72.4 bytes per file. When there are
    // no files the figure is 0.0.
    const double grown = static_cast<double>(rss1 - rss0) * 1024.0;
    std::printf("images=%lld\nfiles=%lld\nwall_s=%.3f\ncpu_s=%.3f\nrss_kib=%ld\npeak_rss_kib=%ld\n"
                "name_bytes=%lld\nbytes_per_file_beyond_names=%.1f\nsplash_updates=%d\n"
                "splash_gap_s=%.3f\n",
                images, fileObjects, wall, cpu, rss1 - rss0, peak1, nameBytes,
                fileObjects > 0
                    ? (grown - static_cast<double>(nameBytes)) / static_cast<double>(fileObjects)
                    : 0.0,
                splash.updates, splash.longestGap);
    // A folder with no loadable image makes the run fail.
    return images > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    long long images = 1000;
    long long files = 10000000;
    long long categories = 20;
    bool inTurn = false;
    benchargs::Parser args("bench_startup make [--images N] [--files N] [--categories N] IMAGES\n"
                           "       bench_startup load [--in-turn] IMAGES",
                           "make: writes generated images into category folders below IMAGES;\n"
                           "load: loads every image below IMAGES with Images_LoadAll and prints\n"
                           "key=value lines (time, memory, splash updates).");
    args.number("--images", &images, "images to make (default 1000)");
    args.number("--files", &files, "files in all images together (default 10000000)");
    args.number("--categories", &categories, "category folders (default 20)");
    args.flag("--in-turn", &inTurn, "load: one image after the other, on one thread");
    // Exactly two positionals are accepted: the command and the folder.
    const std::vector<std::string> pos = args.parse(argc, argv, 2, 2);
    if (pos[0] == "make") {
        if (images < 1 || images > SLOT_COUNT || categories < 1 || files > 100000000 ||
            files / images > 20000000)
            args.fail("1 to 1025 images, at least 1 category, at most 100000000 files");
        return make(pos[1], images, files, categories);
    }
    if (pos[0] == "load") {
        // --in-turn switches load-ahead off, so the images load one after another.
        SetImagesLoadAhead(!inTurn);
        return load(pos[1]);
    }
    // Any command other than make or load is rejected.
    args.fail("expected make or load, not \"" + pos[0] + "\"");
}
