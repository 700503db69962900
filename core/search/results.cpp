/*
 * Turns search hits into result rows and turns a row back into a place to navigate to. addHit
 * copies each hit into a SearchRow, keeping its caption in block storage managed by keepCaption,
 * sharing one label string per run of rows from the same image, and picking icons through a cache
 * keyed by the name's ending. SearchGoTo resets a loaded slot's navigation to its image list and
 * enters the caption's folders by name. When the list it reaches does not hold the hit's object,
 * it walks the image depth first to find the folder chain by object id and enters that instead.
 */
#include "core/search/results.h"

#include "base/paths.h"
#include "base/text.h"
#include "core/catalog/archives.h"
#include "core/catalog/objects.h"
#include "core/catalog/objtext.h"
#include "core/catalog/registry.h"
#include "core/search/matching.h"
#include "core/search/walkedlists.h"
#include "platform/kvs/kvs.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <cstring>

using namespace kodal::search;

namespace {

// The recorded kind of node id, or -1 when the database has no kind table or id lies outside
// 0..NodeCount-1, so callers can test any id read from a list without checking its range first.
int32_t kindOf(const KvsDB* db, int32_t id)
{
    if (db->NodeKinds == nullptr || id < 0 || id >= db->NodeCount)
        return -1;
    return db->NodeKinds[id];
}

// What a level of the way holds: a folder's children, an archive's entries.
int32_t childrenList(KvsDB* db, int32_t folder, const ArchiveIndex& archives)
{
    // An archive's contents list takes precedence over the item link; a link of 0 or below means
    // no children and is returned as 0.
    if (const int32_t contents = archives.contents(folder); contents > 0)
        return contents;
    const int32_t list = kvs_oGetI(db, folder, DIR_ITEM_LINK, 0);
    return list > 0 ? list : 0;
}

// "yyyy-mm-dd hh:nn:ss" of a packed time into out; nothing for 0 or a value
// that is no real date.
void appendTimeText(int32_t packed, std::string& out)
{
    // The length WritePackedTime returns decides how much of s is appended, so a time that writes
    // nothing leaves out unchanged.
    char s[19];
    out.append(s, WritePackedTime(s, packed, true));
}

// A folder (or an archive with contents) of list named name: the exact name
// first, else the first equal without regard to case. 0 when none.
int32_t findFolderByName(KvsDB* db, int32_t list, int32_t dirMask, std::string_view name,
                         const ArchiveIndex& archives)
{
    // Only the first caseless match is kept, and the loop goes on after it, so an exact match
    // further down the list still wins.
    int32_t caseless = 0;
    std::string buf;
    const int32_t count = kvs_tlCount(db, list);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t id = kvs_tlGet(db, list, i);
        // Only object nodes that are folders (mask equal to dirMask) or that have archive contents
        // are compared; files are skipped.
        if (kindOf(db, id) != KVS_KIND_OBJECT ||
            (kvs_oGetMask(db, id) != dirMask && archives.contents(id) == 0))
            continue;
        ReadItemText(db, id, DIR_ITEM_NAME, buf);
        if (buf == name)
            return id;
        if (caseless == 0 && kodal::text::equalsNoCase(buf, name))
            caseless = id;
    }
    return caseless;
}

bool listHolds(KvsDB* db, int32_t list, int32_t object)
{
    int32_t position = -1;
    // A list of 0 or below answers false without a lookup; otherwise the object counts as held
    // only if the lookup succeeds and gives a position of 0 or more.
    return list > 0 && kvs_tlIndexOf(db, list, object, &position) == KVS_OK && position >= 0;
}

