/*
 * Wraps one kvs database in an object model. TkvsObject owns the DB and records every kvs call's
 * result in its LastResult, which all items and views write through their Owner. TkvsItem
 * addresses one node by Id, and its views (text, links, object, mask) act on that node. TDSystem
 * reads and writes values at paths below RootId. TUtils stores string lists as link lists of text
 * nodes. The variant helpers build KvsVariant values and convert them, falling back to a caller's
 * default.
 */
#include "core/store/kvsobjectmodel.h"

#include "platform/text/utf8.h"

#include <charconv>
#include <cmath>
#include <limits>

// ---- TkvsObject -------------------------------------------------------------------

TkvsObject::TkvsObject(KvsMessageHandler handler)
{
    // Every scratch item starts at id 0. The views are created before the database is started, and
    // the default database is created last, so LastResult ends holding its result.
    for (auto& item : Items)
        item = std::make_unique<TkvsItem>(this, 0);
    System = std::make_unique<TDSystem>(this);
    Utils = std::make_unique<TUtils>(this);
    DB.MessageHandler = handler != nullptr ? handler : defaultIV;
    Log(std::string(kvs_GetModuleInfo()) + "\r\n" + kvsObjectModelVersion + "\r\n");
    kvs_dbStart(&DB);
    LastResult = kvs_dbCreateDefault(&DB, 0);
}

TkvsObject::~TkvsObject()
{
    // Items and views refer back to this object, so they are released before the database they
    // point into is destroyed.
    for (auto& item : Items)
        item.reset();
    System.reset();
    Utils.reset();
    kvs_dbDestroy(&DB);
}

int32_t TkvsObject::LoadFromFile(std::string_view file, int32_t mode)
{
    LastResult = kvs_dbLoad(&DB, file, mode);
    return LastResult;
}

int32_t TkvsObject::SaveToFile(std::string_view file, int32_t mode)
{
    LastResult = kvs_dbSave(&DB, file, mode);
    return LastResult;
}

std::unique_ptr<TkvsItem> TkvsObject::NewItem(int32_t id)
{
    return std::make_unique<TkvsItem>(this, id);
}

// One shared item is re-pointed on each call. After "auto& a = Item(5); Item(7);", a.Id is 7, so a
// returned reference must not be held across another Item call.
TkvsItem& TkvsObject::Item(int32_t id)
{
    Items[0]->Id = id;
    return *Items[0];
}

int32_t TkvsObject::NewNode(int32_t kind)
{
    // The id is returned even when kvs_New fails; callers must check LastResult to know whether
    // the node exists.
    const int32_t id = kvs_GetFirstFree(&DB);
    LastResult = kvs_New(&DB, id, kind);
    return id;
}

int32_t TkvsObject::CreateObject(int32_t mask, int32_t& id, int32_t flag)
{
    id = kvs_GetFirstFree(&DB);
    LastResult = kvs_oCreate(&DB, id, mask, flag);
    return LastResult;
}

void TkvsObject::Log(std::string_view text)
{
    IV(&DB, text);
}

