// The store library's in-memory database. One KvsImpl per started record.
//
// Layout, chosen so a catalogue of a million files stays small, loads fast
// and every call the scanner makes per file is O(1):
// - kinds: one int32 per node id (the record's NodeKinds points at it);
// - payload: one uint32 per node, read by kind:
//     int32            the value itself,
//     int64            the value when it fits in an int32 other than
//                      INT32_MIN; kBigNumber: the value is in bigNumbers,
//     text/variant     offset in the arena of the varint byte length that
//                      precedes the bytes; kNoText for an empty text,
//     object           offset of its block in slots,
//     list node        index into lists (the list's place in listPool),
//     directory        index into dirs,
//     mask             index into masks;
// - text: one byte arena (at most 4 GiB) for all text and variant bytes,
//   each preceded by its length; a text that grows is appended again, the
//   old bytes become garbage until the next save or compaction. A loaded
//   file's text section is this arena as it is;
// - slots: object blocks. A head: mask id | item count << 26 | narrow flag
//   << 31 (a count of 31 or more is kept in the entry after the head). A
//   narrow block keeps each item as a signed byte, the item's id less the
//   object's (0: never made), four to an entry: a scanned file's four items
//   take one entry. A wide block keeps the item ids (0: never made);
// - listPool: the elements of every link list, each list in one run with
//   room to grow; a list that outgrows its room moves to the end;
// - names: only the named nodes (directories, named values, masks).
#pragma once

#include "platform/kvs/kvs.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kvs {

inline constexpr int32_t kMaxNodes = 1 << 26;       // node ids per database
inline constexpr int32_t kMaxMaskItems = 4096;      // item definitions per mask
inline constexpr std::size_t kMaxNameBytes = 65535; // bytes of one name
// Text offsets are 32-bit; the top value marks an empty text.
inline constexpr uint32_t kNoText = 0xFFFFFFFFu;
inline constexpr uint64_t kMaxArenaBytes = 0xFFFFFFFFull;
inline constexpr uint64_t kMaxTextBytes = kMaxArenaBytes - 16; // one text or variant
inline constexpr uint32_t kBigNumber = 0x80000000u;            // int64 payload: see bigNumbers
inline constexpr uint64_t kMaxSlotEntries = 0xFFFFFFFFull;
inline constexpr uint64_t kMaxListEntries = 0xFFFFFFFFull;
inline constexpr std::size_t kDirIndexThreshold = 32; // children before a hash index
// Object block heads: the mask id in the low bits (ids stay below kMaxNodes),
// the item count above (kLongCount: the count follows the head), the narrow
// flag on top.
inline constexpr int kMaskIdBits = 26;
inline constexpr uint32_t kMaskIdMask = (uint32_t{1} << kMaskIdBits) - 1;
inline constexpr uint32_t kCountMask = 31;
inline constexpr uint32_t kLongCount = 31;
inline constexpr uint32_t kNarrowBit = uint32_t{1} << 31;
inline constexpr uint32_t kMaxNarrowCount = 30;
static_assert(kMaxNodes <= (1 << kMaskIdBits), "mask ids must fit in a block head");

inline bool isValueKind(int32_t k)
{
    return k == KVS_KIND_INT32 || k == KVS_KIND_TEXT || k == KVS_KIND_INT64 ||
           k == KVS_KIND_VARIANT;
}

inline bool isTextLike(int32_t k)
{
    return k == KVS_KIND_TEXT || k == KVS_KIND_VARIANT;
}

inline bool isNamedKind(int32_t k)
{
    return k == KVS_KIND_DIR || k == KVS_KIND_MASK || isValueKind(k);
}

inline bool isKnownKind(int32_t k)
{
    return k == KVS_KIND_FREE || k == KVS_KIND_DIR || k == KVS_KIND_OBJECT || k == KVS_KIND_MASK ||
           k == KVS_KIND_LIST || isValueKind(k);
}

// Kinds that may hold an object's item.
inline bool isItemKind(int32_t k)
{
    return isValueKind(k) || k == KVS_KIND_LIST;
}

inline bool isItemType(int32_t t)
{
    return t == KVS_ITEM_LIST || t == KVS_ITEM_TEXT || t == KVS_ITEM_TIME || t == KVS_ITEM_SIZE;
}

