#include "core/search/results.h"

#include "base/folderwalk.h"
#include "base/paths.h"
#include "base/text.h"
#include "core/catalog/objects.h"
#include "core/catalog/objtext.h"
#include "core/catalog/registry.h"
#include "core/search/matching.h"
#include "core/search/walkedlists.h"
#include "core/settings/lang.h"
#include "core/settings/settings.h"
#include "platform/kvs/kvs.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <cstring>

using namespace kodal::search;

namespace {

// What an image without a creation time counts as when image rows are sorted
// by time.
constexpr uint32_t kNoCreationTime = 1879048191;
constexpr std::string_view kHistoryKey = "windows/asearch/history";

int32_t kindOf(const KvsDB* db, int32_t id)
{
    if (db->NodeKinds == nullptr || id < 0 || id >= db->NodeCount)
        return -1;
    return db->NodeKinds[id];
}

int32_t childrenList(KvsDB* db, int32_t folder)
{
    const int32_t list = kvs_oGetI(db, folder, DIR_ITEM_LINK, 0);
    return list > 0 ? list : 0;
}

// "yyyy-mm-dd hh:nn:ss" of a packed time into out; nothing for 0 or a value
// that is no real date.
void appendTimeText(int32_t packed, std::string& out)
{
    char s[19];
    out.append(s, WritePackedTime(s, packed, true));
}

template <typename T>
int32_t signOf(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Caption order through the rows' collation keys when both have one.
int32_t captionOrder(const SearchRow& r1, const SearchRow& r2)
{
    if (!r1.collateKey.empty() && !r2.collateKey.empty())
        return signOf(r1.collateKey.compare(r2.collateKey), 0);
    return CompareCaptions(r1.caption, r2.caption);
}

std::string collateKeyOf(std::string_view caption)
{
    const std::string lower = kodal::text::toLower(caption);
    const std::size_t n = std::strxfrm(nullptr, lower.c_str(), 0);
    std::string key(n + 1, '\0');
    std::strxfrm(key.data(), lower.c_str(), n + 1);
    key.resize(n);
    return key;
}

// A folder of list named name: the exact name first, else the first equal
// without regard to case. 0 when none.
int32_t findFolderByName(KvsDB* db, int32_t list, int32_t dirMask, std::string_view name)
{
    int32_t caseless = 0;
    std::string buf;
    const int32_t count = kvs_tlCount(db, list);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t id = kvs_tlGet(db, list, i);
        if (kindOf(db, id) != KVS_KIND_OBJECT || kvs_oGetMask(db, id) != dirMask)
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
    return list > 0 && kvs_tlIndexOf(db, list, object, &position) == KVS_OK && position >= 0;
}

// The folders from the image root down to the list that holds object, found
// by walking the image (at most 256 levels, every list once).
bool findFolderChain(KvsDB* db, int32_t root, int32_t dirMask, int32_t object,
                     std::vector<int32_t>& chain)
{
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
        const int32_t id = kvs_tlGet(db, f.list, f.index++);
        if (id == object) {
            chain.clear();
            for (std::size_t k = 1; k < stack.size(); ++k)
                chain.push_back(stack[k].folder);
            return true;
        }
        if (kindOf(db, id) != KVS_KIND_OBJECT || kvs_oGetMask(db, id) != dirMask)
            continue;
        const int32_t link = childrenList(db, id);
        if (link > 0 && stack.size() <= static_cast<std::size_t>(kMaxLevel) && walked.enter(link))
            stack.push_back({link, 0, kvs_tlCount(db, link), id});
    }
    return false;
}

} // namespace

// ---- Rows ---------------------------------------------------------------------

