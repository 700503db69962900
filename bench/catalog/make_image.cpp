// Writes an "FSI Std" image of many files for the listing benchmark, laid out
// the way the scanner lays one out: folders with sub-folders first, then
// files with name, size and time; one file in ten has a description of two
// lines.
//
//   bench_catalog_image <image file> [files] [folders]
#include "catalog/fsi.h"
#include "store/kvs.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Holds one image under construction: the store, the two masks and a seeded generator, all shared
// by helpers that name, create and fill objects. main sets up the store's directories, format
// records and masks, then calls folder and file in the order a scanner walks a tree, and saves the
// store to the file named on the command line. All content comes from one stream of draws from a
// fixed seed, so the same arguments give the same image.
struct Maker
{
    KvsDB db{};
    // These are zero until CreateFsiMasks in main fills them, so objects must be made only after
    // that call.
    int32_t dirMask = 0, fileMask = 0;
    std::mt19937_64 rng{20240504};

    std::string name(std::size_t length)
    {
        static const char alphabet[] =
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 _-";
        std::string s;
        for (std::size_t i = 0; i < length; ++i)
            s += alphabet[rng() % (sizeof alphabet - 1)];
        return s;
    }
    void text(int32_t object, int32_t index, const std::string& value)
    {
        int32_t item = 0;
        kvs_oItemCreate(&db, object, index, &item);
        kvs_sSet(&db, item, value);
    }
    void number(int32_t object, int32_t index, int64_t value)
    {
        int32_t item = 0;
        kvs_oItemCreate(&db, object, index, &item);
        kvs_iSet(&db, item, value);
    }
    int32_t object(int32_t mask, int32_t list)
    {
        // Each object takes the first free id in the store and is appended to list.
        const int32_t id = kvs_GetFirstFree(&db);
        kvs_oCreate(&db, id, mask, FSI_OBJECT_FLAGS);
        kvs_tlAdd(&db, list, id);
        return id;
    }
    // Returns the folder's children link item rather than the folder's id; that item is the list
    // its sub-folders and files are added to.
    int32_t folder(int32_t list)
    {
        const int32_t id = object(dirMask, list);
        text(id, DIR_ITEM_NAME, name(6 + rng() % 15));
        int32_t children = 0;
        kvs_oItemCreate(&db, id, DIR_ITEM_LINK, &children);
        return children;
    }
    void file(int32_t list, int index)
    {
        static const char* const endings[] = {".mp3", ".jpg", ".txt", ".avi", ".pdf", ".doc"};
        const int32_t id = object(fileMask, list);
        text(id, FILE_ITEM_NAME, name(8 + rng() % 20) + endings[rng() % 6]);
        number(id, FILE_ITEM_SIZE,
               static_cast<int64_t>(rng() % (uint64_t{1} << (10 + rng() % 23))));
        CivilTime t;
        t.year = 1990 + static_cast<int>(rng() % 36);
        t.month = 1 + static_cast<int>(rng() % 12);
        t.day = 1 + static_cast<int>(rng() % 28);
        t.hour = static_cast<int>(rng() % 24);
        t.minute = static_cast<int>(rng() % 60);
        t.second = static_cast<int>(rng() % 60);
        number(id, FILE_ITEM_TIME, static_cast<int32_t>(CivilToPacked(t)));
        // index counts files over the whole image, so one file in ten gets a description, starting
        // with the first.
        if (index % 10 == 0)
            text(id, FILE_ITEM_DIZ, "Track " + std::to_string(index) + "\r\n" + name(20));
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_catalog_image IMAGE [files] [folders]\n");
        return 2;
    }
    // atoi turns text that is not a number into 0. folders is raised to at least 1 so the
    // per-folder divisions below have a divisor.
    const int files = argc > 2 ? std::atoi(argv[2]) : 1000000;
    const int folders = std::max(1, argc > 3 ? std::atoi(argv[3]) : 50000);
    Maker m;
    KvsDB* db = &m.db;
    kvs_dbStart(db);
    kvs_dbCreateDefault(db, 0);
    kvs_sSet(db, 0, "Listing benchmark");
    kvsq_dsCreateDir(db, 1, FSI_DIR_CONF);
    const int32_t image = kvsq_dsCreateDir(db, 1, FSI_DIR_IMAGE);
    kvsq_dsCreateDir(db, 1, FSI_DIR_ROOTS);
    kvsq_dsCreateDir(db, 1, FSI_DIR_RPS);
    kvs_dsWriteString(db, FSI_PATH_ROOT_DEFAULT, "/media/disc", 1, 4);
    kvs_dsWriteString(db, FSI_PATH_FORMAT_ID, FSI_FORMAT_ID, 1, 4);
    kvs_dsWriteInt32(db, FSI_PATH_FORMAT_VER, FSI_FORMAT_VERSION, 1, 4);
    kvs_dsWriteString(db, FSI_PATH_INFO_PROGRAM, FSI_PROGRAM, 1, 4);
    int32_t unused = 0;
    kvs_dsForceCreateDir(db, FSI_PATH_MASKS_DIR, &unused, 1, 4);
    kvs_dsForceCreateDir(db, FSI_PATH_MASKS_FILE, &unused, 1, 4);
    if (!CreateFsiMasks(db, &m.dirMask, &m.fileMask)) {
        std::fprintf(stderr, "cannot define the masks\n");
        return 1;
    }
    // Top folders of about 200 sub-folders each, files spread evenly over all
    // folders; made in the scanner's order (a folder's sub-folders, each with
    // everything below it, then its files), so names lie in walk order.
    const int top = std::max(1, folders / 200);
    int made = 0, nextFile = 0;
    auto filesOf = [&](int32_t list) {
        // Spreads files evenly: 1000 files over 300 folders give 3 each, plus one more for each of
        // the first 100 folders filled, 1000 in all.
        const int count = files / folders + (made < files % folders ? 1 : 0);
        ++made;
        for (int i = 0; i < count; ++i)
            m.file(list, nextFile++);
    };
    for (int t = 0; t < top; ++t) {
        const int32_t list = m.folder(image);
        // Shares folders minus top among the top folders, the first ones taking the remainder.
        // With 50000 folders, top is 250 and each has 199 sub-folders, so filesOf runs 250 × 200 =
        // 50000 times, once per folder.
        const int subs = (folders - top) / top + (t < (folders - top) % top ? 1 : 0);
        for (int i = 0; i < subs; ++i)
            filesOf(m.folder(list));
        // The top folder's own files come after all its sub-folders.
        filesOf(list);
    }
    // The store is destroyed before the result is checked; any code other than KVS_OK is printed
    // and the tool exits with 1.
    const int32_t saved = kvs_dbSave(db, argv[1], FSI_SAVE_MODE);
    kvs_dbDestroy(db);
    if (saved != KVS_OK) {
        std::fprintf(stderr, "save failed: %d\n", saved);
        return 1;
    }
    return 0;
}
