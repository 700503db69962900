// The exported calls: argument checks, the record's public fields, and no
// exception past the boundary.
#include "platform/kvs/store.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

using namespace kvs;

namespace {

constexpr const char* kModuleInfo = "kvs store library 1.1, file format 2";

// Points the record's public view at the current kind table; the table may
// have moved during the call.
void publish(KvsDB* db)
{
    // A missing store or an empty table publishes a null pointer and a zero count, never a pointer
    // into an empty vector.
    if (db->Impl != nullptr && !db->Impl->kinds.empty()) {
        db->NodeKinds = db->Impl->kinds.data();
        db->NodeCount = db->Impl->count();
    } else {
        db->NodeKinds = nullptr;
        db->NodeCount = 0;
    }
}

void report(KvsDB* db, const std::string& text)
{
    // IV sends the text to the record's own handler when one is set, otherwise to defaultIV.
    IV(db, text);
}

// Runs f on a started database. f returns the call's result; onError is the
// result when there is no database or memory runs out.
template <typename F>
int32_t withDb(KvsDB* db, int32_t onError, F&& f)
{
    // Without a record or a started store, onError is returned and publish is not run.
    if (db == nullptr || db->Impl == nullptr)
        return onError;
    int32_t result = onError;
    try {
        result = f(*db->Impl);
    } catch (const std::bad_alloc&) {
        report(db, "kvs: not enough memory");
        // Running out of memory keeps the call's sign convention: with onError -KVS_E_NO_DB the
        // result is -KVS_E_LIMIT, with KVS_E_NO_DB it is KVS_E_LIMIT.
        result = onError < 0 ? -KVS_E_LIMIT : KVS_E_LIMIT;
    } catch (...) {
        // Any other exception gives onError, so no exception leaves the exported calls through
        // here.
        result = onError;
    }
    // publish runs after success and failure alike, since a call that failed part way may still
    // have changed the table.
    publish(db);
    return result;
}

bool validName(std::string_view name)
{
    // kMaxNameBytes counts bytes, not characters; an empty name is refused.
    return !name.empty() && name.size() <= kMaxNameBytes;
}

std::string truncateChars(std::string_view text, int32_t maxChars)
{
    // A negative maxChars means no limit.
    if (maxChars < 0)
        return std::string(text);
    std::size_t i = 0;
    int32_t chars = 0;
    // Each decode call moves i past one character, so the cut falls after the maxChars-th
    // character; maxChars 0 gives an empty text.
    while (i < text.size() && chars < maxChars) {
        kodal::text::decode(text, i);
        ++chars;
    }
    return std::string(text.substr(0, i));
}

// The texts go into IVmsgE's messages and into the lastError that kvs_vSaveToFile sets.
const char* errorText(int32_t code)
{
    switch (code) {
    case KVS_OK:
        return "no error";
    case KVS_E_NOT_FOUND:
        return "not found";
    case KVS_E_BAD_ID:
        return "no such node or node of another kind";
    case KVS_E_EXISTS:
        return "name used by a node of another kind";
    case KVS_E_BAD_ARG:
        return "bad argument";
    case KVS_E_NO_DB:
        return "database not started";
    case KVS_E_IO:
        return "file error";
    case KVS_E_FORMAT:
        return "not a kvs database or damaged";
    case KVS_E_VERSION:
        return "made by a newer version";
    case KVS_E_LIMIT:
        return "limit reached";
    default:
        return "unknown error";
    }
}

KvsVariant textVariant(std::string_view s)
{
    KvsVariant v;
    v.type = KVS_VAR_TEXT;
    v.s.assign(s);
    return v;
}

KvsVariant intVariant(int64_t i)
{
    KvsVariant v;
    v.type = KVS_VAR_INT;
    v.i = i;
    return v;
}

int32_t writeAt(KvsDB* db, std::string_view path, int32_t kind, const KvsVariant& value)
{
    return withDb(db, KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t {
        int32_t parent = 0;
        std::string leaf;
        // forceDirs fills parent and leaf; putNamedValue then stores the value under leaf in
        // parent.
        const int32_t r = forceDirs(s, path, true, &parent, &leaf);
        if (r != KVS_OK)
            return r;
        const int32_t id = putNamedValue(s, parent, leaf, kind, value);
        // putNamedValue gives a positive id or a negated code; this call reports a plain code, so
        // -KVS_E_EXISTS comes back as KVS_E_EXISTS.
        return id > 0 ? KVS_OK : -id;
    });
}

int32_t splitLocation(std::string_view location, std::string* out, bool folderPart)
{
    if (out == nullptr)
        return KVS_E_BAD_ARG;
    // "/" and "\\" both separate, and the last one splits: "a\\b/c" gives folder "a\\b" and name
    // "c"; with no separator the folder is empty and the name is the whole location.
    const std::size_t cut = location.find_last_of("/\\");
    if (cut == std::string_view::npos)
        out->assign(folderPart ? std::string_view{} : location);
    else
        out->assign(folderPart ? location.substr(0, cut) : location.substr(cut + 1));
    return KVS_OK;
}

} // namespace

