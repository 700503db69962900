/*
 * Keeps a database in memory as a table of nodes indexed by id, each holding a kind and a 32-bit
 * payload whose meaning depends on the kind. The payload is an offset into the text arena, an
 * inline number or a marker for bigNumbers, an index into dirs, masks or lists, or an offset into
 * slots. Freed ids sit in a min-heap, so the lowest ones are reused first. The text arena, slot
 * table and list pool only grow; replaced space is counted as garbage, and compactIfWasteful
 * rewrites a store once garbage dominates it. Variants are stored as a type byte and a payload,
 * and large tables are mapped on Linux with huge-page alignment.
 */
#include "platform/kvs/store.h"

#include "platform/text/utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace kvs {

namespace {

// Tables of at least 1 MiB are mapped rather than heap-allocated on Linux; huge pages are 2 MiB.
constexpr std::size_t kMappedBytes = std::size_t{1} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

#if defined(__linux__)
// Whole pages; a last huge page that would be more than half used is taken
// whole (its small pages would each cost a fault).
std::size_t mappedLength(std::size_t bytes)
{
    // The page size is read once; if sysconf fails, 4096 is assumed.
    static const std::size_t page = [] {
        const long p = ::sysconf(_SC_PAGESIZE);
        return p > 0 ? static_cast<std::size_t>(p) : std::size_t{4096};
    }();
    // For example, 5 MiB leaves 1 MiB over a huge page boundary, which is not more than half, so
    // it rounds to pages and stays 5 MiB. 5.5 MiB leaves 1.5 MiB over and becomes 6 MiB. freeTable
    // recomputes this same length.
    if (bytes >= kHugePage && bytes % kHugePage > kHugePage / 2)
        return (bytes + kHugePage - 1) / kHugePage * kHugePage;
    return (bytes + page - 1) / page * page;
}
#endif

} // namespace

// Callers must give freeTable the same byte count, so that it takes the same path and unmaps the
// same length. Failure in either path throws std::bad_alloc. A zero-byte request takes one byte
// from operator new.
void* allocateTable(std::size_t bytes)
{
#if defined(__linux__)
    if (bytes >= kMappedBytes) {
        const std::size_t len = mappedLength(bytes);
        // Prevents len + kHugePage from wrapping around.
        if (len > static_cast<std::size_t>(-1) - kHugePage)
            throw std::bad_alloc();
        // One huge page more than needed, so the start can be aligned; the
        // ends are given back.
        void* raw = ::mmap(nullptr, len + kHugePage, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED)
            throw std::bad_alloc();
        // Rounds the start up to a 2 MiB boundary and unmaps the excess at both ends, so exactly
        // len bytes stay mapped. For example, if raw is 4 KiB past a boundary, 2 MiB - 4 KiB is
        // unmapped in front and 4 KiB behind.
        const auto start = reinterpret_cast<std::uintptr_t>(raw);
        const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
        if (aligned > start)
            ::munmap(raw, aligned - start);
        const std::uintptr_t end = start + len + kHugePage;
        if (end > aligned + len)
            ::munmap(reinterpret_cast<void*>(aligned + len), end - (aligned + len));
#if defined(MADV_HUGEPAGE)
        ::madvise(reinterpret_cast<void*>(aligned), len, MADV_HUGEPAGE);
#endif
        // The madvise result is ignored: huge pages are only a hint.
        return reinterpret_cast<void*>(aligned);
    }
#endif
    return ::operator new(bytes == 0 ? 1 : bytes);
}

// A null pointer is ignored. bytes must equal the value given to allocateTable.
void freeTable(void* p, std::size_t bytes) noexcept
{
    if (p == nullptr)
        return;
#if defined(__linux__)
    if (bytes >= kMappedBytes) {
        ::munmap(p, mappedLength(bytes));
        return;
    }
#else
    (void)bytes;
#endif
    ::operator delete(p);
}

// ---- ByteArena ----------------------------------------------------------------

uint64_t ByteArena::append(const void* bytes, std::size_t n)
{
    const auto* src = static_cast<const char*>(bytes);
    // Growth keeps kReadSlack spare bytes past the data. The returned offset is where the copied
    // bytes begin.
    if (n + kReadSlack > m_cap - m_size) {
        // The source may be a text of this arena (copying one node to another).
        const bool inside = n != 0 && src >= m_data && src < m_data + m_size;
        const std::size_t at = inside ? static_cast<std::size_t>(src - m_data) : 0;
        // reserveMore frees the old buffer, so a source inside the arena is found again at the
        // same offset in the new one.
        reserveMore(n);
        if (inside)
            src = m_data + at;
    }
    if (n != 0)
        std::memmove(m_data + m_size, src, n);
    const uint64_t offset = m_size;
    m_size += n;
    return offset;
}

void ByteArena::reserveMore(std::size_t n)
{
    // Growth is at least doubling, with a minimum of 4096, capped at kMaxArenaBytes, plus
    // kReadSlack. For example, an empty arena asked for 10 bytes gets 4096 + kReadSlack.
    if (n + kReadSlack <= m_cap - m_size)
        return;
    const std::size_t want = m_size + n;
    // Testing n first keeps m_size + n from wrapping before the limit check.
    if (n > kMaxArenaBytes || want > kMaxArenaBytes)
        throw std::bad_alloc();
    std::size_t cap = std::max<std::size_t>(m_cap * 2, 4096);
    cap = std::min<std::size_t>(std::max(cap, want), kMaxArenaBytes) + kReadSlack;
    char* fresh = static_cast<char*>(allocateTable(cap));
    if (m_size != 0)
        std::memcpy(fresh, m_data, m_size);
    // The old buffer is freed with the capacity it was allocated with, as freeTable requires.
    freeTable(m_data, m_cap);
    m_data = fresh;
    m_cap = cap;
}

// Replaces the contents with an n-byte buffer that is not initialised, for the caller to fill
// through the returned pointer.
char* ByteArena::resetTo(std::size_t n)
{
    clear();
    m_data = static_cast<char*>(allocateTable(n + kReadSlack));
    m_size = n;
    m_cap = n + kReadSlack;
    return m_data;
}

