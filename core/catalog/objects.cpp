/*
 * Reads and edits the objects of images loaded in slots, each a KVS database in which an object's
 * mask gives its kind: the slot's DirMaskId marks a folder, whose children list is reached through
 * DIR_ITEM_LINK, and FileMaskId marks a file, which may also hold archive entries.
 * EnumerateObjects walks a whole subtree depth first and ListObjects reads one level; both fill
 * one reused fsiObject record, pass it to callbacks, and stop early once the caller's flag turns
 * false. Navigation goes through the database's NavStack: EnterFolder and LeaveFolder move along
 * it, while ArchiveLevel, CurrentList and the path builders read it. RemoveObject,
 * SetObjectComment and SetImageComment set the slot's Modified flag when they change something,
 * and objects given a typed comment are kept in a list that RemoveObject prunes.
 */
#include "core/catalog/objects.h"

#include "base/globals.h"
#include "base/logs.h"
#include "base/paths.h"
#include "base/text.h"
#include "base/ui.h"
#include "core/catalog/archives.h"
#include "core/catalog/fsi.h"
#include "core/catalog/registry.h"
#include "core/settings/lang.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <limits>
#include <unordered_set>
#include <vector>

namespace {

// limitChars cuts names longer than this; characters are counted as decoded code points, not
// bytes.
inline constexpr std::size_t kMaxNameChars = 255;

// Kind of a node from the record's kind table; -1 outside it.
int32_t kindOf(const KvsDB* db, int32_t id)
{
    // The range check stops a bad or stale id from reading past the kind table; any such id then
    // counts as no object.
    if (db->NodeKinds == nullptr || id < 0 || id >= db->NodeCount)
        return -1;
    return db->NodeKinds[id];
}

bool isObject(const KvsDB* db, int32_t id)
{
    return kindOf(db, id) == KVS_KIND_OBJECT;
}

// Gives 0 when the object has no such item or the read fails, so callers cannot tell a missing
// value from a stored zero.
int64_t readItemInt(KvsDB* db, int32_t object, int32_t index)
{
    int64_t value = 0;
    const int32_t item = kvs_oGetI(db, object, index, 0);
    if (item > 0 && kvs_iGet(db, item, &value) != KVS_OK)
        value = 0;
    return value;
}

// Packed times are 32-bit patterns kept in a 64-bit item.
int32_t readItemTime(KvsDB* db, int32_t object)
{
    // Only the low 32 bits are kept and then read as signed, so a pattern with its top bit set
    // comes back negative; CountImageContent casts back to unsigned to order such times.
    const auto v = static_cast<uint64_t>(readItemInt(db, object, FILE_ITEM_TIME));
    return static_cast<int32_t>(static_cast<uint32_t>(v & 0xFFFFFFFFu));
}

// Steps over whole characters until maxChars are counted and cuts at the byte offset reached, so a
// multi-byte character is never split. Example: 300 bytes of two-byte characters make 150
// characters, so the loop reaches the end and nothing is cut.
void limitChars(std::string& text, std::size_t maxChars)
{
    if (text.size() <= maxChars)
        return;
    std::size_t i = 0;
    for (std::size_t chars = 0; i < text.size() && chars < maxChars; ++chars)
        kodal::text::decode(text, i);
    text.resize(i);
}

int32_t childrenList(KvsDB* db, int32_t folder)
{
    // A missing or non-positive link gives 0, which the callers treat as having no children.
    const int32_t list = kvs_oGetI(db, folder, DIR_ITEM_LINK, 0);
    return list > 0 ? list : 0;
}

// What a navigation level's object holds: a folder's children or an
// archive's entries.
int32_t levelList(KvsDB* db, int32_t object)
{
    const int32_t mask = kvs_oGetMask(db, object);
    const int32_t fileMask = kvsq_d2GetR(db, FSI_PATH_FILE_MASK);
    // An object with the image's file mask is an archive being browsed, so its level is the
    // archive's entries; any other object is read as a folder.
    if (mask > 0 && mask == fileMask)
        return ArchiveContents(db, object, fileMask);
    return childrenList(db, object);
}

// The items of an object read at once (kvs_oRead), for the walks over
// thousands of objects; the same results as the one-item readers above.
void itemText(KvsDB* db, const KvsItemValue& item, std::string& out)
{
    const std::string_view text = ItemText(db, item, out);
    // ItemText may leave the converted text in out or return a view of text held elsewhere; only
    // the second case needs a copy, and out is never assigned from a view of itself.
    if (text.data() != out.data()) // not already converted into out
        out.assign(text);
}

// The record is reused from one object to the next, so every file field is overwritten here; Link
// is reset because a file has no children list. items must come from kvs_oRead of the same object.
void fillFile(KvsDB* db, const KvsItemValue* items, fsiObject& rec)
{
    itemText(db, items[FILE_ITEM_NAME], rec.Name);
    limitChars(rec.Name, kMaxNameChars);
    // Packed times are 32-bit patterns kept in a 64-bit item.
    rec.Time = static_cast<int32_t>(
        static_cast<uint32_t>(static_cast<uint64_t>(ItemNumber(db, items[FILE_ITEM_TIME]))));
    rec.Size = ItemNumber(db, items[FILE_ITEM_SIZE]);
    itemText(db, items[FILE_ITEM_DIZ], rec.Diz);
    rec.Link = 0;
}

// Element index of list, read in place; 0 past its end or when it is no list.
int32_t listElement(KvsDB* db, int32_t list, int32_t index, int32_t& count)
{
    const int32_t* ids = nullptr;
    // count is refreshed on every call, so callers see the list's current length even if a
    // callback changed the list.
    kvs_tlView(db, list, &ids, &count);
    return index < count ? ids[index] : 0;
}

bool usableSlot(int32_t slot)
{
    // A locked slot is loaded but refuses walks and removals.
    return IsSlotLoaded(slot) && Slots[slot].Locked == 0;
}

void resetRecord(fsiObject& rec, int32_t slot)
{
    // Folder is not reset here; ListObjects sets it for each object.
    rec.DB = &Slots[slot].DB;
    rec.Slot = slot;
    rec.Path.clear();
    rec.Name.clear();
    rec.Diz.clear();
    rec.List = 0;
    rec.Id = 0;
    rec.Time = 0;
    rec.Size = 0;
    rec.Link = 0;
    rec.Contents = 0;
    rec.ArchiveDepth = 0;
}

int32_t typedList(KvsDB* db)
{
    int32_t list = 0;
    // Returns 0 unless the stored typed-comments path names a directory node inside the node
    // table, so later views never read through a stray id.
    if (db == nullptr || db->Impl == nullptr ||
        kvs_d2GetR(db, FSI_PATH_TYPED, &list, 1, 4) != KVS_OK || list < 1 ||
        list >= db->NodeCount || db->NodeKinds == nullptr || db->NodeKinds[list] != KVS_KIND_DIR)
        return 0;
    return list;
}

// Deleted objects leave the typed list, so that no id there outlives its object.
void forgetDeletedTyped(KvsDB* db)
{
    const int32_t list = typedList(db);
    const int32_t* ids = nullptr;
    int32_t count = 0;
    if (list == 0 || kvs_tlView(db, list, &ids, &count) != KVS_OK || ids == nullptr)
        return;
    // Going from the end keeps the indexes still to visit in place after a deletion, and the view
    // is refreshed because a deletion can move or shorten the list. Example: with three ids and a
    // dead middle one, i=2 is kept, i=1 is deleted, and i=0 is unaffected.
    for (int32_t i = count - 1; i >= 0; --i) {
        kvs_tlView(db, list, &ids, &count);
        if (!isObject(db, ids[i]))
            kvs_tlDelete(db, list, i);
    }
}

} // namespace

