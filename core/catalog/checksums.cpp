/*
 * Reads and writes the per-object content checksums, which are kept in the image database as one
 * string of 20-byte records. Each record holds a 4-byte object id and then two 8-byte hash halves,
 * all little-endian. The constructor parses that string into rows sorted by id, keeping the first
 * record of each id, so that find can binary-search them. StoreChecksums sorts its rows, drops
 * repeated ids and writes the same layout back, either over the existing value or into a newly
 * created value.
 */
#include "core/catalog/checksums.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Bytes per record: 4 for the id, then 8 for each of the two hash halves.
constexpr std::size_t kRecord = 20;

// Appends the low `bytes` bytes of value, least significant first: 0x0102 with bytes 2 appends
// 0x02 and then 0x01.
void putLe(std::string& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint64_t getLe(const char* at, int bytes)
{
    uint64_t value = 0;
    // Walks from the last byte back so that the first byte ends up lowest. The unsigned char cast
    // stops bytes of 0x80 and above from sign-extending.
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(at[i]);
    return value;
}

} // namespace

ChecksumTable::ChecksumTable(KvsDB* db)
{
    // Without the value the table stays empty, and find returns null for every object.
    if (db == nullptr || db->Impl == nullptr || kvsq_d2GetR(db, FSI_PATH_XXH3_128) <= 0)
        return;
    std::string table;
    if (kvsq_dsReadString(db, FSI_PATH_XXH3_128, "", 1, 4, &table) != KVS_OK)
        return;
    m_rows.reserve(table.size() / kRecord);
    // A trailing partial record is ignored, because the loop only takes a full kRecord bytes.
    for (std::size_t at = 0; at + kRecord <= table.size(); at += kRecord) {
        const char* r = table.data() + at;
        const auto id = static_cast<int32_t>(static_cast<uint32_t>(getLe(r, 4)));
        // Ids outside the node table or not of object kind are dropped, so find never returns a
        // hash for them.
        if (id < 1 || id >= db->NodeCount || db->NodeKinds == nullptr ||
            db->NodeKinds[id] != KVS_KIND_OBJECT)
            continue;
        m_rows.push_back({id, ContentHash{getLe(r + 4, 8), getLe(r + 12, 8)}});
    }
    // The sort is stable, so records with the same id keep their table order, and unique below
    // keeps the first of them.
    std::stable_sort(
        m_rows.begin(), m_rows.end(),
        [](const ObjectChecksum& a, const ObjectChecksum& b) { return a.first < b.first; });
    m_rows.erase(std::unique(m_rows.begin(), m_rows.end(),
                             [](const ObjectChecksum& a, const ObjectChecksum& b) {
                                 return a.first == b.first;
                             }),
                 m_rows.end());
}

const ContentHash* ChecksumTable::find(int32_t object) const
{
    const auto at =
        std::lower_bound(m_rows.begin(), m_rows.end(), object,
                         [](const ObjectChecksum& row, int32_t id) { return row.first < id; });
    return at != m_rows.end() && at->first == object ? &at->second : nullptr;
}

bool StoreChecksums(KvsDB* db, std::vector<ObjectChecksum> rows)
{
    // No rows counts as success with nothing written; a null db counts as failure.
    if (db == nullptr || rows.empty())
        return db != nullptr;
    std::stable_sort(
        rows.begin(), rows.end(),
        [](const ObjectChecksum& a, const ObjectChecksum& b) { return a.first < b.first; });
    std::string table;
    table.reserve(rows.size() * kRecord);
    // Because last starts at 0, an id of 0 is skipped along with each repeat of the previous id.
    // Sorting made the repeats adjacent.
    int32_t last = 0;
    for (const auto& [id, hash] : rows) {
        if (id == last)
            continue;
        last = id;
        putLe(table, static_cast<uint32_t>(id), 4);
        putLe(table, hash.low, 8);
        putLe(table, hash.high, 8);
    }
    // An existing value is overwritten; otherwise the directory is found or made under node 1 and
    // the value is created in it.
    if (kvsq_d2GetR(db, FSI_PATH_XXH3_128) > 0)
        return kvs_dsWriteString(db, FSI_PATH_XXH3_128, table, 1, 4) == KVS_OK;
    int32_t dir = kvsq_d2GetR(db, FSI_DIR_CHECKSUMS);
    if (dir <= 0)
        dir = kvsq_dsCreateDir(db, 1, FSI_DIR_CHECKSUMS);
    return dir > 0 && kvsq_dsCreateString(db, dir, FSI_VAL_XXH3_128, table) > 0;
}
