// The store library's interface: every database of Kodal (images, settings,
// lending file, export templates) is a kvs database.
//
// A database lives in a caller-allocated KvsDB record whose address is the
// first argument of every call. The record may be copied byte for byte to
// another place (the image registry swaps slots that way): it holds no pointer
// into itself, only a pointer to the library's heap state and to the kind table.
// A record must be zero-initialised before its first kvs_dbStart/kvs_dbLoad.
//
// Strings cross the boundary as std::string_view in and std::string* out; the
// caller owns out strings. Both sides share one C++ runtime and heap.
//
// Results: calls returning a node id give a value below 1 for "not found";
// calls returning a code give 0 for success and a positive error code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#if defined(_WIN32) && defined(KVS_BUILD)
#define KVS_API __declspec(dllexport)
#elif defined(_WIN32)
#define KVS_API __declspec(dllimport)
#else
#define KVS_API __attribute__((visibility("default")))
#endif

// Node kinds. Directories have bit 0 set; objects and directories are the only
// kinds with bit 0 or bit 3 set (old lending files are converted by that test).
enum KvsKind : int32_t
{
    KVS_KIND_FREE = 0,     // unused id
    KVS_KIND_DIR = 1,      // named directory (children by name, optional link list)
    KVS_KIND_INT32 = 2,    // 32-bit integer value
    KVS_KIND_TEXT = 4,     // text (values, item texts, string-list elements, node 0)
    KVS_KIND_INT64 = 6,    // 64-bit integer value (sizes, times)
    KVS_KIND_OBJECT = 11,  // object made from a mask
    KVS_KIND_VARIANT = 16, // variant value
    KVS_KIND_MASK = 18,    // object mask (named)
    KVS_KIND_LIST = 20,    // node that only holds a link list (type-3 items)
};

// Item type codes of mask definitions.
enum KvsItemType : int32_t
{
    KVS_ITEM_LIST = 3,
    KVS_ITEM_TEXT = 4,
    KVS_ITEM_TIME = 7,
    KVS_ITEM_SIZE = 8,
};

// Error codes (positive). Calls returning ids give the negated code.
enum KvsError : int32_t
{
    KVS_OK = 0,
    KVS_E_NOT_FOUND = 1, // path, node, item or list element does not exist
    KVS_E_BAD_ID = 2,    // id out of range or node of the wrong kind
    KVS_E_EXISTS = 3,    // name already used by a node of another kind
    KVS_E_BAD_ARG = 4,   // empty name, path too long, bad index or flags
    KVS_E_NO_DB = 5,     // record not started
    KVS_E_IO = 6,        // file could not be opened, read, written or synced
    KVS_E_FORMAT = 7,    // file is not a kvs database or is damaged
    KVS_E_VERSION = 8,   // file needs a newer library, or is of a format no longer read
    KVS_E_LIMIT = 9,     // a size limit (node count, navigation depth) reached
};

inline constexpr int KVS_NAV_LEVELS = 257; // NavStack entries, levels 0..256
inline constexpr int KVS_MAX_PATH = 255;   // characters of a path

// A variant value: empty, boolean, integer, double, date-time (days since
// 1899-12-30, local), text or raw bytes.
enum KvsVarType : int32_t
{
    KVS_VAR_EMPTY = 0,
    KVS_VAR_BOOL = 1,
    KVS_VAR_INT = 2,
    KVS_VAR_DOUBLE = 3,
    KVS_VAR_DATETIME = 4,
    KVS_VAR_TEXT = 5,
    KVS_VAR_BYTES = 6,
};

struct KvsVariant
{
    KvsVarType type = KVS_VAR_EMPTY;
    int64_t i = 0;  // BOOL (0/1), INT
    double d = 0.0; // DOUBLE, DATETIME
    std::string s;  // TEXT, BYTES
};

using KvsMessageHandler = void (*)(std::string_view text);

struct KvsImpl; // the library's heap state