// The folders from the image root down to the list that holds object, found
// by walking the image (at most 256 levels, every list once).
bool findFolderChain(KvsDB* db, int32_t root, int32_t dirMask, int32_t object,
                     const ArchiveIndex& archives, std::vector<int32_t>& chain)
{
    // One level of the walk: the list being read, the next index into it, its length, and the
    // folder whose children it is (0 for the root frame).
    struct Frame
    {
        int32_t list, index, count, folder;
    };
    std::vector<uint64_t> bits;
    WalkedLists walked(bits, db->NodeCount);
    walked.enter(root);
    std::vector<Frame> stack{{root, 0, kvs_tlCount(db, root), 0}};
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.index >= f.count) {
            stack.pop_back();
            continue;
        }
        // The index moves on before any descent, so when a child frame is popped the parent
        // resumes at its next entry.
        const int32_t id = kvs_tlGet(db, f.list, f.index++);
        if (id == object) {
            chain.clear();
            // stack[0] is the root frame, whose folder is 0, so the chain starts at index 1: an
            // object found in root, then A, then B gives the chain {A, B}.
            for (std::size_t k = 1; k < stack.size(); ++k)
                chain.push_back(stack[k].folder);
            return true;
        }
        if (kindOf(db, id) != KVS_KIND_OBJECT ||
            (kvs_oGetMask(db, id) != dirMask && archives.contents(id) == 0))
            continue;
        const int32_t link = childrenList(db, id, archives);
        // The stack size caps the depth, and a list already entered is not pushed a second time.
        if (link > 0 && stack.size() <= static_cast<std::size_t>(kMaxLevel) && walked.enter(link))
            stack.push_back({link, 0, kvs_tlCount(db, link), id});
    }
    return false;
}

} // namespace

// ---- Rows ---------------------------------------------------------------------

void SearchResults::addHit(const SearchHit& hit)
{
    // Capacity grows to at least 1024 rows and then doubles, as in 1024, 2048, 4096.
    if (rows.capacity() == rows.size())
        rows.reserve(std::max<std::size_t>(1024, rows.size() * 2));
    SearchRow& row = rows.emplace_back();
    row.ref = hit.ref;
    row.imageRow = hit.imageRow;
    row.folder = hit.folder;
    row.caption = keepCaption(hit.caption);
    // Hits come image after image: one label per run of rows.
    if (!hit.imageRow && !hit.label.empty()) {
        // labels[0] is the empty label, so a size of 1 means no label has been added yet. A label
        // is added only when it differs from the last one, so hits from images X, X, Y, X give
        // {"", X, Y, X}.
        if (labels.size() == 1 || labels.back() != hit.label)
            labels.emplace_back(hit.label);
        row.label = static_cast<uint32_t>(labels.size() - 1);
    }
    if (!hit.comment.empty())
        row.comment = ReplaceControlChars(hit.comment);
    row.hasSize = hit.hasSize;
    row.size = hit.size;
    row.time = hit.time;
    // Image rows and folders get fixed icons; a file uses the hit's icon when it is 0 or more, and
    // otherwise looks one up from its name.
    if (hit.imageRow)
        row.icon = SEARCH_ICON_IMAGE;
    else if (hit.folder)
        row.icon = ICON_FOLDER;
    else
        row.icon = hit.icon >= 0 ? hit.icon : iconOf(hit.name);
    row.indent = hit.indent;
    // The insertion position, which breaks ties in the unsorted order.
    row.index = rows.size() - 1;
}

std::string_view SearchResults::keepCaption(std::string_view text)
{
    // Captions are packed into 1 MiB blocks. A caption longer than a quarter of a block gets its
    // own buffer, so skipping to a new block wastes less than a quarter of the old one.
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    if (text.empty())
        return {};
    char* at = nullptr;
    if (text.size() > kBlock / 4) {
        m_bigCaptions.push_back(std::make_unique_for_overwrite<char[]>(text.size()));
        at = m_bigCaptions.back().get();
    } else {
        // The next block is used only when the current one exists and the text does not fit. After
        // clear, m_block is 0 and the kept blocks are overwritten from the start.
        if (m_block < m_blocks.size() && m_used + text.size() > kBlock) {
            ++m_block;
            m_used = 0;
        }
        if (m_block == m_blocks.size())
            m_blocks.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
        at = m_blocks[m_block].get() + m_used;
        m_used += text.size();
    }
    std::memcpy(at, text.data(), text.size());
    return {at, text.size()};
}

std::string SearchRowSizeText(const SearchRow& row)
{
    return row.hasSize ? SizeToText(row.size) : std::string();
}