void ReadItemText(KvsDB* db, int32_t object, int32_t index, std::string& out)
{
    // A missing item leaves out empty instead of holding the previous object's text.
    const int32_t item = kvs_oGetI(db, object, index, 0);
    if (item > 0)
        kvso_sGet(db, item, &out);
    else
        out.clear();
}

bool GOI(int32_t id, TGOI& info, int32_t slot)
{
    LogLine("GOI()");
    if (slot == -1)
        slot = CurrentImage;
    if (!IsSlotLoaded(slot))
        return false;
    // Once the slot is known to be loaded, info is reset, so a false return from here on leaves no
    // fields from an earlier call.
    info = TGOI{};
    VirtualPanel& p = Slots[slot];
    KvsDB* db = &p.DB;
    if (!isObject(db, id))
        return false;
    info.Mask = kvs_oGetMask(db, id);
    // A folder gets only its name and description; Size and Time keep their reset values.
    if (info.Mask > 0 && info.Mask == p.DirMaskId) {
        info.Kind = GOI_KIND_FOLDER;
        ReadItemText(db, id, DIR_ITEM_NAME, info.Name);
        ReadItemText(db, id, DIR_ITEM_DIZ, info.Description);
        return true;
    }
    if (info.Mask > 0 && info.Mask == p.FileMaskId) {
        info.Kind = GOI_KIND_FILE;
        ReadItemText(db, id, FILE_ITEM_NAME, info.Name);
        ReadItemText(db, id, FILE_ITEM_DIZ, info.Description);
        info.Size = readItemInt(db, id, FILE_ITEM_SIZE);
        info.Time = PackedToDateTime(readItemTime(db, id));
        return true;
    }
    return false;
}

