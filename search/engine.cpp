#include "search/engine.h"

#include "base/globals.h"
#include "base/logs.h"
#include "base/ui.h"
#include "catalog/fsi.h"
#include "catalog/objects.h"
#include "catalog/objtext.h"
#include "catalog/registry.h"
#include "config/lang.h"
#include "config/settings.h"
#include "base/utils.h"
#include "platform/text/utf8.h"
#include "store/kvs.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int32_t kMaxLevel = KVS_NAV_LEVELS - 1;
// What an image without a creation time counts as when image rows are sorted
// by time.
constexpr uint32_t kNoCreationTime = 1879048191;
constexpr std::size_t kMaxLabelChars = 255;
constexpr std::string_view kHistoryKey = "windows/asearch/history";
// Names are cut here, and the walk goes no deeper than the navigation can
// follow, so a hostile image cannot make captions grow without bound.
constexpr std::size_t kMaxNameChars = 255;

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

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Appends the lower-cased text to out; ASCII without a table call, other
// characters by the shared case mapping (invalid bytes kept as they are).
void appendLower(std::string_view s, std::string& out)
{
    std::size_t i = 0;
    const std::size_t base = out.size();
    out.resize(base + s.size());
    char* d = out.data() + base;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (static_cast<unsigned char>(c) >= 0x80)
            break;
        d[i] = lowerAscii(c);
    }
    if (i == s.size())
        return;
    out.resize(base + i);
    while (i < s.size()) {
        const char c = s[i];
        if (static_cast<unsigned char>(c) < 0x80) {
            out += lowerAscii(c);
            ++i;
            continue;
        }
        const std::size_t start = i;
        const char32_t cp = kodal::text::decode(s, i);
        if (cp == kodal::text::kInvalid)
            out.append(s.substr(start, i - start));
        else
            kodal::text::encode(kodal::text::toLower(cp), out);
    }
}

void lowerInto(std::string_view s, std::string& out)
{
    out.clear();
    appendLower(s, out);
}

// Substring test for texts of any form: a short text is scanned inline for
// the first and last byte of the pattern, a long one goes to find (memchr).
bool containsText(std::string_view text, std::string_view pattern)
{
    const std::size_t m = pattern.size();
    if (m == 0)
        return true;
    if (text.size() < m)
        return false;
    if (text.size() > 64)
        return text.find(pattern) != std::string_view::npos;
    const char first = pattern[0];
    const char last = pattern[m - 1];
    const char* p = text.data();
    const std::size_t inner = m < 2 ? 0 : m - 2;
    for (std::size_t i = 0, end = text.size() - m; i <= end; ++i) {
        if (p[i] == first && p[i + m - 1] == last &&
            std::memcmp(p + i + 1, pattern.data() + 1, inner) == 0)
            return true;
    }
    return false;
}

bool containsPadded(std::string_view text, std::string_view pattern);

// Bytes a folded name may hold, and readable bytes kept after it so that the
// substring test can load 16 bytes at any position of the name.
constexpr std::size_t kFoldRoom = 1024;
constexpr std::size_t kFoldPad = 32;

// A name lower-cased into a padded buffer of its own. ASCII names (nearly
// all) are folded 16 bytes at a time; others go through the shared case
// mapping. Names are short and many: the cost per name is what the search
// speed is made of, so there are no calls and few branches here.
class FoldedName
{
public:
    FoldedName() { std::memset(m_buf, 0, sizeof m_buf); }

    // The pattern whose first and last bytes are marked while folding.
    void setPattern(std::string_view pattern)
    {
        m_pattern = pattern;
        m_first = pattern.empty() ? 0 : pattern.front();
        m_last = pattern.empty() ? 0 : pattern.back();
    }