void SearchResults::addHit(const SearchHit& hit)
{
    if (rows.capacity() == rows.size())
        rows.reserve(std::max<std::size_t>(1024, rows.size() * 2));
    SearchRow& row = rows.emplace_back();
    row.ref = hit.ref;
    row.imageRow = hit.imageRow;
    row.folder = hit.folder;
    row.caption = keepCaption(hit.caption);
    // Hits come image after image: one label per run of rows.
    if (!hit.imageRow && !hit.label.empty()) {
        if (labels.size() == 1 || labels.back() != hit.label)
            labels.emplace_back(hit.label);
        row.label = static_cast<uint32_t>(labels.size() - 1);
    }
    if (!hit.comment.empty())
        row.comment = ReplaceControlChars(hit.comment);
    row.hasSize = hit.hasSize;
    row.size = hit.size;
    row.time = hit.time;
    if (hit.imageRow)
        row.icon = SEARCH_ICON_IMAGE;
    else if (hit.folder)
        row.icon = ICON_FOLDER;
    else
        row.icon = hit.icon >= 0 ? hit.icon : iconOf(hit.name);
    row.indent = hit.indent;
    row.index = rows.size() - 1;
}

std::string_view SearchResults::keepCaption(std::string_view text)
{
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    if (text.empty())
        return {};
    char* at = nullptr;
    if (text.size() > kBlock / 4) {
        m_bigCaptions.push_back(std::make_unique_for_overwrite<char[]>(text.size()));
        at = m_bigCaptions.back().get();
    } else {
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
    lowerInto(name.substr(dot), m_iconKey);
    if (const auto found = m_icons.find(m_iconKey); found != m_icons.end())
        return found->second;
    const int32_t icon = FileTypeIcon(m_iconKey);
    if (m_icons.size() < 4096)
        m_icons.emplace(m_iconKey, icon);
    return icon;
}

int32_t SearchResults::objectOfRow(int64_t i) const
{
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

// ---- Sorting ------------------------------------------------------------------

int CompareCaptions(std::string_view a, std::string_view b)
{
    const std::string la = kodal::text::toLower(a);
    const std::string lb = kodal::text::toLower(b);
    return signOf(std::strcoll(la.c_str(), lb.c_str()), 0);
}

int32_t CompareSearchRows(const SearchRow& r1, const SearchRow& r2, const SearchSortState& state)
{
    const int32_t column = state.column;
    int32_t v = 0;
    if (state.groupByImage && r1.ref.slot != r2.ref.slot) {
        v = static_cast<int32_t>(r1.ref.slot) - static_cast<int32_t>(r2.ref.slot);
    } else if (!r1.imageRow && r2.imageRow) {
        v = 1048575;
    } else if (r1.imageRow && !r2.imageRow) {
        v = -1048575;
    } else if (r1.imageRow && r2.imageRow) {
        if (column == SEARCH_COL_PATH) {
            v = captionOrder(r1, r2);
        } else if (column == SEARCH_COL_TIME) {
            // By sign: a raw difference of packed times would escape the
            // descending negation below.
            const auto t1 = r1.time == 0 ? kNoCreationTime : static_cast<uint32_t>(r1.time);
            const auto t2 = r2.time == 0 ? kNoCreationTime : static_cast<uint32_t>(r2.time);
            v = signOf(t1, t2);
        } else {
            v = static_cast<int32_t>(r1.ref.slot) - static_cast<int32_t>(r2.ref.slot);
        }
    }
    if (v == 0 && state.foldersFirst) {
        if (r1.folder)
            v = r2.folder ? captionOrder(r1, r2) : -65535;
        else if (r2.folder)
            v = 65535;
    }
    if (v == 0) {
        switch (column) {
        case SEARCH_COL_NONE:
            v = signOf(r1.index, r2.index);
            break;
        case SEARCH_COL_PATH:
            v = captionOrder(r1, r2);
            break;
        case SEARCH_COL_IMAGE:
            v = static_cast<int32_t>(r1.ref.slot) - static_cast<int32_t>(r2.ref.slot);
            break;
        case SEARCH_COL_SIZE:
            // Rows without a size (folders, image rows) come before sized
            // ones, so the order stays consistent when folders are mixed in.
            if (r1.hasSize != r2.hasSize)
                v = r1.hasSize ? 4095 : -4095;
            else if (r1.hasSize)
                v = 4095 * signOf(r1.size, r2.size);
            break;
        case SEARCH_COL_TIME: {
            const bool has1 = !r1.imageRow && r1.time != 0;
            const bool has2 = !r2.imageRow && r2.time != 0;
            if (has1 != has2)
                v = has1 ? 4095 : -4095;
            else if (has1)
                v = 4095 * signOf(static_cast<uint32_t>(r1.time), static_cast<uint32_t>(r2.time));
            break;
        }
        default:
            break;
        }
    }
    if (state.descending && v > -65535 && v < 65535)
        v = -v;
    return v;
}

namespace {

// The order of CompareSearchRows taken apart for big lists, by Path and
// unsorted (ascending): the images (by slot when grouping, reversed with the
// rest), image rows before objects, folders before files (when folders
// first), then by Path the collation key, reversed when descending; unsorted,
// image rows by slot and folders (when first) by key. Rows still level keep
// their insertion order.
// The unsorted order of tieredOrder without its entries: rows counted into
// their tiers straight into the order, then only the tiers of image rows (by
// slot) and of folders first (by key) sorted; files keep insertion order.
std::vector<std::size_t> unsortedOrder(const std::vector<SearchRow>& rows,
                                       const SearchSortState& state)
{
    const auto tierOf = [&state](const SearchRow& r) {
        uint32_t tier = state.groupByImage ? static_cast<uint32_t>(r.ref.slot) << 2 : 0u;
        if (!r.imageRow)
            tier |= 2u;
        if (state.foldersFirst && !r.imageRow && !r.folder)
            tier |= 1u;
        return tier;
    };
    constexpr std::size_t kTiers = std::size_t{0x10000} << 2;
    std::vector<uint32_t> start(kTiers + 1, 0);
    for (const SearchRow& r : rows)
        ++start[tierOf(r) + 1];
    for (std::size_t t = 0; t < kTiers; ++t)
        start[t + 1] += start[t];
    std::vector<std::size_t> order(rows.size());
    {
        std::vector<uint32_t> next(start.begin(), start.end() - 1);
        for (std::size_t i = 0; i < rows.size(); ++i)
            order[next[tierOf(rows[i])]++] = i;
    }
    const auto bySlot = [&rows](std::size_t a, std::size_t b) {
        return rows[a].ref.slot != rows[b].ref.slot ? rows[a].ref.slot < rows[b].ref.slot : a < b;
    };
    const auto byKey = [&rows](std::size_t a, std::size_t b) {
        const int c = rows[a].collateKey.compare(rows[b].collateKey);
        return c != 0 ? c < 0 : a < b;
    };
    for (std::size_t t = 0; t < kTiers; ++t) {
        const auto first = order.begin() + start[t];
        const auto last = order.begin() + start[t + 1];
        if (last - first < 2)
            continue;
        if ((t & 2u) == 0) {
            if (!std::is_sorted(first, last, bySlot))
                std::sort(first, last, bySlot);
        } else if (state.foldersFirst && (t & 1u) == 0) {
            if (!std::is_sorted(first, last, byKey))
                std::sort(first, last, byKey);
        }
    }
    return order;
}

std::vector<std::size_t> tieredOrder(const std::vector<SearchRow>& rows,
                                     const SearchSortState& state)
{
    struct Entry
    {
        uint32_t tier;
        uint32_t index;
        uint64_t prefix;        // the key's first 8 bytes, most significant first
        const std::string* key; // null: the prefix says all
    };
    // Most comparisons end within the prefix, without reaching the key.
    auto prefixOf = [](const std::string& key) {
        uint64_t v = 0;
        for (std::size_t i = 0; i < 8; ++i)
            v = (v << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
        return v;
    };
    const bool byPath = state.column == SEARCH_COL_PATH;
    std::vector<Entry> entries(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SearchRow& r = rows[i];
        uint32_t tier = 0;
        if (state.groupByImage)
            tier = (state.descending ? 0xFFFFu - r.ref.slot : r.ref.slot) << 2;
        if (!r.imageRow)
            tier |= 2u;
        if (state.foldersFirst && !r.imageRow && !r.folder)
            tier |= 1u;
        Entry& e = entries[i];
        e = {tier, static_cast<uint32_t>(i), 0, nullptr};
        if (byPath || (state.foldersFirst && r.folder && !r.imageRow)) {
            e.prefix = prefixOf(r.collateKey);
            e.key = &r.collateKey;
        } else if (r.imageRow) {
            e.prefix = r.ref.slot;
        }
    }
    const bool descending = state.descending;
    const auto before = [descending](const Entry& a, const Entry& b) {
        if (a.prefix != b.prefix)
            return descending ? a.prefix > b.prefix : a.prefix < b.prefix;
        if (a.key && b.key) {
            const int c = a.key->compare(*b.key);
            if (c != 0)
                return descending ? c > 0 : c < 0;
        }
        return a.index < b.index;
    };
    // Tiers by counting (linear, insertion order kept), then each tier
    // sorted on its own: unsorted, the files of an image are already in
    // order and only the folders need their keys compared.
    if (entries.size() < 4096) {
        std::sort(entries.begin(), entries.end(), [&before](const Entry& a, const Entry& b) {
            return a.tier != b.tier ? a.tier < b.tier : before(a, b);
        });
        std::vector<std::size_t> order(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i)
            order[i] = entries[i].index;
        return order;
    }
    constexpr std::size_t kTiers = std::size_t{0x10000} << 2;
    std::vector<uint32_t> start(kTiers + 1, 0);
    for (const Entry& e : entries)
        ++start[e.tier + 1];
    for (std::size_t t = 0; t < kTiers; ++t)
        start[t + 1] += start[t];
    std::vector<Entry> bucketed(entries.size());
    {
        std::vector<uint32_t> next(start.begin(), start.end() - 1);
        for (const Entry& e : entries)
            bucketed[next[e.tier]++] = e;
    }
    entries.swap(bucketed);
    for (std::size_t t = 0; t < kTiers; ++t) {
        const auto first = entries.begin() + start[t];
        const auto last = entries.begin() + start[t + 1];
        if (last - first > 1 && !std::is_sorted(first, last, before))
            std::sort(first, last, before);
    }
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        order[i] = entries[i].index;
    return order;
}

} // namespace

std::vector<std::size_t> SortedSearchOrder(std::vector<SearchRow>& rows,
                                           const SearchSortState& state)
{
    // Keys only for the rows whose captions are compared: every row by
    // Path, else the folders when folders come first.
    const bool all = state.column == SEARCH_COL_PATH;
    for (SearchRow& r : rows) {
        const bool compared = all || (r.folder && state.foldersFirst);
        if (compared && r.collateKey.empty() && !r.caption.empty())
            r.collateKey = collateKeyOf(r.caption);
    }
    const bool tiered =
        state.column == SEARCH_COL_PATH || (state.column == SEARCH_COL_NONE && !state.descending);
    if (tiered && rows.size() <= UINT32_MAX)
        return state.column == SEARCH_COL_NONE && rows.size() >= 4096 ? unsortedOrder(rows, state)
                                                                      : tieredOrder(rows, state);
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto before = [&](std::size_t a, std::size_t b) {
        return CompareSearchRows(rows[a], rows[b], state) < 0;
    };
    // Rows mostly arrive in order (one image after another, no folders):
    // one pass tells.
    if (!std::is_sorted(order.begin(), order.end(), before))
        std::stable_sort(order.begin(), order.end(), before);
    return order;
}

void SearchColumnClick(SearchSortState& state, int32_t column)
{
    if (column == SEARCH_COL_COMMENT)
        return;
    if (column == state.column) {
        if (state.descending)
            state.column = SEARCH_COL_NONE;
        state.descending = !state.descending;
    } else {
        state.column = column;
    }
}

std::string SearchColumnCaption(std::string_view caption, int32_t column,
                                const SearchSortState& state)
{
    std::string text(caption);
    if (text.ends_with(" (+)") || text.ends_with(" (-)"))
        text.resize(text.size() - 4);
    if (column != SEARCH_COL_NONE && column == state.column)
        text += state.descending ? " (+)" : " (-)";
    return text;
}

// ---- Type filter --------------------------------------------------------------

std::vector<SearchTypeEntry> SearchTypeEntries()
{
    // Caption string and class, in list order.
    static constexpr std::pair<int32_t, int32_t> kEntries[] = {{2068, SEARCH_TYPE_ALL},
                                                               {2060, SEARCH_TYPE_FOLDERS},
                                                               {2061, 1},
                                                               {2063, 3},
                                                               {2064, 4},
                                                               {2065, 5},
                                                               {2066, 6},
                                                               {2067, 7},
                                                               {2069, 9},
                                                               {2070, 10},
                                                               {2071, 11},
                                                               {2072, 12}};
    std::vector<SearchTypeEntry> list;
    for (const auto& [number, typeClass] : kEntries) {
        SearchTypeEntry& e = list.emplace_back();
        e.caption = LP_String(number);
        e.typeClass = typeClass;
        if (typeClass == SEARCH_TYPE_ALL || typeClass == SEARCH_TYPE_FOLDERS)
            continue;
        e.caption += " (";
        bool first = true;
        for (const std::string_view ending : FileTypeEndings(typeClass)) {
            if (!first)
                e.caption += ';';
            e.caption += ending;
            first = false;
        }
        e.caption += ')';
    }
    return list;
}

// ---- History and places -------------------------------------------------------

bool UpdateSearchHistory(std::vector<std::string>& history, std::string_view text, int64_t rows)
{
    if (rows < 1 || TrimText(text).empty())
        return false;
    const auto found = std::find_if(history.begin(), history.end(), [&](const std::string& e) {
        return kodal::text::equalsNoCase(e, text);
    });
    if (found == history.end()) {
        history.insert(history.begin(), std::string(text));
        return true;
    }
    if (found == history.begin())
        return false;
    std::rotate(history.begin(), found, found + 1);
    return true;
}

std::vector<std::string> SearchHistoryToSave(const std::vector<std::string>& history)
{
    const std::size_t n = std::min(history.size(), SEARCH_HISTORY_SAVED);
    return {history.begin(), history.begin() + static_cast<std::ptrdiff_t>(n)};
}

std::vector<std::string> LoadSearchHistory()
{
    std::vector<std::string> history;
    ConfReadStrings(kHistoryKey, history);
    return history;
}

bool SaveSearchHistory(const std::vector<std::string>& history)
{
    return ConfWriteStrings(kHistoryKey, SearchHistoryToSave(history));
}

std::vector<std::string> BuildWhereList(const std::string& imagesFolder)
{
    std::vector<std::string> list{"\\"};
    WalkFolder(
        imagesFolder, "*.*", {},
        [&list](const std::string& relPath, const std::string&) {
            const std::string rel = ExcludeLeadingSeparators(relPath, SepBoth);
            if (!rel.empty())
                list.push_back(rel + "\\");
        },
        true, {}, {}, {}, false);
    WalkFolder(
        imagesFolder, "*.*",
        [&list](const std::string& relPath, const WalkEntry&) {
            list.push_back(ExcludeLeadingSeparators(relPath, SepBoth));
        },
        {}, true, {}, {}, {}, false);
    return list;
}

int32_t FindWhereEntry(const std::vector<std::string>& list, std::string_view text)
{
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == text)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// ---- Go to --------------------------------------------------------------------

SearchGoToTarget SearchGoTo(const ResultRef& ref, std::string_view caption)
{
    SearchGoToTarget target;
    const int32_t slot = ref.slot;
    if (!IsSlotLoaded(slot))
        return target;
    VirtualPanel& p = Slots[slot];
    KvsDB* db = &p.DB;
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
    auto currentList = [&]() {
        return db->NavDepth == 0 ? p.ImageDirId : childrenList(db, db->NavStack[db->NavDepth]);
    };
    std::vector<std::string> parts;
    SplitText(LogicalPath(folderPart), "\\", parts, false, true);
    for (const std::string& part : parts) {
        if (db->NavDepth >= kMaxLevel)
            break;
        const int32_t list = currentList();
        const int32_t folder = list > 0 ? findFolderByName(db, list, p.DirMaskId, part) : 0;
        if (folder <= 0 || kvs_tlIn(db, folder) != KVS_OK)
            break;
    }
    if (last.empty())
        return target;
    target.select = ref.object;
    // Names holding a separator, or twins differing only in case, can lead
    // the walk by names astray: then the folders are found by the object.
    if (!listHolds(db, currentList(), ref.object)) {
        std::vector<int32_t> chain;
        if (findFolderChain(db, p.ImageDirId, p.DirMaskId, ref.object, chain)) {
            db->NavDepth = 0;
            for (const int32_t folder : chain) {
                if (kvs_tlIn(db, folder) != KVS_OK)
                    break;
            }
        }
    }
    return target;
}
