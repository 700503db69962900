// The store library's in-memory database. One KvsImpl per started record.
//
// Layout, chosen so a catalogue of a million files stays small and every call
// the scanner makes per file is O(1):
// - kinds: one int32 per node id (the record's NodeKinds points at it);
// - payload: one uint64 per node, read by kind:
//     int32/int64      the value itself,
//     text/variant     (arena offset << 24) | byte length (0xFFFFFF: the
//                      length is kept in longText),
//     object           (mask id << 32) | offset of its item block in slots,
//     list node        index into lists,
//     directory        index into dirs,
//     mask             index into masks;
// - text: one byte arena for all text and variant bytes; a text that grows
//   is appended again, the old bytes become garbage until the next save or
//   compaction;
// - slots: object item blocks [count, item id...], 0 for an item never made;
// - names: only the named nodes (directories, named values, masks).
#pragma once

#include "store/kvs.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kvs {

inline constexpr int32_t kMaxNodes = 1 << 26;          // node ids per database
inline constexpr int32_t kMaxMaskItems = 4096;          // item definitions per mask
inline constexpr std::size_t kMaxNameBytes = 65535;     // bytes of one name
inline constexpr uint64_t kShortLenMax = 0xFFFFFF;      // lengths kept in the payload
inline constexpr uint64_t kMaxTextBytes = uint64_t{1} << 32; // one text or variant
inline constexpr uint64_t kMaxArenaBytes = uint64_t{1} << 40;
inline constexpr uint64_t kMaxSlotEntries = 0xFFFFFFFFull;
inline constexpr std::size_t kDirIndexThreshold = 32;   // children before a hash index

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
    return k == KVS_KIND_FREE || k == KVS_KIND_DIR || k == KVS_KIND_OBJECT ||
           k == KVS_KIND_MASK || k == KVS_KIND_LIST || isValueKind(k);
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

// A growable byte buffer without zero-filling; a loaded text section is
// adopted as it is.
class ByteArena
{
public:
    const char* data() const { return m_data.get(); }
    char* data() { return m_data.get(); }
    std::size_t size() const { return m_size; }
    // Appends n bytes; returns their offset. Throws std::bad_alloc.
    uint64_t append(const void* bytes, std::size_t n);
    void adopt(std::unique_ptr<char[]> bytes, std::size_t n);
    void clear();

private:
    std::unique_ptr<char[]> m_data;
    std::size_t m_size = 0;
    std::size_t m_cap = 0;
};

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

} // namespace kvs

struct KvsImpl
{
    std::vector<int32_t> kinds;
    std::vector<uint64_t> payload;
    kvs::ByteArena text;
    uint64_t textGarbage = 0;
    std::unordered_map<int32_t, uint64_t> longText; // id -> length of texts >= kShortLenMax
    std::vector<int32_t> slots;
    uint64_t slotGarbage = 0;
    std::vector<std::vector<int32_t>> lists;
    std::vector<uint32_t> freeLists;
    std::vector<kvs::DirInfo> dirs;
    std::vector<uint32_t> freeDirs;
    std::vector<kvs::MaskInfo> masks;
    std::vector<uint32_t> freeMasks;
    std::unordered_map<int32_t, kvs::NameRec> names;
    std::vector<int32_t> freeIds; // min-heap of free ids; entries reused since are skipped

    // ---- nodes ----
    int32_t count() const { return static_cast<int32_t>(kinds.size()); }
    int32_t kindAt(int32_t id) const { return id >= 0 && id < count() ? kinds[static_cast<std::size_t>(id)] : -1; }
    bool alive(int32_t id) const { return kindAt(id) > 0; }
    uint64_t& pay(int32_t id) { return payload[static_cast<std::size_t>(id)]; }
    uint64_t pay(int32_t id) const { return payload[static_cast<std::size_t>(id)]; }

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
    std::string_view bytesOf(int32_t id) const; // text or variant bytes
    int32_t setBytes(int32_t id, int32_t kind, std::string_view bytes);
    int32_t setNumber(int32_t id, int64_t value);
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
    std::vector<int32_t>* listOf(int32_t id);      // the node's list, null when none
    std::vector<int32_t>* listForWrite(int32_t id); // creates a directory's list
    uint32_t newList();

    // ---- masks and objects ----
    kvs::MaskInfo* mask(int32_t id);
    int32_t makeMask(int32_t id, std::string_view name, int32_t flags);
    int32_t makeObject(int32_t id, int32_t maskId);
    int32_t objectMask(int32_t id) const;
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

// Asks the system to back a large buffer with huge pages before it is first
// written: loading touches a hundred megabytes at once, and page faults are
// much of its cost otherwise.
void adviseHugePages(const void* bytes, std::size_t size);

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

// ---- files (file.cpp) ----
// What happened to a load or save, for the message handler.
struct IoResult
{
    int32_t code = KVS_OK;
    std::string detail;
};

IoResult loadFile(KvsImpl& db, std::string_view file);
// Loads from memory; limits for the fuzz target. verifyChecksums off lets
// mutated inputs reach the section parsers.
IoResult loadBuffer(KvsImpl& db, const unsigned char* data, std::size_t size,
                    bool verifyChecksums, int32_t maxNodes);
IoResult saveFile(KvsImpl& db, std::string_view file);
// The file image of the database (header and sections).
IoResult saveBuffer(const KvsImpl& db, std::string& out, int compressionLevel);
// Atomic write of bytes to file (temporary file, fsync, rename, fsync folder).
IoResult writeFileAtomically(std::string_view file, std::string_view bytes);
IoResult writeChunksAtomically(std::string_view file, const std::vector<std::string_view>& chunks);

} // namespace kvs
