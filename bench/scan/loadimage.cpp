// Loads an image file the way a slot does and reports the load time and the
// process's peak and current resident memory afterwards.
//
//   bench_scan_load IMAGE    prints load_s, nodes, peak_rss_kib, rss_kib (key=value)
#include "store/kvs.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s IMAGE\n", argv[0]);
        return 2;
    }
    static KvsDB db{};
    const auto start = std::chrono::steady_clock::now();
    const int32_t rc = kvs_dbLoad(&db, argv[1], 3);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (rc != 0) {
        std::fprintf(stderr, "%s: load failed (%d)\n", argv[1], rc);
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