void ByteArena::clear()
{
    freeTable(m_data, m_cap);
    m_data = nullptr;
    m_size = 0;
    m_cap = 0;
}

// ---- variants -----------------------------------------------------------------

namespace {

// Writes v as eight little-endian bytes; getLe64 reads them back.
void putLe64(std::string& out, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>(v >> (8 * i)));
}

uint64_t getLe64(const char* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

bool fixedSize(int type)
{
    return type == KVS_VAR_BOOL || type == KVS_VAR_INT || type == KVS_VAR_DOUBLE ||
           type == KVS_VAR_DATETIME;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d)
{
    // Shifts the epoch to 0000-03-01, so that a leap day falls at the end of a year. It then
    // splits the days into 400-year eras of 146097 days, using floor division for negative counts,
    // and counts months from March, which puts January and February in the next year. For example,
    // z = 0 gives era 4, doe 135080, yoe 369, doy 306, mp 10, so d is 1, m is 1, and y is 1969 +
    // 1, which is 1970-01-01.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2)
        ++y;
}

// days counts from 1899-12-30 and may have a fraction of a day. Values that are not finite, or
// larger in size than 3e6, give an empty string.
std::string dateTimeText(double days)
{
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6)
        return {};
    // Rounding to whole seconds and taking floor division make negative fractions fall on the day
    // before. For example, -0.25 gives -21600 seconds, which becomes day -1 with 64800 seconds
    // left, or 1899-12-29 18:00:00.
    const auto seconds = static_cast<int64_t>(std::llround(days * 86400.0));
    int64_t day = seconds / 86400;
    int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --day;
    }
    int64_t y = 0;
    unsigned m = 0, d = 0;
    civilFromDays(day - 25569, y, m, d); // 1899-12-30 is 25569 days before 1970-01-01
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02lld:%02lld:%02lld",
                  static_cast<long long>(y), m, d, static_cast<long long>(rest / 3600),
                  static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60));
    return buf;
}

std::string doubleText(double v)
{
    char buf[64];
    // to_chars with no format writes the shortest text that reads back as the same double.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

bool doubleToInt(double d, int64_t& out)
{
    // The bounds keep llround within int64. Halves round away from zero, so 2.5 becomes 3.
    if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18)
        return false;
    out = static_cast<int64_t>(std::llround(d));
    return true;
}

} // namespace

std::string encodeVariant(const KvsVariant& v)
{
    std::string out;
    // Unknown types are stored as an empty variant.
    int type = v.type;
    if (type < KVS_VAR_EMPTY || type > KVS_VAR_BYTES)
        type = KVS_VAR_EMPTY;
    // The layout is a type byte, then eight little-endian bytes for fixed-size types, the raw
    // bytes for text and bytes, and nothing for empty.
    out.reserve(fixedSize(type) ? 9 : 1 + v.s.size());
    out.push_back(static_cast<char>(type));
    switch (type) {
    case KVS_VAR_BOOL:
        // Any nonzero value is stored as 1, which is the only form isValidVariant accepts besides
        // 0.
        putLe64(out, v.i != 0 ? 1 : 0);
        break;
    case KVS_VAR_INT:
        putLe64(out, static_cast<uint64_t>(v.i));
        break;
    case KVS_VAR_DOUBLE:
    case KVS_VAR_DATETIME: {
        uint64_t bits = 0;
        std::memcpy(&bits, &v.d, sizeof bits);
        putLe64(out, bits);
        break;
    }
    case KVS_VAR_TEXT:
    case KVS_VAR_BYTES:
        out.append(v.s);
        break;
    default:
        break;
    }
    return out;
}

bool isValidVariant(std::string_view bytes)
{
    if (bytes.empty())
        return false;
    // An empty value must be exactly 1 byte and a fixed-size one exactly 9. A bool payload must be
    // 0 or 1, and text and bytes may have any length.
    const int type = static_cast<unsigned char>(bytes[0]);
    if (type > KVS_VAR_BYTES)
        return false;
    if (type == KVS_VAR_EMPTY)
        return bytes.size() == 1;
    if (fixedSize(type)) {
        if (bytes.size() != 9)
            return false;
        return type != KVS_VAR_BOOL || getLe64(bytes.data() + 1) <= 1;
    }
    return true;
}

bool decodeVariant(std::string_view bytes, KvsVariant& out)
{
    // The output is reset first, so a rejected encoding leaves an empty variant.
    out = KvsVariant{};
    if (!isValidVariant(bytes))
        return false;
    out.type = static_cast<KvsVarType>(static_cast<unsigned char>(bytes[0]));
    switch (out.type) {
    case KVS_VAR_BOOL:
    case KVS_VAR_INT:
        out.i = static_cast<int64_t>(getLe64(bytes.data() + 1));
        break;
    case KVS_VAR_DOUBLE:
    case KVS_VAR_DATETIME: {
        const uint64_t bits = getLe64(bytes.data() + 1);
        std::memcpy(&out.d, &bits, sizeof bits);
        break;
    }
    case KVS_VAR_TEXT:
    case KVS_VAR_BYTES:
        out.s.assign(bytes.substr(1));
        break;
    default:
        break;
    }
    return true;
}

std::string variantText(const KvsVariant& v)
{
    switch (v.type) {
    case KVS_VAR_BOOL:
        // Bools read as "True" and "False"; empty and unknown types give an empty string.
        return v.i != 0 ? "True" : "False";
    case KVS_VAR_INT:
        return std::to_string(v.i);
    case KVS_VAR_DOUBLE:
        return doubleText(v.d);
    case KVS_VAR_DATETIME:
        return dateTimeText(v.d);
    case KVS_VAR_TEXT:
    case KVS_VAR_BYTES:
        return v.s;
    default:
        return {};
    }
}

bool parseInteger(std::string_view text, int64_t& out)
{
    // Surrounding spaces and tabs are trimmed and one leading '+' is allowed. The rest must be a
    // whole base-10 int64. For example, " +42\t" gives 42, while "4 2" and values that overflow
    // fail.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    int64_t v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size())
        return false;
    out = v;
    return true;
}

} // namespace kvs

