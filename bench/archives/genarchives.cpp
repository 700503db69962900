// Writes archives for the archive benchmark with libarchive: a mixed set
// (zip, 7z, tar.gz, tar.zst, iso; entry counts spread from 1 to a maximum,
// more small archives than large, as on real discs) or the hostile set
// (a zip bomb by ratio, a million empty entries, archives nested ten deep,
// a 7z cut short, names of 64 KiB).
//
//   bench_archives_gen mixed FOLDER [count] [max entries]
//   bench_archives_gen hostile FOLDER
#include <archive.h>
#include <archive_entry.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// One archive member: a folder when folder is set, otherwise a regular file of size zero bytes.
struct Entry
{
    std::string name;
    int64_t size = 0; // bytes of data written (zeros)
    bool folder = false;
};

// Maps a kind name to libarchive's format and filter. Both tar variants use the restricted pax
// format, and iso turns on Rock Ridge. An unknown kind gives false, which write reports as an
// error.
bool setKind(struct archive* a, const std::string& kind)
{
    if (kind == "zip")
        return archive_write_set_format_zip(a) == ARCHIVE_OK;
    if (kind == "7z")
        return archive_write_set_format_7zip(a) == ARCHIVE_OK;
    if (kind == "tar.gz")
        return archive_write_set_format_pax_restricted(a) == ARCHIVE_OK &&
               archive_write_add_filter_gzip(a) == ARCHIVE_OK;
    if (kind == "tar.zst")
        return archive_write_set_format_pax_restricted(a) == ARCHIVE_OK &&
               archive_write_add_filter_zstd(a) == ARCHIVE_OK;
    if (kind == "iso")
        return archive_write_set_format_iso9660(a) == ARCHIVE_OK &&
               archive_write_set_option(a, "iso9660", "rockridge", "1") == ARCHIVE_OK;
    return false;
}

// Each entry gets a header and then its size in zeros, written in chunks of at most the shared
// buffer; the result depends on opening and closing the archive.
bool write(const std::string& path, const std::string& kind, const std::vector<Entry>& entries)
{
    struct archive* a = archive_write_new();
    if (!setKind(a, kind) || archive_write_open_filename(a, path.c_str()) != ARCHIVE_OK) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), archive_error_string(a));
        archive_write_free(a);
        return false;
    }
    // Built once and shared by every call; a 2 GiB entry is written as 2048 chunks of it.
    static const std::vector<char> zeros(1 << 20, 0);
    for (const Entry& e : entries) {
        struct archive_entry* h = archive_entry_new();
        archive_entry_set_pathname(h, e.name.c_str());
        archive_entry_set_filetype(h, e.folder ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(h, e.folder ? 0755 : 0644);
        archive_entry_set_size(h, e.size);
        // A fixed modification time keeps generated archives alike from run to run.
        archive_entry_set_mtime(h, 1600000000, 0);
        archive_write_header(a, h);
        for (int64_t left = e.size; left > 0;) {
            const auto n = static_cast<size_t>(std::min<int64_t>(left, zeros.size()));
            archive_write_data(a, zeros.data(), n);
            left -= static_cast<int64_t>(n);
        }
        archive_entry_free(h);
    }
    const bool ok = archive_write_close(a) == ARCHIVE_OK;
    archive_write_free(a);
    return ok;
}

// Files are grouped a hundred to a folder, and each folder entry comes just before its first file:
// entry 250 lands in "dir2/file-250.dat", after "dir2/". File sizes are 0 to 64 bytes.
std::vector<Entry> tree(int count, std::mt19937& rng)
{
    std::vector<Entry> out;
    std::uniform_int_distribution<int> bytes(0, 64);
    const int perFolder = 100;
    for (int i = 0; i < count; ++i) {
        const std::string folder = "dir" + std::to_string(i / perFolder) + "/";
        if (i % perFolder == 0)
            out.push_back({folder, 0, true});
        out.push_back({folder + "file-" + std::to_string(i) + ".dat", bytes(rng), false});
    }
    return out;
}