// Walks depth first in list order. start -1 means the image root, a folder object means that
// folder's children, and any other value is used as a list id as it stands. Path holds the
// backslash-joined names of the folders above the current object. With ENUM_ARCHIVES, archive
// entries are walked as deeper levels whose ArchiveDepth is one higher.
void EnumerateObjects(int32_t slot, const FsiCallback& onFolder, const FsiCallback& onFile,
                      fsiObject& record, bool& flag, int32_t start, int32_t flags)
{
    flag = true;
    if (!usableSlot(slot))
        return;
    const VirtualPanel& p = Slots[slot];
    KvsDB* db = &Slots[slot].DB;
    resetRecord(record, slot);

    int32_t list = start;
    if (start == -1)
        list = p.ImageDirId;
    else if (isObject(db, start) && kvs_oGetMask(db, start) == p.DirMaskId)
        list = childrenList(db, start);
    if (list < 1)
        return;

    // Explicit stack and a set of lists already walked: a list holding an
    // ancestor or shared by several folders is walked once, however deep.
    struct Frame
    {
        int32_t list;
        int32_t index;
        std::size_t pathLength;
        int32_t archiveDepth;
    };
    std::vector<Frame> stack{{list, 0, 0, 0}};
    std::unordered_set<int32_t> walked{list};
    ArchiveIndex archives;
    if (flags & ENUM_ARCHIVES)
        archives = ArchiveIndex(db, p.FileMaskId);

    // The list is looked at afresh for every element: a callback may change it.
    KvsItemValue items[4];
    while (!stack.empty() && flag) {
        Frame& frame = stack.back();
        int32_t count = 0;
        const int32_t current = frame.list;
        const int32_t id = listElement(db, current, frame.index, count);
        // An index past the end of the list closes this level, and the frame below resumes at its
        // own saved index.
        if (frame.index >= count) {
            stack.pop_back();
            continue;
        }
        ++frame.index;
        const int32_t archiveDepth = frame.archiveDepth;
        // Cutting Path back to this level's length drops the names that a deeper level appended.
        record.Path.resize(frame.pathLength);
        record.ArchiveDepth = archiveDepth;
        record.Contents = 0;
        const int32_t mask = kvs_oRead(db, id, items, 4);
        if (mask > 0 && mask == p.DirMaskId) {
            const int32_t link = items[DIR_ITEM_LINK].id;
            record.List = current;
            record.Id = id;
            record.Link = link;
            record.Time = 0;
            record.Size = 0;
            if (flags & ENUM_FOLDER_NAMES) {
                itemText(db, items[DIR_ITEM_NAME], record.Name);
                limitChars(record.Name, kMaxNameChars);
            } else {
                record.Name.clear();
            }
            if (onFolder) {
                if (flags & ENUM_FOLDER_DIZ)
                    itemText(db, items[DIR_ITEM_DIZ], record.Diz);
                else
                    record.Diz.clear();
                onFolder(record);
            }
            // A children list is entered only while the stack is within MAX_WALK_DEPTH and only
            // the first time it is met, so a list shared by several folders or holding an ancestor
            // is walked once.
            if (link > 0 && stack.size() <= static_cast<std::size_t>(MAX_WALK_DEPTH) &&
                walked.insert(link).second) {
                // Without ENUM_FOLDER_NAMES the name is empty here, so the folder segments in Path
                // are empty as well.
                const std::string_view name = record.Name;
                std::string& path = record.Path;
                path.resize(stack.back().pathLength);
                path += '\\';
                path += name;
                stack.push_back({link, 0, path.size(), archiveDepth});
            }
        } else if (mask > 0 && mask == p.FileMaskId) {
            const int32_t contents = archives.empty() ? 0 : archives.contents(id);
            // With no file callback a plain file needs no reading, but an archive is still entered
            // so the objects inside it reach onFolder.
            if (!onFile && contents == 0)
                continue;
            record.List = current;
            record.Id = id;
            fillFile(db, items, record);
            record.ArchiveDepth = archiveDepth;
            record.Contents = contents;
            if (onFile)
                onFile(record);
            // flag is checked again because onFile may have asked the walk to stop.
            if (contents > 0 && flag && stack.size() <= static_cast<std::size_t>(MAX_WALK_DEPTH) &&
                walked.insert(contents).second) {
                std::string& path = record.Path;
                path.resize(stack.back().pathLength);
                path += '\\';
                itemText(db, items[FILE_ITEM_NAME], record.Name);
                limitChars(record.Name, kMaxNameChars);
                path += record.Name;
                stack.push_back({contents, 0, path.size(), archiveDepth + 1});
            }
        }
    }
}