// Entries a block of count items takes in slots.
inline uint64_t blockLength(uint64_t count, bool narrow)
{
    return narrow ? 1 + (count + 3) / 4 : 1 + count + (count >= kLongCount ? 1 : 0);
}

// Whether an item can be kept in a narrow block of its object.
inline bool fitsNarrow(int64_t item, int64_t object)
{
    const int64_t delta = item - object;
    return item == 0 || (delta >= -128 && delta <= 127 && delta != 0);
}

// Appends the block of an object of mask with count items, all absent
// (narrow only when count allows).
template <typename Slots>
void appendBlock(Slots& slots, int32_t mask, uint32_t count, bool narrow)
{
    narrow = narrow && count <= kMaxNarrowCount;
    const uint32_t shown = count >= kLongCount ? kLongCount : count;
    slots.push_back(static_cast<int32_t>(static_cast<uint32_t>(mask) | (shown << kMaskIdBits) |
                                         (narrow ? kNarrowBit : 0)));
    if (!narrow && count >= kLongCount)
        slots.push_back(static_cast<int32_t>(count));
    slots.resize(slots.size() + static_cast<std::size_t>(narrow ? (count + 3) / 4 : count), 0);
}

// Memory for the large tables. Blocks of a megabyte and more are mapped from
// the system directly: aligned for huge pages (loading touches a hundred
// megabytes at once, and page faults are much of its cost otherwise) and
// given back as soon as they are freed, so a load's passing buffers do not
// stay in the heap. Throws std::bad_alloc.
void* allocateTable(std::size_t bytes);
void freeTable(void* p, std::size_t bytes) noexcept;

