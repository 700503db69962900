// Builds, saves and loads an image-shaped store database the way the scanner
// makes one: header directories, the two masks, folder objects (name, link)
// and file objects (name, size, time) appended with kvs_tlAdd.
//
//   bench_kvs_image build [--files N] [--folders N] IMAGE LISTING
//   bench_kvs_image load IMAGE
//
// Prints key=value lines; bench/store/run.sh turns them into a report.
#include "bench/benchargs.h"
#include "platform/kvs/kvs.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Wall seconds from start to now on the steady clock.
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Processor time of this process: on a machine shared with other work it
// shows what the wall time would be on an idle one (waits for the disk aside).
double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// One generated file: a size in bytes and a packed DOS date-time, as makeTree fills them.
struct FileRec
{
    std::string name;
    int64_t size;
    int32_t time;
};

// subfolders holds indices into the same vector that holds this record.
struct FolderRec
{
    std::string name;
    std::vector<int> subfolders; // indices into the folder table
    std::vector<FileRec> files;
};

// A catalogue tree: top folders with sub-folders, files spread evenly.
std::vector<FolderRec> makeTree(int fileCount, int folderCount, std::vector<int>& top)
{
    // The fixed seed makes runs with equal counts build the same tree and listing, so their
    // figures can be compared.
    std::mt19937_64 rng(20240601);
    // There are 65 characters, including a space, so names can contain blanks. sizeof alphabet − 1
    // leaves out the terminating NUL.
    const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 _-";
    const char* extensions[] = {".mp3", ".jpg", ".txt", ".avi", ".pdf", ".flac", ".doc", ".zip"};
    auto name = [&](std::size_t len) {
        std::string s;
        for (std::size_t i = 0; i < len; ++i)
            s += alphabet[rng() % (sizeof alphabet - 1)];
        return s;
    };
    std::vector<FolderRec> folders(static_cast<std::size_t>(folderCount));
    // One top folder per 200 folders, at least one. For example, 50,000 folders give 250 top
    // folders. Folder i ≥ 250 becomes a child of top folder i % 250, so the tree is always two
    // levels deep.
    const int topCount = std::max(1, folderCount / 200);
    for (int i = 0; i < folderCount; ++i) {
        // Folder names are 6 to 20 characters long.
        folders[static_cast<std::size_t>(i)].name = name(6 + rng() % 15);
        if (i < topCount)
            top.push_back(i);
        else
            folders[static_cast<std::size_t>(i % topCount)].subfolders.push_back(i);
    }
    for (int f = 0; f < fileCount; ++f) {
        FileRec r;
        const char* ext = extensions[rng() % 8];
        r.name = name(10 + rng() % 21 - std::strlen(ext)) + ext; // 10 to 30 bytes
        // The size is uniform below 2^k, with k from 10 to 32. For example, k = 10 gives 0 to
        // 1023, and the largest bound is 4 GiB.
        r.size = static_cast<int64_t>(rng() % (uint64_t{1} << (10 + rng() % 23)));
        // A packed DOS date-time of 1990-2025.
        const uint32_t year = 10 + rng() % 36, month = 1 + rng() % 12, day = 1 + rng() % 28;
        // Seconds run from 0 to 29 because DOS time stores two-second units. A year offset of at
        // most 45 shifted by 25 is 1,509,949,440, which still fits a positive int32.
        const uint32_t hour = rng() % 24, minute = rng() % 60, second = rng() % 30;
        r.time = static_cast<int32_t>(year << 25 | month << 21 | day << 16 | hour << 11 |
                                      minute << 5 | second);
        // Files are dealt round-robin over all folders, top folders included, so folder sizes
        // differ by at most one file.
        folders[static_cast<std::size_t>(f % folderCount)].files.push_back(std::move(r));
    }
    return folders;
}

// Holds references only, so db and folders must outlive it. The masks must be set before folder()
// is called.
struct Builder
{
    KvsDB& db;
    const std::vector<FolderRec>& folders;
    int32_t dirMask = 0;
    int32_t fileMask = 0;

