/*
 * Keeps an image's archive index: a directory at FSI_PATH_ARCHIVES holding a flat list of
 * alternating ids, each file object followed by the list holding that archive's contents. eachPair
 * walks this list two at a time and passes on only well-formed pairs; every reader here goes
 * through it. AddArchiveContents appends a pair and builds the contents as folder objects, each
 * linked to its child list through DIR_ITEM_LINK, and file objects with size and time items.
 * ArchiveIndex sorts the pairs once for binary lookup, so an index built before pairs are added or
 * removed no longer matches the database.
 */
#include "core/catalog/archives.h"

#include "core/catalog/fsi.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace {

bool isFileObject(KvsDB* db, int32_t id, int32_t fileMask)
{
    // Ids 0 and 1 are excluded, and the object's mask must equal fileMask exactly; a fileMask of 0
    // or less never matches.
    return id > 1 && id < db->NodeCount && db->NodeKinds != nullptr &&
           db->NodeKinds[id] == KVS_KIND_OBJECT && fileMask > 0 && kvs_oGetMask(db, id) == fileMask;
}

bool isList(KvsDB* db, int32_t id)
{
    return id > 1 && id < db->NodeCount && db->NodeKinds != nullptr &&
           db->NodeKinds[id] == KVS_KIND_LIST;
}

int32_t archivesDir(KvsDB* db)
{
    int32_t dir = 0;
    // A missing directory or an id below 1 means no archives yet.
    if (kvs_d2GetR(db, FSI_PATH_ARCHIVES, &dir, 1, 4) != KVS_OK || dir < 1)
        return 0;
    return dir;
}

// Calls each(file object, list) for every well-formed pair, with its place.
template <typename Each>
void eachPair(KvsDB* db, int32_t fileMask, Each each)
{
    const int32_t dir = archivesDir(db);
    if (dir == 0)
        return;
    const int32_t* ids = nullptr;
    int32_t count = 0;
    if (kvs_tlView(db, dir, &ids, &count) != KVS_OK || ids == nullptr)
        return;
    // The index advances by two even past malformed pairs, so alignment is kept, and an odd
    // trailing id is ignored.
    for (int32_t i = 0; i + 1 < count; i += 2) {
        if (isFileObject(db, ids[i], fileMask) && isList(db, ids[i + 1]))
            each(ids[i], ids[i + 1], i);
    }
}

int32_t makeObject(KvsDB* db, int32_t mask, std::string_view name)
{
    // Takes the first free id; if creation fails, 0 tells the caller that no object was made.
    const int32_t object = kvs_GetFirstFree(db);
    if (kvs_oCreate(db, object, mask, FSI_OBJECT_FLAGS) != KVS_OK)
        return 0;
    int32_t item = 0;
    kvs_oItemCreate(db, object, 0, &item); // the name, item 0 of both masks
    kvs_sSet(db, item, name);
    return object;
}

} // namespace