    // raw: the name as stored; when 16 bytes after it can be read (readable),
    // blocks are read straight from it. spare: scratch space.
    void set(std::string_view raw, bool readable, std::string& spare)
    {
        const std::size_t n = raw.size();
#if defined(__SSE2__)
        if (n <= kFoldRoom && readable) {
            const char* src = raw.data();
            const __m128i below = _mm_set1_epi8('A' - 1);
            const __m128i above = _mm_set1_epi8('Z' + 1);
            const __m128i caseBit = _mm_set1_epi8(0x20);
            const __m128i first = _mm_set1_epi8(m_first);
            const __m128i last = _mm_set1_epi8(m_last);
            unsigned high = 0;
            m_firstBits = 0;
            m_lastBits = 0;
            for (std::size_t i = 0; i < n; i += 16) {
                __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
                unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(v));
                if (n - i < 16)
                    bits &= (1u << (n - i)) - 1;
                high |= bits;
                // Bytes above 127 compare as negative: never taken for letters.
                const __m128i upper =
                    _mm_and_si128(_mm_cmpgt_epi8(v, below), _mm_cmplt_epi8(v, above));
                v = _mm_or_si128(v, _mm_and_si128(upper, caseBit));
                _mm_store_si128(reinterpret_cast<__m128i*>(m_buf + i), v);
                // Where the pattern may start and end, one bit per byte: the
                // test then needs no second look at the bytes just written.
                if (i < 64) {
                    m_firstBits |= static_cast<uint64_t>(static_cast<unsigned>(
                                       _mm_movemask_epi8(_mm_cmpeq_epi8(v, first))))
                                   << i;
                    m_lastBits |= static_cast<uint64_t>(static_cast<unsigned>(
                                      _mm_movemask_epi8(_mm_cmpeq_epi8(v, last))))
                                  << i;
                }
            }
            if (high == 0) {
                m_view = std::string_view(m_buf, n);
                m_padded = true;
                m_marked = n <= 64;
                return;
            }
        }
#endif
        m_marked = false;
        lowerInto(raw, spare);
        if (spare.size() <= kFoldRoom) {
            std::memcpy(m_buf, spare.data(), spare.size());
            m_view = std::string_view(m_buf, spare.size());
            m_padded = true;
        } else {
            m_long.swap(spare);
            m_view = m_long;
            m_padded = false;
        }
    }

    // The name as it is, when the search heeds letter case.
    void setRaw(std::string_view raw)
    {
        m_view = raw;
        m_padded = false;
        m_marked = false;
    }

    std::string_view view() const
    {
        return m_view;
    }
    bool padded() const
    {
        return m_padded;
    }

    // Whether the name holds the pattern given to setPattern.
    bool containsPattern() const
    {
        if (!m_marked)
            return m_padded ? containsPadded(m_view, m_pattern) : containsText(m_view, m_pattern);
        const std::size_t n = m_view.size();
        const std::size_t m = m_pattern.size();
        if (m == 0)
            return true;
        if (n < m)
            return false;
        const std::size_t starts = n - m + 1;
        uint64_t candidates = m_firstBits & (m_lastBits >> (m - 1));
        if (starts < 64)
            candidates &= (uint64_t{1} << starts) - 1;
        while (candidates != 0) {
            const auto k = static_cast<std::size_t>(__builtin_ctzll(candidates));
            if (m <= 2 || std::memcmp(m_buf + k + 1, m_pattern.data() + 1, m - 2) == 0)
                return true;
            candidates &= candidates - 1;
        }
        return false;
    }

private:
    alignas(16) char m_buf[kFoldRoom + kFoldPad];
    std::string m_long;
    std::string_view m_view;
    bool m_padded = false;
    std::string_view m_pattern;
    char m_first = 0;
    char m_last = 0;
    bool m_marked = false; // the bits below cover the whole name
    uint64_t m_firstBits = 0;
    uint64_t m_lastBits = 0;
};

// containsText for a text with kFoldPad readable bytes after it: 16 start
// positions at a time are filtered by the pattern's first and last byte.
bool containsPadded(std::string_view text, std::string_view pattern)
{
#if defined(__SSE2__)
    const std::size_t n = text.size();
    const std::size_t m = pattern.size();
    if (m == 0)
        return true;
    if (n < m)
        return false;
    const char* f = text.data();
    const __m128i first = _mm_set1_epi8(pattern[0]);
    const __m128i last = _mm_set1_epi8(pattern[m - 1]);
    const std::size_t starts = n - m + 1;
    for (std::size_t i = 0; i < starts; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + i + m - 1));
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        if (starts - i < 16)
            mask &= (1u << (starts - i)) - 1;
        while (mask != 0) {
            const unsigned k = static_cast<unsigned>(__builtin_ctz(mask));
            if (m <= 2 || std::memcmp(f + i + k + 1, pattern.data() + 1, m - 2) == 0)
                return true;
            mask &= mask - 1;
        }
    }
    return false;