    // The first free id is taken before kvs_oCreate uses it, and the new object is appended to the
    // given list.
    int32_t object(int32_t mask, int32_t list)
    {
        const int32_t id = kvs_GetFirstFree(&db);
        kvs_oCreate(&db, id, mask, 1);
        kvs_tlAdd(&db, list, id);
        return id;
    }
    // Items are addressed by their order in the masks built in build(). For a folder, 0 is name
    // and 2 is link, which holds the children. For a file, 0 is name, 2 is size and 3 is time; diz
    // (1) is never created. Subfolders are added before files, the same order writeListing uses.
    void folder(int index, int32_t list)
    {
        const FolderRec& f = folders[static_cast<std::size_t>(index)];
        const int32_t obj = object(dirMask, list);
        int32_t item = 0;
        kvs_oItemCreate(&db, obj, 0, &item);
        kvs_sSet(&db, item, f.name);
        int32_t children = 0;
        kvs_oItemCreate(&db, obj, 2, &children);
        for (int sub : f.subfolders)
            folder(sub, children);
        for (const FileRec& r : f.files) {
            const int32_t file = object(fileMask, children);
            kvs_oItemCreate(&db, file, 0, &item);
            kvs_sSet(&db, item, r.name);
            kvs_oItemCreate(&db, file, 2, &item);
            kvs_iSet(&db, item, r.size);
            kvs_oItemCreate(&db, file, 3, &item);
            kvs_iSet(&db, item, r.time);
        }
    }
};

// Only files get lines, as "/top/sub/name<TAB>size<TAB>time". The walk is depth-first with
// subfolders first, matching Builder::folder.
void writeListing(const std::vector<FolderRec>& folders, const std::vector<int>& top,
                  const std::string& file)
{
    std::ofstream out(file, std::ios::binary);
    std::string line;
    // A lambda cannot name itself, so it receives itself as self to recurse.
    auto walk = [&](auto&& self, int index, const std::string& parent) -> void {
        const FolderRec& f = folders[static_cast<std::size_t>(index)];
        const std::string path = parent + "/" + f.name;
        for (int sub : f.subfolders)
            self(self, sub, path);
        for (const FileRec& r : f.files) {
            line = path + "/" + r.name + "\t" + std::to_string(r.size) + "\t" +
                   std::to_string(r.time) + "\n";
            out.write(line.data(), static_cast<std::streamsize>(line.size()));
        }
    };
    for (int t : top)
        walk(walk, t, "");
}