// Reads a single list without descending into it. Objects whose mask is neither the folder mask
// nor the file mask are skipped and never passed to onObject, and Contents is filled only when an
// archive index is given.
void ListObjects(int32_t slot, int32_t list, const FsiCallback& onObject, fsiObject& record,
                 bool& flag, const ArchiveIndex* archives)
{
    flag = true;
    if (!usableSlot(slot) || !onObject)
        return;
    const VirtualPanel& p = Slots[slot];
    KvsDB* db = &Slots[slot].DB;
    resetRecord(record, slot);
    KvsItemValue items[4];
    int32_t count = 0;
    for (int32_t i = 0; flag; ++i) {
        const int32_t id = listElement(db, list, i, count);
        if (i >= count)
            break;
        const int32_t mask = kvs_oRead(db, id, items, 4);
        record.List = list;
        record.Id = id;
        if (mask > 0 && mask == p.DirMaskId) {
            itemText(db, items[DIR_ITEM_NAME], record.Name);
            limitChars(record.Name, kMaxNameChars);
            itemText(db, items[DIR_ITEM_DIZ], record.Diz);
            record.Time = 0;
            record.Size = 0;
            record.Link = items[DIR_ITEM_LINK].id;
            record.Folder = true;
            record.Contents = 0;
        } else if (mask > 0 && mask == p.FileMaskId) {
            fillFile(db, items, record);
            record.Folder = false;
            record.Contents = archives == nullptr ? 0 : archives->contents(id);
        } else {
            continue;
        }
        onObject(record);
    }
}