// Allocator of the per-node tables: memory from allocateTable, and elements
// left as they are when a table grows by resize() (every element is written
// before it is read; pass a value to resize() for zeroes).
template <typename T>
struct TableAllocator
{
    using value_type = T;
    TableAllocator() = default;
    template <typename U>
    TableAllocator(const TableAllocator<U>&) noexcept
    {}
    T* allocate(std::size_t n)
    {
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_alloc();
        return static_cast<T*>(allocateTable(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { freeTable(p, n * sizeof(T)); }
    template <typename U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <typename U>
    bool operator==(const TableAllocator<U>&) const noexcept
    {
        return true;
    }
};

template <typename T>
using Table = std::vector<T, TableAllocator<T>>;

// Bytes that can always be read after the arena's last byte, so readers may
// take a text's bytes in blocks without a copy.
inline constexpr std::size_t kReadSlack = 16;

// A growable byte buffer without zero-filling; a loaded text section is
// adopted as it is.
class ByteArena
{
public:
    ByteArena() = default;
    ByteArena(ByteArena&& other) noexcept { swap(other); }
    ByteArena& operator=(ByteArena&& other) noexcept
    {
        if (this != &other) {
            clear();
            swap(other);
        }
        return *this;
    }
    ByteArena(const ByteArena&) = delete;
    ByteArena& operator=(const ByteArena&) = delete;
    ~ByteArena() { clear(); }

    const char* data() const { return m_data; }
    char* data() { return m_data; }
    std::size_t size() const { return m_size; }
    // Appends n bytes; returns their offset. Throws std::bad_alloc.
    uint64_t append(const void* bytes, std::size_t n);
    // Room for n more bytes without moving (the caller checks the limit).
    void reserveMore(std::size_t n);
    // A buffer of exactly n bytes, contents undefined, that becomes the arena.
    char* resetTo(std::size_t n);
    void clear();

private:
    void swap(ByteArena& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_cap, other.m_cap);
    }

    char* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_cap = 0;
};

inline constexpr std::size_t kMaxVarintBytes = 10;

inline std::size_t varintLength(uint64_t v)
{
    std::size_t n = 1;
    for (; v >= 0x80; v >>= 7)
        ++n;
    return n;
}

// Writes v as a varint; the number of bytes.
inline std::size_t putLength(unsigned char* p, uint64_t v)
{
    std::size_t n = 0;
    for (; v >= 0x80; v >>= 7)
        p[n++] = static_cast<unsigned char>(v | 0x80);
    p[n++] = static_cast<unsigned char>(v);
    return n;
}

// The length varint in front of a text of the arena (written by the library
// or checked by the loader): the text's bytes.
inline std::string_view arenaText(const char* at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(at);
    if (p[0] < 0x80)
        return {at + 1, p[0]};
    uint64_t len = p[0] & 0x7F;
    int shift = 7;
    std::size_t i = 1;
    for (;; ++i, shift += 7) {
        len |= static_cast<uint64_t>(p[i] & 0x7F) << shift;
        if ((p[i] & 0x80) == 0)
            break;
    }
    return {at + i + 1, static_cast<std::size_t>(len)};
}

struct NameRec
{
    int32_t parent = 0; // directory holding the node; 0 when none
    std::string name;
};

struct DirInfo
{
    std::vector<int32_t> children; // named children in creation order
    int32_t list = -1;             // index into lists, -1 until the first use
    // foldKey(name) -> child, built once the directory grows large.
    std::unique_ptr<std::unordered_map<std::string, int32_t>> index;
};

// A link list's run in the list pool.
struct ListRef
{
    uint32_t offset = 0;
    uint32_t size = 0;
    uint32_t capacity = 0;
};

// Where an object's block lies: mask id, item count, offset of its items.
struct ObjectBlock
{
    int32_t mask = 0;
    int32_t count = 0;
    uint32_t items = 0;
    bool narrow = false;

    // One past the block's last entry.
    uint32_t end() const { return items + static_cast<uint32_t>(narrow ? (count + 3) / 4 : count); }
};

struct MaskItem
{
    std::string name;
    int32_t type = KVS_ITEM_TEXT;
    int32_t a = 0;
    int32_t b = 0;
    int32_t c = 0;
};

struct MaskInfo
{
    int32_t flags = 0;
    std::vector<MaskItem> items;
};

// A stored section as a file's header describes it.
struct SectionRef
{
    bool present = false;
    uint32_t encoding = 0;
    uint64_t offset = 0;
    uint64_t stored = 0;
    uint64_t raw = 0;
    uint64_t sum = 0;
};

// What a partial load (texts only) left on disk, and what loading it later
// needs: the file as it was then, and the counts the first passes took.
struct PendingParts
{
    std::string file;
    uint64_t size = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t modifiedNs = 0;
    uint64_t headerSum = 0;
    SectionRef numbers, objects, lists, dirs;
    uint64_t slotEntries = 0;
    std::size_t objectCount = 0;
    std::size_t dirCount = 0;
    std::size_t childNodes = 0;
    std::vector<int32_t> listHolders; // list nodes and directories, ascending
};

} // namespace kvs

struct KvsImpl
{
    kvs::Table<int32_t> kinds;
    kvs::Table<uint32_t> payload;
    kvs::ByteArena text;
    uint64_t textGarbage = 0;
    std::unordered_map<int32_t, int64_t> bigNumbers; // int64 values beyond the payload
    kvs::Table<int32_t> slots;
    uint64_t slotGarbage = 0;
    kvs::Table<int32_t> listPool;
    uint64_t listGarbage = 0;
    std::vector<kvs::ListRef> lists;
    std::vector<uint32_t> freeLists;
    std::vector<kvs::DirInfo> dirs;
    std::vector<uint32_t> freeDirs;
    std::vector<kvs::MaskInfo> masks;
    std::vector<uint32_t> freeMasks;
    std::unordered_map<int32_t, kvs::NameRec> names;
    std::vector<int32_t> freeIds; // min-heap of free ids; entries reused since are skipped
    std::string lastError;        // why the last load or save failed (kvs_dbLastErrorText)
    // Set by a partial load: numbers read 0, objects have no items, lists are
    // empty until loadRest; such a database is not saved.
    std::unique_ptr<kvs::PendingParts> pendingParts;

    // ---- nodes ----
    int32_t count() const { return static_cast<int32_t>(kinds.size()); }
    int32_t kindAt(int32_t id) const
    {
        return id >= 0 && id < count() ? kinds[static_cast<std::size_t>(id)] : -1;
    }
    bool alive(int32_t id) const { return kindAt(id) > 0; }
    uint32_t& pay(int32_t id) { return payload[static_cast<std::size_t>(id)]; }
    uint32_t pay(int32_t id) const { return payload[static_cast<std::size_t>(id)]; }

    int32_t firstFree();
    // Makes id usable for a new node (free or beyond the table). 0 or an error.
    int32_t claim(int32_t id);
    // Makes a fresh node of kind at a claimed id: empty text/variant, 0 number,
    // empty list. Directories and masks are made by their own calls.
    int32_t makeNode(int32_t id, int32_t kind);
    // Frees one node and what only it owns (names, side tables, bytes).
    void release(int32_t id);
    int32_t deleteEx(int32_t id, int32_t flags);