#else
    return containsText(text, pattern);
#endif
}

// The first maxChars characters of text (UTF-8 aware).
std::string_view firstChars(std::string_view text, std::size_t maxChars)
{
    if (text.size() <= maxChars)
        return text;
    std::size_t i = 0;
    for (std::size_t chars = 0; i < text.size() && chars < maxChars; ++chars)
        kodal::text::decode(text, i);
    return text.substr(0, i);
}

// Cuts text to at most maxChars characters (UTF-8 aware).
void limitChars(std::string& text, std::size_t maxChars)
{
    text.resize(firstChars(text, maxChars).size());
}

// The wildcard test of a search, analysed once: the common masks ("*",
// "*.mp3", "abc*", "*abc*", no wildcard) become plain comparisons, the rest
// goes to MatchMask.
class MaskTest
{
public:
    void set(std::string_view mask)
    {
        // A run of two or more final stars needs at least one character:
        // the same as "?*" (what MatchMask does on every call).
        std::size_t stars = 0;
        while (stars < mask.size() && mask[mask.size() - 1 - stars] == '*')
            ++stars;
        m_mask.assign(mask.substr(0, mask.size() - (stars >= 2 ? stars : 0)));
        if (stars >= 2)
            m_mask += "?*";
        m_kind = Kind::General;
        const std::size_t firstStar = m_mask.find('*');
        m_hasStar = firstStar != std::string::npos;
        m_head = m_mask.substr(0, firstStar);
        m_tail = m_hasStar ? m_mask.substr(m_mask.rfind('*') + 1) : std::string();
        if (m_mask == "*") {
            m_kind = Kind::All;
            return;
        }
        if (m_mask.find('?') != std::string::npos)
            return;
        std::string_view core = m_mask;
        const bool leading = !core.empty() && core.front() == '*';
        if (leading)
            core.remove_prefix(1);
        const bool trailing = !core.empty() && core.back() == '*';
        if (trailing)
            core.remove_suffix(1);
        if (core.find('*') != std::string_view::npos)
            return;
        m_literal.assign(core);
        m_kind = leading && trailing ? Kind::Contains
                 : leading           ? Kind::Suffix
                 : trailing          ? Kind::Prefix
                                     : Kind::Equal;
    }

    // padded: name has kFoldPad readable bytes after it.
    bool match(std::string_view name, bool padded) const
    {
        switch (m_kind) {
        case Kind::All:
            return true;
        case Kind::Equal:
            return name == m_literal;
        case Kind::Prefix:
            return name.starts_with(m_literal);
        case Kind::Suffix:
            return name.ends_with(m_literal);
        case Kind::Contains:
            return padded ? containsPadded(name, m_literal) : containsText(name, m_literal);
        case Kind::General:
            break;
        }
        // What comes before the first star and after the last one must sit
        // at the name's start and end: a cheap test that settles most names.
        if (!m_hasStar)
            return name.size() == m_mask.size() && fixedMatch(m_mask, name.data());
        if (name.size() < m_head.size() + m_tail.size() || !fixedMatch(m_head, name.data()) ||
            !fixedMatch(m_tail, name.data() + name.size() - m_tail.size()))
            return false;
        return MatchMask(name, m_mask);
    }

private:
    enum class Kind
    {
        All,
        Equal,
        Prefix,
        Suffix,
        Contains,
        General
    };
    // A part of a mask without stars against the bytes at: "?" takes any byte.
    static bool fixedMatch(std::string_view part, const char* at)
    {
        for (std::size_t i = 0; i < part.size(); ++i) {
            if (part[i] != '?' && part[i] != at[i])
                return false;
        }
        return true;
    }

    Kind m_kind = Kind::General;
    std::string m_mask;
    std::string m_literal;
    bool m_hasStar = false;
    std::string m_head; // before the first star (the whole mask without one)
    std::string m_tail; // after the last star
};

// One bit per node id: the lists a walk has entered. A list that holds an
// ancestor, or is shared by several folders, is walked once.
class WalkedLists
{
public:
    WalkedLists(std::vector<uint64_t>& bits, int32_t nodeCount) : m_bits(bits), m_count(nodeCount)
    {
        m_bits.assign((static_cast<std::size_t>(std::max(nodeCount, 0)) + 63) / 64, 0);
    }
    // True the first time a list is entered.
    bool enter(int32_t list)
    {
        if (list < 0 || list >= m_count)
            return false;
        uint64_t& word = m_bits[static_cast<std::size_t>(list) >> 6];
        const uint64_t bit = uint64_t{1} << (static_cast<unsigned>(list) & 63u);
        if (word & bit)
            return false;
        word |= bit;
        return true;
    }

private:
    std::vector<uint64_t>& m_bits;
    int32_t m_count;
};

