// The wildcard matcher against glibc fnmatch(3), and the folder walk against
// nftw(3) (physical walk, stat of every entry) on the same generated tree.
#include "base/folderwalk.h"
#include "base/text.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fnmatch.h>
#include <fstream>
#include <ftw.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Builds 1000 names. Stem i % 6 and extension (i / 6) % 6 pair every stem with every extension.
// For example, i = 7 gives "readme7.txt", and the last extension is empty, so some names have no
// dot.
std::vector<std::string> sampleNames()
{
    std::vector<std::string> names;
    const char* stems[] = {"track", "readme", "dirinfo", "setup", "photo_2004_summer", "file_id"};
    const char* exts[] = {".mp3", ".txt", ".diz", ".exe", ".jpg", ""};
    for (int i = 0; i < 1000; ++i)
        names.push_back(std::string(stems[i % 6]) + std::to_string(i) + exts[(i / 6) % 6]);
    return names;
}

// Built on the first call and then shared by both matchers, so they see identical input.
const std::vector<std::string>& names()
{
    static const std::vector<std::string> n = sampleNames();
    return n;
}

const char* const kMasks[] = {"*.mp3", "*info*.txt", "file*id.diz", "track?1*"};

void MatchMask_Typical(benchmark::State& state)
{
    for (auto _ : state) {
        int hits = 0;
        for (const std::string& name : names())
            for (const char* mask : kMasks)
                hits += MatchMask(name, mask);
        benchmark::DoNotOptimize(hits);
    }
    // Items are name–mask pairs: 1000 names × 4 masks per iteration.
    state.SetItemsProcessed(state.iterations() * names().size() * 4);
}

void fnmatch_Typical(benchmark::State& state)
{
    for (auto _ : state) {
        int hits = 0;
        for (const std::string& name : names())
            for (const char* mask : kMasks)
                hits += ::fnmatch(mask, name.c_str(), FNM_NOESCAPE) == 0;
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * names().size() * 4);
}

// 40 'a's against a mask that fails only at its end.
const std::string kHostileName(40, 'a');
// Each '*' can absorb any number of 'a's, so a backtracking matcher can try many splits before the
// missing 'b' ends it.
const char* const kHostileMask = "*a*a*a*a*a*b";

void MatchMask_Hostile(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(MatchMask(kHostileName, kHostileMask));
}

void fnmatch_Hostile(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(::fnmatch(kHostileMask, kHostileName.c_str(), FNM_NOESCAPE));
}

// 100 folders of 10 sub-folders with 20 files each: 1,100 folders, 20,000 files.
const fs::path& tree()
{
    // Built once on first use under a fresh mkdtemp folder. Each file holds its index as text, so
    // files are 1 or 2 bytes long.
    static const fs::path root = [] {
        char pattern[] = "/tmp/kodal-bench-walk-XXXXXX";
        fs::path r = ::mkdtemp(pattern);
        for (int a = 0; a < 100; ++a) {
            for (int b = 0; b < 10; ++b) {
                const fs::path dir =
                    r / ("folder" + std::to_string(a)) / ("sub" + std::to_string(b));
                fs::create_directories(dir);
                for (int f = 0; f < 20; ++f)
                    std::ofstream(dir / ("file" + std::to_string(f) + ".dat")) << f;
            }
        }
        return r;
    }();
    return root;
}

void WalkFolder_Tree(benchmark::State& state)
{
    const std::string root = tree().string();
    for (auto _ : state) {
        int64_t files = 0, bytes = 0;
        WalkFolder(
            root, "*.*",
            [&](const std::string&, const WalkEntry& e) {
                ++files;
                bytes += e.Size;
            },
            [&](const std::string&, const std::string&) {}, true, {}, {}, {}, true);
        benchmark::DoNotOptimize(bytes);
        // Each iteration checks that all 20,000 files were seen, and reports an error otherwise.
        if (files != 20000)
            state.SkipWithError("the walk missed files");
    }
}

// Globals because the nftw callback gets no context pointer.
int64_t g_ftwFiles = 0, g_ftwBytes = 0;

int countEntry(const char*, const struct stat* st, int type, FTW*)
{
    // Regular files and symbolic links count; with FTW_PHYS links are reported as FTW_SL and not
    // followed. Returning 0 continues the walk.
    if (type == FTW_F || type == FTW_SL) {
        ++g_ftwFiles;
        g_ftwBytes += st->st_size;
    }
    return 0;
}

void nftw_Tree(benchmark::State& state)
{
    const std::string root = tree().string();
    for (auto _ : state) {
        g_ftwFiles = g_ftwBytes = 0;
        ::nftw(root.c_str(), countEntry, 64, FTW_PHYS);
        benchmark::DoNotOptimize(g_ftwBytes);
        if (g_ftwFiles != 20000)
            state.SkipWithError("nftw missed files");
    }
}

} // namespace

BENCHMARK(MatchMask_Typical);
BENCHMARK(fnmatch_Typical);
BENCHMARK(MatchMask_Hostile);
BENCHMARK(fnmatch_Hostile);
BENCHMARK(WalkFolder_Tree)->Unit(benchmark::kMillisecond);
BENCHMARK(nftw_Tree)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // tree() builds the folder if no walk benchmark has run yet, and the folder is then removed.
    fs::remove_all(tree());
    return 0;
}