using namespace kvs;

// ---- nodes --------------------------------------------------------------------

void KvsImpl::pushFree(int32_t id)
{
    freeIds.push_back(id);
    // With std::greater, the heap keeps the smallest free id at the front.
    std::push_heap(freeIds.begin(), freeIds.end(), std::greater<>());
}

// Stale heap entries, meaning ids that are no longer free or lie past count(), are dropped only
// here, when they reach the top. The returned id stays in the heap until a later call finds it
// taken. When no id is free, the result is count(), which is the next new id.
int32_t KvsImpl::firstFree()
{
    while (!freeIds.empty()) {
        const int32_t top = freeIds.front();
        if (top < count() && kinds[static_cast<std::size_t>(top)] == KVS_KIND_FREE)
            return top;
        std::pop_heap(freeIds.begin(), freeIds.end(), std::greater<>());
        freeIds.pop_back();
    }
    return count();
}

int32_t KvsImpl::claim(int32_t id)
{
    if (id < 0)
        return KVS_E_BAD_ID;
    // An existing id can be claimed only while it is free. Its kind is left free for makeNode to
    // set.
    if (id < count())
        return kinds[static_cast<std::size_t>(id)] == KVS_KIND_FREE ? KVS_OK : KVS_E_EXISTS;
    if (id >= kMaxNodes)
        return KVS_E_LIMIT;
    // Growing past the end marks the skipped ids free. For example, with count 5, claim(8) grows
    // the table to 9 and pushes 5, 6 and 7.
    const int32_t old = count();
    kinds.resize(static_cast<std::size_t>(id) + 1, KVS_KIND_FREE);
    payload.resize(static_cast<std::size_t>(id) + 1, 0);
    for (int32_t gap = old; gap < id; ++gap)
        pushFree(gap);
    return KVS_OK;
}

int32_t KvsImpl::makeNode(int32_t id, int32_t kind)
{
    const auto i = static_cast<std::size_t>(id);
    switch (kind) {
    case KVS_KIND_TEXT:
        kinds[i] = kind;
        payload[i] = kNoText;
        return KVS_OK;
    case KVS_KIND_INT32:
    case KVS_KIND_INT64:
        kinds[i] = kind;
        payload[i] = 0;
        return KVS_OK;
    // A variant starts as an encoded empty variant. Unknown kinds return KVS_E_BAD_ARG and leave
    // the id free.
    case KVS_KIND_VARIANT:
        return setBytes(id, KVS_KIND_VARIANT, encodeVariant(KvsVariant{}));
    case KVS_KIND_LIST:
        payload[i] = newList();
        kinds[i] = kind;
        return KVS_OK;
    default:
        return KVS_E_BAD_ARG;
    }
}

// Frees the kind's side storage first, then the name and parent link, and only then marks the id
// free and reusable.
void KvsImpl::release(int32_t id)
{
    const auto i = static_cast<std::size_t>(id);
    switch (kinds[i]) {
    case KVS_KIND_TEXT:
    case KVS_KIND_VARIANT:
    case KVS_KIND_INT64:
        dropValue(id);
        break;
    case KVS_KIND_OBJECT:
        // The object's whole block becomes slot garbage.
        slotGarbage += block(id).end() - payload[i];
        break;
    case KVS_KIND_LIST:
        listRelease(static_cast<int32_t>(payload[i]));
        break;
    case KVS_KIND_DIR: {
        const uint32_t di = payload[i];
        DirInfo& d = dirs[di];
        // Children lose their parent link, so that releasing them later does not try to detach
        // them from a freed directory.
        for (int32_t child : d.children) {
            auto it = names.find(child);
            if (it != names.end())
                it->second.parent = 0;
        }
        if (d.list >= 0)
            listRelease(d.list);
        d = DirInfo{};
        freeDirs.push_back(di);
        break;
    }
    case KVS_KIND_MASK: {
        const uint32_t mi = payload[i];
        masks[mi] = MaskInfo{};
        freeMasks.push_back(mi);
        break;
    }
    default:
        break;
    }
    auto named = names.find(id);
    if (named != names.end()) {
        const int32_t parent = named->second.parent;
        if (parent > 0 && kindAt(parent) == KVS_KIND_DIR)
            detachChild(parent, id);
        names.erase(named);
    }
    kinds[i] = KVS_KIND_FREE;
    payload[i] = 0;
    pushFree(id);
}

// Flag bit 1 queues list elements, bit 2 object items, and bit 16 directory children. Ids 0 and 1,
// the default text and root directory made by makeDefault, cannot be deleted.
int32_t KvsImpl::deleteEx(int32_t id, int32_t flags)
{
    if (!alive(id))
        return KVS_E_BAD_ID;
    if (id <= 1)
        return KVS_E_BAD_ARG;
    // Explicit stack: folder trees can be deep, and a hostile or careless graph
    // (shared members, cycles) ends because freed nodes are skipped.
    std::vector<int32_t> pending{id};
    auto pushList = [&](int32_t li) {
        const int32_t* e = elems(li);
        pending.insert(pending.end(), e, e + listSize(li));
    };
    while (!pending.empty()) {
        const int32_t n = pending.back();
        pending.pop_back();
        // Ids already freed earlier in the walk, or reached twice, are skipped here.
        if (n <= 1 || !alive(n))
            continue;
        const int32_t k = kinds[static_cast<std::size_t>(n)];
        if (k == KVS_KIND_OBJECT) {
            const ObjectBlock b = block(n);
            for (int32_t s = 0; s < b.count; ++s) {
                const int32_t item = itemAt(n, b, s);
                if (!alive(item))
                    continue;
                // With only bit 1 set, an item of an object that is a list has its elements
                // queued, but the list node itself is not.
                if (flags & 2)
                    pending.push_back(item);
                else if ((flags & 1) && kindAt(item) == KVS_KIND_LIST)
                    pushList(static_cast<int32_t>(pay(item)));
            }
        } else if (k == KVS_KIND_LIST) {
            if (flags & 1)
                pushList(static_cast<int32_t>(pay(n)));
        } else if (k == KVS_KIND_DIR) {
            const DirInfo& d = dirs[pay(n)];
            if (flags & 16)
                pending.insert(pending.end(), d.children.begin(), d.children.end());
            if ((flags & 1) && d.list >= 0)
                pushList(d.list);
        }
        release(n);
    }
    // Compaction runs once, after the whole walk, rather than after each release.
    compactIfWasteful();
    return KVS_OK;
}