// The image label: the category folder of the image file below ImagesFolder
// (backslash-separated, beginning and ending with a backslash) and the image
// name, or its file name without ".fsi.kvs" when the image has no name.
std::string imageLabel(const VirtualPanel& p)
{
    const std::string& file = p.ImageFile;
    const std::size_t cut = file.find_last_of('/');
    const std::string folder =
        cut == std::string::npos ? std::string("/") : file.substr(0, cut + 1);
    const std::string images = IncludeTrailingChar(ImagesFolder, '/');
    std::string label;
    if (!ImagesFolder.empty() && folder.size() > images.size() && folder.starts_with(images)) {
        label = LogicalPath(std::string_view(folder).substr(images.size() - 1));
        limitChars(label, kMaxLabelChars);
    }
    if (!p.Title.empty())
        label += p.Title;
    else
        label += ImageDisplayName(cut == std::string::npos ? file : file.substr(cut + 1));
    return label;
}

// The loaded slot holding the image file (letter case ignored, as the
// loader compares); -1 when none.
int32_t loadedSlotOf(const std::string& file)
{
    for (int32_t i = 0; i < SLOT_COUNT; ++i) {
        if (Slots[i].Loaded && kodal::text::equalsNoCase(Slots[i].ImageFile, file))
            return i;
    }
    return -1;
}

std::string fileNameOf(const std::string& path)
{
    const std::size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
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

// ---- Request ------------------------------------------------------------------

int64_t SearchSizeBytes(int64_t value, int32_t unitIndex)
{
    const int64_t factor = unitIndex == 1 ? 1024 : unitIndex == 2 ? 1048576 : 1;
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    if (value > kMax / factor)
        return kMax;
    if (value < -kMax / factor)
        return -kMax;
    return value * factor;
}

// ---- Sinks --------------------------------------------------------------------

void SearchSink::processEvents()
{
    ui().processEvents();
}

void SearchResults::addHit(const SearchHit& hit)
{
    SearchRow& row = rows.emplace_back();
    row.ref = hit.ref;
    row.imageRow = hit.imageRow;
    row.folder = hit.folder;
    row.caption.assign(hit.caption);
    if (!hit.imageRow)
        row.image.assign(hit.label);
    if (hit.hasSize)
        row.sizeText = SizeToText(hit.size);
    appendTimeText(hit.time, row.timeText);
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

std::vector<std::size_t> SortedSearchOrder(std::vector<SearchRow>& rows,
                                           const SearchSortState& state)
{
    if (state.column == SEARCH_COL_PATH || state.foldersFirst) {
        for (SearchRow& r : rows) {
            if (r.collateKey.empty() && !r.caption.empty())
                r.collateKey = collateKeyOf(r.caption);
        }
    }
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return CompareSearchRows(rows[a], rows[b], state) < 0;
    });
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
        if (kodal::text::equalsNoCase(list[i], text))
            return static_cast<int32_t>(i);
    }
    return -1;
}

// ---- Searching ----------------------------------------------------------------

namespace {

// Where a search looks: an image file (walkRoot empty) or a folder to walk.
struct Place
{
    std::string path;
    std::string walkRoot;
    bool found = false;
};

Place resolvePlace(const std::string& where)
{
    Place place;
    place.path = JoinPath({std::string_view(ImagesFolder), std::string_view(NativePath(where))},
                          '/', SepBoth);
    std::error_code ec;
    const auto status = std::filesystem::status(place.path, ec);
    if (ec)
        return place;
    if (std::filesystem::is_regular_file(status)) {
        place.found = true;
    } else if (std::filesystem::is_directory(status)) {
        place.found = true;
        place.walkRoot = ExcludeTrailingSeparators(place.path, SepBoth);
        if (place.walkRoot.empty())
            place.walkRoot = "/";
    }
    return place;
}

// The image files of a folder, each folder's files before its sub-folders,
// as paths relative to root.
void walkPlace(const std::string& root, const std::function<void(const std::string&)>& onFile)
{
    WalkFolder(
        root, "*.fsi.kvs",
        [&](const std::string& relPath, const WalkEntry& entry) {
            if (!(entry.Attributes & EntrySpecial))
                onFile(relPath);
        },
        {}, true, {}, {}, {}, false);
}

} // namespace

