// Fuzz target for the image readers. The first byte chooses the input's form:
//  - even: the rest is an image file, loaded with LoadFSI like any file;
//  - odd: the rest is a little program that builds an image through the store
//    calls, shapes no scan makes included (lists holding ancestors or one
//    folder twice, items of the wrong kind, deleted nodes, masks as list
//    elements), and walks the navigation.
// Either way every reader of an image then runs over it: object facts, walks
// with every flag, folder totals, the current list, real paths, look-ups by
// path, the checksum table, typed comments, a difference of the image with
// itself, comments and removal. None may crash, hang or grow without bound.
#include "base/globals.h"
#include "core/catalog/checksums.h"
#include "core/catalog/fsi.h"
#include "core/catalog/imagediff.h"
#include "core/catalog/objects.h"
#include "core/catalog/registry.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int32_t kSlot = 0;
constexpr std::size_t kMaxOps = 4000;

class Bytes
{
public:
    Bytes(const uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool empty() const { return m_pos >= m_size; }
    uint8_t next() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint32_t next32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | next();
        return v;
    }

private:
    const uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

struct Program
{
    KvsDB* db;
    std::vector<int32_t> lists;   // lists objects can go into
    std::vector<int32_t> objects; // every object made
    std::vector<int32_t> nodes;   // every id seen, of any kind

    template <typename T>
    static T pick(const std::vector<T>& from, uint8_t b)
    {
        return from.empty() ? T{} : from[b % from.size()];
    }

    int32_t make(int32_t mask, int32_t list, const std::string& name)
    {
        const int32_t id = kvs_GetFirstFree(db);
        if (kvs_oCreate(db, id, mask, FSI_OBJECT_FLAGS) != KVS_OK)
            return 0;
        int32_t item = 0;
        if (kvs_oItemCreate(db, id, 0, &item) == KVS_OK)
            kvs_sSet(db, item, name);
        kvs_tlAdd(db, list, id);
        objects.push_back(id);
        nodes.push_back(id);
        return id;
    }