    // ---- values ----
    // Text or variant bytes.
    std::string_view bytesOf(int32_t id) const
    {
        const uint32_t p = pay(id);
        return p == kvs::kNoText ? std::string_view() : kvs::arenaText(text.data() + p);
    }
    int32_t setBytes(int32_t id, int32_t kind, std::string_view bytes);
    // Stores a number in a value node: int32 stays int32 when the value fits.
    int32_t setNumber(int32_t id, int64_t value);
    // Makes the node an int32 or int64 node holding value.
    void putNumber(int32_t id, int32_t kind, int64_t value);
    // The value of an int32 or int64 node.
    int64_t numberOf(int32_t id) const
    {
        const uint32_t p = pay(id);
        if (p == kvs::kBigNumber && kinds[static_cast<std::size_t>(id)] == KVS_KIND_INT64) {
            auto it = bigNumbers.find(id);
            return it != bigNumbers.end() ? it->second : 0;
        }
        return static_cast<int32_t>(p);
    }
    // Lets go of what a value node holds (text bytes, a big number).
    void dropValue(int32_t id);
    int32_t readText(int32_t id, std::string& out) const;
    int32_t readInt(int32_t id, int64_t& out) const;
    int32_t readVariant(int32_t id, KvsVariant& out) const;
    int32_t writeVariant(int32_t id, const KvsVariant& value);

    // ---- directories and names ----
    kvs::DirInfo* dir(int32_t id);
    const std::string* nameOf(int32_t id) const;
    int32_t makeDir(int32_t id, int32_t parent, std::string_view name);
    int32_t findChild(int32_t dirId, std::string_view name);
    void attachChild(int32_t dirId, int32_t child, std::string_view name);
    void detachChild(int32_t dirId, int32_t child);

    // ---- lists ----
    // The index of the node's list: a list node's, or a directory's once made;
    // -1 when it has none.
    int32_t listIndex(int32_t id) const;
    // Same, making a directory's list on first use.
    int32_t listIndexForWrite(int32_t id);
    int32_t* elems(int32_t li)
    {
        return listPool.data() + lists[static_cast<std::size_t>(li)].offset;
    }
    const int32_t* elems(int32_t li) const
    {
        return listPool.data() + lists[static_cast<std::size_t>(li)].offset;
    }
    uint32_t listSize(int32_t li) const { return lists[static_cast<std::size_t>(li)].size; }
    uint32_t newList();
    // Appends id to list li. 0 or KVS_E_LIMIT.
    int32_t listAppend(int32_t li, int32_t id);
    void listErase(int32_t li, uint32_t index);
    // Keeps the first size elements (size at most the current size).
    void listTruncate(int32_t li, uint32_t size)
    {
        lists[static_cast<std::size_t>(li)].size = size;
    }
    // Frees the list's room and its index.
    void listRelease(int32_t li);

    // ---- masks and objects ----
    kvs::MaskInfo* mask(int32_t id);
    int32_t makeMask(int32_t id, std::string_view name, int32_t flags);
    int32_t makeObject(int32_t id, int32_t maskId);
    int32_t objectMask(int32_t id) const;
    // The block of an object node.
    kvs::ObjectBlock block(int32_t object) const
    {
        const uint32_t off = pay(object);
        const auto head = static_cast<uint32_t>(slots[off]);
        const uint32_t cnt = (head >> kvs::kMaskIdBits) & kvs::kCountMask;
        const auto mask = static_cast<int32_t>(head & kvs::kMaskIdMask);
        if ((head & kvs::kNarrowBit) != 0)
            return {mask, static_cast<int32_t>(cnt), off + 1, true};
        if (cnt != kvs::kLongCount)
            return {mask, static_cast<int32_t>(cnt), off + 1, false};
        return {mask, slots[off + 1], off + 2, false};
    }
    // Item index (below b.count) of object as its block keeps it: an id, or
    // 0 for an item never made.
    int32_t itemAt(int32_t object, const kvs::ObjectBlock& b, int32_t index) const
    {
        const auto i = static_cast<uint32_t>(index);
        if (!b.narrow)
            return slots[b.items + i];
        const auto entry = static_cast<uint32_t>(slots[b.items + i / 4]);
        const auto delta = static_cast<int8_t>(static_cast<uint8_t>(entry >> (8 * (i % 4))));
        return delta == 0 ? 0 : object + delta;
    }
    // Keeps id as item index of object; a narrow block that cannot hold it
    // is made wide (moved to the end).
    void setItem(int32_t object, int32_t index, int32_t id);
    // 0 present, -1 never made, >0 error; *item = id / 0 / -1.
    int32_t itemOf(int32_t object, int32_t index, int32_t* item) const;
    int32_t createItem(int32_t object, int32_t index, int32_t* item);