// ---- values -------------------------------------------------------------------

void KvsImpl::dropValue(int32_t id)
{
    const auto i = static_cast<std::size_t>(id);
    const int32_t k = kinds[i];
    if (isTextLike(k)) {
        if (payload[i] != kNoText) {
            const std::size_t len = bytesOf(id).size();
            // The garbage includes the length prefix as well as the bytes.
            textGarbage += varintLength(len) + len;
        }
        payload[i] = kNoText;
    } else if (k == KVS_KIND_INT64 && payload[i] == kBigNumber) {
        bigNumbers.erase(id);
        payload[i] = 0;
    }
}

int32_t KvsImpl::setBytes(int32_t id, int32_t kind, std::string_view bytes)
{
    const uint64_t n = bytes.size();
    if (n > kMaxTextBytes)
        return KVS_E_LIMIT;
    const auto i = static_cast<std::size_t>(id);
    // Empty values use no arena space at all.
    if (n == 0) {
        dropValue(id);
        kinds[i] = kind;
        payload[i] = kNoText;
        return KVS_OK;
    }
    unsigned char prefix[kMaxVarintBytes];
    const std::size_t prefixLength = putLength(prefix, n);
    const uint64_t need = prefixLength + n;
    if (isTextLike(kinds[i]) && payload[i] != kNoText) {
        const std::string_view old = bytesOf(id);
        const uint64_t oldTotal = varintLength(old.size()) + old.size();
        // For example, replacing "hello" (6 bytes with its prefix) with "hi" (3 bytes) writes in
        // place and adds 3 to textGarbage.
        if (need <= oldTotal) {
            // Fits where the old text was: overwrite in place (the bytes first:
            // they may be part of the old text).
            char* at = text.data() + payload[i];
            std::memmove(at + prefixLength, bytes.data(), static_cast<std::size_t>(n));
            std::memcpy(at, prefix, prefixLength);
            textGarbage += oldTotal - need;
            kinds[i] = kind;
            return KVS_OK;
        }
    }
    // The source may lie in the arena, which moves when it grows or is compacted.
    const bool inside = bytes.data() >= text.data() && bytes.data() < text.data() + text.size();
    // A source inside the arena is copied out first, because the compaction below moves the arena.
    if (text.size() + need > kMaxArenaBytes) {
        if (inside) {
            const std::string copy(bytes);
            return setBytes(id, kind, copy);
        }
        uint64_t oldTotal = 0;
        if (isTextLike(kinds[i]) && payload[i] != kNoText) {
            const std::size_t len = bytesOf(id).size();
            oldTotal = varintLength(len) + len;
        }
        // Offsets are 32-bit: a database holds at most 4 GiB of text.
        if (text.size() - textGarbage - oldTotal + need > kMaxArenaBytes)
            return KVS_E_LIMIT;
        dropValue(id);
        compactText();
    }
    // The source offset is taken before reserveMore may reallocate the arena. After the
    // reservation, the two appends cannot reallocate, so src stays valid.
    const std::size_t from = inside ? static_cast<std::size_t>(bytes.data() - text.data()) : 0;
    text.reserveMore(static_cast<std::size_t>(need));
    const char* src = inside ? text.data() + from : bytes.data();
    // Dropping the old value only after reserveMore means that a failed allocation leaves the old
    // value in place.
    dropValue(id);
    // Compaction can only happen after payload is set, so the offset it rewrites is the new one.
    const auto off = static_cast<uint32_t>(text.append(prefix, prefixLength));
    text.append(src, static_cast<std::size_t>(n));
    payload[i] = off;
    kinds[i] = kind;
    compactIfWasteful();
    return KVS_OK;
}

void KvsImpl::putNumber(int32_t id, int32_t kind, int64_t value)
{
    const auto i = static_cast<std::size_t>(id);
    // An INT32 node always stores its value inline. Otherwise only values above INT32_MIN and up
    // to INT32_MAX stay inline, and INT32_MIN itself goes to bigNumbers.
    const bool inline32 = kind == KVS_KIND_INT32 || (value > std::numeric_limits<int32_t>::min() &&
                                                     value <= std::numeric_limits<int32_t>::max());
    if (!inline32)
        bigNumbers[id] = value; // first: it may fail for want of memory
    else if (kinds[i] == KVS_KIND_INT64 && payload[i] == kBigNumber)
        bigNumbers.erase(id);
    // Replacing text or a variant with a number releases its arena bytes.
    if (isTextLike(kinds[i]))
        dropValue(id);
    kinds[i] = kind;
    payload[i] = inline32 ? static_cast<uint32_t>(static_cast<int32_t>(value)) : kBigNumber;
}

int32_t KvsImpl::setNumber(int32_t id, int64_t value)
{
    const int32_t k = kinds[static_cast<std::size_t>(id)];
    if (!isValueKind(k))
        return KVS_E_BAD_ID;
    const bool fits32 = value >= std::numeric_limits<int32_t>::min() &&
                        value <= std::numeric_limits<int32_t>::max();
    // An INT32 node stays INT32 only while the value fits. For example, setting it to 5e9 makes it
    // INT64 with an entry in bigNumbers. Text and variant nodes become INT64.
    putNumber(id, (k == KVS_KIND_INT32 && fits32) ? KVS_KIND_INT32 : KVS_KIND_INT64, value);
    return KVS_OK;
}