// The database record. Fields other than the five public ones are the library's.
struct KvsDB
{
    int32_t* NodeKinds;               // kind of each node id, NodeCount entries
    int32_t NodeCount;                // ids 0..NodeCount-1 are covered by NodeKinds
    int32_t NavStack[KVS_NAV_LEVELS]; // 0: top-level list; k>0: folder object of level k
    int32_t NavDepth;                 // current level, 0..256
    KvsMessageHandler MessageHandler; // text handler; null means defaultIV
    KvsImpl* Impl;                    // library state; null when not started
    int32_t Reserved[4];
};

extern "C" {

// ---- Database -------------------------------------------------------------

// Starts an empty database in the record (no nodes yet). Frees what the record
// held before. Keeps MessageHandler.
KVS_API int32_t kvs_dbStart(KvsDB* db);
// Creates node 0 (empty title text) and node 1 (top directory). flags: 0.
KVS_API int32_t kvs_dbCreateDefault(KvsDB* db, int32_t flags);
// Loads a file into the record (started or not; what it held is replaced).
// mode: 3. On any failure returns a non-zero code and leaves an empty, valid
// database (nodes 0 and 1 only).
KVS_API int32_t kvs_dbLoad(KvsDB* db, std::string_view file, int32_t mode);
// Saves atomically (temporary file in the same folder, fsync, rename, fsync of
// the folder). mode: 2. On failure the old file is untouched. A database in
// which a node contains itself through its lists is not saved (KVS_E_FORMAT):
// the loader refuses such files.
KVS_API int32_t kvs_dbSave(KvsDB* db, std::string_view file, int32_t mode);
// Frees everything; the record can be loaded or started again afterwards.
KVS_API int32_t kvs_dbDestroy(KvsDB* db);
// Kodal's own addition: loads only what a search for names reads (the
// kinds, names, directories, masks and texts); numbers, objects and lists
// stay on disk. Until kvs_dbLoadRest, numbers read 0, objects have no mask
// and no items, lists are empty, and the database is not saved
// (KVS_E_BAD_ARG). mode: 3. On a failure as kvs_dbLoad.
KVS_API int32_t kvs_dbLoadTexts(KvsDB* db, std::string_view file, int32_t mode);
// Loads what kvs_dbLoadTexts left on disk, from the same file unchanged since
// (KVS_E_IO when it changed). Values written in between to numbers, objects
// or lists give way to the file's. 0 at once for a database loaded whole. On
// a failure the database is left empty (nodes 0 and 1 only).
KVS_API int32_t kvs_dbLoadRest(KvsDB* db);
// The text index of a database file, read without loading the database: a
// bit set (2^*log2Bits bits, bit i in byte i / 8 at i % 8) with the bit of
// every three consecutive bytes of the lower-cased texts (kvs_textIndexBit):
// of object items their first 255 characters, of other texts all of them.
// KVS_E_NOT_FOUND when the file has none (files of older writers, databases
// without objects, and those whose texts would fill most of it).
KVS_API int32_t kvs_fileTextIndex(std::string_view file, std::string* bits, int32_t* log2Bits);
// Kodal's own addition, for a search that asks whether an image can hold a
// text before loading the rest of it: calls each(context, text) for every
// text and variant node (variants in their text form, as kvs_sGet gives
// them) in id order, until it returns false. As with kvs_sView, the 16
// bytes after each text can be read. Works on a database loaded whole
// or with kvs_dbLoadTexts. KVS_E_BAD_ARG without each.
KVS_API int32_t kvs_eachText(KvsDB* db, bool (*each)(void* context, std::string_view text),
                             void* context);
// Kodal's own addition: kvs_eachText over a database file, reading only its
// kinds and texts (no database is built): each text's bytes, with 16
// readable bytes after them. KVS_E_BAD_ID when the file holds variants
// (their text form needs the database: load it), KVS_E_FORMAT for a damaged
// file, KVS_E_IO when it cannot be read.
KVS_API int32_t kvs_fileEachText(std::string_view file,
                                 bool (*each)(void* context, std::string_view text), void* context);
// Kodal's own addition to the store's calls, so a failed save can tell why:
// the reason the last kvs_dbLoad, kvs_dbSave or kvs_vSaveToFile on this record
// failed, naming the file and the system's reason
// ("cannot write "/x/a.fsi.kvs": No space left on device"); empty when that
// call succeeded. KVS_E_NO_DB (out emptied) for a record not started.
KVS_API int32_t kvs_dbLastErrorText(KvsDB* db, std::string* out);
// The library's version line.
KVS_API const char* kvs_GetModuleInfo();

// ---- Paths ----------------------------------------------------------------
// Paths are names joined by "/" or "\" (a leading separator is allowed), at most
// 255 characters, matched without regard to letter case. A name is looked up
// among a directory's named children, then among the named elements of the
// node's link list (masks by their name, objects by their item 0 text). From an
// object, names resolve in its first link-list item.

// Id of the node at path from node 1; below 1 when missing.
KVS_API int32_t kvsq_d2GetR(KvsDB* db, std::string_view path);
// Resolves path from startNode (flags: 4). 0 found, above 0 not found.
KVS_API int32_t kvs_d2GetR(KvsDB* db, std::string_view path, int32_t* outId, int32_t startNode,
                           int32_t flags);
// Creates (or finds) directory name in parent; the id, below 1 on error.
KVS_API int32_t kvsq_dsCreateDir(KvsDB* db, int32_t parent, std::string_view name);
// Same with a code (flags: 4).
KVS_API int32_t kvs_dsCreateDir(KvsDB* db, int32_t parent, std::string_view name, int32_t* outId,
                                int32_t flags);
// Creates every missing directory of path (a: 1, b: 4); the last level's id.
KVS_API int32_t kvs_dsForceCreateDir(KvsDB* db, std::string_view path, int32_t* outId, int32_t a,
                                     int32_t b);
// Creates a named value in parent; an existing value of that name is
// overwritten in place. The id, below 1 on error.
KVS_API int32_t kvsq_dsCreateString(KvsDB* db, int32_t parent, std::string_view name,
                                    std::string_view value);
KVS_API int32_t kvsq_dsCreateInt32(KvsDB* db, int32_t parent, std::string_view name, int32_t value,
                                   int32_t flags);
KVS_API int32_t kvs_dsCreateV(KvsDB* db, int32_t parent, std::string_view name,
                              const KvsVariant& value, int32_t* outId, int32_t flags);
// Write the value at path, creating missing directories and the value
// (a: 1, b: 4). An existing value changes its kind to the written one.
KVS_API int32_t kvs_dsWriteString(KvsDB* db, std::string_view path, std::string_view value,
                                  int32_t a, int32_t b);
KVS_API int32_t kvs_dsWriteInt32(KvsDB* db, std::string_view path, int32_t value, int32_t a,
                                 int32_t b);
KVS_API int32_t kvs_dsWriteV(KvsDB* db, std::string_view path, const KvsVariant& value, int32_t a,
                             int32_t b);
// Read the value at path, converted to the asked type; the default when the
// path is missing or the value cannot be converted. The string and variant
// forms return 0 when the value was found, above 0 when the default was used.
KVS_API int32_t kvsq_dsReadString(KvsDB* db, std::string_view path, std::string_view def, int32_t a,
                                  int32_t b, std::string* out);
KVS_API int32_t kvsq_dsReadInt32(KvsDB* db, std::string_view path, int32_t def, int32_t a,
                                 int32_t b);
KVS_API int32_t kvsq_dsReadV(KvsDB* db, std::string_view path, const KvsVariant& def, int32_t a,
                             int32_t b, KvsVariant* out);
// Path of a named node: "/" + names from node 1 joined by "/" (a: 0, b: 1).
KVS_API int32_t kvs_ds1Search(KvsDB* db, int32_t node, std::string* outPath, int32_t a, int32_t b);
// Split a location at its last separator: the folder part ("a/b" of "a/b/c")
// and the last part ("c").
KVS_API int32_t kvs_dsExtractURLpath(KvsDB* db, std::string_view location, std::string* out);
KVS_API int32_t kvs_dsExtractURLid(KvsDB* db, std::string_view location, std::string* out);

// ---- Nodes ----------------------------------------------------------------

// A free id (the lowest free one, or NodeCount). Not reserved until used.
KVS_API int32_t kvs_GetFirstFree(KvsDB* db);
// Makes a node of that kind at a free id (kind 4 text node from callers).
KVS_API int32_t kvs_New(KvsDB* db, int32_t id, int32_t kind);
// Frees one node (the members of its list and its items are left as they
// are). Nodes 0 and 1 are never freed.
KVS_API int32_t kvs_Delete(KvsDB* db, int32_t id);
// Frees a node and what hangs below it. flags: 2 items of an object;
// 1 elements of its link lists, recursively; 16 children of a directory,
// recursively. 19 = everything below. Nodes met twice are freed once.
KVS_API int32_t kvs_DeleteEx(KvsDB* db, int32_t id, int32_t flags);
KVS_API int32_t kvs_sGet(KvsDB* db, int32_t id, std::string* out);
KVS_API int32_t kvs_sSet(KvsDB* db, int32_t id, std::string_view text);
// Text of an item node; an absent or non-text item reads as empty text.
KVS_API int32_t kvso_sGet(KvsDB* db, int32_t id, std::string* out);
KVS_API int32_t kvs_iGet(KvsDB* db, int32_t id, int64_t* out);
KVS_API int32_t kvs_iSet(KvsDB* db, int32_t id, int64_t value);
// flags: 0.
KVS_API int32_t kvs_vGet(KvsDB* db, int32_t id, KvsVariant* out, int32_t flags);
// Stores a variant in value node *id (which becomes a variant node); when *id
// is not a node, makes a new variant node and returns its id there. flags: -1.
KVS_API int32_t kvs_vSet(KvsDB* db, int32_t* id, const KvsVariant& value, int32_t flags);
// A text of at most maxLen characters (maxLen: 255).
KVS_API int32_t kvs_ssrGetS(KvsDB* db, int32_t id, std::string* out, int32_t maxLen);
// Writes the node's value (bytes, text) to a file, atomically.
KVS_API int32_t kvs_vSaveToFile(KvsDB* db, int32_t id, std::string_view file);

// ---- Objects --------------------------------------------------------------

// Makes a mask named name at id (flags: 0 image masks, 1 lending mask).
KVS_API int32_t kvs_omCreate(KvsDB* db, int32_t id, std::string_view name, int32_t flags);
// Appends an item definition (type code, then 0, 0, 0). 0 or an error code.
KVS_API int32_t kvs_omAddItem(KvsDB* db, int32_t mask, std::string_view name, int32_t type,
                              int32_t a, int32_t b, int32_t c);
// The id of the mask of that name; below 1 when missing.
KVS_API int32_t kvs_omFind(KvsDB* db, std::string_view name);
// Makes an object of mask at id (flags: 1 image objects, 0 from the wrapper).
// No item exists until created.
KVS_API int32_t kvs_oCreate(KvsDB* db, int32_t id, int32_t mask, int32_t flags);
// Creates item index (or finds it when it exists); its id in *outItem.
KVS_API int32_t kvs_oItemCreate(KvsDB* db, int32_t object, int32_t index, int32_t* outItem);
// The object's mask id; below 1 when id is no object.
KVS_API int32_t kvs_oGetMask(KvsDB* db, int32_t object);
// The id of item index; below 1 when not created or on error (flags: 0).
KVS_API int32_t kvs_oGetI(KvsDB* db, int32_t object, int32_t index, int32_t flags);
// 0 present (*outItem = id), below 0 not created (*outItem = 0), above 0 error
// (*outItem = -1).
KVS_API int32_t kvs_oGetLinkJ(KvsDB* db, int32_t object, int32_t index, int32_t* outItem);

// ---- Link lists -----------------------------------------------------------
// A list is held by a node: a directory, a type-3 item or a list node. "list"
// arguments are the id of that node.

// Makes the node's list empty (creating it; flags: 2).
KVS_API int32_t kvs_tlNew(KvsDB* db, int32_t id, int32_t flags);
KVS_API int32_t kvs_tlAdd(KvsDB* db, int32_t list, int32_t id);
// Number of elements (0 for a directory whose list was never made); below 0
// when the node cannot hold a list.
KVS_API int32_t kvs_tlCount(KvsDB* db, int32_t list);
// Element index (from 0); below 1 when out of range.
KVS_API int32_t kvs_tlGet(KvsDB* db, int32_t list, int32_t index);
// 0 and the first position of id in *outIndex; above 0 when absent.
KVS_API int32_t kvs_tlIndexOf(KvsDB* db, int32_t list, int32_t id, int32_t* outIndex);
// Removes the element at index; later elements move up.
KVS_API int32_t kvs_tlDelete(KvsDB* db, int32_t list, int32_t index);
// Drops empty places: elements that are 0, out of range or free nodes.
KVS_API int32_t kvs_tlRemoveNulls(KvsDB* db, int32_t list);
// Navigation over NavStack/NavDepth: enter a folder object (level + 1, never
// past 256), leave it, and the current entry.
KVS_API int32_t kvs_tlIn(KvsDB* db, int32_t object);
KVS_API int32_t kvs_tlUp(KvsDB* db);
KVS_API int32_t kvs_tlCurrent(KvsDB* db);

// The bit of three consecutive bytes in a text index of 2^log2Bits bits.
inline uint32_t kvs_textIndexBit(unsigned char a, unsigned char b, unsigned char c,
                                 int32_t log2Bits)
{
    uint32_t h = (uint32_t{a} | uint32_t{b} << 8 | uint32_t{c} << 16) * 0x9E3779B1u;
    h ^= h >> 15;
    h *= 0x85EBCA77u;
    h ^= h >> 13;
    return h & ((uint32_t{1} << log2Bits) - 1);
}

// ---- Views ----------------------------------------------------------------
// The library's own additions to the 58 calls, for readers that walk millions
// of objects: the stored data in place, without a copy. What a view points at
// stays valid until the next call that changes the same database (loading,
// destroying, any write or delete); reading calls leave it valid. On failure
// the out pointers are set to an empty sequence. The 16 bytes after a
// text's last byte can always be read (their values are unspecified), so a
// reader may take texts in blocks without copying them.

// The bytes of a text node (kind 4), not 0-terminated. KVS_E_BAD_ID for any
// other kind (read variants and numbers with kvs_sGet), KVS_E_LIMIT for a
// text of 2 GiB or more.
KVS_API int32_t kvs_sView(KvsDB* db, int32_t id, const char** data, int32_t* len);
// The elements of a list (a directory whose list was never made has none).
KVS_API int32_t kvs_tlView(KvsDB* db, int32_t list, const int32_t** ids, int32_t* count);
// One item of an object as kvs_oRead gives it.
struct KvsItemValue
{
    int32_t kind;     // the item's node kind; 0 when absent (never made, or deleted)
    int32_t id;       // the item's node id; 0 when absent
    int64_t number;   // int32 and int64 items (kinds 2 and 6); 0 otherwise
    const char* text; // text items (kind 4): the bytes in place, not 0-terminated
    int32_t length;   // their length; 0 otherwise
};

// Items 0 to count-1 of an object at once: each item's kind and id, numbers
// and texts in place (variants, lists and texts beyond 2 GiB give their kind
// and id only: read those with the other calls). Items beyond what the
// object holds read as absent. Returns the object's mask id, below 1 when
// object is no object.
KVS_API int32_t kvs_oRead(KvsDB* db, int32_t object, KvsItemValue* items, int32_t count);

// ---- Messages -------------------------------------------------------------

KVS_API void kvs_SetIVhandler(KvsDB* db, KvsMessageHandler handler);
// Sends text through the database's handler (defaultIV when none is set).
KVS_API void IV(KvsDB* db, std::string_view text);
// Reports an error code with a text (level: 2).
KVS_API void IVmsgE(KvsDB* db, std::string_view text, int32_t code, int32_t level);
// The library's own handler: writes to stderr when KVS_VERBOSE is set.
KVS_API void defaultIV(std::string_view text);

} // extern "C"
