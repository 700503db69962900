/*
 * Turns the objects of a loaded slot's store into what the content list and the information pane
 * show. readObject reads one object with a single store call and is used by the comparer, the
 * rows' cells, sorting and the selection summary. ContentRows keeps only object ids for the
 * current folder's list, in stored order until sort regroups them. Folder sizes are filled in
 * later, one folder per idleStep call, and are keyed by object so they survive sorting. Every
 * reader checks usable first, so a slot that is unloaded or locked yields empty results.
 */
#include "core/browse/contentpanel.h"

#include "base/text.h"
#include "core/catalog/archives.h"
#include "core/catalog/fsi.h"
#include "core/catalog/objects.h"
#include "core/catalog/objtext.h"
#include "core/catalog/registry.h"
#include "core/settings/lang.h"
#include "core/settings/settings.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <numeric>

namespace {

// One object as the list needs it, read with a single store call.
struct ObjectFacts
{
    int32_t kind = 0; // GOI_KIND_FOLDER, GOI_KIND_FILE, 0 for neither
    std::string_view name;
    bool hasSize = false;
    int64_t size = 0;
    std::string_view description;
};

// A slot with Locked not 0 is treated as absent, so every reader below returns empty results while
// it is locked.
bool usable(int32_t slot)
{
    return IsSlotLoaded(slot) && Slots[slot].Locked == 0;
}

// Reads object of slot; the views stay valid until the image changes. The
// buffers take texts the store keeps in another form.
ObjectFacts readObject(int32_t slot, int32_t object, std::string& nameBuffer,
                       std::string& dizBuffer)
{
    ObjectFacts f;
    if (!usable(slot))
        return f;
    VirtualPanel& p = Slots[slot];
    KvsDB* db = &p.DB;
    // Ids 0 and below, ids past the node table and nodes that are not objects give empty facts
    // with kind 0; object() returns 0 for rows outside the table, so such rows read as nothing.
    if (object <= 0 || object >= db->NodeCount || db->NodeKinds[object] != KVS_KIND_OBJECT)
        return f;
    KvsItemValue items[4];
    const int32_t mask = kvs_oRead(db, object, items, 4);
    // Only the slot's folder and file masks make a list entry; any other mask, or a failed read (0
    // or less), leaves kind 0.
    if (mask <= 0 || (mask != p.DirMaskId && mask != p.FileMaskId))
        return f;
    f.kind = mask == p.DirMaskId ? GOI_KIND_FOLDER : GOI_KIND_FILE;
    f.name = ItemText(db, items[FILE_ITEM_NAME], nameBuffer);
    f.description = ItemText(db, items[FILE_ITEM_DIZ], dizBuffer);
    // Only files get a size, and only when the size item is present, so folders never have
    // hasSize.
    if (f.kind == GOI_KIND_FILE && items[FILE_ITEM_SIZE].kind != 0) {
        f.hasSize = true;
        f.size = ItemNumber(db, items[FILE_ITEM_SIZE]);
    }
    return f;
}

// Captions compared without regard to letter case.
int compareNames(std::string_view a, std::string_view b)
{
    // Both names are folded to keys and compared as strings, so letter case does not change the
    // result.
    const std::string ka = kodal::text::foldKey(a);
    const std::string kb = kodal::text::foldKey(b);
    return ka < kb ? -1 : (kb < ka ? 1 : 0);
}

// Folder against file gives ±65535, which lies outside the band that reverse negates, so folders
// stay first in both directions; a size comparison gives ±4095 and a name comparison gives -1, 0
// or 1.
constexpr int32_t FolderFirst = 65535;
constexpr int32_t SizeOrder = 4095;

} // namespace

int32_t CompareListItems(int32_t slot, int32_t object1, int32_t object2, int32_t mode, bool reverse)
{
    std::string n1, d1, n2, d2;
    const ObjectFacts a = readObject(slot, object1, n1, d1);
    const ObjectFacts b = readObject(slot, object2, n2, d2);
    int32_t result = 0;
    // Example: folder against file gives -65535 and file against folder gives 65535; in size mode,
    // files of 10 and 20 bytes give -4095. Only a strictly larger first size gives 4095, so equal
    // sizes also give -4095.
    if (a.kind == GOI_KIND_FOLDER)
        result = b.kind == GOI_KIND_FOLDER ? compareNames(a.name, b.name) : -FolderFirst;
    else if (b.kind == GOI_KIND_FOLDER)
        result = FolderFirst;
    else if (mode == LV_SORT_SIZE && a.hasSize && b.hasSize)
        result = a.size > b.size ? SizeOrder : -SizeOrder;
    else
        result = compareNames(a.name, b.name);
    // Only results strictly inside ±65535 are negated.
    if (reverse && result > -FolderFirst && result < FolderFirst)
        result = -result;
    return result;
}