int32_t KvsImpl::readText(int32_t id, std::string& out) const
{
    out.clear();
    switch (kindAt(id)) {
    case KVS_KIND_TEXT:
        out.assign(bytesOf(id));
        return KVS_OK;
    case KVS_KIND_VARIANT: {
        KvsVariant v;
        if (!decodeVariant(bytesOf(id), v))
            return KVS_E_FORMAT;
        out = variantText(v);
        return KVS_OK;
    }
    case KVS_KIND_INT32:
    case KVS_KIND_INT64:
        // Numbers read as decimal text, variants as variantText gives them, and encodings that do
        // not decode as KVS_E_FORMAT.
        out = std::to_string(numberOf(id));
        return KVS_OK;
    default:
        return KVS_E_BAD_ID;
    }
}

int32_t KvsImpl::readInt(int32_t id, int64_t& out) const
{
    switch (kindAt(id)) {
    case KVS_KIND_INT32:
    case KVS_KIND_INT64:
        out = numberOf(id);
        return KVS_OK;
    case KVS_KIND_TEXT:
        // Text must parse as a whole integer; doubles and datetimes are rounded by doubleToInt;
        // bools read as 0 or 1.
        return parseInteger(bytesOf(id), out) ? KVS_OK : KVS_E_BAD_ID;
    case KVS_KIND_VARIANT: {
        KvsVariant v;
        if (!decodeVariant(bytesOf(id), v))
            return KVS_E_FORMAT;
        switch (v.type) {
        case KVS_VAR_BOOL:
        case KVS_VAR_INT:
            out = v.i;
            return KVS_OK;
        case KVS_VAR_DOUBLE:
        case KVS_VAR_DATETIME:
            return doubleToInt(v.d, out) ? KVS_OK : KVS_E_BAD_ID;
        case KVS_VAR_TEXT:
            return parseInteger(v.s, out) ? KVS_OK : KVS_E_BAD_ID;
        default:
            return KVS_E_BAD_ID;
        }
    }
    default:
        return KVS_E_BAD_ID;
    }
}

int32_t KvsImpl::readVariant(int32_t id, KvsVariant& out) const
{
    out = KvsVariant{};
    switch (kindAt(id)) {
    case KVS_KIND_VARIANT:
        return decodeVariant(bytesOf(id), out) ? KVS_OK : KVS_E_FORMAT;
    case KVS_KIND_TEXT:
        // Plain text becomes a text variant, and either number kind becomes an integer variant.
        out.type = KVS_VAR_TEXT;
        out.s.assign(bytesOf(id));
        return KVS_OK;
    case KVS_KIND_INT32:
    case KVS_KIND_INT64:
        out.type = KVS_VAR_INT;
        out.i = numberOf(id);
        return KVS_OK;
    default:
        return KVS_E_BAD_ID;
    }
}

// Any value kind, number or text, is replaced by an encoded variant.
int32_t KvsImpl::writeVariant(int32_t id, const KvsVariant& value)
{
    if (!isValueKind(kindAt(id)))
        return KVS_E_BAD_ID;
    return setBytes(id, KVS_KIND_VARIANT, encodeVariant(value));
}

// ---- directories and names ----------------------------------------------------

DirInfo* KvsImpl::dir(int32_t id)
{
    // Returns null for any node that is not a directory, which callers rely on to skip
    // non-directories.
    if (kindAt(id) != KVS_KIND_DIR)
        return nullptr;
    return &dirs[static_cast<std::size_t>(pay(id))];
}

const std::string* KvsImpl::nameOf(int32_t id) const
{
    auto it = names.find(id);
    return it != names.end() ? &it->second.name : nullptr;
}

// Freed slots are reused, the most recently freed first, before the table grows; newMaskSlot and
// newList work the same way.
uint32_t KvsImpl::newDirSlot()
{
    if (!freeDirs.empty()) {
        const uint32_t s = freeDirs.back();
        freeDirs.pop_back();
        return s;
    }
    dirs.emplace_back();
    return static_cast<uint32_t>(dirs.size() - 1);
}

uint32_t KvsImpl::newMaskSlot()
{
    if (!freeMasks.empty()) {
        const uint32_t s = freeMasks.back();
        freeMasks.pop_back();
        return s;
    }
    masks.emplace_back();
    return static_cast<uint32_t>(masks.size() - 1);
}

uint32_t KvsImpl::newList()
{
    if (!freeLists.empty()) {
        const uint32_t s = freeLists.back();
        freeLists.pop_back();
        return s;
    }
    lists.emplace_back();
    return static_cast<uint32_t>(lists.size() - 1);
}

int32_t KvsImpl::listAppend(int32_t li, int32_t id)
{
    ListRef* r = &lists[static_cast<std::size_t>(li)];
    if (r->size == r->capacity) {
        // Capacity doubles, starting at 4. For example, a full list of 4 gets room for 8, which is
        // 4 extra entries.
        const uint64_t room = std::max<uint64_t>(4, uint64_t{r->capacity} * 2);
        const uint64_t extra = room - r->capacity;
        // Only the run at the end of the pool can grow in place. Any other run is copied to the
        // end, and its old capacity becomes garbage.
        if (uint64_t{r->offset} + r->capacity == listPool.size()) {
            // The last run of the pool grows where it is.
            if (listPool.size() + extra > kMaxListEntries)
                return KVS_E_LIMIT;
            listPool.resize(listPool.size() + static_cast<std::size_t>(extra));
        } else {
            // compactLists shrinks every capacity to its size, which may make room below the
            // limit.
            if (listPool.size() + room > kMaxListEntries) {
                compactLists();
                r = &lists[static_cast<std::size_t>(li)];
                if (listPool.size() + room > kMaxListEntries)
                    return KVS_E_LIMIT;
            }
            const std::size_t at = listPool.size();
            listPool.resize(at + static_cast<std::size_t>(room));
            std::copy_n(listPool.begin() + r->offset, r->size,
                        listPool.begin() + static_cast<std::ptrdiff_t>(at));
            listGarbage += r->capacity;
            r->offset = static_cast<uint32_t>(at);
        }
        r->capacity = static_cast<uint32_t>(room);
    }
    listPool[r->offset + r->size++] = id;
    compactIfWasteful();
    return KVS_OK;
}

// Later elements move down one place, so order is kept; the capacity is unchanged.
void KvsImpl::listErase(int32_t li, uint32_t index)
{
    ListRef& r = lists[static_cast<std::size_t>(li)];
    int32_t* e = elems(li);
    std::copy(e + index + 1, e + r.size, e + index);
    --r.size;
}