// Name bytes are summed before the clock starts, so tree generation and counting stay out of
// build_s.
int build(const std::string& image, const std::string& listing, int files, int folderCount)
{
    std::vector<int> top;
    const auto folders = makeTree(files, folderCount, top);
    uint64_t nameBytes = 0;
    for (const FolderRec& f : folders) {
        nameBytes += f.name.size();
        for (const FileRec& r : f.files)
            nameBytes += r.name.size();
    }

    KvsDB db{};
    const auto start = Clock::now();
    const double startCpu = cpuSeconds();
    kvs_dbStart(&db);
    kvs_dbCreateDefault(&db, 0);
    kvs_sSet(&db, 0, "Benchmark disc");
    const int32_t imageDir = kvsq_dsCreateDir(&db, 1, ".conf");
    kvsq_dsCreateDir(&db, 1, "image");
    kvsq_dsCreateDir(&db, 1, "roots");
    kvsq_dsCreateDir(&db, 1, "rps");
    kvs_dsWriteString(&db, "roots/default", "/media/cdrom", 1, 4);
    kvs_dsWriteString(&db, ".conf/format/id", "FSI Std", 1, 4);
    kvs_dsWriteInt32(&db, ".conf/format/ver", 3, 1, 4);
    kvs_dsWriteString(&db, ".conf/info/program", "Kodal 0.93", 1, 4);
    int32_t dirList = 0, fileList = 0;
    // These directories receive the mask ids through kvs_tlAdd once the masks exist.
    kvs_dsForceCreateDir(&db, ".conf/masks/dir", &dirList, 1, 4);
    kvs_dsForceCreateDir(&db, ".conf/masks/file", &fileList, 1, 4);
    (void)imageDir;
    Builder b{db, folders};
    b.dirMask = kvs_GetFirstFree(&db);
    // The order items are added here fixes the indices Builder::folder uses: name 0, diz 1, link
    // 2.
    kvs_omCreate(&db, b.dirMask, "DirMask", 0);
    kvs_omAddItem(&db, b.dirMask, "name", KVS_ITEM_TEXT, 0, 0, 0);
    kvs_omAddItem(&db, b.dirMask, "diz", KVS_ITEM_TEXT, 0, 0, 0);
    kvs_omAddItem(&db, b.dirMask, "link", KVS_ITEM_LIST, 0, 0, 0);
    kvs_tlAdd(&db, dirList, b.dirMask);
    b.fileMask = kvs_GetFirstFree(&db);
    // File mask indices: name 0, diz 1, size 2, time 3.
    kvs_omCreate(&db, b.fileMask, "FileMask", 0);
    kvs_omAddItem(&db, b.fileMask, "name", KVS_ITEM_TEXT, 0, 0, 0);
    kvs_omAddItem(&db, b.fileMask, "diz", KVS_ITEM_TEXT, 0, 0, 0);
    kvs_omAddItem(&db, b.fileMask, "size", KVS_ITEM_SIZE, 0, 0, 0);
    kvs_omAddItem(&db, b.fileMask, "time", KVS_ITEM_TIME, 0, 0, 0);
    kvs_tlAdd(&db, fileList, b.fileMask);
    // The top folders are appended to the list found at "image", so every folder and file hangs
    // below it.
    const int32_t imageList = kvsq_d2GetR(&db, "image");
    for (int t : top)
        b.folder(t, imageList);
    // build_s covers everything from kvs_dbStart to the last file object, and nothing of the save.
    const double buildSeconds = secondsSince(start);
    const double buildCpu = cpuSeconds() - startCpu;

    const auto saveStart = Clock::now();
    const double saveStartCpu = cpuSeconds();
    // The save is timed on its own, and figures are printed only if it succeeds.
    const int32_t saved = kvs_dbSave(&db, image, 2);
    const double saveSeconds = secondsSince(saveStart);
    const double saveCpu = cpuSeconds() - saveStartCpu;
    if (saved != KVS_OK) {
        std::fprintf(stderr, "save failed: %d\n", saved);
        return 1;
    }
    std::printf("files=%d\nfolders=%d\nnodes=%d\nname_bytes=%llu\n", files, folderCount,
                db.NodeCount, static_cast<unsigned long long>(nameBytes));
    std::printf("build_s=%.3f\nsave_s=%.3f\n", buildSeconds, saveSeconds);
    std::printf("build_cpu_s=%.3f\nsave_cpu_s=%.3f\n", buildCpu, saveCpu);
    kvs_dbDestroy(&db);
    // The listing is written after the database is freed and outside every timed span.
    writeListing(folders, top, listing);
    return 0;
}

// Resident memory of this process now. The store maps its large tables
// from the system directly, so the heap alone would not show them.
std::size_t residentBytes()
{
    // The second field of statm is resident pages, scaled here by the page size. For example, 1000
    // pages of 4096 bytes give 4,096,000 bytes.
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// ru_maxrss is the high-water mark in KiB on Linux. It never falls, so a later difference shows
// only how far a step pushed it past the earlier peak.
long maxRssKb()
{
    struct rusage ru
    {
    };
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

// Reads the whole file in 1 MiB chunks into one string reserved at the file's size, timing plain
// reading of the same bytes that the load reads next.
double readSeconds(const std::string& file, std::size_t& bytes, double& cpu)
{
    const auto start = Clock::now();
    const double startCpu = cpuSeconds();
    const int fd = ::open(file.c_str(), O_RDONLY);
    std::vector<char> buf(std::size_t{1} << 20);
    bytes = 0;
    std::string all;
    all.reserve(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)));
    ::lseek(fd, 0, SEEK_SET);
    for (;;) {
        // Reading ends at end of file (0) or on an error (−1).
        const ssize_t r = ::read(fd, buf.data(), buf.size());
        if (r <= 0)
            break;
        all.append(buf.data(), static_cast<std::size_t>(r));
        bytes += static_cast<std::size_t>(r);
    }
    ::close(fd);
    cpu = cpuSeconds() - startCpu;
    return secondsSince(start);
}