ArchiveIndex::ArchiveIndex(KvsDB* db, int32_t fileMask)
{
    // Without a database implementation, the index stays empty.
    if (db == nullptr || db->Impl == nullptr)
        return;
    eachPair(db, fileMask,
             [&](int32_t file, int32_t list, int32_t) { m_pairs.emplace_back(file, list); });
    // The first pair of a file counts, as ArchiveContents finds it.
    std::stable_sort(m_pairs.begin(), m_pairs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

int32_t ArchiveIndex::contents(int32_t fileObject) const
{
    // The pairs are sorted by file id and the sort is stable, so among duplicates the first in
    // directory order is found. A file without a pair yields 0.
    const auto at = std::lower_bound(
        m_pairs.begin(), m_pairs.end(), fileObject,
        [](const std::pair<int32_t, int32_t>& p, int32_t id) { return p.first < id; });
    return at != m_pairs.end() && at->first == fileObject ? at->second : 0;
}

int32_t ArchiveContents(KvsDB* db, int32_t fileObject, int32_t fileMask)
{
    // The file must be a valid file object before the directory is scanned.
    if (db == nullptr || db->Impl == nullptr || !isFileObject(db, fileObject, fileMask))
        return 0;
    int32_t found = 0;
    eachPair(db, fileMask, [&](int32_t file, int32_t list, int32_t) {
        // Only the first matching pair is kept, in line with ArchiveIndex.
        if (found == 0 && file == fileObject)
            found = list;
    });
    return found;
}

int32_t AddArchiveContents(KvsDB* db, int32_t fileObject, int32_t dirMask, int32_t fileMask,
                           const std::vector<ArchiveEntryIn>& entries)
{
    if (db == nullptr || !isFileObject(db, fileObject, fileMask) || dirMask < 1)
        return 0;
    int32_t dir = archivesDir(db);
    // The archives directory is created on first use.
    if (dir == 0)
        dir = kvsq_dsCreateDir(db, 1, FSI_DIR_ARCHIVES);
    const int32_t top = kvs_GetFirstFree(db);
    if (dir < 1 || kvs_tlNew(db, top, 0) != KVS_OK)
        return 0;
    // The file goes in before its list, the order eachPair expects.
    kvs_tlAdd(db, dir, fileObject);
    kvs_tlAdd(db, dir, top);

    // Folder paths inside the archive ("a/b") and the list each holds.
    std::unordered_map<std::string, int32_t> folders;
    std::vector<std::string_view> parts;
    std::string key;
    // Folders are remembered by their joined path, so entries share them. For "a/b/c.txt", depth 2
    // makes "a" in top, then "b" in a's link list, and returns b's link list.
    auto folderList = [&](std::size_t depth) {
        // The list of the folder made of parts [0, depth), made as needed.
        int32_t list = top;
        key.clear();
        for (std::size_t i = 0; i < depth; ++i) {
            if (i > 0)
                key += '/';
            key += parts[i];
            const auto found = folders.find(key);
            if (found != folders.end()) {
                list = found->second;
                continue;
            }
            const int32_t folder = makeObject(db, dirMask, parts[i]);
            int32_t link = 0;
            if (folder == 0 || kvs_oItemCreate(db, folder, DIR_ITEM_LINK, &link) != KVS_OK)
                return 0;
            kvs_tlAdd(db, list, folder);
            folders.emplace(key, link);
            list = link;
        }
        return list;
    };

    for (const ArchiveEntryIn& e : entries) {
        parts.clear();
        std::size_t start = 0;
        // With start <= size, a trailing "/" yields one empty part. Empty and "." parts are
        // dropped, so "a//./b/" gives a, b; ".." is kept as a name.
        while (start <= e.name.size()) {
            std::size_t end = e.name.find('/', start);
            if (end == std::string_view::npos)
                end = e.name.size();
            const std::string_view part = e.name.substr(start, end - start);
            if (!part.empty() && part != ".")
                parts.push_back(part);
            start = end + 1;
        }
        // A name made only of "/" and "." (or an empty name) becomes a single part holding the
        // whole name.
        if (parts.empty())
            parts.push_back(e.name);
        // A folder entry only makes sure its chain of folders exists.
        if (e.folder) {
            if (folderList(parts.size()) == 0)
                return 0;
            continue;
        }
        // parts is never empty here, so parts.size() - 1 cannot underflow.
        const int32_t list = folderList(parts.size() - 1);
        const int32_t file = list == 0 ? 0 : makeObject(db, fileMask, parts.back());
        if (file == 0)
            return 0;
        int32_t item = 0;
        kvs_oItemCreate(db, file, FILE_ITEM_SIZE, &item);
        // A negative size is stored as 0.
        kvs_iSet(db, item, std::max<int64_t>(e.size, 0));
        // A time of 0 adds no time item; other values are stored as their unsigned 32-bit bits.
        if (e.time != 0) {
            kvs_oItemCreate(db, file, FILE_ITEM_TIME, &item);
            kvs_iSet(db, item, static_cast<uint32_t>(e.time));
        }
        kvs_tlAdd(db, list, file);
    }
    // The id of the archive's top contents list.
    return top;
}

int32_t RemoveArchiveContents(KvsDB* db, const std::vector<int32_t>& objects, int32_t fileMask)
{
    if (db == nullptr || db->Impl == nullptr || objects.empty())
        return 0;
    // Duplicate ids in objects count once.
    const std::unordered_set<int32_t> wanted(objects.begin(), objects.end());
    std::vector<std::pair<int32_t, int32_t>> gone; // place in the directory, list
    eachPair(db, fileMask, [&](int32_t file, int32_t list, int32_t place) {
        if (wanted.count(file) != 0)
            gone.emplace_back(place, list);
    });
    const int32_t dir = archivesDir(db);
    // From the back, so earlier places stay where they are.
    for (auto it = gone.rbegin(); it != gone.rend(); ++it) {
        // The contents list is deleted first. The list's entry (place + 1) is removed before the
        // file's (place), so the file's position is still valid.
        kvs_DeleteEx(db, it->second, FSI_DELETE_FLAGS);
        kvs_tlDelete(db, dir, it->first + 1);
        kvs_tlDelete(db, dir, it->first);
    }
    // The number of pairs removed; a file with several pairs counts each.
    return static_cast<int32_t>(gone.size());
}

std::vector<int32_t> ArchivesBelow(KvsDB* db, int32_t list, int32_t dirMask, int32_t fileMask)
{
    std::vector<int32_t> found;
    const ArchiveIndex index(db, fileMask);
    // Without any archive pairs the walk is skipped.
    if (index.empty())
        return found;
    std::vector<int32_t> pending{list};
    // walked keeps a list reached twice, or through a cycle of links, from being visited again.
    std::unordered_set<int32_t> walked{list};
    while (!pending.empty()) {
        const int32_t current = pending.back();
        pending.pop_back();
        const int32_t* ids = nullptr;
        int32_t count = 0;
        if (kvs_tlView(db, current, &ids, &count) != KVS_OK || ids == nullptr)
            continue;
        const std::vector<int32_t> elements(ids, ids + std::max(count, 0));
        for (const int32_t id : elements) {
            // Ids 0 and 1 and anything that is not an object are skipped.
            if (id <= 1 || id >= db->NodeCount || db->NodeKinds[id] != KVS_KIND_OBJECT)
                continue;
            const int32_t mask = kvs_oGetMask(db, id);
            if (mask == dirMask) {
                // A folder's linked list is queued when it is positive and new. The walk uses a
                // stack, so results are not in list order.
                const int32_t link = kvs_oGetI(db, id, DIR_ITEM_LINK, 0);
                if (link > 0 && walked.insert(link).second)
                    pending.push_back(link);
            } else if (mask == fileMask && index.contents(id) != 0) {
                found.push_back(id);
            }
        }
    }
    return found;
}