extern "C" {

// ---- Database -------------------------------------------------------------------

int32_t kvs_dbStart(KvsDB* db)
{
    if (db == nullptr)
        return KVS_E_NO_DB;
    // Starting again discards any store the record held before.
    delete db->Impl;
    db->Impl = nullptr;
    try {
        db->Impl = new KvsImpl;
    } catch (const std::bad_alloc&) {
        publish(db);
        return KVS_E_LIMIT;
    }
    // The navigation stack goes back to its root, depth 0.
    std::fill(std::begin(db->NavStack), std::end(db->NavStack), 0);
    db->NavDepth = 0;
    publish(db);
    return KVS_OK;
}

int32_t kvs_dbCreateDefault(KvsDB* db, int32_t /*flags*/)
{
    return withDb(db, KVS_E_NO_DB, [](KvsImpl& s) -> int32_t {
        s.makeDefault();
        return KVS_OK;
    });
}

namespace {

// A whole load or the texts alone: the same start, the same failure report.
int32_t loadInto(KvsDB* db, std::string_view file, bool textsOnly)
{
    // A store is created when the record has none, so a load works without kvs_dbStart; an
    // existing store is handed to the load as it is.
    if (db == nullptr)
        return KVS_E_NO_DB;
    if (db->Impl == nullptr) {
        try {
            db->Impl = new KvsImpl;
        } catch (const std::bad_alloc&) {
            publish(db);
            return KVS_E_LIMIT;
        }
    }
    // The navigation stack returns to its root before loading.
    db->NavStack[0] = 0;
    db->NavDepth = 0;
    // The store exists by this point, so memory failure is the only fallback left, and it gives
    // KVS_E_LIMIT.
    return withDb(db, KVS_E_LIMIT, [&](KvsImpl& s) -> int32_t {
        const IoResult r = textsOnly ? loadTexts(s, file) : loadFile(s, file);
        // lastError is cleared first, so a successful load leaves no earlier message behind.
        s.lastError.clear();
        if (r.code != KVS_OK) {
            report(db, "kvs_dbLoad: " + std::string(file) + ": " + r.detail);
            s.lastError = "cannot read \"" + std::string(file) + "\": " + r.detail;
        }
        return r.code;
    });
}

} // namespace

int32_t kvs_dbLoad(KvsDB* db, std::string_view file, int32_t /*mode*/)
{
    return loadInto(db, file, false);
}

int32_t kvs_dbLoadTexts(KvsDB* db, std::string_view file, int32_t /*mode*/)
{
    return loadInto(db, file, true);
}

int32_t kvs_dbLoadRest(KvsDB* db)
{
    return withDb(db, KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t {
        // The file name is taken before loadRest, which may change pendingParts; with nothing
        // pending the name is empty.
        const std::string file = s.pendingParts ? s.pendingParts->file : std::string();
        const IoResult r = loadRest(s);
        s.lastError.clear();
        if (r.code != KVS_OK) {
            report(db, "kvs_dbLoad: " + file + ": " + r.detail);
            s.lastError = "cannot read \"" + file + "\": " + r.detail;
        }
        return r.code;
    });
}

int32_t kvs_fileTextIndex(std::string_view file, std::string* bits, int32_t* log2Bits)
{
    if (bits == nullptr || log2Bits == nullptr)
        return KVS_E_BAD_ARG;
    try {
        uint32_t log2 = 0;
        // Works on the file alone, without a database; only running out of memory is caught,
        // giving cleared outputs and KVS_E_LIMIT.
        const IoResult r = readTextIndex(file, *bits, log2);
        *log2Bits = static_cast<int32_t>(log2);
        return r.code;
    } catch (const std::bad_alloc&) {
        bits->clear();
        *log2Bits = 0;
        return KVS_E_LIMIT;
    }
}

int32_t kvs_eachText(KvsDB* db, bool (*each)(void* context, std::string_view text), void* context)
{
    if (each == nullptr)
        return KVS_E_BAD_ARG;
    return withDb(db, KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t {
        KvsVariant variant;
        std::string converted;
        const int32_t n = s.count();
        for (int32_t id = 0; id < n; ++id) {
            const int32_t k = s.kinds[static_cast<std::size_t>(id)];
            // Nodes are visited in id order, and only text-like kinds are passed on.
            if (!isTextLike(k))
                continue;
            std::string_view text = s.bytesOf(id);
            // A variant is passed as its text form; one that cannot be decoded is passed as an
            // empty text.
            if (k == KVS_KIND_VARIANT) {
                converted = decodeVariant(text, variant) ? variantText(variant) : std::string();
                const std::size_t size = converted.size();
                converted.append(16, '\0'); // readable, as after every text
                text = std::string_view(converted.data(), size);
            }
            // A false return from the callback stops the walk, and the call still reports KVS_OK.
            if (!each(context, text))
                break;
        }
        return KVS_OK;
    });
}

int32_t kvs_fileEachText(std::string_view file, bool (*each)(void* context, std::string_view text),
                         void* context)
{
    if (each == nullptr)
        return KVS_E_BAD_ARG;
    try {
        return eachFileText(file, each, context).code;
    } catch (const std::bad_alloc&) {
        return KVS_E_LIMIT;
    }
}

int32_t kvs_dbSave(KvsDB* db, std::string_view file, int32_t /*mode*/)
{
    return withDb(db, KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t {
        // A store with parts still unread is refused, so no file is written from a partial
        // database.
        if (s.pendingParts) {
            s.lastError =
                "cannot write \"" + std::string(file) + "\": only part of the database is loaded";
            report(db, "kvs_dbSave: " + s.lastError);
            return KVS_E_BAD_ARG;
        }
        // The detail names the file.
        const IoResult r = saveFile(s, file);
        // lastError takes the detail on success as well.
        s.lastError = r.detail;
        if (r.code != KVS_OK)
            report(db, "kvs_dbSave: " + r.detail);
        return r.code;
    });
}

int32_t kvs_dbDestroy(KvsDB* db)
{
    if (db == nullptr)
        return KVS_E_NO_DB;
    // The record stays usable: kvs_dbStart or a load can give it a new store.
    delete db->Impl;
    db->Impl = nullptr;
    db->NavDepth = 0;
    publish(db);
    return KVS_OK;
}

int32_t kvs_dbLastErrorText(KvsDB* db, std::string* out)
{
    if (out == nullptr)
        return KVS_E_BAD_ARG;
    out->clear();
    if (db == nullptr || db->Impl == nullptr)
        return KVS_E_NO_DB;
    // Copying the text may run out of memory; that gives KVS_E_LIMIT with out left empty.
    try {
        *out = db->Impl->lastError;
    } catch (const std::bad_alloc&) {
        return KVS_E_LIMIT;
    }
    return KVS_OK;
}

const char* kvs_GetModuleInfo()
{
    // A string literal, so the pointer stays valid for the whole run of the program.
    return kModuleInfo;
}

// ---- Paths ----------------------------------------------------------------------

int32_t kvsq_d2GetR(KvsDB* db, std::string_view path)
{
    // kvsq_ calls return the id itself or a negated code; this one always resolves from node 1.
    return withDb(db, -KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t { return resolvePath(s, 1, path); });
}

int32_t kvs_d2GetR(KvsDB* db, std::string_view path, int32_t* outId, int32_t startNode,
                   int32_t /*flags*/)
{
    if (outId != nullptr)
        *outId = 0;
    return withDb(db, KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t {
        const int32_t id = resolvePath(s, startNode, path);
        // resolvePath gives a positive id or a negated code, and this call reports the code
        // unnegated.
        if (id <= 0)
            return -id;
        if (outId != nullptr)
            *outId = id;
        return KVS_OK;
    });
}

int32_t kvsq_dsCreateDir(KvsDB* db, int32_t parent, std::string_view name)
{
    return withDb(db, -KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t {
        int32_t id = 0;
        const int32_t r = makeDirIn(s, parent, name, &id);
        // The new id on success, the negated code otherwise.
        return r == KVS_OK ? id : -r;
    });
}

int32_t kvs_dsCreateDir(KvsDB* db, int32_t parent, std::string_view name, int32_t* outId,
                        int32_t /*flags*/)
{
    if (outId != nullptr)
        *outId = 0;
    return withDb(db, KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t {
        int32_t id = 0;
        // outId receives whatever makeDirIn left in id, on failure too.
        const int32_t r = makeDirIn(s, parent, name, &id);
        if (outId != nullptr)
            *outId = id;
        return r;
    });
}

int32_t kvs_dsForceCreateDir(KvsDB* db, std::string_view path, int32_t* outId, int32_t /*a*/,
                             int32_t /*b*/)
{
    if (outId != nullptr)
        *outId = 0;
    return withDb(db, KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t {
        int32_t id = 0;
        // forceDirs is asked for the node of the whole path in id; no leaf name is wanted here.
        const int32_t r = forceDirs(s, path, false, &id, nullptr);
        if (outId != nullptr)
            *outId = id;
        return r;
    });
}

int32_t kvsq_dsCreateString(KvsDB* db, int32_t parent, std::string_view name,
                            std::string_view value)
{
    return withDb(db, -KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t {
        // The result is putNamedValue's own: the new id or a negated code.
        return putNamedValue(s, parent, name, KVS_KIND_TEXT, textVariant(value));
    });
}

int32_t kvsq_dsCreateInt32(KvsDB* db, int32_t parent, std::string_view name, int32_t value,
                           int32_t /*flags*/)
{
    return withDb(db, -KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t {
        return putNamedValue(s, parent, name, KVS_KIND_INT32, intVariant(value));
    });
}

int32_t kvs_dsCreateV(KvsDB* db, int32_t parent, std::string_view name, const KvsVariant& value,
                      int32_t* outId, int32_t /*flags*/)
{
    if (outId != nullptr)
        *outId = 0;
    return withDb(db, KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t {
        const int32_t id = putNamedValue(s, parent, name, KVS_KIND_VARIANT, value);
        if (id <= 0)
            return -id;
        if (outId != nullptr)
            *outId = id;
        return KVS_OK;
    });
}

int32_t kvs_dsWriteString(KvsDB* db, std::string_view path, std::string_view value, int32_t /*a*/,
                          int32_t /*b*/)
{
    return writeAt(db, path, KVS_KIND_TEXT, textVariant(value));
}

int32_t kvs_dsWriteInt32(KvsDB* db, std::string_view path, int32_t value, int32_t /*a*/,
                         int32_t /*b*/)
{
    return writeAt(db, path, KVS_KIND_INT32, intVariant(value));
}

int32_t kvs_dsWriteV(KvsDB* db, std::string_view path, const KvsVariant& value, int32_t /*a*/,
                     int32_t /*b*/)
{
    return writeAt(db, path, KVS_KIND_VARIANT, value);
}

int32_t kvsq_dsReadString(KvsDB* db, std::string_view path, std::string_view def, int32_t /*a*/,
                          int32_t /*b*/, std::string* out)
{
    if (out == nullptr)
        return KVS_E_BAD_ARG;
    // out holds the default until a read succeeds, so every failure, a missing store included,
    // leaves def there.
    out->assign(def);
    return withDb(db, KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t {
        const int32_t id = resolvePath(s, 1, path);
        if (id <= 0)
            return -id;
        std::string text;
        const int32_t r = s.readText(id, text);
        if (r == KVS_OK)
            *out = std::move(text);
        return r;
    });
}

int32_t kvsq_dsReadInt32(KvsDB* db, std::string_view path, int32_t def, int32_t /*a*/,
                         int32_t /*b*/)
{
    // def is returned unless the node reads as a number inside the int32 range; a missing store, a
    // missing node, another kind or a value out of range all give def, and withDb's result is not
    // used.
    int32_t result = def;
    withDb(db, KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t {
        const int32_t id = resolvePath(s, 1, path);
        int64_t v = 0;
        if (id > 0 && s.readInt(id, v) == KVS_OK && v >= INT32_MIN && v <= INT32_MAX)
            result = static_cast<int32_t>(v);
        return KVS_OK;
    });
    return result;
}

int32_t kvsq_dsReadV(KvsDB* db, std::string_view path, const KvsVariant& def, int32_t /*a*/,
                     int32_t /*b*/, KvsVariant* out)
{
    if (out == nullptr)
        return KVS_E_BAD_ARG;
    *out = def;
    // out already holds def and is replaced only when the read succeeds.
    return withDb(db, KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t {
        const int32_t id = resolvePath(s, 1, path);
        if (id <= 0)
            return -id;
        KvsVariant v;
        const int32_t r = s.readVariant(id, v);
        if (r == KVS_OK)
            *out = std::move(v);
        return r;
    });
}

int32_t kvs_ds1Search(KvsDB* db, int32_t node, std::string* outPath, int32_t /*a*/, int32_t /*b*/)
{
    if (outPath == nullptr)
        return KVS_E_BAD_ARG;
    outPath->clear();
    return withDb(db, KVS_E_NO_DB,
                  [&](KvsImpl& s) -> int32_t { return nodePath(s, node, *outPath); });
}

int32_t kvs_dsExtractURLpath(KvsDB* /*db*/, std::string_view location, std::string* out)
{
    // The database is not used; only the text is split.
    return splitLocation(location, out, true);
}

int32_t kvs_dsExtractURLid(KvsDB* /*db*/, std::string_view location, std::string* out)
{
    return splitLocation(location, out, false);
}

// ---- Nodes ----------------------------------------------------------------------

int32_t kvs_GetFirstFree(KvsDB* db)
{
    // The first free id, or a negated code.
    return withDb(db, -KVS_E_NO_DB, [](KvsImpl& s) -> int32_t { return s.firstFree(); });
}

int32_t kvs_New(KvsDB* db, int32_t id, int32_t kind)
{
    return withDb(db, KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t {
        // Only value kinds and lists are made here; folders, masks and objects go through
        // makeDirIn, makeMask and makeObject.
        if (!isValueKind(kind) && kind != KVS_KIND_LIST)
            return static_cast<int32_t>(KVS_E_BAD_ARG);
        // The node is made only after claim returns KVS_OK for id.
        const int32_t r = s.claim(id);
        return r != KVS_OK ? r : s.makeNode(id, kind);
    });
}

int32_t kvs_Delete(KvsDB* db, int32_t id)
{
    return withDb(db, KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t {
        // A dead id gives KVS_E_BAD_ID; the living ids 0 and 1 cannot be deleted and give
        // KVS_E_BAD_ARG.
        if (!s.alive(id))
            return static_cast<int32_t>(KVS_E_BAD_ID);
        if (id <= 1)
            return static_cast<int32_t>(KVS_E_BAD_ARG);
        s.release(id);
        // compactIfWasteful runs after every single delete.
        s.compactIfWasteful();
        return static_cast<int32_t>(KVS_OK);
    });
}

int32_t kvs_DeleteEx(KvsDB* db, int32_t id, int32_t flags)
{
    return withDb(db, KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t { return s.deleteEx(id, flags); });
}

int32_t kvs_sGet(KvsDB* db, int32_t id, std::string* out)
{
    if (out == nullptr)
        return KVS_E_BAD_ARG;
    out->clear();
    return withDb(db, KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t { return s.readText(id, *out); });
}

int32_t kvs_sSet(KvsDB* db, int32_t id, std::string_view text)
{
    return withDb(db, KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t {
        // Any value kind may be overwritten, and the node is written with the text kind.
        if (!isValueKind(s.kindAt(id)))
            return static_cast<int32_t>(KVS_E_BAD_ID);
        return s.setBytes(id, KVS_KIND_TEXT, text);
    });
}

int32_t kvso_sGet(KvsDB* db, int32_t id, std::string* out)
{
    if (out == nullptr)
        return KVS_E_BAD_ARG;
    out->clear();
    return withDb(db, KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t {
        // Unlike kvs_sGet, the kind is checked before readText: anything not text-like gives
        // KVS_E_BAD_ID.
        if (!isTextLike(s.kindAt(id)))
            return static_cast<int32_t>(KVS_E_BAD_ID);
        return s.readText(id, *out);
    });
}

int32_t kvs_iGet(KvsDB* db, int32_t id, int64_t* out)
{
    if (out == nullptr)
        return KVS_E_BAD_ARG;
    *out = 0;
    return withDb(db, KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t { return s.readInt(id, *out); });
}

int32_t kvs_iSet(KvsDB* db, int32_t id, int64_t value)
{
    return withDb(db, KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t {
        if (!isValueKind(s.kindAt(id)))
            return static_cast<int32_t>(KVS_E_BAD_ID);
        return s.setNumber(id, value);
    });
}

int32_t kvs_vGet(KvsDB* db, int32_t id, KvsVariant* out, int32_t /*flags*/)
{
    if (out == nullptr)
        return KVS_E_BAD_ARG;
    *out = KvsVariant{};
    return withDb(db, KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t { return s.readVariant(id, *out); });
}

int32_t kvs_vSet(KvsDB* db, int32_t* id, const KvsVariant& value, int32_t /*flags*/)
{
    if (id == nullptr)
        return KVS_E_BAD_ARG;
    return withDb(db, KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t {
        // A living id is overwritten in place; otherwise the first free id is claimed and given
        // the encoded variant, and *id receives it only when that write succeeds.
        if (s.alive(*id))
            return s.writeVariant(*id, value);
        const int32_t fresh = s.firstFree();
        const int32_t r = s.claim(fresh);
        if (r != KVS_OK)
            return r;
        const int32_t w = s.setBytes(fresh, KVS_KIND_VARIANT, encodeVariant(value));
        if (w == KVS_OK)
            *id = fresh;
        return w;
    });
}

int32_t kvs_ssrGetS(KvsDB* db, int32_t id, std::string* out, int32_t maxLen)
{
    if (out == nullptr)
        return KVS_E_BAD_ARG;
    out->clear();
    // out is cleared before the call and filled only on success, cut to maxLen characters, or
    // whole when maxLen is negative.
    return withDb(db, KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t {
        std::string text;
        const int32_t r = s.readText(id, text);
        if (r == KVS_OK)
            *out = truncateChars(text, maxLen);
        return r;
    });
}

int32_t kvs_vSaveToFile(KvsDB* db, int32_t id, std::string_view file)
{
    return withDb(db, KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t {
        // Records the file and the code's text in lastError before handing the code back.
        auto refuse = [&](int32_t code) {
            s.lastError = "cannot write \"" + std::string(file) + "\": " + errorText(code);
            return code;
        };
        std::string bytes;
        // Byte and text variants are written as their raw bytes, other variant types as their text
        // form; every other kind goes through readText.
        if (s.kindAt(id) == KVS_KIND_VARIANT) {
            KvsVariant v;
            if (!decodeVariant(s.bytesOf(id), v))
                return refuse(KVS_E_FORMAT);
            bytes = (v.type == KVS_VAR_BYTES || v.type == KVS_VAR_TEXT) ? v.s : variantText(v);
        } else {
            const int32_t r = s.readText(id, bytes);
            if (r != KVS_OK)
                return refuse(r);
        }
        // The detail names the file.
        const IoResult w = writeFileAtomically(file, bytes);
        s.lastError = w.detail;
        if (w.code != KVS_OK)
            report(db, "kvs_vSaveToFile: " + w.detail);
        return w.code;
    });
}

// ---- Objects --------------------------------------------------------------------

int32_t kvs_omCreate(KvsDB* db, int32_t id, std::string_view name, int32_t flags)
{
    return withDb(db, KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t {
        // The name is checked before claim, so a bad name leaves id unclaimed.
        if (!validName(name))
            return static_cast<int32_t>(KVS_E_BAD_ARG);
        const int32_t r = s.claim(id);
        return r != KVS_OK ? r : s.makeMask(id, name, flags);
    });
}

int32_t kvs_omAddItem(KvsDB* db, int32_t mask, std::string_view name, int32_t type, int32_t a,
                      int32_t b, int32_t c)
{
    return withDb(db, KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t {
        MaskInfo* m = s.mask(mask);
        if (m == nullptr)
            return static_cast<int32_t>(KVS_E_BAD_ID);
        // Unlike mask names, item names may be empty; only the type and the length are checked.
        if (!isItemType(type) || name.size() > kMaxNameBytes)
            return static_cast<int32_t>(KVS_E_BAD_ARG);
        // A mask holds at most kMaxMaskItems items; one more gives KVS_E_LIMIT and the list is
        // left as it was.
        if (m->items.size() >= static_cast<std::size_t>(kMaxMaskItems))
            return static_cast<int32_t>(KVS_E_LIMIT);
        m->items.push_back(MaskItem{std::string(name), type, a, b, c});
        return static_cast<int32_t>(KVS_OK);
    });
}

int32_t kvs_omFind(KvsDB* db, std::string_view name)
{
    return withDb(db, -KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t {
        const int32_t id = findMask(s, name);
        // No match from findMask gives -KVS_E_NOT_FOUND.
        return id > 0 ? id : -KVS_E_NOT_FOUND;
    });
}

int32_t kvs_oCreate(KvsDB* db, int32_t id, int32_t mask, int32_t /*flags*/)
{
    return withDb(db, KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t {
        // The mask is checked before claim, so an unknown mask never reserves id.
        if (s.mask(mask) == nullptr)
            return static_cast<int32_t>(KVS_E_BAD_ID);
        const int32_t r = s.claim(id);
        return r != KVS_OK ? r : s.makeObject(id, mask);
    });
}

int32_t kvs_oItemCreate(KvsDB* db, int32_t object, int32_t index, int32_t* outItem)
{
    int32_t item = -1;
    const int32_t r = withDb(
        db, KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t { return s.createItem(object, index, &item); });
    if (outItem != nullptr)
        *outItem = item;
    return r;
}

int32_t kvs_oGetMask(KvsDB* db, int32_t object)
{
    return withDb(db, -KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t { return s.objectMask(object); });
}

int32_t kvs_oGetI(KvsDB* db, int32_t object, int32_t index, int32_t /*flags*/)
{
    return withDb(db, -KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t {
        int32_t item = 0;
        const int32_t r = s.itemOf(object, index, &item);
        // KVS_OK gives the item id, a negative result gives 0, and a positive error code is
        // returned negated.
        return r == KVS_OK ? item : r < 0 ? 0 : -r;
    });
}

int32_t kvs_oGetLinkJ(KvsDB* db, int32_t object, int32_t index, int32_t* outItem)
{
    int32_t item = -1;
    const int32_t r = withDb(db, KVS_E_NO_DB,
                             [&](KvsImpl& s) -> int32_t { return s.itemOf(object, index, &item); });
    if (outItem != nullptr)
        *outItem = r > 0 ? -1 : item;
    return r;
}

// ---- Link lists -----------------------------------------------------------------

int32_t kvs_tlNew(KvsDB* db, int32_t id, int32_t /*flags*/)
{
    return withDb(db, KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t {
        // A free slot or an id past the table becomes a new empty list; an existing list is
        // emptied in place and keeps its id.
        if (s.kindAt(id) == KVS_KIND_FREE || id >= s.count()) {
            const int32_t r = s.claim(id);
            return r != KVS_OK ? r : s.makeNode(id, KVS_KIND_LIST);
        }
        const int32_t li = s.listIndexForWrite(id);
        if (li < 0)
            return static_cast<int32_t>(KVS_E_BAD_ID);
        s.listTruncate(li, 0);
        return static_cast<int32_t>(KVS_OK);
    });
}

int32_t kvs_tlAdd(KvsDB* db, int32_t list, int32_t id)
{
    return withDb(db, KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t {
        // Only the range is checked: any id inside the table may be added, free or not.
        if (id < 0 || id >= s.count())
            return static_cast<int32_t>(KVS_E_BAD_ID);
        const int32_t li = s.listIndexForWrite(list);
        if (li < 0)
            return static_cast<int32_t>(KVS_E_BAD_ID);
        return s.listAppend(li, id);
    });
}

int32_t kvs_tlCount(KvsDB* db, int32_t list)
{
    return withDb(db, -KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t {
        const int32_t li = s.listIndex(list);
        if (li < 0)
            return s.kindAt(list) == KVS_KIND_DIR ? 0 : -KVS_E_BAD_ID;
        return static_cast<int32_t>(s.listSize(li));
    });
}

int32_t kvs_tlGet(KvsDB* db, int32_t list, int32_t index)
{
    return withDb(db, -KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t {
        const int32_t li = s.listIndex(list);
        if (li < 0)
            return s.kindAt(list) == KVS_KIND_DIR ? -KVS_E_NOT_FOUND : -KVS_E_BAD_ID;
        if (index < 0 || static_cast<uint32_t>(index) >= s.listSize(li))
            return -KVS_E_NOT_FOUND;
        return s.elems(li)[index];
    });
}

int32_t kvs_tlIndexOf(KvsDB* db, int32_t list, int32_t id, int32_t* outIndex)
{
    if (outIndex != nullptr)
        *outIndex = -1;
    return withDb(db, KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t {
        const int32_t li = s.listIndex(list);
        if (li < 0)
            return static_cast<int32_t>(s.kindAt(list) == KVS_KIND_DIR ? KVS_E_NOT_FOUND
                                                                       : KVS_E_BAD_ID);
        const int32_t* e = s.elems(li);
        const int32_t* end = e + s.listSize(li);
        // The index of the first match is reported.
        const int32_t* it = std::find(e, end, id);
        if (it == end)
            return static_cast<int32_t>(KVS_E_NOT_FOUND);
        if (outIndex != nullptr)
            *outIndex = static_cast<int32_t>(it - e);
        return static_cast<int32_t>(KVS_OK);
    });
}

int32_t kvs_tlDelete(KvsDB* db, int32_t list, int32_t index)
{
    return withDb(db, KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t {
        const int32_t li = s.listIndex(list);
        if (li < 0)
            return static_cast<int32_t>(s.kindAt(list) == KVS_KIND_DIR ? KVS_E_NOT_FOUND
                                                                       : KVS_E_BAD_ID);
        if (index < 0 || static_cast<uint32_t>(index) >= s.listSize(li))
            return static_cast<int32_t>(KVS_E_NOT_FOUND);
        s.listErase(li, static_cast<uint32_t>(index));
        return static_cast<int32_t>(KVS_OK);
    });
}

int32_t kvs_tlRemoveNulls(KvsDB* db, int32_t list)
{
    return withDb(db, KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t {
        const int32_t li = s.listIndex(list);
        if (li < 0)
            return static_cast<int32_t>(s.kindAt(list) == KVS_KIND_DIR ? KVS_OK : KVS_E_BAD_ID);
        int32_t* e = s.elems(li);
        // Keeps the members in order while dropping ids that are zero, negative or no longer
        // alive, then cuts the list to what remains: [3, 0, 7] with 7 deleted becomes [3].
        int32_t* end =
            std::remove_if(e, e + s.listSize(li), [&](int32_t x) { return x <= 0 || !s.alive(x); });
        s.listTruncate(li, static_cast<uint32_t>(end - e));
        return static_cast<int32_t>(KVS_OK);
    });
}

int32_t kvs_tlIn(KvsDB* db, int32_t object)
{
    return withDb(db, KVS_E_NO_DB, [&](KvsImpl& s) -> int32_t {
        if (s.kindAt(object) != KVS_KIND_OBJECT)
            return static_cast<int32_t>(KVS_E_BAD_ID);
        // Slot 0 is the root, so the deepest slot is KVS_NAV_LEVELS - 1; a depth already there, or
        // a negative one, gives KVS_E_LIMIT.
        if (db->NavDepth < 0 || db->NavDepth >= KVS_NAV_LEVELS - 1)
            return static_cast<int32_t>(KVS_E_LIMIT);
        db->NavStack[++db->NavDepth] = object;
        return static_cast<int32_t>(KVS_OK);
    });
}

int32_t kvs_tlUp(KvsDB* db)
{
    // Works on the record alone, so only a null record is refused; a record without a store can
    // still go up.
    if (db == nullptr)
        return KVS_E_NO_DB;
    if (db->NavDepth <= 0 || db->NavDepth >= KVS_NAV_LEVELS)
        return KVS_E_LIMIT;
    db->NavStack[db->NavDepth] = 0;
    --db->NavDepth;
    return KVS_OK;
}

int32_t kvs_tlCurrent(KvsDB* db)
{
    if (db == nullptr)
        return -KVS_E_NO_DB;
    // Returns the object at the current depth; at depth 0 that is the root slot, which kvs_dbStart
    // and every load set to 0.
    if (db->NavDepth < 0 || db->NavDepth >= KVS_NAV_LEVELS)
        return -KVS_E_LIMIT;
    return db->NavStack[db->NavDepth];
}

// ---- Views ----------------------------------------------------------------------
// Plain reads of the tables: nothing is allocated, nothing can throw.

namespace {

// What an empty text views: readable for kReadSlack bytes like any other.
const char kNoBytes[kReadSlack] = {};

} // namespace

int32_t kvs_sView(KvsDB* db, int32_t id, const char** data, int32_t* len)
{
    // Each output given is set to an empty view before any check, so every failure leaves a
    // readable pointer and length 0.
    if (data != nullptr)
        *data = kNoBytes;
    if (len != nullptr)
        *len = 0;
    if (db == nullptr || db->Impl == nullptr)
        return KVS_E_NO_DB;
    if (data == nullptr || len == nullptr)
        return KVS_E_BAD_ARG;
    const KvsImpl& s = *db->Impl;
    if (s.kindAt(id) != KVS_KIND_TEXT)
        return KVS_E_BAD_ID;
    const std::string_view bytes = s.bytesOf(id);
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX))
        return KVS_E_LIMIT;
    // An empty text keeps kNoBytes instead of the store's pointer.
    if (!bytes.empty())
        *data = bytes.data();
    *len = static_cast<int32_t>(bytes.size());
    return KVS_OK;
}