ListSort SortAfterColumnClick(ListSort sort, int32_t column)
{
    // Only the mode is cleared; the reverse flag is returned as it came.
    if (column == LV_COLUMN_DESCRIPTION) {
        sort.mode = LV_SORT_NONE;
        return sort;
    }
    const int32_t mode = column == LV_COLUMN_SIZE ? LV_SORT_SIZE : LV_SORT_NAME;
    // Example: {name, forward} clicked on Name becomes {name, reversed}; clicked again it becomes
    // {none, forward}; a third click starts over at {name, forward}.
    if (sort.mode == mode) {
        const bool wasReverse = sort.reverse;
        sort.reverse = !sort.reverse;
        if (wasReverse)
            sort.mode = LV_SORT_NONE;
    } else {
        sort.mode = mode;
    }
    return sort;
}

ListSort SortOfMenuItem(int32_t item)
{
    // Item 0 and any number outside 1 to 4 mean no sort.
    switch (item) {
    case 1:
        return {LV_SORT_NAME, false};
    case 2:
        return {LV_SORT_NAME, true};
    case 3:
        return {LV_SORT_SIZE, false};
    case 4:
        return {LV_SORT_SIZE, true};
    default:
        return {LV_SORT_NONE, false};
    }
}

int32_t MenuItemOfSort(ListSort sort)
{
    if (sort.mode == LV_SORT_NAME)
        return sort.reverse ? 2 : 1;
    if (sort.mode == LV_SORT_SIZE)
        return sort.reverse ? 4 : 3;
    return 0;
}

std::string SortMarkedCaption(std::string_view caption, int32_t column, ListSort sort)
{
    std::string text(caption);
    // Every occurrence of both marks is removed first, so calling this again on an already marked
    // caption never stacks marks.
    for (const std::string_view mark : {std::string_view(" (+)"), std::string_view(" (-)")}) {
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
            text.erase(at, mark.size());
    }
    // With no sort the column is -1, which no real column matches, so no caption gets a mark.
    const int32_t sortColumn = sort.mode == LV_SORT_NAME   ? LV_COLUMN_NAME
                               : sort.mode == LV_SORT_SIZE ? LV_COLUMN_SIZE
                                                           : -1;
    if (column == sortColumn)
        text += sort.reverse ? " (+)" : " (-)";
    return text;
}

int32_t NextViewStyle(int32_t style)
{
    switch (style) {
    case VIEW_ICONS:
        return VIEW_LIST;
    case VIEW_LIST:
        return VIEW_REPORT;
    case VIEW_REPORT:
        return VIEW_SMALL_ICONS;
    default:
        return VIEW_ICONS;
    }
}

std::string PathLabelText(int32_t slot)
{
    if (!IsSlotLoaded(slot))
        return {};
    const std::string separator = SlashOf(slot);
    KvsDB* db = &Slots[slot].DB;
    std::string text = separator;
    // Level 0 of the stack is the root, which the leading separator stands for; the depth is
    // clamped to the stack, and the walk stops at the first entry that is not a valid object.
    const int32_t depth = std::clamp(db->NavDepth, 0, KVS_NAV_LEVELS - 1);
    std::string name;
    for (int32_t level = 1; level <= depth; ++level) {
        const int32_t folder = db->NavStack[level];
        if (folder <= 0 || folder >= db->NodeCount || db->NodeKinds[folder] != KVS_KIND_OBJECT)
            break;
        ReadItemText(db, folder, DIR_ITEM_NAME, name);
        text += name;
        // A folder entry whose mask is the file mask is an entered archive.
        text += kvs_oGetMask(db, folder) == Slots[slot].FileMaskId ? std::string(" › ") : separator;
    }
    return text;
}

// ---- Rows -----------------------------------------------------------------------