std::string SearchRowTimeText(const SearchRow& row)
{
    std::string text;
    appendTimeText(row.time, text);
    return text;
}

int32_t SearchResults::iconOf(std::string_view name)
{
    // Every ending of the type table begins with a dot, so the text from the
    // first dot on decides the icon as the whole name would.
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos)
        return FileTypeIcon(name);
    // m_iconKey is reused as the lookup key, so no new string is made per call; "Song.Live.MP3"
    // gives ".live.mp3".
    lowerInto(name.substr(dot), m_iconKey);
    if (const auto found = m_icons.find(m_iconKey); found != m_icons.end())
        return found->second;
    const int32_t icon = FileTypeIcon(m_iconKey);
    // At 4096 cached endings the cache stops growing, and new endings are then looked up on every
    // call.
    if (m_icons.size() < 4096)
        m_icons.emplace(m_iconKey, icon);
    return icon;
}

int32_t SearchResults::objectOfRow(int64_t i) const
{
    // A negative i is rejected first, so the unsigned cast only ever compares a non-negative
    // index.
    if (i < 0 || static_cast<uint64_t>(i) >= rows.size())
        return -1;
    return rows[static_cast<std::size_t>(i)].ref.object;
}

int32_t SearchResults::slotOfRow(int64_t i) const
{
    if (i < 0 || static_cast<uint64_t>(i) >= rows.size())
        return -1;
    return rows[static_cast<std::size_t>(i)].ref.slot;
}

// ---- Go to --------------------------------------------------------------------

SearchGoToTarget SearchGoTo(const ResultRef& ref, std::string_view caption)
{
    SearchGoToTarget target;
    const int32_t slot = ref.slot;
    // An unloaded slot gives the default target, with ok false.
    if (!IsSlotLoaded(slot))
        return target;
    VirtualPanel& p = Slots[slot];
    KvsDB* db = &p.DB;
    // Navigation restarts at the image's top list, so an image row or a locked slot ends at that
    // list.
    db->NavDepth = 0;
    db->NavStack[0] = p.ImageDirId;
    target.ok = true;
    target.slot = slot;
    target.imageRow = IsImageRow(ref);
    if (target.imageRow || p.Locked != 0)
        return target;

    std::string folderPart;
    std::string last;
    kvs_dsExtractURLpath(db, caption, &folderPart);
    kvs_dsExtractURLid(db, caption, &last);
    const ArchiveIndex archives(db, p.FileMaskId);
    // At depth 0 this is the image's own list; deeper, it is the child list of the folder on top
    // of the navigation stack.
    auto currentList = [&]() {
        return db->NavDepth == 0 ? p.ImageDirId
                                 : childrenList(db, db->NavStack[db->NavDepth], archives);
    };
    std::vector<std::string> parts;
    SplitText(LogicalPath(folderPart), "\\", parts, false, true);
    for (const std::string& part : parts) {
        if (db->NavDepth >= kMaxLevel)
            break;
        const int32_t list = currentList();
        const int32_t folder =
            list > 0 ? findFolderByName(db, list, p.DirMaskId, part, archives) : 0;
        // An unknown name or a failed enter stops the descent at the deepest folder reached so
        // far.
        if (folder <= 0 || kvs_tlIn(db, folder) != KVS_OK)
            break;
    }
    // Without an object part there is nothing to select, and select stays 0.
    if (last.empty())
        return target;
    target.select = ref.object;
    // Names holding a separator, or twins differing only in case, can lead
    // the walk by names astray: then the folders are found by the object.
    if (!listHolds(db, currentList(), ref.object)) {
        std::vector<int32_t> chain;
        // If the object is not found, navigation stays where the walk by name stopped, but select
        // is still set.
        if (findFolderChain(db, p.ImageDirId, p.DirMaskId, ref.object, archives, chain)) {
            db->NavDepth = 0;
            for (const int32_t folder : chain) {
                if (kvs_tlIn(db, folder) != KVS_OK)
                    break;
            }
        }
    }
    return target;
}
