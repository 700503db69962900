// Paths: names joined by "/" or "\", matched without regard to letter case,
// resolved through directories, link lists and objects.
#include "platform/kvs/store.h"
#include "platform/text/utf8.h"

#include <algorithm>

namespace kvs {

namespace {

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

// Calls f for every non-empty component; stops when f returns false.
template <typename F>
bool forEachComponent(std::string_view path, F&& f)
{
    std::size_t i = 0;
    // Runs of separators at the start, middle or end never yield an empty component, so "//a\\b/"
    // calls f with "a" and then "b". An empty or all-separator path never calls f and returns
    // true; false means only that f stopped the walk.
    while (i < path.size()) {
        while (i < path.size() && isSeparator(path[i]))
            ++i;
        const std::size_t start = i;
        while (i < path.size() && !isSeparator(path[i]))
            ++i;
        // The i > start test drops the empty span left by trailing separators.
        if (i > start && !f(path.substr(start, i - start)))
            return false;
    }
    return true;
}

// The list a name resolves in below node: a directory's own list, a list
// node's list, or an object's first link-list item. -1 when there is none.
int32_t searchList(KvsImpl& db, int32_t node)
{
    const int32_t k = db.kindAt(node);
    if (k == KVS_KIND_DIR || k == KVS_KIND_LIST)
        return db.listIndex(node);
    if (k != KVS_KIND_OBJECT)
        return -1;
    const MaskInfo* m = db.mask(db.objectMask(node));
    if (m == nullptr)
        return -1;
    // Only the mask's first list-typed item counts. If that item cannot be fetched, the search
    // ends with -1 rather than trying a later list item.
    for (std::size_t i = 0; i < m->items.size(); ++i) {
        if (m->items[i].type != KVS_ITEM_LIST)
            continue;
        int32_t item = 0;
        if (db.itemOf(node, static_cast<int32_t>(i), &item) != KVS_OK)
            return -1;
        return db.listIndex(item);
    }
    return -1;
}

// Whether a list element answers to name: named nodes by their name, objects
// by the text of their item 0.
bool elementIsNamed(KvsImpl& db, int32_t element, std::string_view name)
{
    if (!db.alive(element))
        return false;
    // A node with a name is matched by that name alone and never falls back to its item 0.
    // Comparison ignores letter case.
    if (const std::string* n = db.nameOf(element))
        return kodal::text::equalsNoCase(*n, name);
    if (db.kindAt(element) != KVS_KIND_OBJECT)
        return false;
    int32_t item = 0;
    if (db.itemOf(element, 0, &item) != KVS_OK)
        return false;
    const int32_t k = db.kindAt(item);
    if (k == KVS_KIND_TEXT)
        return kodal::text::equalsNoCase(db.bytesOf(item), name);
    // A variant item matches only when readText gives back text; a failed read counts as no match.
    if (k == KVS_KIND_VARIANT) {
        std::string text;
        return db.readText(item, text) == KVS_OK && kodal::text::equalsNoCase(text, name);
    }
    return false;
}

int32_t lookup(KvsImpl& db, int32_t node, std::string_view name)
{
    // A directory's named children are tried first, and a child id above 0 wins. Otherwise the
    // elements of the search list are tried in order, and the first that answers to the name is
    // returned. 0 means nothing matched.
    if (db.kindAt(node) == KVS_KIND_DIR) {
        const int32_t child = db.findChild(node, name);
        if (child > 0)
            return child;
    }
    const int32_t li = searchList(db, node);
    if (li < 0)
        return 0;
    const int32_t* e = db.elems(li);
    for (uint32_t i = 0, n = db.listSize(li); i < n; ++i) {
        if (elementIsNamed(db, e[i], name))
            return e[i];
    }
    return 0;
}

bool validName(std::string_view name)
{
    // The limit counts bytes, not characters.
    return !name.empty() && name.size() <= kMaxNameBytes;
}

// Stores value in an existing value node with the wanted kind.
int32_t storeValue(KvsImpl& db, int32_t id, int32_t kind, const KvsVariant& value)
{
    // INT32 and INT64 both take value.i through putNumber. Any other kind returns KVS_E_BAD_ARG
    // and leaves the node untouched.
    switch (kind) {
    case KVS_KIND_TEXT:
        return db.setBytes(id, KVS_KIND_TEXT, value.s);
    case KVS_KIND_VARIANT:
        return db.setBytes(id, KVS_KIND_VARIANT, encodeVariant(value));
    case KVS_KIND_INT32:
    case KVS_KIND_INT64:
        db.putNumber(id, kind, value.i);
        return KVS_OK;
    default:
        return KVS_E_BAD_ARG;
    }
}

} // namespace

bool validPathLength(std::string_view path)
{
    std::size_t chars = 0;
    for (char c : path) {
        // Counts UTF-8 characters by skipping continuation bytes (10xxxxxx). For example, "é/a" is
        // four bytes but three characters.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++chars;
    }
    return chars <= static_cast<std::size_t>(KVS_MAX_PATH);
}

int32_t resolvePath(KvsImpl& db, int32_t start, std::string_view path)
{
    if (!validPathLength(path))
        return -KVS_E_BAD_ARG;
    if (!db.alive(start))
        return -KVS_E_BAD_ID;
    int32_t current = start;
    // Errors come back as negated codes and ids as positive values. An empty path resolves to
    // start itself, and the walk stops at the first component that matches nothing.
    const bool found = forEachComponent(path, [&](std::string_view name) {
        current = lookup(db, current, name);
        return current > 0;
    });
    return found ? current : -KVS_E_NOT_FOUND;
}

int32_t forceDirs(KvsImpl& db, std::string_view path, bool lastIsValue, int32_t* outId,
                  std::string* leafName)
{
    *outId = 0;
    if (!validPathLength(path))
        return KVS_E_BAD_ARG;
    // Node 1 is the top directory that every forced path starts from.
    if (db.kindAt(1) != KVS_KIND_DIR)
        return KVS_E_NO_DB;
    std::vector<std::string_view> parts;
    forEachComponent(path, [&](std::string_view name) {
        parts.push_back(name);
        return true;
    });
    // With lastIsValue, the final component is handed back as leafName and is not created. For
    // "a/b/c", only a and b are found or made, and leafName is "c".
    if (lastIsValue) {
        if (parts.empty())
            return KVS_E_BAD_ARG;
        if (leafName != nullptr)
            leafName->assign(parts.back());
        parts.pop_back();
    }
    int32_t current = 1;
    for (std::string_view name : parts) {
        const int32_t next = lookup(db, current, name);
        // A component may be found through a list as well as by name, but the walk can only pass
        // through directories.
        if (next > 0) {
            if (db.kindAt(next) != KVS_KIND_DIR)
                return KVS_E_EXISTS;
            current = next;
            continue;
        }
        if (db.kindAt(current) != KVS_KIND_DIR)
            return KVS_E_EXISTS;
        // When claim fails, its code is returned with *outId still 0. Directories made for earlier
        // components stay in place.
        const int32_t id = db.firstFree();
        const int32_t c = db.claim(id);
        if (c != KVS_OK)
            return c;
        db.makeDir(id, current, name);
        current = id;
    }
    *outId = current;
    return KVS_OK;
}

int32_t putNamedValue(KvsImpl& db, int32_t parent, std::string_view name, int32_t kind,
                      const KvsVariant& value)
{
    if (db.kindAt(parent) != KVS_KIND_DIR)
        return -KVS_E_BAD_ID;
    if (!validName(name))
        return -KVS_E_BAD_ARG;
    // The text limit is checked before any node is claimed, so a text that is too long leaves
    // nothing behind.
    if (kind == KVS_KIND_TEXT && value.s.size() > kMaxTextBytes)
        return -KVS_E_LIMIT;
    // Only direct named children are looked up here, not list elements. An existing value node of
    // any value kind is rewritten by storeValue, which may change its kind.
    int32_t id = db.findChild(parent, name);
    if (id > 0) {
        if (!isValueKind(db.kindAt(id)))
            return -KVS_E_EXISTS;
    } else {
        id = db.firstFree();
        const int32_t c = db.claim(id);
        if (c != KVS_OK)
            return -c;
        // The node is made as INT32 only so that it exists and is named and attached. storeValue
        // then gives it the wanted kind and content.
        db.makeNode(id, KVS_KIND_INT32);
        db.names[id] = NameRec{parent, std::string(name)};
        db.attachChild(parent, id, name);
    }
    const int32_t r = storeValue(db, id, kind, value);
    return r == KVS_OK ? id : -r;
}

int32_t makeDirIn(KvsImpl& db, int32_t parent, std::string_view name, int32_t* outId)
{
    *outId = 0;
    if (db.kindAt(parent) != KVS_KIND_DIR)
        return KVS_E_BAD_ID;
    if (!validName(name))
        return KVS_E_BAD_ARG;
    // Asking for a directory that already exists is not an error: its id is returned with KVS_OK.
    const int32_t existing = db.findChild(parent, name);
    if (existing > 0) {
        if (db.kindAt(existing) != KVS_KIND_DIR)
            return KVS_E_EXISTS;
        *outId = existing;
        return KVS_OK;
    }
    const int32_t id = db.firstFree();
    const int32_t c = db.claim(id);
    if (c != KVS_OK)
        return c;
    db.makeDir(id, parent, name);
    *outId = id;
    return KVS_OK;
}

int32_t nodePath(const KvsImpl& db, int32_t id, std::string& out)
{
    out.clear();
    if (!db.alive(id))
        return KVS_E_BAD_ID;
    // Names are gathered from the node up to node 1 and then joined in reverse. For b named under
    // a, and a under 1, parts is [b, a] and the result is "/a/b". Node 1 itself gives "/". A node
    // with no name record, or with a parent of 0 or below, is not reachable by path.
    std::vector<const std::string*> parts;
    int32_t current = id;
    while (current != 1) {
        auto it = db.names.find(current);
        if (it == db.names.end() || it->second.parent <= 0)
            return KVS_E_NOT_FOUND;
        parts.push_back(&it->second.name);
        current = it->second.parent;
        if (parts.size() > static_cast<std::size_t>(db.count()))
            return KVS_E_FORMAT; // parent chain loops
    }
    out = "/";
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (it != parts.rbegin())
            out += '/';
        out += **it;
    }
    return KVS_OK;
}

int32_t findMask(const KvsImpl& db, std::string_view name)
{
    int32_t best = 0;
    // The lowest matching id is kept, so the result does not depend on the order in which names
    // are visited.
    for (const auto& [id, rec] : db.names) {
        if (db.kindAt(id) == KVS_KIND_MASK && (best == 0 || id < best) &&
            kodal::text::equalsNoCase(rec.name, name))
            best = id;
    }
    return best;
}

} // namespace kvs