void ContentRows::clear()
{
    m_slot = -1;
    // Swapping with an empty vector releases the memory as well as the rows.
    std::vector<int32_t>().swap(m_objects);
    m_archives.clear();
    m_folderSizes.clear();
    // An idle cursor of -1 keeps idleStep doing nothing until resetIdle is called.
    m_idle = -1;
}

void ContentRows::fill(int32_t slot)
{
    clear();
    if (!usable(slot))
        return;
    // The slot is set before the list is read, so an empty or unreadable list leaves the slot set
    // with zero rows.
    m_slot = slot;
    VirtualPanel& p = Slots[slot];
    KvsDB* db = &p.DB;
    const int32_t list = CurrentList(db);
    const int32_t* ids = nullptr;
    int32_t count = 0;
    if (list <= 0 || kvs_tlView(db, list, &ids, &count) != KVS_OK)
        return;
    // Exactly the room the rows take: the table lives as long as the folder shows.
    int32_t rows = 0;
    // The first pass marks the entries to keep and counts them, so the reserve below is exact and
    // m_objects never grows past it.
    std::vector<uint8_t> keep(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const int32_t id = ids[i];
        if (id <= 0 || id >= db->NodeCount || db->NodeKinds[id] != KVS_KIND_OBJECT)
            continue;
        const int32_t mask = kvs_oGetMask(db, id);
        if (mask > 0 && (mask == p.DirMaskId || mask == p.FileMaskId)) {
            keep[static_cast<std::size_t>(i)] = 1;
            ++rows;
        }
    }
    m_objects.reserve(static_cast<std::size_t>(rows));
    for (int32_t i = 0; i < count; ++i)
        if (keep[static_cast<std::size_t>(i)])
            m_objects.push_back(ids[i]);
    // m_archives is sorted only so that isArchive can use binary_search; with no archives in the
    // image it stays empty and isArchive returns false at once.
    const ArchiveIndex archives(db, p.FileMaskId);
    if (archives.empty())
        return;
    for (const int32_t id : m_objects) {
        if (archives.contents(id) > 0)
            m_archives.push_back(id);
    }
    std::sort(m_archives.begin(), m_archives.end());
}

bool ContentRows::isArchive(int32_t row) const
{
    return !m_archives.empty() &&
           std::binary_search(m_archives.begin(), m_archives.end(), object(row));
}

int32_t ContentRows::object(int32_t row) const
{
    return row >= 0 && row < count() ? m_objects[static_cast<std::size_t>(row)] : 0;
}

int32_t ContentRows::rowOf(int32_t object) const
{
    const auto it = std::find(m_objects.begin(), m_objects.end(), object);
    // The search is linear; ids of 0 or below always give -1.
    return object > 0 && it != m_objects.end() ? static_cast<int32_t>(it - m_objects.begin()) : -1;
}

bool ContentRows::isFolder(int32_t row) const
{
    const int32_t id = object(row);
    return id > 0 && usable(m_slot) &&
           kvs_oGetMask(&Slots[m_slot].DB, id) == Slots[m_slot].DirMaskId;
}

// Every field of out is set on each call, so nothing from a previous row remains; for kind 0 the
// row also takes the folder icon and returns false.
bool ContentRows::cells(int32_t row, ListCells& out) const
{
    std::string name, diz;
    const ObjectFacts f = readObject(m_slot, object(row), name, diz);
    out.folder = f.kind == GOI_KIND_FOLDER;
    out.name.assign(f.name);
    out.description = f.description.empty() ? std::string() : ReplaceControlChars(f.description);
    out.size.clear();
    out.archive = false;
    if (f.kind == GOI_KIND_FILE) {
        out.archive = isArchive(row);
        out.icon = FileTypeIcon(out.name);
        if (f.hasSize)
            out.size = SizeToText(f.size);
    } else {
        out.icon = ICON_FOLDER;
        const int64_t computed = folderSize(row);
        // A folder shows a size only after idleStep has stored one for its object.
        if (computed >= 0)
            out.size = LP_Format(3262, {SizeToText(computed)});
    }
    return f.kind != 0;
}

std::string ContentRows::name(int32_t row) const
{
    std::string name, diz;
    return std::string(readObject(m_slot, object(row), name, diz).name);
}

