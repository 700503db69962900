// Writes "FSI Std" images of many files for the benchmarks, laid out the way
// the scanner lays one out: folders with sub-folders first, then files with
// name, size and time; one file in ten has a description of two lines.
#pragma once

#include "core/catalog/fsi.h"
#include "platform/kvs/kvs.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

namespace benchimage {

// Builds a synthetic catalog image in memory and saves it. make sets up the store's fixed
// directories, format records and two masks, then creates folders and files through the private
// helpers in the order a scanner walking the tree would, and saves. The helpers share the store,
// the masks and one generator, so every name, size and time comes from a single stream of draws,
// and the same seed with the same arguments yields the same image. folder hands on its children
// link item, and sub-folders and files are appended to that list.
class ImageMaker
{
public:
    // The seed alone fixes all the random content.
    explicit ImageMaker(uint64_t seed) : m_rng(seed) {}

    // files spread over folders (top folders of about 200 sub-folders each);
    // saved to imageFile. The store's result code (0: saved).
    int32_t make(const std::string& imageFile, int files, int folders, const std::string& title)
    {
        // Clamped so that the per-folder divisions below have a divisor.
        folders = std::max(1, folders);
        KvsDB* db = &m_db;
        kvs_dbStart(db);
        kvs_dbCreateDefault(db, 0);
        kvs_sSet(db, 0, title);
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
        // Without masks no object can be made, so the store is torn down and KVS_E_LIMIT is
        // returned; imageFile is not written.
        if (!CreateFsiMasks(db, &m_dirMask, &m_fileMask)) {
            kvs_dbDestroy(db);
            return KVS_E_LIMIT;
        }
        // Made in the scanner's order (a folder's sub-folders, each with
        // everything below it, then its files), so names lie in walk order.
        const int top = std::max(1, folders / 200);
        // made counts folders already filled. nextFile numbers files across the whole image, and
        // file uses that number to pick every tenth file for a description.
        int made = 0;
        int nextFile = 0;
        auto filesOf = [&](int32_t list) {
            // With 1000 files over 300 folders, each folder gets 3, and the first 100 folders
            // filled get one more, 1000 in all.
            const int count = files / folders + (made < files % folders ? 1 : 0);
            ++made;
            for (int i = 0; i < count; ++i)
                file(list, nextFile++);
        };
        for (int t = 0; t < top; ++t) {
            const int32_t list = folder(image);
            // filesOf runs once per top folder and once per sub-folder, folders times in all:
            // 50000 folders give top 250 with 199 sub-folders each, and 250 × 200 = 50000.
            const int subs = (folders - top) / top + (t < (folders - top) % top ? 1 : 0);
            for (int i = 0; i < subs; ++i)
                filesOf(folder(list));
            // A top folder's own files come after all its sub-folders, as in walk order.
            filesOf(list);
        }
        // The store is destroyed whether or not the save succeeded; the caller sees only the
        // result code.
        const int32_t saved = kvs_dbSave(db, imageFile, FSI_SAVE_MODE);
        kvs_dbDestroy(db);
        return saved;
    }

private:
    std::string name(std::size_t length)
    {
        static const char alphabet[] =
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 _-";
        std::string s;
        for (std::size_t i = 0; i < length; ++i)
            s += alphabet[m_rng() % (sizeof alphabet - 1)];
        return s;
    }
    void text(int32_t object, int32_t index, const std::string& value)
    {
        int32_t item = 0;
        kvs_oItemCreate(&m_db, object, index, &item);
        kvs_sSet(&m_db, item, value);
    }
    void number(int32_t object, int32_t index, int64_t value)
    {
        int32_t item = 0;
        kvs_oItemCreate(&m_db, object, index, &item);
        kvs_iSet(&m_db, item, value);
    }
    // Takes the first free id, gives it the mask and appends it to list; the masks must already
    // have been set by make.
    int32_t object(int32_t mask, int32_t list)
    {
        const int32_t id = kvs_GetFirstFree(&m_db);
        kvs_oCreate(&m_db, id, mask, FSI_OBJECT_FLAGS);
        kvs_tlAdd(&m_db, list, id);
        return id;
    }
    // Returns the children link item, not the folder's id; that item is the list the folder's
    // sub-folders and files go into. Names are 6 to 20 characters long.
    int32_t folder(int32_t list)
    {
        const int32_t id = object(m_dirMask, list);
        text(id, DIR_ITEM_NAME, name(6 + m_rng() % 15));
        int32_t children = 0;
        kvs_oItemCreate(&m_db, id, DIR_ITEM_LINK, &children);
        return children;
    }
    void file(int32_t list, int index)
    {
        static const char* const endings[] = {".mp3", ".jpg", ".txt", ".avi", ".pdf", ".doc"};
        const int32_t id = object(m_fileMask, list);
        text(id, FILE_ITEM_NAME, name(8 + m_rng() % 20) + endings[m_rng() % 6]);
        // The shift is 10 to 32, so a size lies below 2 to that power: from under 1 KiB up to
        // under 4 GiB.
        number(id, FILE_ITEM_SIZE,
               static_cast<int64_t>(m_rng() % (uint64_t{1} << (10 + m_rng() % 23))));
        CivilTime t;
        t.year = 1990 + static_cast<int>(m_rng() % 36);
        t.month = 1 + static_cast<int>(m_rng() % 12);
        t.day = 1 + static_cast<int>(m_rng() % 28);
        t.hour = static_cast<int>(m_rng() % 24);
        t.minute = static_cast<int>(m_rng() % 60);
        t.second = static_cast<int>(m_rng() % 60);
        number(id, FILE_ITEM_TIME, static_cast<int32_t>(CivilToPacked(t)));
        // index is the image-wide file number, so files 0, 10, 20 and so on get a two-line
        // description joined by CR LF.
        if (index % 10 == 0)
            text(id, FILE_ITEM_DIZ, "Track " + std::to_string(index) + "\r\n" + name(20));
    }

    KvsDB m_db{};
    int32_t m_dirMask = 0;
    int32_t m_fileMask = 0;
    // Seeded by the constructor. Draws happen in a fixed order, so adding or removing one draw
    // changes every value drawn after it.
    std::mt19937_64 m_rng;
};

} // namespace benchimage