namespace {

bool isTextValue(const TVarRec& v)
{
    switch (v.VType) {
    case vtChar:
    case vtString:
    case vtPChar:
    case vtAnsiString:
    case vtWideChar:
    case vtPWideChar:
    case vtWideString:
        return true;
    default:
        return false;
    }
}

bool isIntegerValue(const TVarRec& v)
{
    return v.VType == vtInteger || v.VType == vtInt64;
}

int32_t clampToInt32(int64_t v)
{
    // Values outside int32 are pinned to the nearest limit: 3000000000 becomes 2147483647.
    if (v < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

} // namespace

int32_t TkvsObject::CreateObjectMask(std::string_view name, const TValueList& values, int32_t flag)
{
    Log("# TkvsObject.CreateObjectMask() /array of const");
    // The mask takes the first free id. A creation failure is returned negated to tell it apart
    // from a valid mask id.
    const int32_t mask = kvs_GetFirstFree(&DB);
    LastResult = kvs_omCreate(&DB, mask, name, flag);
    if (LastResult != KVS_OK)
        return -LastResult;

    // numbers[0] is the type, then three further numbers.
    bool open = false;
    std::string itemName;
    int32_t numbers[4] = {KVS_ITEM_TEXT, 0, 0, 0};
    int numberCount = 0;
    auto addPending = [&] {
        if (!open)
            return;
        LastResult =
            kvs_omAddItem(&DB, mask, itemName, numbers[0], numbers[1], numbers[2], numbers[3]);
        // A failed add is logged and the loop goes on, so the mask id is still returned and
        // LastResult holds only the last add's result.
        if (LastResult != KVS_OK)
            IVmsgE(&DB, "../kvs_omAddItem()", LastResult, 2);
        open = false;
    };
    // A text value starts a new item and flushes the previous one. Integers then fill numbers in
    // order, and the first integer replaces the type. For example, {"Name", 5, 10} adds "Name"
    // with 5, 10, 0, 0. Integers before any text, or past the fourth, are ignored.
    for (const TVarRec& v : values) {
        if (isTextValue(v)) {
            addPending();
            open = true;
            itemName = v.S;
            numbers[0] = KVS_ITEM_TEXT;
            numbers[1] = numbers[2] = numbers[3] = 0;
            numberCount = 0;
        } else if (isIntegerValue(v) && open && numberCount < 4) {
            numbers[numberCount++] = clampToInt32(v.I);
        }
    }
    addPending();
    return mask;
}

// ---- TkvsItem ---------------------------------------------------------------------

TkvsItem::TkvsItem(TkvsObject* owner, int32_t id)
    : Owner(owner), AsString(std::make_unique<TkvsItemAsString>(this)),
      AsSRef(std::make_unique<TkvsItemAsSRef>(this)),
      AsTLinks(std::make_unique<TkvsItemAsTLinks>(this)),
      AsObjectMask(std::make_unique<TkvsItemAsObjectMask>(this)),
      AsObject(std::make_unique<TkvsItemAsObject>(this)), Id(id)
{}

int32_t TkvsItem::SetValue(const KvsVariant& value)
{
    // Writing refuses id 0 as well as negative ids, while GetValue below accepts id 0.
    if (Id <= 0)
        return KVS_E_BAD_ID;
    Owner->LastResult = kvs_vSet(&Owner->DB, &Id, value, -1);
    return Owner->LastResult;
}

int32_t TkvsItem::GetValue(KvsVariant& value)
{
    // On a negative id the output is reset to an empty variant, so the caller never sees stale
    // contents.
    if (Id < 0) {
        value = KvsVariant{};
        return KVS_E_BAD_ID;
    }
    Owner->LastResult = kvs_vGet(&Owner->DB, Id, &value, 0);
    return Owner->LastResult;
}

int32_t TkvsItem::Delete()
{
    Owner->LastResult = kvs_Delete(&Owner->DB, Id);
    return Owner->LastResult;
}

int32_t TkvsItem::DeleteEx(int32_t flags)
{
    Owner->LastResult = kvs_DeleteEx(&Owner->DB, Id, flags);
    return Owner->LastResult;
}

int32_t TkvsItem::AddTo(int32_t listId)
{
    Owner->LastResult = kvs_tlAdd(&Owner->DB, listId, Id);
    return Owner->LastResult;
}

int32_t TkvsItem::Kind() const
{
    const KvsDB& db = Owner->DB;
    // This checks the id against the node table directly, without a kvs call. Out-of-range ids, or
    // a missing table, give -1, and LastResult is left untouched.
    if (Id < 0 || Id >= db.NodeCount || db.NodeKinds == nullptr)
        return -1;
    return db.NodeKinds[Id];
}

// ---- views ------------------------------------------------------------------------

int32_t TkvsItemAsString::SetText(std::string_view text)
{
    Item->Owner->LastResult = kvs_sSet(&Item->Owner->DB, Item->Id, text);
    return Item->Owner->LastResult;
}

std::string TkvsItemAsString::GetText()
{
    std::string text;
    Item->Owner->LastResult = kvs_sGet(&Item->Owner->DB, Item->Id, &text);
    return text;
}

std::string TkvsItemAsSRef::GetText()
{
    std::string text;
    Item->Owner->LastResult = kvs_ssrGetS(&Item->Owner->DB, Item->Id, &text, 255);
    return text;
}

int32_t TkvsItemAsTLinks::Count()
{
    // A negative count is a kvs error, which LastResult records as its positive value.
    const int32_t n = kvs_tlCount(&Item->Owner->DB, Item->Id);
    Item->Owner->LastResult = n < 0 ? -n : KVS_OK;
    return n;
}

int32_t TkvsItemAsTLinks::Get(int32_t index)
{
    const int32_t id = kvs_tlGet(&Item->Owner->DB, Item->Id, index);
    Item->Owner->LastResult = id < 0 ? -id : KVS_OK;
    return id;
}

int32_t TkvsItemAsTLinks::Add(int32_t id)
{
    Item->Owner->LastResult = kvs_tlAdd(&Item->Owner->DB, Item->Id, id);
    return Item->Owner->LastResult;
}

int32_t TkvsItemAsTLinks::Clear(int32_t flags)
{
    KvsDB* db = &Item->Owner->DB;
    // Elements are deleted from the last one back, and ids 0 and 1 are never deleted. The list is
    // then recreated on the same node.
    for (int32_t i = kvs_tlCount(db, Item->Id) - 1; i >= 0; --i) {
        const int32_t element = kvs_tlGet(db, Item->Id, i);
        if (element > 1)
            kvs_DeleteEx(db, element, flags);
    }
    Item->Owner->LastResult = kvs_tlNew(db, Item->Id, 2);
    return Item->Owner->LastResult;
}

int32_t TkvsItemAsObject::GetItemId(int32_t index, int32_t& id)
{
    Item->Owner->LastResult = kvs_oGetLinkJ(&Item->Owner->DB, Item->Id, index, &id);
    return Item->Owner->LastResult;
}

int32_t TkvsItemAsObject::ItemId(int32_t index)
{
    int32_t id = 0;
    // Any positive result from GetItemId gives -1 here instead of the out value.
    return GetItemId(index, id) > 0 ? -1 : id;
}

std::unique_ptr<TkvsItem> TkvsItemAsObject::NewItemAt(int32_t index)
{
    return Item->Owner->NewItem(ItemId(index));
}

// ---- TDSystem ---------------------------------------------------------------------

int32_t TDSystem::Resolve(std::string_view path, int32_t& id)
{
    id = 0;
    Owner->LastResult = kvs_d2GetR(&Owner->DB, path, &id, RootId, PathFlag);
    // A failed lookup still leaves id at RootId, so callers must check the returned result, not
    // the id.
    if (id <= 0)
        id = RootId;
    return Owner->LastResult;
}

KvsVariant TDSystem::ReadValue(std::string_view path, const KvsVariant& def)
{
    KvsVariant value;
    Owner->LastResult = kvsq_dsReadV(&Owner->DB, path, def, 1, PathFlag, &value);
    return value;
}

int32_t TDSystem::WriteValue(std::string_view path, const KvsVariant& value)
{
    Owner->LastResult = kvs_dsWriteV(&Owner->DB, path, value, 1, PathFlag);
    return Owner->LastResult;
}

int32_t TDSystem::CreateValue(int32_t parentId, std::string_view name, const KvsVariant& value)
{
    // LastId stays -1 unless the create succeeded.
    LastId = -1;
    int32_t id = 0;
    Owner->LastResult = kvs_dsCreateV(&Owner->DB, parentId, name, value, &id, PathFlag);
    if (Owner->LastResult == KVS_OK)
        LastId = id;
    return Owner->LastResult;
}

int32_t TDSystem::CreateValueAt(std::string_view parentPath, std::string_view name,
                                const KvsVariant& value)
{
    // LastId is reset before the parent lookup, so a failed lookup also leaves -1.
    LastId = -1;
    int32_t parent = 0;
    if (Resolve(parentPath, parent) != KVS_OK)
        return Owner->LastResult;
    return CreateValue(parent, name, value);
}

int32_t TDSystem::CreateDir(std::string_view parentPath, std::string_view name)
{
    int32_t parent = 0;
    if (Resolve(parentPath, parent) != KVS_OK)
        return Owner->LastResult;
    int32_t id = 0;
    // The new directory's id is discarded, and LastId is not updated here.
    Owner->LastResult = kvs_dsCreateDir(&Owner->DB, parent, name, &id, PathFlag);
    return Owner->LastResult;
}

int32_t TDSystem::ForceDir(std::string_view path)
{
    int32_t id = 0;
    Owner->LastResult = kvs_dsForceCreateDir(&Owner->DB, path, &id, 1, PathFlag);
    // WriteStrings reads LastId right after this call to find the list node.
    LastId = Owner->LastResult == KVS_OK ? id : -1;
    return Owner->LastResult;
}

// ---- TUtils -----------------------------------------------------------------------

int32_t TUtils::ReadList(int32_t listId, std::vector<std::string>& strings)
{
    strings.clear();
    // A negative count, meaning an error, skips the loop and leaves the list empty. The result is
    // always 0.
    const int32_t n = kvs_tlCount(&Owner->DB, listId);
    for (int32_t i = 0; i < n; ++i) {
        // Each element read through its own id; unreadable ones give "".
        std::string text;
        kvs_sGet(&Owner->DB, kvs_tlGet(&Owner->DB, listId, i), &text);
        strings.push_back(std::move(text));
    }
    return 0;
}

int32_t TUtils::WriteList(int32_t listId, const std::vector<std::string>& strings)
{
    // Each Item call re-points the shared item, so each use takes a fresh Item(node) rather than
    // keeping one reference.
    Owner->Item(listId).AsTLinks->Clear(19);
    for (const std::string& s : strings) {
        const int32_t node = Owner->NewNode(KVS_KIND_TEXT);
        Owner->Item(node).AsString->SetText(s);
        Owner->Item(node).AddTo(listId);
    }
    return 0;
}

int32_t TUtils::ReadStrings(std::string_view path, std::vector<std::string>& strings)
{
    int32_t id = 0;
    const int32_t r = Owner->System->Resolve(path, id);
    // Unlike Resolve's fallback to the root, a failed lookup here yields an empty list rather than
    // reading the root.
    if (r != KVS_OK) {
        strings.clear();
        return r;
    }
    return ReadList(id, strings);
}

int32_t TUtils::WriteStrings(std::string_view path, const std::vector<std::string>& strings)
{
    // The directory is created along the path if missing. A failure to create it returns 255
    // without touching any list.
    if (Owner->System->ForceDir(path) != KVS_OK)
        return 255;
    return WriteList(Owner->System->LastId, strings);
}

// ---- variant helpers --------------------------------------------------------------

KvsVariant boolVariant(bool value)
{
    KvsVariant v;
    v.type = KVS_VAR_BOOL;
    v.i = value ? 1 : 0;
    return v;
}

KvsVariant intVariant(int32_t value)
{
    KvsVariant v;
    v.type = KVS_VAR_INT;
    v.i = value;
    return v;
}

KvsVariant textVariant(std::string_view value)
{
    KvsVariant v;
    v.type = KVS_VAR_TEXT;
    v.s.assign(value);
    return v;
}

KvsVariant dateTimeVariant(double days)
{
    KvsVariant v;
    v.type = KVS_VAR_DATETIME;
    v.d = days;
    return v;
}

namespace {

bool parseWholeInteger(std::string_view text, int64_t& out)
{
    // Spaces and tabs at both ends and one leading '+' are dropped, then the rest must parse
    // completely. " +42 " gives 42, while "12a", "" and values beyond int64 all fail.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
}

} // namespace

bool variantToBool(const KvsVariant& v, bool def)
{
    switch (v.type) {
    case KVS_VAR_BOOL:
    case KVS_VAR_INT:
        return v.i != 0;
    case KVS_VAR_DOUBLE:
        // NaN has no truth value, so it falls back to def; any other non-zero double is true.
        return std::isnan(v.d) ? def : v.d != 0.0;
    case KVS_VAR_TEXT: {
        // "TRUE" and "false" match in any case. Other text counts only as a whole integer, so "2"
        // is true and "yes" gives def.
        if (kodal::text::equalsNoCase(v.s, "true"))
            return true;
        if (kodal::text::equalsNoCase(v.s, "false"))
            return false;
        int64_t n = 0;
        return parseWholeInteger(v.s, n) ? n != 0 : def;
    }
    default:
        return def;
    }
}

int32_t variantToInt32(const KvsVariant& v, int32_t def)
{
    int64_t n = 0;
    switch (v.type) {
    case KVS_VAR_BOOL:
        return v.i != 0 ? 1 : 0;
    case KVS_VAR_INT:
        n = v.i;
        break;
    case KVS_VAR_DOUBLE:
        // The 2.2e9 bound screens out huge doubles before rounding. 2.5 rounds to 3, while 2.15e9
        // passes the bound but fails the range check below and gives def.
        if (!std::isfinite(v.d) || std::fabs(v.d) > 2.2e9)
            return def;
        n = std::llround(v.d);
        break;
    case KVS_VAR_TEXT:
        if (!parseWholeInteger(v.s, n))
            return def;
        break;
    default:
        return def;
    }
    if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
        return def;
    return static_cast<int32_t>(n);
}

std::string variantToText(const KvsVariant& v, std::string_view def)
{
    switch (v.type) {
    case KVS_VAR_TEXT:
        return v.s;
    case KVS_VAR_INT:
        return std::to_string(v.i);
    case KVS_VAR_BOOL:
        // Booleans become "True"/"False", which variantToBool reads back since its match ignores
        // case.
        return v.i != 0 ? "True" : "False";
    case KVS_VAR_DOUBLE: {
        char buf[64];
        // to_chars gives the shortest text that reads back to the same double, for example "0.1".
        const auto r = std::to_chars(buf, buf + sizeof buf, v.d);
        return std::string(buf, r.ptr);
    }
    default:
        return std::string(def);
    }
}

double variantToDateTime(const KvsVariant& v, double def)
{
    switch (v.type) {
    case KVS_VAR_DATETIME:
    case KVS_VAR_DOUBLE:
        // Non-finite doubles give def. Integers are taken as day counts; text and booleans give
        // def.
        return std::isfinite(v.d) ? v.d : def;
    case KVS_VAR_INT:
        return static_cast<double>(v.i);
    default:
        return def;
    }
}