// Example in size mode: old rows [file of 5, folder, file of 2] group into folders [1], unsized
// [], files [2, 0]; the new order is [1, 2, 0], so newRowOfOld becomes [2, 0, 1].
void ContentRows::sort(ListSort sort, std::vector<int32_t>* newRowOfOld)
{
    if (sort.mode == LV_SORT_NONE || m_objects.empty())
        return;
    const auto n = m_objects.size();
    // Three groups in this order, each keeping stored order where it is level:
    // folders by name, files without a size by name, the other files by name
    // or size. Sort keys live only while sorting.
    std::vector<int32_t> folders, unsized, files;
    // The sizes are indexed by old row, and only rows placed in files get one.
    std::vector<int64_t> sizes(n, 0);
    std::string name, diz;
    for (std::size_t i = 0; i < n; ++i) {
        const ObjectFacts f = readObject(m_slot, m_objects[i], name, diz);
        const auto row = static_cast<int32_t>(i);
        if (f.kind == GOI_KIND_FOLDER)
            folders.push_back(row);
        else if (sort.mode == LV_SORT_SIZE && f.kind == GOI_KIND_FILE && f.hasSize) {
            files.push_back(row);
            sizes[i] = f.size;
        } else
            unsized.push_back(row);
    }
    // Each name is read and folded once per row, then indexes are sorted stably, so rows with
    // equal keys keep stored order whether or not the sort is reversed.
    const auto byName = [&](std::vector<int32_t>& rows) {
        std::vector<std::string> keys(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto at = static_cast<std::size_t>(rows[i]);
            keys[i] = kodal::text::foldKey(readObject(m_slot, m_objects[at], name, diz).name);
        }
        std::vector<int32_t> order(rows.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
            const auto& ka = keys[static_cast<std::size_t>(a)];
            const auto& kb = keys[static_cast<std::size_t>(b)];
            return sort.reverse ? kb < ka : ka < kb;
        });
        std::vector<int32_t> sorted(rows.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            sorted[i] = rows[static_cast<std::size_t>(order[i])];
        rows.swap(sorted);
    };
    byName(folders);
    byName(unsized);
    // Sizes: equal sizes keep their stored order (the row is the tie-breaker).
    std::sort(files.begin(), files.end(), [&](int32_t a, int32_t b) {
        const int64_t sa = sizes[static_cast<std::size_t>(a)];
        const int64_t sb = sizes[static_cast<std::size_t>(b)];
        if (sa != sb)
            return sort.reverse ? sa > sb : sa < sb;
        return a < b;
    });
    std::vector<int64_t>().swap(sizes);

    std::vector<int32_t> order;
    order.reserve(n);
    order.insert(order.end(), folders.begin(), folders.end());
    order.insert(order.end(), unsized.begin(), unsized.end());
    order.insert(order.end(), files.begin(), files.end());
    std::vector<int32_t> objects(n);
    if (newRowOfOld)
        newRowOfOld->assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const auto old = static_cast<std::size_t>(order[i]);
        objects[i] = m_objects[old];
        if (newRowOfOld)
            (*newRowOfOld)[old] = static_cast<int32_t>(i);
    }
    m_objects.swap(objects);
}

int64_t ContentRows::folderSize(int32_t row) const
{
    const auto it = m_folderSizes.find(object(row));
    return it == m_folderSizes.end() ? -1 : it->second;
}

int32_t ContentRows::idleStep(bool& more)
{
    more = false;
    // A stopped cursor (-1) or an unusable slot returns -1 with more false.
    if (m_idle < 0 || !usable(m_slot))
        return -1;
    const VirtualPanel& p = Slots[m_slot];
    KvsDB* db = &Slots[m_slot].DB;
    // File rows are passed over in bulk; one folder is summed per call.
    constexpr int32_t Skip = 4096;
    // Example: with 5000 file rows before a folder, the first call passes 4096 rows and returns -1
    // with more true; the second call reaches the folder and sums it.
    for (int32_t passed = 0; m_idle < count() && passed < Skip; ++passed) {
        const int32_t row = m_idle++;
        const int32_t id = object(row);
        if (kvs_oGetMask(db, id) != p.DirMaskId || p.DirMaskId <= 0)
            continue;
        // The size is stored by object, not by row, so sorting afterwards does not attach it to
        // the wrong row.
        m_folderSizes[id] = FolderTotal(m_slot, id);
        // more is true only when rows remain after this one.
        more = m_idle < count();
        return row;
    }
    more = m_idle < count();
    return -1;
}