// Non-positive sizes are ignored, and the sum saturates at the int64 maximum instead of
// overflowing: a total 5 below the maximum plus 10 gives the maximum.
int64_t AddSize(int64_t total, int64_t size)
{
    if (size <= 0)
        return total;
    return total > std::numeric_limits<int64_t>::max() - size ? std::numeric_limits<int64_t>::max()
                                                              : total + size;
}

int64_t FolderTotal(int32_t slot, int32_t folderObject)
{
    // Sums file sizes at every depth below folderObject; flags 0 means no names are read and no
    // archives are entered.
    int64_t total = 0;
    fsiObject record;
    bool flag = true;
    EnumerateObjects(
        slot, {}, [&total](const fsiObject& o) { total = AddSize(total, o.Size); }, record, flag,
        folderObject, 0);
    return total;
}

ImageTotals CountImageContent(int32_t slot)
{
    ImageTotals totals;
    if (!IsSlotLoaded(slot) || !IsFsiImage(&Slots[slot].DB))
        return totals;
    // oldest 0 means no dated file has been seen yet; when no file has a real date, both results
    // stay 0.
    uint32_t oldest = 0, newest = 0;
    fsiObject record;
    bool flag = true;
    EnumerateObjects(
        slot, [&](const fsiObject&) { ++totals.folders; },
        [&](const fsiObject& o) {
            ++totals.files;
            totals.size = AddSize(totals.size, o.Size);
            // Packed times order as the moments they stand for; ones that are
            // no real date do not count.
            if (PackedToDateTime(o.Time) == 0.0)
                return;
            const auto t = static_cast<uint32_t>(o.Time);
            if (oldest == 0 || t < oldest)
                oldest = t;
            newest = std::max(newest, t);
        },
        record, flag, -1, 0);
    totals.oldest = static_cast<int32_t>(oldest);
    totals.newest = static_cast<int32_t>(newest);
    return totals;
}

// At depth 0 the level is the root list kept in NavStack[0]. Deeper down it is the current
// folder's children or the current archive's entries, and 0 when kvs_tlCount gives a negative
// count for that id.
int32_t CurrentList(KvsDB* db)
{
    if (db == nullptr || !IsFsiImage(db))
        return 0;
    if (db->NavDepth == 0)
        return db->NavStack[0] > 0 ? db->NavStack[0] : 0;
    const int32_t folder = kvs_tlCurrent(db);
    if (!isObject(db, folder))
        return 0;
    const int32_t list = levelList(db, folder);
    return list > 0 && kvs_tlCount(db, list) >= 0 ? list : 0;
}

// Only a folder, or a file with archive entries, can be entered. Other objects get
// ENTER_NOT_FOLDER; a locked slot, a non-object or a failed kvs_tlIn gets ENTER_REFUSED.
int32_t EnterFolder(int32_t object)
{
    const int32_t slot = CurrentImage;
    if (!usableSlot(slot))
        return ENTER_REFUSED;
    VirtualPanel& p = Slots[slot];
    if (!isObject(&p.DB, object))
        return ENTER_REFUSED;
    const int32_t mask = kvs_oGetMask(&p.DB, object);
    const bool archive =
        mask > 0 && mask == p.FileMaskId && ArchiveContents(&p.DB, object, p.FileMaskId) > 0;
    if (mask < 1 || (mask != p.DirMaskId && !archive))
        return ENTER_NOT_FOLDER;
    return kvs_tlIn(&p.DB, object) == KVS_OK ? ENTER_OK : ENTER_REFUSED;
}

