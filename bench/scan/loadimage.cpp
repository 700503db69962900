// Loads an image file the way a slot does and reports the load time and the
// process's peak and current resident memory afterwards.
//
//   bench_scan_load IMAGE    prints load_s, nodes, peak_rss_kib, rss_kib (key=value)
#include "bench/benchargs.h"
#include "platform/kvs/kvs.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    benchargs::Parser args("bench_scan_load IMAGE",
                           "Loads IMAGE and prints load_s, nodes, peak_rss_kib and rss_kib.");
    const std::string image = args.parse(argc, argv, 1, 1)[0];
    static KvsDB db{};
    const auto start = std::chrono::steady_clock::now();
    const int32_t rc = kvs_dbLoad(&db, image, 3);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (rc != 0) {
        std::fprintf(stderr, "%s: load failed (%d)\n", image.c_str(), rc);
        return 1;
    }
    long peak = 0;
    long rss = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            peak = std::stol(line.substr(6));
        else if (line.rfind("VmRSS:", 0) == 0)
            rss = std::stol(line.substr(6));
    }
    std::printf("load_s=%.3f\nnodes=%d\npeak_rss_kib=%ld\nrss_kib=%ld\n", seconds, db.NodeCount,
                peak, rss);
    kvs_dbDestroy(&db);
    return 0;
}