// The whole capacity becomes garbage, and the list index is reused by newList.
void KvsImpl::listRelease(int32_t li)
{
    ListRef& r = lists[static_cast<std::size_t>(li)];
    listGarbage += r.capacity;
    r = ListRef{};
    freeLists.push_back(static_cast<uint32_t>(li));
}

int32_t KvsImpl::makeDir(int32_t id, int32_t parent, std::string_view name)
{
    const uint32_t slot = newDirSlot();
    kinds[static_cast<std::size_t>(id)] = KVS_KIND_DIR;
    pay(id) = slot;
    // The name is recorded for every directory, but only a parent above 0 gets the directory as a
    // child; the root has parent 0.
    names[id] = NameRec{parent, std::string(name)};
    if (parent > 0)
        attachChild(parent, id, name);
    return KVS_OK;
}

// Names match regardless of letter case, and 0 means no match. Small directories are scanned. Once
// a directory has kDirIndexThreshold children, it builds a hash index on folded keys, which
// attachChild and detachChild then keep up to date.
int32_t KvsImpl::findChild(int32_t dirId, std::string_view name)
{
    DirInfo* d = dir(dirId);
    if (d == nullptr)
        return 0;
    if (!d->index && d->children.size() >= kDirIndexThreshold) {
        auto index = std::make_unique<std::unordered_map<std::string, int32_t>>();
        index->reserve(d->children.size() * 2);
        for (int32_t c : d->children) {
            const std::string* n = nameOf(c);
            if (n != nullptr)
                index->emplace(kodal::text::foldKey(*n), c);
        }
        d->index = std::move(index);
    }
    if (d->index) {
        auto it = d->index->find(kodal::text::foldKey(name));
        return it != d->index->end() ? it->second : 0;
    }
    for (int32_t c : d->children) {
        const std::string* n = nameOf(c);
        if (n != nullptr && kodal::text::equalsNoCase(*n, name))
            return c;
    }
    return 0;
}

void KvsImpl::attachChild(int32_t dirId, int32_t child, std::string_view name)
{
    DirInfo* d = dir(dirId);
    if (d == nullptr)
        return;
    d->children.push_back(child);
    // Duplicate names are not rejected; an existing index entry keeps the earlier child.
    if (d->index)
        d->index->emplace(kodal::text::foldKey(name), child);
}

void KvsImpl::detachChild(int32_t dirId, int32_t child)
{
    DirInfo* d = dir(dirId);
    if (d == nullptr)
        return;
    auto it = std::find(d->children.begin(), d->children.end(), child);
    if (it != d->children.end())
        d->children.erase(it);
    const std::string* n = nameOf(child);
    if (d->index && n != nullptr) {
        const std::string key = kodal::text::foldKey(*n);
        auto found = d->index->find(key);
        // The index entry is removed only if it points to this child; otherwise another child of
        // that name still owns it.
        if (found != d->index->end() && found->second == child) {
            d->index->erase(found);
            // A file made elsewhere may hold a second child of the same name
            // in other letter case: it answers to the name from now on.
            for (int32_t c : d->children) {
                const std::string* other = nameOf(c);
                if (other != nullptr && kodal::text::equalsNoCase(*other, *n)) {
                    d->index->emplace(key, c);
                    break;
                }
            }
        }
    }
}

// ---- lists --------------------------------------------------------------------

int32_t KvsImpl::listIndex(int32_t id) const
{
    // Returns -1 for nodes with no list; a directory's list stays -1 until listIndexForWrite
    // creates it.
    const int32_t k = kindAt(id);
    if (k == KVS_KIND_LIST)
        return static_cast<int32_t>(pay(id));
    if (k == KVS_KIND_DIR)
        return dirs[pay(id)].list;
    return -1;
}

int32_t KvsImpl::listIndexForWrite(int32_t id)
{
    if (kindAt(id) == KVS_KIND_DIR && dirs[pay(id)].list < 0) {
        const uint32_t l = newList();
        dirs[pay(id)].list = static_cast<int32_t>(l);
    }
    return listIndex(id);
}

// ---- masks and objects --------------------------------------------------------

MaskInfo* KvsImpl::mask(int32_t id)
{
    if (kindAt(id) != KVS_KIND_MASK)
        return nullptr;
    return &masks[static_cast<std::size_t>(pay(id))];
}

int32_t KvsImpl::makeMask(int32_t id, std::string_view name, int32_t flags)
{
    const uint32_t slot = newMaskSlot();
    masks[slot].flags = flags;
    kinds[static_cast<std::size_t>(id)] = KVS_KIND_MASK;
    pay(id) = slot;
    // Masks get a name with parent 0 and are never attached to a directory.
    names[id] = NameRec{0, std::string(name)};
    return KVS_OK;
}

int32_t KvsImpl::makeObject(int32_t id, int32_t maskId)
{
    const MaskInfo* m = mask(maskId);
    if (m == nullptr)
        return KVS_E_BAD_ID;
    const std::size_t cnt = m->items.size();
    // Compacts once to make room; if that is not enough, the object is not made.
    if (slots.size() + blockLength(cnt, false) > kMaxSlotEntries) {
        compactSlots();
        if (slots.size() + blockLength(cnt, false) > kMaxSlotEntries)
            return KVS_E_LIMIT;
    }
    const auto off = static_cast<uint32_t>(slots.size());
    // The block gets one slot per mask item and is asked to be narrow.
    appendBlock(slots, maskId, static_cast<uint32_t>(cnt), true);
    kinds[static_cast<std::size_t>(id)] = KVS_KIND_OBJECT;
    pay(id) = off;
    return KVS_OK;
}

int32_t KvsImpl::objectMask(int32_t id) const
{
    // Returns a negated error code for non-objects, so that it cannot be mistaken for a mask id.
    if (kindAt(id) != KVS_KIND_OBJECT)
        return -KVS_E_BAD_ID;
    return block(id).mask;
}