// Level 0 is the root and is skipped. The first level holding a file-mask object is where archive
// browsing began: folder, folder, archive gives 3.
int32_t ArchiveLevel(int32_t slot)
{
    if (!IsSlotLoaded(slot))
        return 0;
    VirtualPanel& p = Slots[slot];
    KvsDB* db = &p.DB;
    const int32_t depth = std::clamp(db->NavDepth, 0, KVS_NAV_LEVELS - 1);
    for (int32_t level = 1; level <= depth; ++level) {
        const int32_t object = db->NavStack[level];
        if (isObject(db, object) && kvs_oGetMask(db, object) == p.FileMaskId)
            return level;
    }
    return 0;
}

// Does nothing at the root or when the depth is out of range; beforeLeave runs only when a level
// is about to be left, before NavStack changes. Returns the object that was left, or 0.
int32_t LeaveFolder(const std::function<void()>& beforeLeave)
{
    const int32_t slot = CurrentImage;
    if (!IsSlotLoaded(slot))
        return 0;
    KvsDB* db = &Slots[slot].DB;
    if (db->NavDepth <= 0 || db->NavDepth >= KVS_NAV_LEVELS)
        return 0;
    if (beforeLeave)
        beforeLeave();
    const int32_t left = db->NavStack[db->NavDepth];
    if (kvs_tlUp(db) != KVS_OK)
        return 0;
    return left > 0 ? left : 0;
}

// Rejects an empty name, "." and "..", and any name containing '/' or NUL: "a/b" is refused, while
// a backslash passes.
bool IsSafeObjectName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::string ObjectBasePath(int32_t slot, std::string_view separator)
{
    if (!IsSlotLoaded(slot))
        return {};
    VirtualPanel& p = Slots[slot];
    KvsDB* db = &p.DB;
    std::string root;
    int32_t rootId = 0;
    // The image's stored root is used when there is one. Otherwise the user is asked, and the
    // choice is stored in the image, which marks it modified; cancelling gives an empty result.
    if (kvs_d2GetR(db, FSI_PATH_ROOT_DEFAULT, &rootId, 1, 4) == KVS_OK) {
        kvsq_dsReadString(db, FSI_PATH_ROOT_DEFAULT, "", 1, 4, &root);
    } else {
        const std::optional<std::string> chosen = ui().chooseFolder(LP_Format(3100, {p.Title}), {});
        if (!chosen)
            return {};
        root = ExcludeTrailingSeparators(*chosen, SepBoth);
        kvs_dsWriteString(db, FSI_PATH_ROOT_DEFAULT, root, 1, 4);
        p.Modified = true;
    }
    std::string result = separator == NativeSeparator ? NativePath(root) : root;
    result += separator;
    const int32_t archiveLevel = ArchiveLevel(slot);
    // Inside an archive the path stops at the folder that holds the archive: with levels folder A,
    // folder B and archive Z, archiveLevel is 3 and the path is root, A, B.
    const int32_t depth =
        archiveLevel > 0 ? archiveLevel - 1 : std::clamp(db->NavDepth, 0, KVS_NAV_LEVELS - 1);
    std::string name;
    // For a locked slot no level is added, and only the root and separator come back.
    for (int32_t level = 1; level <= depth && p.Locked == 0; ++level) {
        const int32_t folder = db->NavStack[level];
        if (!isObject(db, folder))
            return {};
        ReadItemText(db, folder, DIR_ITEM_NAME, name);
        // A catalogued name must not lead the path out of the root.
        if (!IsSafeObjectName(name))
            return {};
        result += name;
        result += separator;
    }
    return result;
}

// Inside an archive, the file on disc is the archive itself, so its name replaces the entry's
// name; an empty string means no path could be built.
std::string ObjectRealPath(int32_t slot, int32_t object, std::string_view separator)
{
    if (!IsSlotLoaded(slot) || !isObject(&Slots[slot].DB, object))
        return {};
    std::string name;
    if (const int32_t level = ArchiveLevel(slot); level > 0)
        object = Slots[slot].DB.NavStack[level];
    ReadItemText(&Slots[slot].DB, object, FILE_ITEM_NAME, name);
    if (!IsSafeObjectName(name))
        return {};
    std::string base = ObjectBasePath(slot, separator);
    if (base.empty())
        return {};
    return base + name;
}

