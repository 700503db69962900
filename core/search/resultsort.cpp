// The result list's order: the comparison, the fast orders of big lists and
// the column headers' markers.
#include "core/search/results.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <cstring>

namespace {

// What an image without a creation time counts as when image rows are sorted
// by time.
constexpr uint32_t kNoCreationTime = 1879048191;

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

} // namespace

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
