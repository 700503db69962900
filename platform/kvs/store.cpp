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
#endif

namespace kvs {

void adviseHugePages(const void* bytes, std::size_t size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
    if (bytes == nullptr || size < 2 * huge)
        return;
    const auto start = reinterpret_cast<std::uintptr_t>(bytes);
    const std::uintptr_t begin = (start + huge - 1) & ~(huge - 1);
    const std::uintptr_t end = (start + size) & ~(huge - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)bytes;
    (void)size;
#endif
}

// ---- ByteArena ----------------------------------------------------------------

uint64_t ByteArena::append(const void* bytes, std::size_t n)
{
    const auto* src = static_cast<const char*>(bytes);
    if (n > m_cap - m_size) {
        const std::size_t want = m_size + n;
        if (want > kMaxArenaBytes)
            throw std::bad_alloc();
        std::size_t cap = std::max<std::size_t>(m_cap * 2, 4096);
        cap = std::max(cap, want);
        std::unique_ptr<char[]> fresh(new char[cap]);
        if (m_size != 0)
            std::memcpy(fresh.get(), m_data.get(), m_size);
        // The source may be a text of this arena (copying one node to another).
        if (n != 0 && src >= m_data.get() && src < m_data.get() + m_size)
            src = fresh.get() + (src - m_data.get());
        m_data = std::move(fresh);
        m_cap = cap;
    }
    if (n != 0)
        std::memmove(m_data.get() + m_size, src, n);
    const uint64_t offset = m_size;
    m_size += n;
    return offset;
}

void ByteArena::adopt(std::unique_ptr<char[]> bytes, std::size_t n)
{
    m_data = std::move(bytes);
    m_size = n;
    m_cap = n;
}

void ByteArena::clear()
{
    m_data.reset();
    m_size = 0;
    m_cap = 0;
}

// ---- variants -----------------------------------------------------------------

namespace {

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

std::string dateTimeText(double days)
{
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6)
        return {};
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
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

bool doubleToInt(double d, int64_t& out)
{
    if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18)
        return false;
    out = static_cast<int64_t>(std::llround(d));
    return true;
}

} // namespace