std::vector<std::string> SearchPlaceFiles(const std::string& where)
{
    std::vector<std::string> files;
    const Place place = resolvePlace(where);
    if (place.found && place.walkRoot.empty())
        files.push_back(place.path);
    else if (place.found)
        walkPlace(place.walkRoot, [&](const std::string& relPath) {
            files.push_back(place.walkRoot + NativePath(relPath));
        });
    return files;
}

SearchSummary SearchEngine::Search(const SearchOptions& options, SearchSink& sink)
{
    SearchSummary summary;
    LogLine("Search()");
    if (options.request.text.empty())
        return summary;
    // A second start while a search runs (from the events it lets run)
    // stops that search instead.
    if (searching()) {
        stop();
        summary.aborted = true;
        return summary;
    }
    m_searching.store(true, std::memory_order_relaxed);

    const Place place = resolvePlace(options.where);
    const std::string& walkRoot = place.walkRoot;

    // One image file: relPath is relative to walkRoot, or the whole path.
    auto searchFile = [&](const std::string& relPath) {
        if (!searching())
            return;
        sink.processEvents();
        if (!searching())
            return;
        const std::string full = walkRoot.empty() ? relPath : walkRoot + NativePath(relPath);
        sink.status(LP_Format(14030, {relPath}));
        const int32_t free = FirstFreeSlot();
        int32_t slot = -1;
        int32_t result = LOADFSI_NO_SLOT;
        if (free >= 0) {
            result = options.load ? options.load(full, free, &slot) : LoadFSI(full, free, &slot);
        } else {
            // Every slot in use: an image already loaded can still be searched.
            slot = loadedSlotOf(full);
            if (slot >= 0)
                result = LOADFSI_ALREADY;
        }
        if ((result != LOADFSI_OK && result != LOADFSI_ALREADY) || !IsSlotLoaded(slot)) {
            ++summary.imagesSkipped;
            sink.imageSkipped(full, result);
            return;
        }
        sink.status(LP_Format(14031, {relPath}));
        SearchRequest request = options.request;
        if (!sink.prepareRequest(request)) {
            stop();
            return;
        }
        request.slot = slot;
        summary.rows += SearchImage(request, options.groupByImage, sink);
        ++summary.imagesSearched;
        if (options.unloadAfter && result == LOADFSI_OK)
            UnloadSlot(slot);
        sink.processEvents();
    };

    summary.placeFound = place.found;
    if (place.found && walkRoot.empty()) {
        searchFile(place.path);
    } else if (place.found) {
        walkPlace(walkRoot, [&](const std::string& relPath) { searchFile(relPath); });
    }

    summary.aborted = !searching();
    sink.status(LP_Format(summary.aborted ? 14035 : 14034, {summary.rows}));
    LogLine("   Updaters...");
    stop();
    return summary;
}

