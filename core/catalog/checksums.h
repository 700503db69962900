// Content checksums of an image's files, when its scan made them: the
// "checksums" directory under the top holds one value, "xxh3-128", a table of
// 20-byte records (file object id, then the checksum's low and high halves,
// little-endian) sorted by object. An image without checksums is the image it
// always was; older readers never look there.
#pragma once

#include "platform/contenthash.h"
#include "platform/kvs/kvs.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

inline constexpr std::string_view FSI_DIR_CHECKSUMS = "checksums";
inline constexpr std::string_view FSI_VAL_XXH3_128 = "xxh3-128";
inline constexpr std::string_view FSI_PATH_XXH3_128 = "checksums/xxh3-128";

using ObjectChecksum = std::pair<int32_t, ContentHash>;

// The checksums of one database. A table whose length is no whole number of
// records, or that names no file objects, gives what it can: records for ids
// that are no objects are left out.
class ChecksumTable
{
public:
    ChecksumTable() = default;
    explicit ChecksumTable(KvsDB* db);

    bool empty() const { return m_rows.empty(); }
    std::size_t size() const { return m_rows.size(); }
    const ContentHash* find(int32_t object) const;

private:
    std::vector<ObjectChecksum> m_rows; // sorted by object
};

// Writes the table (any order; an object named twice keeps its first). False
// when the store refused; nothing is written for no rows.
bool StoreChecksums(KvsDB* db, std::vector<ObjectChecksum> rows);