    // ---- whole database ----
    void reset();
    void makeDefault();
    void compactIfWasteful();
    // The first container found on a containment cycle, or 0 when none.
    int32_t findCycle() const;

private:
    void pushFree(int32_t id);
    uint32_t newDirSlot();
    uint32_t newMaskSlot();
    void compactText();
    void compactSlots();
    void compactLists();
    // Gives object a new block of count items at the end of slots (narrow
    // when asked and every item fits), its items copied. 0 or KVS_E_LIMIT.
    int32_t moveBlock(int32_t object, uint32_t count, bool narrow);
};

namespace kvs {

// Variant bytes in the arena: a type byte, then 8 bytes for bool, int, double
// and date-time, or the text/bytes themselves.
std::string encodeVariant(const KvsVariant& v);
bool decodeVariant(std::string_view bytes, KvsVariant& out);
bool isValidVariant(std::string_view bytes);
std::string variantText(const KvsVariant& v);
// Whole text as an integer (blanks around allowed); false when it is none.
bool parseInteger(std::string_view text, int64_t& out);

// ---- paths (paths.cpp) ----
// Id of path from start; below 1 (negated code) when it does not resolve.
int32_t resolvePath(KvsImpl& db, int32_t start, std::string_view path);
// Walks path from node 1 creating missing directories; with lastIsValue the
// last component is left to the caller (*leafName), otherwise it is made too.
int32_t forceDirs(KvsImpl& db, std::string_view path, bool lastIsValue, int32_t* outId,
                  std::string* leafName);
// Named value in a directory: found and overwritten, or made. Id or negated code.
int32_t putNamedValue(KvsImpl& db, int32_t parent, std::string_view name, int32_t kind,
                      const KvsVariant& value);
// Finds or makes directory name in parent (a value of that name: KVS_E_EXISTS).
int32_t makeDirIn(KvsImpl& db, int32_t parent, std::string_view name, int32_t* outId);
int32_t nodePath(const KvsImpl& db, int32_t id, std::string& out);
int32_t findMask(const KvsImpl& db, std::string_view name);
bool validPathLength(std::string_view path);

// ---- files (load.cpp, save.cpp) ----
// What happened to a load or save, for the message handler.
struct IoResult
{
    int32_t code = KVS_OK;
    std::string detail;
};

IoResult loadFile(KvsImpl& db, std::string_view file);
// Loads the kinds, names, directories, masks and texts of a file: what a
// search for a name reads. Numbers, objects and lists stay on disk
// (db.pendingParts).
IoResult loadTexts(KvsImpl& db, std::string_view file);
// Loads what loadTexts left on disk, from the same file unchanged since. On a
// failure the database is left empty.
IoResult loadRest(KvsImpl& db);
// The text index of a file (format.h, section 12): its bits and their log2.
// KVS_E_NOT_FOUND when the file has none.
IoResult readTextIndex(std::string_view file, std::string& bits, uint32_t& log2Bits);
// Passes each text of a file to each, read from its kinds and texts alone
// (kvs_fileEachText).
IoResult eachFileText(std::string_view file, bool (*each)(void*, std::string_view), void* context);
// Loads from memory; limits for the fuzz target. verifyChecksums off lets
// mutated inputs reach the section parsers.
IoResult loadBuffer(KvsImpl& db, const unsigned char* data, std::size_t size, bool verifyChecksums,
                    int32_t maxNodes);
IoResult saveFile(KvsImpl& db, std::string_view file);
// The file image of the database (header and sections); compressionLevel 0
// stores every section as it is, any other value compresses them as a save does.
IoResult saveBuffer(const KvsImpl& db, std::string& out, int compressionLevel);
// Atomic write of bytes to file (temporary file, fsync, rename, fsync folder).
IoResult writeFileAtomically(std::string_view file, std::string_view bytes);

} // namespace kvs
