// Makes a test tree for the scan and search benchmarks: files with varied
// names of 10 to 30 characters (one in nine or so ends in ".mp3") and varied
// modification times, spread over folders in two levels. Files are empty
// unless --tags is given: then every ".mp3" file gets a size of up to 8 MiB
// (a sparse file, one block on disk) ending in an ID3v1 tag, as a music
// collection has, so a scan pays for reading tags as it would there. With
// --sizes every other file gets a size of up to 1 MiB (sparse, no block), as
// the duplicates benchmark needs files that are not all empty.
#include "bench/benchargs.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 _-";
const char* const kExtensions[] = {".mp3", ".jpg", ".txt", ".avi", ".pdf", ".flac", ".doc", ".zip"};
const char* const kWords[] = {"Blue", "River", "Night", "Song",   "Love",  "Road",  "Light",
                              "Fire", "Rain",  "Heart", "Summer", "Dream", "Stone", "Wind",
                              "Gold", "Ghost", "City",  "Ocean",  "Star",  "Home"};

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

std::string words(std::mt19937_64& rng, int count)
{
    std::string s;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            s += ' ';
        s += kWords[rng() % (sizeof kWords / sizeof kWords[0])];
    }
    return s;
}

// An ID3v1 tag: title, artist, album, year, comment, genre.
void makeTag(std::mt19937_64& rng, char tag[128])
{
    std::memset(tag, 0, 128);
    std::memcpy(tag, "TAG", 3);
    auto put = [&](int at, int size, const std::string& text) {
        std::memcpy(tag + at, text.data(),
                    std::min<std::size_t>(text.size(), static_cast<std::size_t>(size)));
    };
    put(3, 30, words(rng, 2 + static_cast<int>(rng() % 3)));
    put(33, 30, words(rng, 1 + static_cast<int>(rng() % 2)));
    put(63, 30, words(rng, 2));
    put(93, 4, std::to_string(1960 + rng() % 64));
    tag[127] = static_cast<char>(rng() % 148);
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
    long long files = 1000000;
    long long folders = 1000;
    bool tags = false;
    bool sizes = false;
    benchargs::Parser args("bench_scan_gentree [--files N] [--folders N] [--tags] [--sizes] ROOT",
                           "Makes a tree of files below ROOT (made when missing) for the scan\n"
                           "and search benchmarks. The same options give the same tree.");
    args.number("--files", &files, "files in all (default 1000000)");
    args.number("--folders", &folders, "folders in two levels (default 1000)");
    args.flag("--tags", &tags, "\".mp3\" files get sizes and ID3v1 tags");
    args.flag("--sizes", &sizes, "files other than tagged ones get sizes (sparse)");
    const std::vector<std::string> pos = args.parse(argc, argv, 1, 1);
    if (folders < 1)
        args.fail("--folders needs at least 1");
    const std::string& rootPath = pos[0];
    ::mkdir(rootPath.c_str(), 0755);
    const int root = ::open(rootPath.c_str(), O_RDONLY | O_DIRECTORY);
    if (root < 0) {
        std::perror(rootPath.c_str());
        return 1;
    }
    std::mt19937_64 rng(20240601);
    std::mt19937_64 tagRng(20240602); // apart, so names stay those of a tree without tags
    // About sqrt(folders) top folders, each with the same number of sub-folders.
    const long long top =
        std::max(1LL, static_cast<long long>(std::sqrt(static_cast<double>(folders))));
    const long long perTop = std::max(0LL, (folders - top) / top);
    const long long leaves = top * (1 + perTop);
    long long made = 0;
    long long leaf = 0;
    const struct timespec base = {1262304000, 0}; // 2010-01-01
    for (long long t = 0; t < top; ++t) {
        const int topFd = makeFolder(root, makeName(rng, false));
        for (long long s = -1; s < perTop; ++s) {
            const int fd = s < 0 ? topFd : makeFolder(topFd, makeName(rng, false));
            if (fd < 0) {
                std::perror("mkdir");
                return 1;
            }
            const long long count = files * (leaf + 1) / leaves - files * leaf / leaves;
            ++leaf;
            for (long long i = 0; i < count; ++i) {
                const std::string name = makeName(rng, true);
                const int f = ::openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                if (f < 0) {
                    if (errno == EEXIST)
                        continue; // a repeated name: one file fewer
                    std::perror("create");
                    return 1;
                }
                if (tags && name.ends_with(".mp3")) {
                    char tag[128];
                    makeTag(tagRng, tag);
                    const off_t size = 4096 + static_cast<off_t>(tagRng() % (8u << 20));
                    if (::pwrite(f, tag, sizeof tag, size - 128) != 128) {
                        std::perror("write");
                        return 1;
                    }
                } else if (sizes &&
                           ::ftruncate(f, 1 + static_cast<off_t>(tagRng() % (1u << 20))) != 0) {
                    std::perror("truncate");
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
    std::printf("%lld files in %lld folders\n", made, leaves);
    return 0;
}
