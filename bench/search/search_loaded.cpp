// The search window's case: every image of an Images folder is loaded once,
// then only the search over all of them is timed, best of several rounds.
// Two sinks: one that only counts hits (the engine alone) and the result rows
// the window fills its list from (texts formatted per hit).
//
//   bench_search_loaded [--rounds N] IMAGES PATTERN mask|word|both
//
// Prints key=value lines: images, hits, count_s, count_cpu_s, rows_s,
// rows_cpu_s (best wall and best CPU seconds).
#include "base/globals.h"
#include "bench/benchargs.h"
#include "core/catalog/registry.h"
#include "core/search/results.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <time.h>

namespace {

class CountSink : public SearchSink
{
public:
    void addHit(const SearchHit& hit) override
    {
        ++hits;
        bytes += hit.caption.size();
    }
    void processEvents() override {}
    int64_t hits = 0;
    std::size_t bytes = 0;
};

class RowSink : public SearchResults
{
public:
    void processEvents() override {}
};

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Best
{
    double wall = 1e30;
    double cpu = 1e30;
};

// Best wall and best CPU time over the rounds (CPU time is the steadier
// figure on a busy machine).
template <typename F>
Best bestOf(int rounds, F&& run)
{
    Best best;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = cpuSeconds();
        run();
        const double cpu = cpuSeconds() - cpuStart;
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best.wall = std::min(best.wall, took.count());
        best.cpu = std::min(best.cpu, cpu);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    long long rounds = 5;
    benchargs::Parser args("bench_search_loaded [--rounds N] IMAGES PATTERN mask|word|both",
                           "Loads every image below IMAGES, then times the search of PATTERN\n"
                           "over them (best of the rounds).");
    args.number("--rounds", &rounds, "rounds (default 5)");
    const std::vector<std::string> pos = args.parse(argc, argv, 3, 3);
    const std::string& how = pos[2];
    if (how != "mask" && how != "word" && how != "both")
        args.fail("the method is mask, word or both, not \"" + how + "\"");
    if (rounds < 1)
        args.fail("--rounds needs at least 1");
    ImagesFolder = pos[0];

    int images = 0;
    for (const ImageFileEntry& e : CollectImageFiles(ImagesFolder)) {
        const int32_t slot = FirstFreeSlot();
        if (slot >= 0 && LoadFSI(ImagesFolder + e.RelPath, slot) == LOADFSI_OK)
            ++images;
    }

    SearchOptions options;
    options.request.text = pos[1];
    options.request.how = how == "mask"   ? SEARCH_HOW_MASK
                          : how == "word" ? SEARCH_HOW_WORD
                                          : SEARCH_HOW_BOTH;
    options.request.comm = false;
    options.groupByImage = false;
    SearchEngine engine;

    CountSink count;
    const Best countTime = bestOf(static_cast<int>(rounds), [&] {
        count.hits = 0;
        engine.Search(options, count);
    });
    RowSink rows;
    const Best rowTime = bestOf(static_cast<int>(rounds), [&] {
        rows.clear();
        engine.Search(options, rows);
    });
    std::printf(
        "images=%d\nhits=%lld\ncount_s=%.4f\ncount_cpu_s=%.4f\nrows_s=%.4f\nrows_cpu_s=%.4f\n",
        images, static_cast<long long>(count.hits), countTime.wall, countTime.cpu, rowTime.wall,
        rowTime.cpu);
    return 0;
}