int mixed(const std::string& folder, int count, int maxEntries)
{
    // A fixed seed gives the same set on every run.
    std::mt19937 rng(17);
    // Log-uniform entry counts: many small archives, a few large.
    std::uniform_real_distribution<double> exponent(0.0, std::log(static_cast<double>(maxEntries)));
    const char* kinds[] = {"zip", "7z", "tar.gz", "tar.zst", "iso"};
    long total = 0;
    for (int i = 0; i < count; ++i) {
        // Kinds cycle, so archive i is a zip whenever i is a multiple of 5.
        const std::string kind = kinds[i % 5];
        // The exponential of a uniform exponent in [0, ln max] gives counts from 1 to max, with
        // each factor of ten about equally likely. For max 50000, about a fifth of the archives
        // have fewer than 9 entries.
        int entries = static_cast<int>(std::lround(std::exp(exponent(rng))));
        if (i == 0)
            entries = maxEntries; // the largest always there
        const std::string path = folder + "/a" + std::to_string(i) + "." + kind;
        if (!write(path, kind, tree(entries, rng)))
            return 1;
        // total counts files only; the folder entries that tree adds are not included.
        total += entries;
    }
    std::printf("%d archives, %ld entries\n", count, total);
    return 0;
}

int hostile(const std::string& folder)
{
    // A zip bomb by ratio: 2 GiB of zeros in one entry.
    if (!write(folder + "/bomb.zip", "zip", {{"zeros.bin", int64_t{2} << 30, false}}))
        return 1;
    // A million empty entries.
    std::vector<Entry> many;
    many.reserve(1000000);
    for (int i = 0; i < 1000000; ++i)
        many.push_back({"e" + std::to_string(i), 0, false});
    if (!write(folder + "/million.zip", "zip", many))
        return 1;
    // Ten levels of zips inside zips (inner archives are entries, not opened).
    std::string inner = folder + "/nest0.zip";
    // The innermost archive. Each pass of the loop below stores the previous archive as the single
    // entry of a new zip and deletes it, leaving only nest9.zip.
    if (!write(inner, "zip", {{"core.txt", 10, false}}))
        return 1;
    for (int level = 1; level < 10; ++level) {
        std::ifstream in(inner, std::ios::binary);
        // The whole previous archive is read into memory and stored as plain file data.
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        const std::string next = folder + "/nest" + std::to_string(level) + ".zip";
        struct archive* a = archive_write_new();
        archive_write_set_format_zip(a);
        archive_write_open_filename(a, next.c_str());
        struct archive_entry* h = archive_entry_new();
        archive_entry_set_pathname(h, ("nest" + std::to_string(level - 1) + ".zip").c_str());
        archive_entry_set_filetype(h, AE_IFREG);
        archive_entry_set_size(h, static_cast<la_int64_t>(bytes.size()));
        archive_write_header(a, h);
        archive_write_data(a, bytes.data(), bytes.size());
        archive_entry_free(h);
        archive_write_close(a);
        archive_write_free(a);
        std::remove(inner.c_str());
        inner = next;
    }
    // A 7z cut short.
    if (!write(folder + "/whole.7z", "7z", {{"a.txt", 100000, false}, {"b.txt", 5, false}}))
        return 1;
    {
        std::ifstream in(folder + "/whole.7z", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // Keeping two thirds of the bytes cuts the archive short; the complete one is then
        // removed.
        std::ofstream(folder + "/cut.7z", std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size() * 2 / 3));
        std::remove((folder + "/whole.7z").c_str());
    }
    // Names of 64 KiB.
    if (!write(folder + "/longnames.tar.gz", "tar.gz",
               {{std::string(65536, 'n'), 1, false}, {"short.txt", 1, false}}))
        return 1;
    std::printf("hostile set written\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s mixed|hostile FOLDER [count] [max entries]\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    // count defaults to 200 and max entries to 50000; atoi turns text that is not a number into 0.
    if (mode == "mixed")
        return mixed(argv[2], argc > 3 ? std::atoi(argv[3]) : 200,
                     argc > 4 ? std::atoi(argv[4]) : 50000);
    if (mode == "hostile")
        return hostile(argv[2]);
    // An unknown mode exits with 2, like missing arguments, but prints no usage.
    return 2;
}