int32_t kvs_tlView(KvsDB* db, int32_t list, const int32_t** ids, int32_t* count)
{
    // none gives callers a valid address when the list is empty or the call fails.
    static const int32_t none = 0;
    if (ids != nullptr)
        *ids = &none;
    if (count != nullptr)
        *count = 0;
    if (db == nullptr || db->Impl == nullptr)
        return KVS_E_NO_DB;
    if (ids == nullptr || count == nullptr)
        return KVS_E_BAD_ARG;
    const KvsImpl& s = *db->Impl;
    const int32_t li = s.listIndex(list);
    if (li < 0)
        return s.kindAt(list) == KVS_KIND_DIR ? KVS_OK : KVS_E_BAD_ID;
    const uint32_t size = s.listSize(li);
    if (size > static_cast<uint32_t>(INT32_MAX))
        return KVS_E_LIMIT;
    if (size != 0)
        *ids = s.elems(li);
    *count = static_cast<int32_t>(size);
    return KVS_OK;
}

int32_t kvs_oRead(KvsDB* db, int32_t object, KvsItemValue* items, int32_t count)
{
    if (db == nullptr || db->Impl == nullptr)
        return -KVS_E_NO_DB;
    // Returns the object's mask on success or a negated code.
    if (items == nullptr || count < 0)
        return -KVS_E_BAD_ARG;
    const KvsImpl& s = *db->Impl;
    if (s.kindAt(object) != KVS_KIND_OBJECT) {
        // Every slot is reset on a wrong kind as well, so the caller never reads values left from
        // before.
        for (int32_t i = 0; i < count; ++i)
            items[i] = KvsItemValue{0, 0, 0, kNoBytes, 0};
        return -KVS_E_BAD_ID;
    }
    const ObjectBlock b = s.block(object);
    for (int32_t i = 0; i < count; ++i) {
        KvsItemValue& v = items[i];
        v = KvsItemValue{0, 0, 0, kNoBytes, 0};
        // Slots past the object's item count, and empty or non-item slots, keep the zero value.
        const int32_t item = i < b.count ? s.itemAt(object, b, i) : 0;
        const int32_t k = s.kindAt(item);
        if (item <= 0 || !isItemKind(k))
            continue;
        v.kind = k;
        v.id = item;
        if (k == KVS_KIND_INT32 || k == KVS_KIND_INT64) {
            v.number = s.numberOf(item);
        } else if (k == KVS_KIND_TEXT) {
            const std::string_view bytes = s.bytesOf(item);
            // An empty or oversized text keeps kNoBytes and length 0.
            if (!bytes.empty() && bytes.size() <= static_cast<std::size_t>(INT32_MAX)) {
                v.text = bytes.data();
                v.length = static_cast<int32_t>(bytes.size());
            }
        }
    }
    return b.mask;
}

// ---- Messages -------------------------------------------------------------------

void kvs_SetIVhandler(KvsDB* db, KvsMessageHandler handler)
{
    if (db != nullptr)
        db->MessageHandler = handler;
}

void IV(KvsDB* db, std::string_view text)
{
    // The record's handler when one is set, otherwise defaultIV.
    const KvsMessageHandler handler =
        db != nullptr && db->MessageHandler != nullptr ? db->MessageHandler : defaultIV;
    try {
        handler(text);
    } catch (...) {
        // A handler's own failure must not end the store call that reported.
    }
}

void IVmsgE(KvsDB* db, std::string_view text, int32_t code, int32_t /*level*/)
{
    std::string message(text);
    // The code's number and its text from errorText are appended in brackets after the message.
    message += " [kvs error " + std::to_string(code) + ": " + errorText(code) + "]";
    IV(db, message);
}

void defaultIV(std::string_view text)
{
    // Messages are printed only when KVS_VERBOSE is set, to any value; %.*s prints exactly
    // text.size() bytes, as the view need not end with a zero.
    if (std::getenv("KVS_VERBOSE") == nullptr)
        return;
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

} // extern "C"
