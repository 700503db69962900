// Fuzz target: any bytes handed to the store loader. Checksums are not
// verified here, so mutations reach the section parsers. Whatever the loader
// accepts must be usable and must save and load back to the same bytes.
#include "platform/kvs/store.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr int32_t kFuzzMaxNodes = 1 << 20;

void require(bool condition)
{
    if (!condition)
        std::abort();
}

void exercise(KvsImpl& db)
{
    std::string text;
    for (int32_t id = 0; id < db.count(); ++id) {
        switch (db.kindAt(id)) {
        case KVS_KIND_TEXT:
        case KVS_KIND_VARIANT:
        case KVS_KIND_INT32:
        case KVS_KIND_INT64:
            require(db.readText(id, text) == KVS_OK);
            break;
        case KVS_KIND_OBJECT: {
            int32_t item = 0;
            for (int32_t index = 0; index < 8; ++index)
                db.itemOf(id, index, &item);
            break;
        }
        default:
            break;
        }
        if (db.nameOf(id) != nullptr)
            kvs::nodePath(db, id, text);
    }
    kvs::resolvePath(db, 1, ".conf/masks/dir/DirMask");
    kvs::resolvePath(db, 1, "image/a/b/c");
    require(db.findCycle() == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KvsImpl db;
    const kvs::IoResult loaded = kvs::loadBuffer(db, data, size, false, kFuzzMaxNodes);
    if (loaded.code != KVS_OK) {
        // Refused: an empty, valid database is left.
        require(db.count() == 2 && db.kindAt(0) == KVS_KIND_TEXT && db.kindAt(1) == KVS_KIND_DIR);
        return 0;
    }
    exercise(db);

    std::string first;
    require(kvs::saveBuffer(db, first, 0).code == KVS_OK);
    KvsImpl again;
    require(kvs::loadBuffer(again, reinterpret_cast<const unsigned char*>(first.data()),
                            first.size(), true, kFuzzMaxNodes)
                .code == KVS_OK);
    std::string second;
    require(kvs::saveBuffer(again, second, 0).code == KVS_OK);
    require(first == second);

    // Deleting whole subtrees of what was loaded ends and leaves a savable database.
    for (int32_t id = 2; id < again.count() && id < 64; ++id)
        again.deleteEx(id, 19);
    require(kvs::saveBuffer(again, second, 0).code == KVS_OK);
    return 0;
}