    void run(Bytes& in)
    {
        const VirtualPanel& p = Slots[kSlot];
        lists = {p.ImageDirId};
        nodes = {0, 1, p.ImageDirId, p.DirMaskId, p.FileMaskId, p.RootsId};
        static const char* const names[] = {"a", "B", "..", "a/b", "", ".", "c\\d", "x.mp3"};
        for (std::size_t op = 0; op < kMaxOps && !in.empty(); ++op) {
            const uint8_t code = in.next();
            const uint8_t arg = in.next();
            switch (code % 10) {
            case 0: {
                const int32_t id = make(p.DirMaskId, pick(lists, arg), names[in.next() % 8]);
                int32_t link = 0;
                if (id > 0 && kvs_oItemCreate(db, id, DIR_ITEM_LINK, &link) == KVS_OK) {
                    lists.push_back(link);
                    nodes.push_back(link);
                }
                break;
            }
            case 1: {
                const int32_t id = make(p.FileMaskId, pick(lists, arg), names[in.next() % 8]);
                int32_t item = 0;
                if (id > 0 && kvs_oItemCreate(db, id, FILE_ITEM_SIZE, &item) == KVS_OK)
                    kvs_iSet(db, item, static_cast<int64_t>(in.next32()) << (in.next() % 32));
                if (id > 0 && (arg & 1) && kvs_oItemCreate(db, id, FILE_ITEM_TIME, &item) == KVS_OK)
                    kvs_iSet(db, item, static_cast<int32_t>(in.next32()));
                break;
            }
            case 2: // any node into any list: ancestors, repeats, masks, dirs
                kvs_tlAdd(db, pick(lists, arg), pick(nodes, in.next()));
                break;
            case 3: {
                int32_t item = 0;
                if (kvs_oItemCreate(db, pick(objects, arg), 1, &item) == KVS_OK)
                    kvs_sSet(db, item, std::string(in.next() % 5, static_cast<char>(in.next())));
                break;
            }
            case 4: { // an item of the wrong kind
                int32_t item = 0;
                const int32_t object = pick(objects, arg);
                if (kvs_oGetLinkJ(db, object, in.next() % 4, &item) == 0 && item > 1) {
                    kvs_DeleteEx(db, item, FSI_DELETE_FLAGS);
                    kvs_New(db, item, (in.next() & 1) ? KVS_KIND_TEXT : KVS_KIND_INT64);
                }
                break;
            }
            case 5:
                kvs_DeleteEx(db, pick(nodes, arg), FSI_DELETE_FLAGS);
                break;
            case 6:
                CurrentImage = kSlot;
                EnterFolder(pick(nodes, arg));
                break;
            case 7:
                CurrentImage = kSlot;
                LeaveFolder();
                break;
            case 8:
                nodes.push_back(static_cast<int32_t>(in.next32()));
                break;
            default:
                Slots[kSlot].Locked = arg == 0xFF ? 1 : 0;
                break;
            }
        }
    }
};

void exercise()
{
    VirtualPanel& p = Slots[kSlot];
    KvsDB* db = &p.DB;
    CurrentImage = kSlot;
    fsiObject rec;
    bool flag = true;
    for (int32_t flags = 0; flags < 8; ++flags)
        EnumerateObjects(
            kSlot, [](const fsiObject&) {}, [](const fsiObject&) {}, rec, flag, -1, flags);
    CurrentList(db);
    ObjectBasePath(kSlot, NativeSeparator);
    FindObjectByPath(kSlot, "a/B/../x.mp3");
    SetImageComment(kSlot, "x", false);
    // Every id the record covers, and a few it does not.
    const int32_t count = db->NodeCount < 1024 ? db->NodeCount : 1024;
    TGOI info;
    for (int32_t id = -2; id < count + 2; ++id) {
        GOI(id, info, kSlot);
        FolderTotal(kSlot, id);
        ListObjects(
            kSlot, id, [](const fsiObject&) {}, rec, flag);
        ObjectRealPath(kSlot, id, "\\");
    }
    const ChecksumTable sums(db);
    for (int32_t id = -1; id <= count; ++id)
        sums.find(id);
    TypedComments(db);
    DiffMatches matches;
    DiffImages(kSlot, kSlot, 64, &matches);
    for (int32_t id = 0; id < count; ++id) {
        SetObjectComment(kSlot, id, (id & 1) ? "comment" : "");
        RemoveObject(kSlot, p.ImageDirId, id);
    }
    IsImageEmpty(kSlot);
    SaveFSI(-1);
}

std::string scratchFile()
{
    char path[64];
    std::snprintf(path, sizeof path, "/tmp/kodal-image-fuzz-%d.fsi.kvs",
                  static_cast<int>(getpid()));
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if ((data[0] & 1) == 0) {
        const std::string file = scratchFile();
        if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
            std::fwrite(data + 1, 1, size - 1, f);
            std::fclose(f);
        }
        if (LoadFSI(file, kSlot) == LOADFSI_OK)
            exercise();
        std::remove(file.c_str());
    } else {
        // An empty "FSI Std" image to start from, as the scanner lays it out.
        VirtualPanel& p = Slots[kSlot];
        kvs_dbStart(&p.DB);
        kvs_dbCreateDefault(&p.DB, 0);
        kvs_dsWriteString(&p.DB, FSI_PATH_FORMAT_ID, FSI_FORMAT_ID, 1, 4);
        kvs_dsWriteString(&p.DB, FSI_PATH_ROOT_DEFAULT, "/media/disc", 1, 4);
        int32_t id = 0;
        kvs_dsForceCreateDir(&p.DB, FSI_PATH_IMAGE, &id, 1, 4);
        kvs_dsForceCreateDir(&p.DB, FSI_PATH_RPS, &id, 1, 4);
        kvs_dsForceCreateDir(&p.DB, FSI_PATH_MASKS_DIR, &id, 1, 4);
        kvs_dsForceCreateDir(&p.DB, FSI_PATH_MASKS_FILE, &id, 1, 4);
        CreateFsiMasks(&p.DB, nullptr, nullptr);
        p.Loaded = true;
        RefreshSlot(kSlot, "/nonexistent/fuzz.fsi.kvs");
        Bytes in(data + 1, size - 1);
        Program program{&p.DB, {}, {}, {}};
        program.run(in);
        p.Locked = 0;
        exercise();
    }
    UnloadSlot(kSlot);
    Slots[kSlot].Locked = 0;
    CurrentImage = -1;
    return 0;
}