std::string encodeVariant(const KvsVariant& v)
{
    std::string out;
    int type = v.type;
    if (type < KVS_VAR_EMPTY || type > KVS_VAR_BYTES)
        type = KVS_VAR_EMPTY;
    out.reserve(fixedSize(type) ? 9 : 1 + v.s.size());
    out.push_back(static_cast<char>(type));
    switch (type) {
    case KVS_VAR_BOOL:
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
    std::push_heap(freeIds.begin(), freeIds.end(), std::greater<>());
}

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
    if (id < count())
        return kinds[static_cast<std::size_t>(id)] == KVS_KIND_FREE ? KVS_OK : KVS_E_EXISTS;
    if (id >= kMaxNodes)
        return KVS_E_LIMIT;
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
    case KVS_KIND_INT32:
    case KVS_KIND_INT64:
        kinds[i] = kind;
        payload[i] = 0;
        return KVS_OK;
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

void KvsImpl::release(int32_t id)
{
    const auto i = static_cast<std::size_t>(id);
    switch (kinds[i]) {
    case KVS_KIND_TEXT:
    case KVS_KIND_VARIANT:
        textGarbage += bytesOf(id).size();
        longText.erase(id);
        break;
    case KVS_KIND_OBJECT:
        slotGarbage += static_cast<uint64_t>(slots[static_cast<uint32_t>(payload[i])]) + 1;
        break;
    case KVS_KIND_LIST: {
        const auto li = static_cast<uint32_t>(payload[i]);
        std::vector<int32_t>().swap(lists[li]);
        freeLists.push_back(li);
        break;
    }
    case KVS_KIND_DIR: {
        const auto di = static_cast<uint32_t>(payload[i]);
        DirInfo& d = dirs[di];
        for (int32_t child : d.children) {
            auto it = names.find(child);
            if (it != names.end())
                it->second.parent = 0;
        }
        if (d.list >= 0) {
            std::vector<int32_t>().swap(lists[static_cast<std::size_t>(d.list)]);
            freeLists.push_back(static_cast<uint32_t>(d.list));
        }
        d = DirInfo{};
        freeDirs.push_back(di);
        break;
    }
    case KVS_KIND_MASK: {
        const auto mi = static_cast<uint32_t>(payload[i]);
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

int32_t KvsImpl::deleteEx(int32_t id, int32_t flags)
{
    if (!alive(id))
        return KVS_E_BAD_ID;
    if (id <= 1)
        return KVS_E_BAD_ARG;
    // Explicit stack: folder trees can be deep, and a hostile or careless graph
    // (shared members, cycles) ends because freed nodes are skipped.
    std::vector<int32_t> pending{id};
    auto pushList = [&](const std::vector<int32_t>& list) {
        pending.insert(pending.end(), list.begin(), list.end());
    };
    while (!pending.empty()) {
        const int32_t n = pending.back();
        pending.pop_back();
        if (n <= 1 || !alive(n))
            continue;
        const int32_t k = kinds[static_cast<std::size_t>(n)];
        if (k == KVS_KIND_OBJECT) {
            const auto off = static_cast<uint32_t>(pay(n));
            const int32_t cnt = slots[off];
            for (int32_t s = 0; s < cnt; ++s) {
                const int32_t item = slots[off + 1 + static_cast<uint32_t>(s)];
                if (!alive(item))
                    continue;
                if (flags & 2)
                    pending.push_back(item);
                else if ((flags & 1) && kindAt(item) == KVS_KIND_LIST)
                    pushList(lists[static_cast<std::size_t>(pay(item))]);
            }
        } else if (k == KVS_KIND_LIST) {
            if (flags & 1)
                pushList(lists[static_cast<std::size_t>(pay(n))]);
        } else if (k == KVS_KIND_DIR) {
            const DirInfo& d = dirs[static_cast<std::size_t>(pay(n))];
            if (flags & 16)
                pending.insert(pending.end(), d.children.begin(), d.children.end());
            if ((flags & 1) && d.list >= 0)
                pushList(lists[static_cast<std::size_t>(d.list)]);
        }
        release(n);
    }
    compactIfWasteful();
    return KVS_OK;
}

// ---- values -------------------------------------------------------------------

std::string_view KvsImpl::bytesOf(int32_t id) const
{
    const uint64_t p = pay(id);
    uint64_t len = p & kShortLenMax;
    if (len == kShortLenMax) {
        auto it = longText.find(id);
        len = it != longText.end() ? it->second : 0;
    }
    if (len == 0)
        return {};
    return {text.data() + (p >> 24), static_cast<std::size_t>(len)};
}

int32_t KvsImpl::setBytes(int32_t id, int32_t kind, std::string_view bytes)
{
    const uint64_t n = bytes.size();
    if (n > kMaxTextBytes)
        return KVS_E_LIMIT;
    const auto i = static_cast<std::size_t>(id);
    const uint64_t lenField = n >= kShortLenMax ? kShortLenMax : n;
    if (isTextLike(kinds[i])) {
        const std::string_view old = bytesOf(id);
        if (n <= old.size() && n != 0) {
            // Fits where the old text was: overwrite in place.
            const uint64_t off = payload[i] >> 24;
            std::memmove(text.data() + off, bytes.data(), n);
            textGarbage += old.size() - n;
            payload[i] = (off << 24) | lenField;
            if (n >= kShortLenMax)
                longText[id] = n;
            else
                longText.erase(id);
            kinds[i] = kind;
            return KVS_OK;
        }
        textGarbage += old.size();
    }
    uint64_t off = 0;
    if (n != 0)
        off = text.append(bytes.data(), static_cast<std::size_t>(n));
    payload[i] = (off << 24) | lenField;
    if (n >= kShortLenMax)
        longText[id] = n;
    else
        longText.erase(id);
    kinds[i] = kind;
    compactIfWasteful();
    return KVS_OK;
}

int32_t KvsImpl::setNumber(int32_t id, int64_t value)
{
    const auto i = static_cast<std::size_t>(id);
    const int32_t k = kinds[i];
    if (!isValueKind(k))
        return KVS_E_BAD_ID;
    if (isTextLike(k)) {
        textGarbage += bytesOf(id).size();
        longText.erase(id);
    }
    const bool fits32 = value >= std::numeric_limits<int32_t>::min() &&
                        value <= std::numeric_limits<int32_t>::max();
    kinds[i] = (k == KVS_KIND_INT32 && fits32) ? KVS_KIND_INT32 : KVS_KIND_INT64;
    payload[i] = static_cast<uint64_t>(value);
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
        out = std::to_string(static_cast<int64_t>(pay(id)));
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
        out = static_cast<int64_t>(pay(id));
        return KVS_OK;
    case KVS_KIND_TEXT:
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
        out.type = KVS_VAR_TEXT;
        out.s.assign(bytesOf(id));
        return KVS_OK;
    case KVS_KIND_INT32:
    case KVS_KIND_INT64:
        out.type = KVS_VAR_INT;
        out.i = static_cast<int64_t>(pay(id));
        return KVS_OK;
    default:
        return KVS_E_BAD_ID;
    }
}

int32_t KvsImpl::writeVariant(int32_t id, const KvsVariant& value)
{
    if (!isValueKind(kindAt(id)))
        return KVS_E_BAD_ID;
    return setBytes(id, KVS_KIND_VARIANT, encodeVariant(value));
}

// ---- directories and names ----------------------------------------------------

DirInfo* KvsImpl::dir(int32_t id)
{
    if (kindAt(id) != KVS_KIND_DIR)
        return nullptr;
    return &dirs[static_cast<std::size_t>(pay(id))];
}

const std::string* KvsImpl::nameOf(int32_t id) const
{
    auto it = names.find(id);
    return it != names.end() ? &it->second.name : nullptr;
}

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

int32_t KvsImpl::makeDir(int32_t id, int32_t parent, std::string_view name)
{
    const uint32_t slot = newDirSlot();
    kinds[static_cast<std::size_t>(id)] = KVS_KIND_DIR;
    pay(id) = slot;
    names[id] = NameRec{parent, std::string(name)};
    if (parent > 0)
        attachChild(parent, id, name);
    return KVS_OK;
}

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

std::vector<int32_t>* KvsImpl::listOf(int32_t id)
{
    const int32_t k = kindAt(id);
    if (k == KVS_KIND_LIST)
        return &lists[static_cast<std::size_t>(pay(id))];
    if (k == KVS_KIND_DIR) {
        const DirInfo& d = dirs[static_cast<std::size_t>(pay(id))];
        return d.list >= 0 ? &lists[static_cast<std::size_t>(d.list)] : nullptr;
    }
    return nullptr;
}

std::vector<int32_t>* KvsImpl::listForWrite(int32_t id)
{
    if (kindAt(id) == KVS_KIND_DIR && dirs[static_cast<std::size_t>(pay(id))].list < 0) {
        const uint32_t l = newList();
        dirs[static_cast<std::size_t>(pay(id))].list = static_cast<int32_t>(l);
    }
    return listOf(id);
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
    names[id] = NameRec{0, std::string(name)};
    return KVS_OK;
}

int32_t KvsImpl::makeObject(int32_t id, int32_t maskId)
{
    const MaskInfo* m = mask(maskId);
    if (m == nullptr)
        return KVS_E_BAD_ID;
    const std::size_t cnt = m->items.size();
    if (slots.size() + cnt + 1 > kMaxSlotEntries) {
        compactSlots();
        if (slots.size() + cnt + 1 > kMaxSlotEntries)
            return KVS_E_LIMIT;
    }
    const auto off = static_cast<uint32_t>(slots.size());
    slots.push_back(static_cast<int32_t>(cnt));
    slots.resize(slots.size() + cnt, 0);
    kinds[static_cast<std::size_t>(id)] = KVS_KIND_OBJECT;
    pay(id) = (static_cast<uint64_t>(static_cast<uint32_t>(maskId)) << 32) | off;
    return KVS_OK;
}

int32_t KvsImpl::objectMask(int32_t id) const
{
    if (kindAt(id) != KVS_KIND_OBJECT)
        return -KVS_E_BAD_ID;
    return static_cast<int32_t>(pay(id) >> 32);
}

int32_t KvsImpl::itemOf(int32_t object, int32_t index, int32_t* item) const
{
    *item = -1;
    if (kindAt(object) != KVS_KIND_OBJECT)
        return KVS_E_BAD_ID;
    if (index < 0)
        return KVS_E_BAD_ARG;
    const auto off = static_cast<uint32_t>(pay(object));
    const int32_t cnt = slots[off];
    if (index < cnt) {
        const int32_t it = slots[off + 1 + static_cast<uint32_t>(index)];
        if (it > 0 && isItemKind(kindAt(it))) {
            *item = it;
            return KVS_OK;
        }
        *item = 0;
        return -1;
    }
    const int32_t maskId = objectMask(object);
    if (kindAt(maskId) == KVS_KIND_MASK &&
        static_cast<std::size_t>(index) < masks[static_cast<std::size_t>(pay(maskId))].items.size()) {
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
    const int32_t kind = type == KVS_ITEM_LIST                              ? KVS_KIND_LIST
                         : (type == KVS_ITEM_TIME || type == KVS_ITEM_SIZE) ? KVS_KIND_INT64
                                                                           : KVS_KIND_TEXT;
    uint32_t off = static_cast<uint32_t>(pay(object));
    const int32_t cnt = slots[off];
    if (index >= cnt) {
        // The mask grew after the object was made: move its block to the end.
        const std::size_t newCnt = m->items.size();
        if (slots.size() + newCnt + 1 > kMaxSlotEntries) {
            *item = -1;
            return KVS_E_LIMIT;
        }
        const auto newOff = static_cast<uint32_t>(slots.size());
        slots.resize(slots.size() + newCnt + 1, 0);
        slots[newOff] = static_cast<int32_t>(newCnt);
        for (int32_t s = 0; s < cnt; ++s)
            slots[newOff + 1 + static_cast<uint32_t>(s)] = slots[off + 1 + static_cast<uint32_t>(s)];
        slotGarbage += static_cast<uint64_t>(cnt) + 1;
        off = newOff;
        pay(object) = (pay(object) & 0xFFFFFFFF00000000ull) | off;
    }
    const int32_t id = firstFree();
    const int32_t c = claim(id);
    if (c != KVS_OK) {
        *item = -1;
        return c;
    }
    makeNode(id, kind);
    slots[off + 1 + static_cast<uint32_t>(index)] = id;
    *item = id;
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
    claim(0);
    makeNode(0, KVS_KIND_TEXT);
    claim(1);
    makeDir(1, 0, "");
}

void KvsImpl::compactIfWasteful()
{
    constexpr uint64_t kTextSlack = uint64_t{16} << 20;
    constexpr uint64_t kSlotSlack = uint64_t{4} << 20;
    if (textGarbage > kTextSlack && textGarbage > text.size() / 2)
        compactText();
    if (slotGarbage > kSlotSlack && slotGarbage > slots.size() / 2)
        compactSlots();
}

void KvsImpl::compactText()
{
    ByteArena fresh;
    for (int32_t id = 0; id < count(); ++id) {
        if (!isTextLike(kinds[static_cast<std::size_t>(id)]))
            continue;
        const std::string_view b = bytesOf(id);
        const uint64_t off = b.empty() ? 0 : fresh.append(b.data(), b.size());
        pay(id) = (off << 24) | (pay(id) & kShortLenMax);
    }
    text = std::move(fresh);
    textGarbage = 0;
}

void KvsImpl::compactSlots()
{
    std::vector<int32_t> fresh;
    fresh.reserve(slots.size() - std::min<std::size_t>(slots.size(), slotGarbage));
    for (int32_t id = 0; id < count(); ++id) {
        if (kinds[static_cast<std::size_t>(id)] != KVS_KIND_OBJECT)
            continue;
        const auto off = static_cast<uint32_t>(pay(id));
        const auto newOff = static_cast<uint32_t>(fresh.size());
        const int32_t cnt = slots[off];
        fresh.insert(fresh.end(), slots.begin() + off, slots.begin() + off + 1 + cnt);
        pay(id) = (pay(id) & 0xFFFFFFFF00000000ull) | newOff;
    }
    slots = std::move(fresh);
    slotGarbage = 0;
}

int32_t KvsImpl::findCycle() const
{
    const int32_t n = count();
    auto isContainer = [&](int32_t id) {
        const int32_t k = kinds[static_cast<std::size_t>(id)];
        return k == KVS_KIND_DIR || k == KVS_KIND_OBJECT || k == KVS_KIND_LIST;
    };
    // The target of edge i of node, false past the last edge.
    auto edge = [&](int32_t node, uint32_t i, int32_t& target) {
        const uint64_t p = pay(node);
        switch (kinds[static_cast<std::size_t>(node)]) {
        case KVS_KIND_OBJECT: {
            const auto off = static_cast<uint32_t>(p);
            if (i >= static_cast<uint32_t>(slots[off]))
                return false;
            target = slots[off + 1 + i];
            return true;
        }
        case KVS_KIND_LIST: {
            const auto& l = lists[static_cast<std::size_t>(p)];
            if (i >= l.size())
                return false;
            target = l[i];
            return true;
        }
        case KVS_KIND_DIR: {
            const DirInfo& d = dirs[static_cast<std::size_t>(p)];
            if (i < d.children.size()) {
                target = d.children[i];
                return true;
            }
            const std::size_t j = i - d.children.size();
            if (d.list < 0 || j >= lists[static_cast<std::size_t>(d.list)].size())
                return false;
            target = lists[static_cast<std::size_t>(d.list)][j];
            return true;
        }
        default:
            return false;
        }
    };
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
