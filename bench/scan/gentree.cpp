// Makes a test tree for the scan benchmark: empty files with varied names of
// 10 to 30 characters and varied modification times, spread over folders in
// two levels.
//
//   bench_scan_gentree ROOT [files] [folders]
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 _-";
const char* const kExtensions[] = {".mp3", ".jpg", ".txt", ".avi", ".pdf", ".flac", ".doc", ".zip"};

std::string makeName(std::mt19937_64& rng, bool withExtension)
{
    const std::size_t length = 10 + rng() % 21; // 10..30 characters in all
    std::string ext = withExtension ? kExtensions[rng() % 8] : "";
    std::string name;
    while (name.size() + ext.size() < length)
        name += kAlphabet[rng() % (sizeof kAlphabet - 1)];
    if (name.front() == ' ')
        name.front() = 'x';
    return name + ext;
}

int makeFolder(int parent, const std::string& name)
{
    if (::mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST)
        return -1;
    return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ROOT [files] [folders]\n", argv[0]);
        return 2;
    }
    const long files = argc > 2 ? std::atol(argv[2]) : 1000000;
    const long folders = argc > 3 ? std::atol(argv[3]) : 1000;
    ::mkdir(argv[1], 0755);
    const int root = ::open(argv[1], O_RDONLY | O_DIRECTORY);
    if (root < 0 || files < 0 || folders < 1) {
        std::perror(argv[1]);
        return 1;
    }
    std::mt19937_64 rng(20240601);
    // About sqrt(folders) top folders, each with the same number of sub-folders.
    const long top = std::max(1L, static_cast<long>(std::sqrt(static_cast<double>(folders))));
    const long perTop = std::max(0L, (folders - top) / top);
    const long leaves = top * (1 + perTop);
    long made = 0;
    long leaf = 0;
    const struct timespec base = {1262304000, 0}; // 2010-01-01
    for (long t = 0; t < top; ++t) {
        const int topFd = makeFolder(root, makeName(rng, false));
        for (long s = -1; s < perTop; ++s) {
            const int fd = s < 0 ? topFd : makeFolder(topFd, makeName(rng, false));
            if (fd < 0) {
                std::perror("mkdir");
                return 1;
            }
            const long count = files * (leaf + 1) / leaves - files * leaf / leaves;
            ++leaf;
            for (long i = 0; i < count; ++i) {
                const std::string name = makeName(rng, true);
                const int f = ::openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                if (f < 0) {
                    if (errno == EEXIST)
                        continue; // a repeated name: one file fewer
                    std::perror("create");
                    return 1;
                }
                // Times over fourteen years, so that files do not share one stamp.
                const struct timespec when = {base.tv_sec + static_cast<time_t>(rng() % 441504000),
                                              0};
                const struct timespec times[2] = {when, when};
                ::futimens(f, times);
                ::close(f);
                ++made;
            }
            if (s >= 0)
                ::close(fd);
        }
        ::close(topFd);
    }
    std::printf("%ld files in %ld folders\n", made, leaves);
    return 0;
}