bool RemoveObject(int32_t slot, int32_t list, int32_t object)
{
    if (!usableSlot(slot))
        return false;
    VirtualPanel& p = Slots[slot];
    KvsDB* db = &p.DB;
    if (!isObject(db, object))
        return false;
    int32_t position = -1;
    // The object must be in list, and its position there is needed to delete it from the list.
    if (kvs_tlIndexOf(db, list, object, &position) != KVS_OK || position < 0)
        return false;
    // Archives below lose their contents with them.
    std::vector<int32_t> archives;
    // Archive contents are removed before the object, while the children list used to find those
    // archives still exists.
    const int32_t mask = kvs_oGetMask(db, object);
    if (mask == p.DirMaskId)
        archives = ArchivesBelow(db, childrenList(db, object), p.DirMaskId, p.FileMaskId);
    else if (mask == p.FileMaskId)
        archives.push_back(object);
    RemoveArchiveContents(db, archives, p.FileMaskId);
    kvs_DeleteEx(db, object, FSI_DELETE_FLAGS);
    kvs_tlDelete(db, list, position);
    // Pruning afterwards drops typed-list ids that no longer name an object.
    forgetDeletedTyped(db);
    p.Modified = true;
    return true;
}

bool SetObjectComment(int32_t slot, int32_t object, std::string_view text)
{
    LogLine("SetObjectComment()");
    TGOI info;
    if (!GOI(object, info, slot)) {
        LogLine("[ERROR] SetObjectComment() main check");
        return false;
    }
    if (info.Kind != GOI_KIND_FILE && info.Kind != GOI_KIND_FOLDER) {
        LogLine("[ERROR] SetObjectComment() UNK object type");
        return false;
    }
    if (slot == -1)
        slot = CurrentImage;
    VirtualPanel& p = Slots[slot];
    KvsDB* db = &p.DB;
    int32_t item = -1;
    const int32_t found = kvs_oGetLinkJ(db, object, DIR_ITEM_DIZ, &item);
    // A result below 0 is handled as no description item yet, 0 as an existing item returned in
    // item, and anything above 0 as a failure.
    bool failed = found > 0;
    bool written = false;
    if (found < 0) {
        // Blank text creates no item, so clearing a description that does not exist returns false
        // without logging an error.
        if (!TrimText(text).empty()) {
            written = kvs_oItemCreate(db, object, DIR_ITEM_DIZ, &item) == KVS_OK && item > 0 &&
                      kvs_sSet(db, item, text) == KVS_OK;
            failed = !written;
        }
    } else if (found == 0) {
        std::string current;
        kvso_sGet(db, item, &current);
        // Unchanged text is not rewritten and returns false, so true always means a real change
        // was stored.
        if (current != text) {
            written = kvs_sSet(db, item, text) == KVS_OK;
            failed = !written;
        }
    }
    if (failed) {
        LogLine("[ERROR] SetObjectComment() object field access");
        return false;
    }
    if (written) {
        // Only a comment that was actually written is recorded in the typed list.
        MarkTypedComment(db, object);
        p.Modified = true;
    }
    return written;
}