int64_t SearchEngine::SearchImage(const SearchRequest& request, bool groupByImage, SearchSink& sink)
{
    const int32_t slot = request.slot;
    if (!IsSlotLoaded(slot))
        return 0;
    VirtualPanel& p = Slots[slot];
    KvsDB* db = &p.DB;
    int64_t rows = 0;
    if (!IsFsiImage(db)) {
        LogLine("SCAN END");
        return rows;
    }
    const int32_t fileMask = kvsq_d2GetR(db, FSI_PATH_FILE_MASK);
    const int32_t dirMask = kvsq_d2GetR(db, FSI_PATH_DIR_MASK);
    const std::string label = imageLabel(p);
    LogArgs({"SCAN IMAGE", label});
    LogLine(" SR.fileType=" + std::to_string(request.fileType) +
            " MDir=" + std::to_string(dirMask) + " MFile=" + std::to_string(fileMask));

    // Prepared once per image: the text in the form names are compared in.
    std::string text = request.text;
    limitChars(text, SEARCH_TEXT_MAX_CHARS);
    const bool folding = !request.caseSensitive;
    if (folding)
        lowerInto(text, m_pattern);
    else
        m_pattern = text;
    const std::string_view pattern = m_pattern;
    MaskTest mask;
    const bool useMask = request.how == SEARCH_HOW_MASK || request.how == SEARCH_HOW_BOTH;
    const bool useWord = request.how == SEARCH_HOW_WORD || request.how == SEARCH_HOW_BOTH;
    const bool useComments = request.comm && request.how != SEARCH_HOW_MASK;
    if (useMask)
        mask.set(pattern);
    const bool listFolders =
        request.fileType == SEARCH_TYPE_FOLDERS || request.fileType == SEARCH_TYPE_ALL;
    const bool listFiles = request.fileType != SEARCH_TYPE_FOLDERS;

    // The image test: file name, name and description, a plain substring test.
    std::string description;
    kvsq_dsReadString(db, FSI_PATH_INFO_DIZ, "", 1, 4, &description);
    const int32_t created = kvsq_dsReadInt32(db, FSI_PATH_INFO_CRTTIME, 0, 1, 4);
    {
        std::string imageText = fileNameOf(p.ImageFile) + " " + p.Title + " " + description;
        if (folding)
            lowerInto(imageText, m_place);
        else
            m_place = std::move(imageText);
    }
    const bool imageMatched = containsText(m_place, pattern);

    SearchHit header;
    header.ref = {static_cast<uint16_t>(slot),
                  imageMatched ? RESULT_IMAGE_MATCHED : RESULT_IMAGE_HEADER};
    header.imageRow = true;
    header.caption = label;
    header.label = label;
    header.comment = description;
    header.time = created;
    header.icon = SEARCH_ICON_IMAGE;
    // A group header is only shown above hits: it goes out with the first one.
    bool headerPending = false;
    if (imageMatched) {
        sink.addHit(header);
        ++rows;
    } else {
        headerPending = groupByImage;
    }
    auto emit = [&](const SearchHit& hit) {
        if (headerPending) {
            sink.addHit(header);
            ++rows;
            headerPending = false;
        }
        sink.addHit(hit);
        ++rows;
    };

    // Tests a name in the form names are compared in (lower-cased unless the
    // search is case-sensitive) and, when asked, the comment joined to it
    // (read into m_comment; commentRead tells whether it was).
    auto readComment = [&](const KvsItemValue& item) {
        const std::string_view comment = ItemText(db, item, m_comment);
        if (comment.data() != m_comment.data())
            m_comment.assign(comment);
    };
    auto test = [&](const FoldedName& folded, const KvsItemValue& diz, bool& commentRead) {
        const std::string_view name = folded.view();
        commentRead = false;
        if (useMask && mask.match(name, folded.padded()))
            return true;
        if (!useWord)
            return false;
        if (useComments) {
            readComment(diz);
            commentRead = true;
            if (!m_comment.empty()) {
                m_place.assign(name);
                if (folding)
                    appendLower(m_comment, m_place);
                else
                    m_place += m_comment;
                return containsText(m_place, pattern);
            }
        }
        return folded.containsPattern();
    };
    // Names are read where the store keeps them (their items are read at
    // once with kvs_oRead); only variants are converted, into m_name.
    FoldedName folded;
    folded.setPattern(pattern);
    KvsItemValue items[4];
    std::string_view name;
    auto readName = [&](const KvsItemValue& item) {
        name = firstChars(ItemText(db, item, m_name), kMaxNameChars);
        // The store's texts can be read 16 bytes beyond their end; m_name
        // only when its capacity says so.
        const bool readable = item.kind == KVS_KIND_TEXT || m_name.capacity() >= m_name.size() + 16;
        if (folding)
            folded.set(name, readable, m_spare);
        else
            folded.setRaw(name);
    };

    const int32_t imageList = kvsq_d2GetR(db, FSI_PATH_IMAGE);
    WalkedLists walked(m_walked, db->NodeCount);
    m_stack.clear();
    m_path.clear();
    if (imageList > 0 && walked.enter(imageList))
        m_stack.push_back({imageList, 0, 0, 0});
    SearchHit hit;
    hit.label = label;
    hit.indent = groupByImage ? 1 : 0;
    // The elements of the top frame's list, where the store keeps them;
    // looked up again after a hit went to the sink.
    const int32_t* ids = nullptr;
    int32_t idsList = 0;
    auto emitHit = [&](const SearchHit& h) {
        emit(h);
        idsList = 0;
    };
    while (!m_stack.empty()) {
        Frame& frame = m_stack.back();
        if (frame.list != idsList) {
            int32_t count = 0;
            kvs_tlView(db, frame.list, &ids, &count);
            frame.count = std::max(count, 0);
            idsList = frame.list;
        }
        if (frame.index >= frame.count) {
            m_stack.pop_back();
            continue;
        }
        const int32_t id = ids[frame.index++];
        const uint32_t pathLength = frame.pathLength;
        // Name and comment first: the other items only for folders and hits.
        const int32_t objectMask = kvs_oRead(db, id, items, 2);
        if (objectMask < 1)
            continue;
        if (objectMask == dirMask) {
            if (!searching())
                break;
            kvs_oRead(db, id, items, 3);
            m_path.resize(pathLength);
            readName(items[DIR_ITEM_NAME]);
            bool commentRead = false;
            const bool found = test(folded, items[DIR_ITEM_DIZ], commentRead) && listFolders;
            if (found) {
                if (!commentRead)
                    readComment(items[DIR_ITEM_DIZ]);
                m_caption.assign(m_path);
                m_caption += '\\';
                m_caption += name;
            }
            // The path below is taken before the hit goes out: the name is
            // read in place.
            const int32_t link = items[DIR_ITEM_LINK].id;
            const bool descend = link > 0 && m_stack.size() <= static_cast<std::size_t>(kMaxLevel) &&
                                 walked.enter(link);
            if (descend) {
                m_path += '\\';
                m_path += name;
            }
            if (found) {
                hit.ref = {static_cast<uint16_t>(slot), id};
                hit.folder = true;
                hit.caption = m_caption;
                hit.name = std::string_view(m_caption).substr(m_caption.size() - name.size());
                hit.comment = m_comment;
                hit.hasSize = false;
                hit.size = 0;
                hit.time = 0;
                hit.icon = ICON_FOLDER;
                emitHit(hit);
            }
            if (descend)
                m_stack.push_back({link, 0, 0, static_cast<uint32_t>(m_path.size())});
        } else if (objectMask == fileMask && listFiles) {
            readName(items[FILE_ITEM_NAME]);
            bool commentRead = false;
            if (!test(folded, items[FILE_ITEM_DIZ], commentRead))
                continue;
            kvs_oRead(db, id, items, 4); // name stays where it is
            const int64_t size = ItemNumber(db, items[FILE_ITEM_SIZE]);
            if (request.sizeOn) {
                const bool ok = request.sizeOp == SEARCH_SIZE_EQUAL     ? size == request.size
                                : request.sizeOp == SEARCH_SIZE_GREATER ? size > request.size
                                : request.sizeOp == SEARCH_SIZE_LESS    ? size < request.size
                                                                        : true;
                if (!ok)
                    continue;
            }
            // Packed times are 32-bit patterns kept in a 64-bit item.
            const auto time = static_cast<int32_t>(
                static_cast<uint32_t>(static_cast<uint64_t>(ItemNumber(db, items[FILE_ITEM_TIME]))));
            // Packed date-times order chronologically as unsigned numbers
            // (years from 2044 on set the top bit).
            if (request.dateOn && time != 0 &&
                (static_cast<uint32_t>(time) < static_cast<uint32_t>(request.dateFrom) ||
                 static_cast<uint32_t>(time) > static_cast<uint32_t>(request.dateTo)))
                continue;
            int32_t icon = -1;
            if (request.fileType != SEARCH_TYPE_ALL) {
                icon = FileTypeIcon(name);
                if (icon != request.fileType)
                    continue;
            }
            if (!commentRead)
                readComment(items[FILE_ITEM_DIZ]);
            m_path.resize(pathLength);
            m_caption.assign(m_path);
            m_caption += '\\';
            m_caption += name;
            hit.ref = {static_cast<uint16_t>(slot), id};
            hit.folder = false;
            hit.caption = m_caption;
            hit.name = std::string_view(m_caption).substr(m_caption.size() - name.size());
            hit.comment = m_comment;
            hit.hasSize = true;
            hit.size = size;
            hit.time = time;
            hit.icon = icon;
            emitHit(hit);
        }
    }
    m_stack.clear();
    LogLine("SCAN END");
    return rows;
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
