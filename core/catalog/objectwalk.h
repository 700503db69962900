// Reading an image's objects fast: one object's facts read where the store
// keeps them, and a walk over a folder list and everything below it in
// pre-order, for listings and exports of millions of objects.
#pragma once

#include "core/catalog/archives.h"
#include "core/catalog/fsi.h"
#include "core/catalog/objects.h"
#include "platform/text/utf8.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

// What a listing shows of one object.
struct ObjectFacts
{
    bool folder = false;
    std::string_view name; // at most 255 characters
    std::string_view diz;
    int64_t size = 0;
    int32_t time = 0;     // packed
    int32_t link = 0;     // a folder's children list
    int32_t contents = 0; // an archive's entries list
    int32_t id = 0;
};

// Reads the objects of an image's database in place. Texts that are not
// stored as plain text (variants) are converted into the reader's own
// strings, which keep them until the next object.
class ObjectReader
{
public:
    ObjectReader(KvsDB* db, int32_t dirMask, int32_t fileMask)
        : m_db(db), m_dirMask(dirMask), m_fileMask(fileMask), m_archives(db, fileMask)
    {}

    // False when id is no folder or file object of the image.
    bool read(int32_t id, ObjectFacts& f)
    {
        KvsItemValue v[4];
        const int32_t mask = kvs_oRead(m_db, id, v, 4);
        if (mask < 1)
            return false;
        f.id = id;
        if (mask == m_dirMask) {
            f.folder = true;
            f.name = limited(ItemText(m_db, v[DIR_ITEM_NAME], m_nameText));
            f.diz = ItemText(m_db, v[DIR_ITEM_DIZ], m_dizText);
            f.size = 0;
            f.time = 0;
            f.link = v[DIR_ITEM_LINK].id;
            f.contents = 0;
            return true;
        }
        if (mask == m_fileMask) {
            f.folder = false;
            f.name = limited(ItemText(m_db, v[FILE_ITEM_NAME], m_nameText));
            f.diz = ItemText(m_db, v[FILE_ITEM_DIZ], m_dizText);
            f.size = ItemNumber(m_db, v[FILE_ITEM_SIZE]);
            // Packed times are 32-bit patterns kept in a 64-bit item.
            f.time = static_cast<int32_t>(
                static_cast<uint32_t>(static_cast<uint64_t>(ItemNumber(m_db, v[FILE_ITEM_TIME]))));
            f.link = 0;
            f.contents = m_archives.empty() ? 0 : m_archives.contents(id);
            return true;
        }
        return false;
    }

private:
    static constexpr std::size_t kMaxNameChars = 255;

    static std::string_view limited(std::string_view name)
    {
        if (name.size() <= kMaxNameChars)
            return name;
        std::size_t i = 0;
        for (std::size_t chars = 0; i < name.size() && chars < kMaxNameChars; ++chars)
            kodal::text::decode(name, i);
        return name.substr(0, i);
    }

    KvsDB* m_db;
    int32_t m_dirMask;
    int32_t m_fileMask;
    ArchiveIndex m_archives;
    std::string m_nameText;
    std::string m_dizText;
};

// Walks the objects of list and, with recursive, everything below them in
// pre-order (each folder before its contents), an archive's entries after
// the archive's file. emit(facts, parent, archive) sees each object with the
// path of its folder (names joined by separator, each added by
// appendName(path, name)) and, for an entry inside an archive, the
// outermost archive's path, a prefix of parent. Every children list is
// walked at most once and no deeper than MAX_WALK_DEPTH, so odd images
// (lists that hold an ancestor, shared lists) end.
template <class AppendName, class Emit>
void WalkObjects(KvsDB* db, ObjectReader& reader, int32_t list, std::string path, bool recursive,
                 char separator, AppendName appendName, Emit emit)
{
    struct Frame
    {
        const int32_t* ids;
        int32_t count;
        int32_t index;
        std::size_t pathLength;
        std::size_t archiveEnd; // the outermost archive's path; npos outside archives
    };
    // One bit per node id for the lists walked; calloc leaves untouched pages unmapped.
    const auto words = static_cast<std::size_t>(db->NodeCount) / 64 + 1;
    std::unique_ptr<uint64_t, decltype(&std::free)> walked(
        static_cast<uint64_t*>(std::calloc(words, sizeof(uint64_t))), &std::free);
    if (!walked)
        throw std::bad_alloc();
    auto enter = [&](int32_t l) {
        uint64_t& w = walked.get()[static_cast<std::size_t>(l) / 64];
        const uint64_t bit = uint64_t{1} << (l % 64);
        const bool fresh = (w & bit) == 0;
        w |= bit;
        return fresh;
    };
    std::vector<Frame> stack;
    Frame top{nullptr, 0, 0, path.size(), std::string::npos};
    if (list < 1 || list >= db->NodeCount || kvs_tlView(db, list, &top.ids, &top.count) != KVS_OK)
        return;
    enter(list);
    stack.push_back(top);
    ObjectFacts f;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.index >= frame.count) {
            stack.pop_back();
            continue;
        }
        const int32_t id = frame.ids[frame.index++];
        const std::size_t pathLength = frame.pathLength;
        const std::size_t archiveEnd = frame.archiveEnd;
        if (!reader.read(id, f))
            continue;
        const std::string_view parent = std::string_view(path).substr(0, pathLength);
        emit(f, parent,
             archiveEnd == std::string::npos ? std::string_view() : parent.substr(0, archiveEnd));
        const int32_t link = f.folder ? f.link : f.contents;
        if (!recursive || link < 1 || link >= db->NodeCount ||
            stack.size() > static_cast<std::size_t>(MAX_WALK_DEPTH) || !enter(link))
            continue;
        Frame child{nullptr, 0, 0, 0, archiveEnd};
        if (kvs_tlView(db, link, &child.ids, &child.count) != KVS_OK)
            continue;
        path.resize(pathLength);
        if (!path.empty())
            path.push_back(separator);
        appendName(path, f.name);
        child.pathLength = path.size();
        if (!f.folder && child.archiveEnd == std::string::npos)
            child.archiveEnd = path.size();
        stack.push_back(child);
    }
}