std::vector<int32_t> TypedComments(KvsDB* db)
{
    // Ids that no longer name objects are skipped, and the result comes back sorted with
    // duplicates removed.
    std::vector<int32_t> out;
    const int32_t list = typedList(db);
    const int32_t* ids = nullptr;
    int32_t count = 0;
    if (list == 0 || kvs_tlView(db, list, &ids, &count) != KVS_OK || ids == nullptr)
        return out;
    for (int32_t i = 0; i < count; ++i)
        if (isObject(db, ids[i]))
            out.push_back(ids[i]);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

void MarkTypedComment(KvsDB* db, int32_t object)
{
    if (!isObject(db, object))
        return;
    int32_t list = typedList(db);
    // The list is created on first use, and an object already in it is not added a second time.
    if (list == 0)
        list = kvsq_dsCreateDir(db, 1, FSI_PATH_TYPED);
    int32_t at = -1;
    if (list > 0 && (kvs_tlIndexOf(db, list, object, &at) != KVS_OK || at < 0))
        kvs_tlAdd(db, list, object);
}

bool SetImageComment(int32_t slot, std::string_view text, bool rowSelected)
{
    // Nothing is written while a row is selected, for an image that is not an FSI image, or when
    // the text is unchanged; true means a new text was written.
    if (rowSelected || !IsSlotLoaded(slot))
        return false;
    VirtualPanel& p = Slots[slot];
    if (!IsFsiImage(&p.DB))
        return false;
    std::string current;
    kvsq_dsReadString(&p.DB, FSI_PATH_INFO_DIZ, "", 1, 4, &current);
    if (current == text)
        return false;
    p.Modified = true;
    kvs_dsWriteString(&p.DB, FSI_PATH_INFO_DIZ, text, 1, 4);
    return true;
}

namespace {

// The object named name in list: an exact match first, else the first
// match without regard to letter case. 0 when none.
int32_t findInList(const VirtualPanel& p, KvsDB* db, int32_t list, std::string_view name,
                   std::string& stored)
{
    // An exact match returns at once, even after a caseless match was seen; otherwise the first
    // caseless match and its stored spelling are kept. Objects with other masks are skipped.
    int32_t caseless = 0;
    std::string text;
    const int32_t count = kvs_tlCount(db, list);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t id = kvs_tlGet(db, list, i);
        if (!isObject(db, id))
            continue;
        const int32_t mask = kvs_oGetMask(db, id);
        if (mask < 1 || (mask != p.DirMaskId && mask != p.FileMaskId))
            continue;
        ReadItemText(db, id, DIR_ITEM_NAME, text);
        if (text == name) {
            stored = text;
            return id;
        }
        if (caseless == 0 && kodal::text::equalsNoCase(text, name)) {
            caseless = id;
            stored = text;
        }
    }
    return caseless;
}

} // namespace

// Splits path at '/' or '\', skipping runs of separators, and looks up each name level by level
// starting from the root list. An empty path gives the root list id itself. names receives the
// stored spelling of each name found, and any miss returns 0.
int32_t FindObjectByPath(int32_t slot, std::string_view path, std::vector<std::string>* names)
{
    if (names != nullptr)
        names->clear();
    if (!IsSlotLoaded(slot))
        return 0;
    const VirtualPanel& p = Slots[slot];
    KvsDB* db = &Slots[slot].DB;
    int32_t list = p.ImageDirId;
    int32_t found = list;
    std::size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && (path[i] == '/' || path[i] == '\\'))
            ++i;
        const std::size_t begin = i;
        while (i < path.size() && path[i] != '/' && path[i] != '\\')
            ++i;
        // Trailing separators end the walk, so "a/" finds the same object as "a".
        if (i == begin)
            break;
        // Only a folder has names below it.
        if (found != p.ImageDirId) {
            // Any object other than the root that is found on the way must have the folder mask,
            // or the rest of the path cannot exist below it.
            if (kvs_oGetMask(db, found) != p.DirMaskId)
                return 0;
            list = childrenList(db, found);
        }
        if (list < 1)
            return 0;
        std::string stored;
        found = findInList(p, db, list, path.substr(begin, i - begin), stored);
        if (found == 0)
            return 0;
        if (names != nullptr)
            names->push_back(std::move(stored));
    }
    return found > 0 ? found : 0;
}