// Returns KVS_OK with the item when a live item exists. It returns -1 with *item = 0 when the
// index is within the mask but no item is there, and an error with *item = -1 otherwise. For
// example, with a 3-slot block and a mask of 5 items, index 4 gives -1 and index 5 gives
// KVS_E_BAD_ARG.
int32_t KvsImpl::itemOf(int32_t object, int32_t index, int32_t* item) const
{
    *item = -1;
    if (kindAt(object) != KVS_KIND_OBJECT)
        return KVS_E_BAD_ID;
    if (index < 0)
        return KVS_E_BAD_ARG;
    const ObjectBlock b = block(object);
    if (index < b.count) {
        const int32_t it = itemAt(object, b, index);
        if (it > 0 && isItemKind(kindAt(it))) {
            *item = it;
            return KVS_OK;
        }
        *item = 0;
        return -1;
    }
    const int32_t maskId = b.mask;
    if (kindAt(maskId) == KVS_KIND_MASK &&
        static_cast<std::size_t>(index) < masks[pay(maskId)].items.size()) {
        *item = 0;
        return -1;
    }
    return KVS_E_BAD_ARG;
}

int32_t KvsImpl::createItem(int32_t object, int32_t index, int32_t* item)
{
    const int32_t r = itemOf(object, index, item);
    if (r >= 0)
        return r;
    const int32_t maskId = objectMask(object);
    const MaskInfo* m = mask(maskId);
    if (m == nullptr) {
        *item = -1;
        return KVS_E_BAD_ID;
    }
    if (static_cast<std::size_t>(index) >= m->items.size()) {
        *item = -1;
        return KVS_E_BAD_ARG;
    }
    const int32_t type = m->items[static_cast<std::size_t>(index)].type;
    // The kind follows the mask item's type: lists become LIST nodes, times and sizes INT64, and
    // everything else TEXT.
    const int32_t kind = type == KVS_ITEM_LIST                              ? KVS_KIND_LIST
                         : (type == KVS_ITEM_TIME || type == KVS_ITEM_SIZE) ? KVS_KIND_INT64
                                                                            : KVS_KIND_TEXT;
    if (index >= block(object).count) {
        // The mask grew after the object was made: move its block to the end.
        const int32_t moved = moveBlock(object, static_cast<uint32_t>(m->items.size()), true);
        if (moved != KVS_OK) {
            *item = -1;
            return moved;
        }
    }
    const int32_t id = firstFree();
    const int32_t c = claim(id);
    if (c != KVS_OK) {
        *item = -1;
        return c;
    }
    // A narrow block that cannot hold the id is made wide first.
    const ObjectBlock b = block(object);
    // setItem ignores the result of the move that widens the block. This check uses the same
    // limit, so that a node is made only when the move will succeed.
    if (b.narrow && !fitsNarrow(id, object) &&
        (slots.size() + blockLength(static_cast<uint32_t>(b.count), false) > kMaxSlotEntries)) {
        *item = -1;
        return KVS_E_LIMIT;
    }
    makeNode(id, kind);
    setItem(object, index, id);
    *item = id;
    return KVS_OK;
}

// A narrow block packs four items into each 32-bit slot, each stored as a signed byte offset from
// the object id, with 0 meaning no item. For example, object 100 with item 103 at index 5 writes
// byte 3 at bits 8 to 15 of slot word 1.
void KvsImpl::setItem(int32_t object, int32_t index, int32_t id)
{
    ObjectBlock b = block(object);
    if (b.narrow && !fitsNarrow(id, object)) {
        moveBlock(object, static_cast<uint32_t>(b.count), false);
        b = block(object);
    }
    const auto i = static_cast<uint32_t>(index);
    if (!b.narrow) {
        slots[b.items + i] = id;
        return;
    }
    auto entry = static_cast<uint32_t>(slots[b.items + i / 4]);
    const uint32_t shift = 8 * (i % 4);
    const auto byte = static_cast<uint8_t>(static_cast<int8_t>(id == 0 ? 0 : id - object));
    entry = (entry & ~(uint32_t{0xFF} << shift)) | (uint32_t{byte} << shift);
    slots[b.items + i / 4] = static_cast<int32_t>(entry);
}

int32_t KvsImpl::moveBlock(int32_t object, uint32_t count, bool narrow)
{
    const ObjectBlock old = block(object);
    if (slots.size() + blockLength(count, false) > kMaxSlotEntries)
        return KVS_E_LIMIT;
    const auto kept =
        static_cast<int32_t>(std::min<uint32_t>(count, static_cast<uint32_t>(old.count)));
    // The new block is narrow only if every kept item fits as a byte offset.
    for (int32_t s = 0; s < kept && narrow; ++s)
        narrow = fitsNarrow(itemAt(object, old, s), object);
    const auto off = static_cast<uint32_t>(slots.size());
    appendBlock(slots, old.mask, count, narrow);
    // The payload moves to the new block before copying, so that setItem writes there; the old
    // items are read through old, which still gives their old place.
    const uint32_t oldOff = pay(object);
    pay(object) = off;
    const ObjectBlock fresh = block(object);
    for (int32_t s = 0; s < kept; ++s) {
        const int32_t item = itemAt(object, old, s);
        if (fresh.narrow) {
            setItem(object, s, item);
        } else {
            slots[fresh.items + static_cast<uint32_t>(s)] = item;
        }
    }
    // The whole old block becomes garbage.
    slotGarbage += old.end() - oldOff;
    return KVS_OK;
}

// ---- whole database -----------------------------------------------------------

void KvsImpl::reset()
{
    *this = KvsImpl{};
}

void KvsImpl::makeDefault()
{
    reset();
    // Claiming in this order makes the text node id 0 and the root directory, named "", id 1.
    claim(0);
    makeNode(0, KVS_KIND_TEXT);
    claim(1);
    makeDir(1, 0, "");
}