std::string
ContentRows::selectionSummary(const std::vector<std::pair<int32_t, int32_t>>& ranges) const
{
    if (!usable(m_slot))
        return {};
    int64_t folders = 0, files = 0, bytes = 0;
    std::string single;
    std::string name, diz;
    for (const auto& [first, last] : ranges) {
        // Ranges are clipped to the rows that exist; parts below 0 or past the end are ignored.
        for (int32_t row = std::max(first, 0); row <= last && row < count(); ++row) {
            const ObjectFacts f = readObject(m_slot, object(row), name, diz);
            if (f.kind == GOI_KIND_FOLDER)
                ++folders;
            else if (f.kind == GOI_KIND_FILE) {
                ++files;
                // A file without a size adds 0.
                bytes = AddSize(bytes, f.size);
            } else
                continue;
            // single holds the name of the first object counted; it is used only when exactly one
            // object is selected.
            if (folders + files == 1)
                single.assign(f.name);
        }
    }
    if (folders + files == 0)
        return {};
    std::string text = LP_String(3144) + " ";
    if (folders == 1 && files == 0)
        text += LP_Format(3145, {single});
    else if (files == 1 && folders == 0)
        text += LP_Format(3146, {single});
    else {
        // Each count is preceded by its own space, after the space that already follows string
        // 3144.
        if (folders > 0)
            text += " " + LP_Format(3147, {folders});
        if (files > 0)
            text += " " + LP_Format(3148, {files});
    }
    // The size part is added only when the selected files' bytes total something other than 0.
    if (bytes != 0)
        text += LP_Format(3149, {SizeToText(bytes)});
    return text;
}

// ---- Information pane and comments -----------------------------------------------

InfoPane ImageInfo(int32_t slot)
{
    InfoPane pane;
    // Anything other than an FSI image leaves the pane in mode none.
    if (!IsSlotLoaded(slot) || !IsFsiImage(&Slots[slot].DB))
        return pane;
    KvsDB* db = &Slots[slot].DB;
    pane.mode = INFO_IMAGE;
    std::string creator;
    kvsq_dsReadString(db, FSI_PATH_INFO_CREATOR, "", 1, 4, &creator);
    kvsq_dsReadString(db, FSI_PATH_INFO_DIZ, "", 1, 4, &pane.comment);
    pane.lines = {{LP_String(3203), Slots[slot].Title}, {LP_String(3204), creator}};
    return pane;
}

InfoPane ObjectInfo(int32_t slot, int32_t object)
{
    InfoPane pane;
    TGOI info;
    // When the object cannot be read, the pane stays in mode none with no lines.
    if (!GOI(object, info, slot))
        return pane;
    pane.mode = INFO_OBJECT;
    pane.lines.emplace_back(LP_String(3200), info.Name);
    if (info.Kind == GOI_KIND_FILE) {
        pane.lines.emplace_back(LP_String(3201), std::to_string(info.Size));
        pane.time = info.Time;
    }
    pane.comment = info.Description;
    // Inside an archive the pane says which, and where in it.
    if (const int32_t first = ArchiveLevel(slot); first > 0) {
        KvsDB* db = &Slots[slot].DB;
        std::string place, name;
        for (int32_t level = first; level <= db->NavDepth && level < KVS_NAV_LEVELS; ++level) {
            ReadItemText(db, db->NavStack[level], DIR_ITEM_NAME, name);
            place += level == first ? std::string() : level == first + 1 ? " › " : SlashOf(slot);
            place += name;
        }
        pane.lines.emplace_back(LP_String(3208), place);
    }
    return pane;
}

bool CommitComment(int32_t mode, int32_t slot, int32_t object, std::string_view text,
                   bool rowSelected)
{
    // Object mode requires a real object id; a mode that is neither object nor image returns
    // false.
    if (mode == INFO_OBJECT)
        return object > 0 && SetObjectComment(slot, object, text);
    if (mode == INFO_IMAGE)
        return SetImageComment(slot, text, rowSelected);
    return false;
}

int32_t DeleteObjects(int32_t slot, const std::vector<int32_t>& objects)
{
    // An unusable slot removes nothing and returns 0.
    if (!usable(slot))
        return 0;
    const int32_t list = CurrentList(&Slots[slot].DB);
    int32_t removed = 0;
    // Objects are removed in the order given, and only removals that succeed are counted.
    for (const int32_t object : objects)
        if (RemoveObject(slot, list, object))
            ++removed;
    return removed;
}