// The read runs first. The resident baseline and the peak are taken after it, so the buffer the
// read used does not count towards the load's growth.
int load(const std::string& image)
{
    std::size_t fileBytes = 0;
    double readCpu = 0;
    const double readS = readSeconds(image, fileBytes, readCpu);
    const std::size_t residentBefore = residentBytes();
    const long rssBefore = maxRssKb();
    KvsDB db{};
    const auto start = Clock::now();
    const double startCpu = cpuSeconds();
    const int32_t r = kvs_dbLoad(&db, image, 3);
    const double loadS = secondsSince(start);
    const double loadCpu = cpuSeconds() - startCpu;
    const std::size_t residentAfter = residentBytes();
    if (r != KVS_OK) {
        std::fprintf(stderr, "load failed: %d\n", r);
        return 1;
    }
    // Count file objects and the bytes of every name, as the readers see them.
    const int32_t fileMask = kvsq_d2GetR(&db, ".conf/masks/file/FileMask");
    uint64_t fileObjects = 0, nameBytes = 0;
    std::string text;
    // Every object node is visited: only those with the file mask count as files, but the name in
    // item 0 of each object, folders too, adds to loaded_name_bytes.
    for (int32_t id = 0; id < db.NodeCount; ++id) {
        if (db.NodeKinds[id] != KVS_KIND_OBJECT)
            continue;
        fileObjects += kvs_oGetMask(&db, id) == fileMask;
        kvso_sGet(&db, kvs_oGetI(&db, id, 0, 0), &text);
        nameBytes += text.size();
    }
    const double resident = static_cast<double>(residentAfter - residentBefore);
    std::printf("file_bytes=%zu\nread_s=%.4f\nload_s=%.3f\n", fileBytes, readS, loadS);
    std::printf("read_cpu_s=%.4f\nload_cpu_s=%.3f\n", readCpu, loadCpu);
    std::printf("resident_bytes=%.0f\nfile_objects=%llu\nloaded_name_bytes=%llu\n", resident,
                static_cast<unsigned long long>(fileObjects),
                static_cast<unsigned long long>(nameBytes));
    // For example, 200,000,000 resident bytes, 30,000,000 name bytes and 1,000,000 files give
    // 170.0.
    std::printf("bytes_per_file_beyond_names=%.1f\n",
                (resident - static_cast<double>(nameBytes)) / static_cast<double>(fileObjects));
    std::printf("peak_rss_growth_kb=%ld\n", maxRssKb() - rssBefore);
    kvs_dbDestroy(&db);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    long long files = 1'000'000;
    long long folders = 50'000;
    benchargs::Parser args("bench_kvs_image build [--files N] [--folders N] IMAGE LISTING\n"
                           "       bench_kvs_image load IMAGE",
                           "build: makes an image-shaped database the way the scanner does, saves\n"
                           "it to IMAGE and its listing to LISTING; load: loads IMAGE. Both print\n"
                           "key=value lines.");
    args.number("--files", &files, "file objects to build (default 1000000)");
    args.number("--folders", &folders, "folder objects to build (default 50000)");
    const std::vector<std::string> pos = args.parse(argc, argv, 2, 3);
    // These bounds keep both counts within int for the casts below.
    if (files > 20'000'000 || folders < 1 || folders > 1'000'000)
        args.fail("at most 20000000 files and 1 to 1000000 folders");
    // The command and the number of positionals must agree: build takes three, load takes two.
    if (pos[0] == "build" && pos.size() == 3)
        return build(pos[1], pos[2], static_cast<int>(files), static_cast<int>(folders));
    if (pos[0] == "load" && pos.size() == 2)
        return load(pos[1]);
    args.fail("expected build IMAGE LISTING or load IMAGE");
}