void KvsImpl::compactIfWasteful()
{
    constexpr uint64_t kTextSlack = uint64_t{16} << 20;
    constexpr uint64_t kSlotSlack = uint64_t{4} << 20;
    // A store compacts only when its garbage is above a fixed floor and more than half its size.
    // For example, a 40 MiB text arena with 21 MiB of garbage is compacted.
    if (textGarbage > kTextSlack && textGarbage > text.size() / 2)
        compactText();
    if (slotGarbage > kSlotSlack && slotGarbage > slots.size() / 2)
        compactSlots();
    if (listGarbage > kSlotSlack && listGarbage > listPool.size() / 2)
        compactLists();
}

void KvsImpl::compactText()
{
    ByteArena fresh;
    fresh.reserveMore(
        static_cast<std::size_t>(text.size() - std::min<uint64_t>(text.size(), textGarbage)));
    // Records are copied in id order, each with its length prefix: bytesOf points past the prefix,
    // so the record starts prefix bytes earlier.
    for (int32_t id = 0; id < count(); ++id) {
        if (!isTextLike(kinds[static_cast<std::size_t>(id)]) || pay(id) == kNoText)
            continue;
        const std::string_view b = bytesOf(id);
        const std::size_t prefix = varintLength(b.size());
        pay(id) = static_cast<uint32_t>(fresh.append(b.data() - prefix, prefix + b.size()));
    }
    text = std::move(fresh);
    textGarbage = 0;
}

void KvsImpl::compactSlots()
{
    Table<int32_t> fresh;
    fresh.reserve(slots.size() - std::min<std::size_t>(slots.size(), slotGarbage));
    for (int32_t id = 0; id < count(); ++id) {
        if (kinds[static_cast<std::size_t>(id)] != KVS_KIND_OBJECT)
            continue;
        const uint32_t off = pay(id);
        const auto newOff = static_cast<uint32_t>(fresh.size());
        // The block end is read through the old payload before the payload is updated.
        fresh.insert(fresh.end(), slots.begin() + off, slots.begin() + block(id).end());
        pay(id) = newOff;
    }
    slots = std::move(fresh);
    slotGarbage = 0;
}

void KvsImpl::compactLists()
{
    Table<int32_t> fresh;
    fresh.reserve(listPool.size() - std::min<std::size_t>(listPool.size(), listGarbage));
    // Every list, freed or not, gets a run. Capacities shrink to sizes, so the next append to any
    // list moves or grows its run.
    for (ListRef& r : lists) {
        const auto at = static_cast<uint32_t>(fresh.size());
        fresh.insert(fresh.end(), listPool.begin() + r.offset,
                     listPool.begin() + r.offset + r.size);
        r.offset = at;
        r.capacity = r.size;
    }
    listPool = std::move(fresh);
    listGarbage = 0;
}

// Looks for a cycle among containers (directories, objects and lists). It returns a node on the
// cycle, or 0 if there is none. Targets that are negative, out of range or not containers are
// ignored.
int32_t KvsImpl::findCycle() const
{
    const int32_t n = count();
    auto isContainer = [&](int32_t id) {
        const int32_t k = kinds[static_cast<std::size_t>(id)];
        return k == KVS_KIND_DIR || k == KVS_KIND_OBJECT || k == KVS_KIND_LIST;
    };
    // The target of edge i of node, false past the last edge.
    auto edge = [&](int32_t node, uint32_t i, int32_t& target) {
        const uint32_t p = pay(node);
        switch (kinds[static_cast<std::size_t>(node)]) {
        case KVS_KIND_OBJECT: {
            const ObjectBlock b = block(node);
            if (i >= static_cast<uint32_t>(b.count))
                return false;
            target = itemAt(node, b, static_cast<int32_t>(i));
            return true;
        }
        case KVS_KIND_LIST: {
            if (i >= listSize(static_cast<int32_t>(p)))
                return false;
            target = elems(static_cast<int32_t>(p))[i];
            return true;
        }
        // A directory's edges are its children first and then its list's elements.
        case KVS_KIND_DIR: {
            const DirInfo& d = dirs[static_cast<std::size_t>(p)];
            if (i < d.children.size()) {
                target = d.children[i];
                return true;
            }
            const std::size_t j = i - d.children.size();
            if (d.list < 0 || j >= listSize(d.list))
                return false;
            target = elems(d.list)[j];
            return true;
        }
        default:
            return false;
        }
    };
    // Edges that all lead to higher ids cannot close a loop: one look at each
    // edge usually settles it (the scanner makes every container before what
    // it holds).
    bool downwards = false;
    for (int32_t node = 0; node < n && !downwards; ++node) {
        if (!isContainer(node))
            continue;
        int32_t t = 0;
        for (uint32_t i = 0; edge(node, i, t); ++i) {
            // If every container-to-container edge leads to a strictly higher id, ids rise along
            // every path, so no cycle is possible. t == node counts as a downward edge, because it
            // is a loop on the node itself.
            if (t >= 0 && t <= node && t < n && isContainer(t)) {
                downwards = true;
                break;
            }
        }
    }
    if (!downwards)
        return 0;
    // An iterative depth-first walk. Each frame keeps the index of the next edge to try, so deep
    // graphs do not use the call stack.
    std::vector<uint8_t> colour(static_cast<std::size_t>(n), 0); // 0 new, 1 on path, 2 done
    struct Frame
    {
        int32_t node;
        uint32_t next;
    };
    std::vector<Frame> stack;
    for (int32_t root = 0; root < n; ++root) {
        if (colour[static_cast<std::size_t>(root)] != 0 || !isContainer(root))
            continue;
        colour[static_cast<std::size_t>(root)] = 1;
        stack.push_back({root, 0});
        while (!stack.empty()) {
            const int32_t node = stack.back().node;
            const uint32_t i = stack.back().next++;
            int32_t t = 0;
            if (!edge(node, i, t)) {
                colour[static_cast<std::size_t>(node)] = 2;
                stack.pop_back();
                continue;
            }
            if (t < 0 || t >= n || !isContainer(t))
                continue;
            const uint8_t c = colour[static_cast<std::size_t>(t)];
            // A target still on the current path closes a loop, so it lies on a cycle.
            if (c == 1)
                return t;
            if (c == 0) {
                colour[static_cast<std::size_t>(t)] = 1;
                stack.push_back({t, 0});
            }
        }
    }
    return 0;
}
