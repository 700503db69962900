// The object-model wrapper "kvsObjectModel v1.37 D4BD": a store database held
// in classes, used by the settings store and the lending store. Every library
// result goes to LastResult or is returned; the wrapper raises nothing itself.
#pragma once

#include "base/logs.h"
#include "platform/kvs/kvs.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TkvsObject;
class TkvsItem;

inline constexpr const char* kvsObjectModelVersion = "kvsObjectModel v1.37 D4BD";

class TkvsItemAsString
{
public:
    explicit TkvsItemAsString(TkvsItem* item) : Item(item) {}
    int32_t SetText(std::string_view text);
    std::string GetText();

    TkvsItem* Item;
};

class TkvsItemAsSRef
{
public:
    explicit TkvsItemAsSRef(TkvsItem* item) : Item(item) {}
    // At most 255 characters.
    std::string GetText();

    TkvsItem* Item;
};

class TkvsItemAsTLinks
{
public:
    explicit TkvsItemAsTLinks(TkvsItem* item) : Item(item) {}
    int32_t Count();
    int32_t Get(int32_t index);
    int32_t Add(int32_t id);
    // Deletes every element node (kvs_DeleteEx with flags), last to first,
    // then empties the list.
    int32_t Clear(int32_t flags);

    TkvsItem* Item;
};

class TkvsItemAsObjectMask
{
public:
    explicit TkvsItemAsObjectMask(TkvsItem* item) : Item(item) {}

    TkvsItem* Item;
};

class TkvsItemAsObject
{
public:
    explicit TkvsItemAsObject(TkvsItem* item) : Item(item) {}
    // The kvs_oGetLinkJ result: 0 present, below 0 never made, above 0 error.
    int32_t GetItemId(int32_t index, int32_t& id);
    // The item's id, or -1 on a library error.
    int32_t ItemId(int32_t index);
    std::unique_ptr<TkvsItem> NewItemAt(int32_t index);

    TkvsItem* Item;
};

// A view of one node of the owner's database.
class TkvsItem
{
public:
    TkvsItem(TkvsObject* owner, int32_t id);
    TkvsItem(const TkvsItem&) = delete;
    TkvsItem& operator=(const TkvsItem&) = delete;

    int32_t SetValue(const KvsVariant& value); // only when Id > 0
    int32_t GetValue(KvsVariant& value);       // only when Id >= 0
    int32_t Delete();
    int32_t DeleteEx(int32_t flags);
    int32_t AddTo(int32_t listId);
    // Node kind, -1 when Id is not a node id of the table.
    int32_t Kind() const;

    TkvsObject* Owner;
    std::unique_ptr<TkvsItemAsString> AsString;
    std::unique_ptr<TkvsItemAsSRef> AsSRef;
    std::unique_ptr<TkvsItemAsTLinks> AsTLinks;
    std::unique_ptr<TkvsItemAsObjectMask> AsObjectMask;
    std::unique_ptr<TkvsItemAsObject> AsObject;
    int32_t Id = -1;
};

// Values and directories by path, from RootId.
class TDSystem
{
public:
    explicit TDSystem(TkvsObject* owner) : Owner(owner) {}

    // The kvs_d2GetR result; an id of 0 or below becomes RootId.
    int32_t Resolve(std::string_view path, int32_t& id);
    KvsVariant ReadValue(std::string_view path, const KvsVariant& def);
    int32_t WriteValue(std::string_view path, const KvsVariant& value);
    int32_t CreateValue(int32_t parentId, std::string_view name, const KvsVariant& value);
    // Creates only when parentPath resolves.
    int32_t CreateValueAt(std::string_view parentPath, std::string_view name,
                          const KvsVariant& value);
    int32_t CreateDir(std::string_view parentPath, std::string_view name);
    int32_t ForceDir(std::string_view path);

    TkvsObject* Owner;
    int32_t RootId = 1;
    int32_t PathFlag = 4;
    int32_t LastId = -1; // id made by the last create
};

// String lists: a directory or item whose link list holds text nodes.
class TUtils
{
public:
    explicit TUtils(TkvsObject* owner) : Owner(owner) {}

    int32_t ReadList(int32_t listId, std::vector<std::string>& strings);
    int32_t WriteList(int32_t listId, const std::vector<std::string>& strings);
    int32_t ReadStrings(std::string_view path, std::vector<std::string>& strings);
    int32_t WriteStrings(std::string_view path, const std::vector<std::string>& strings);

    TkvsObject* Owner;
};

class TkvsObject
{
public:
    // Create: an empty database; handler null means the library's defaultIV.
    explicit TkvsObject(KvsMessageHandler handler = nullptr);
    // Destroy.
    virtual ~TkvsObject();
    TkvsObject(const TkvsObject&) = delete;
    TkvsObject& operator=(const TkvsObject&) = delete;

    int32_t LoadFromFile(std::string_view file, int32_t mode);
    int32_t SaveToFile(std::string_view file, int32_t mode);
    std::unique_ptr<TkvsItem> NewItem(int32_t id);
    // The shared item re-pointed at id; valid until the next Item call.
    TkvsItem& Item(int32_t id);
    int32_t NewNode(int32_t kind);
    int32_t CreateObject(int32_t mask, int32_t& id, int32_t flag);
    void Log(std::string_view text);
    // Texts start item definitions; up to four integers after one set its
    // type (default 4) and three further numbers. The mask id, below 1 when
    // the mask could not be made.
    int32_t CreateObjectMask(std::string_view name, const TValueList& values, int32_t flag);

    std::array<std::unique_ptr<TkvsItem>, 3> Items; // [0] is the shared item
    KvsDB DB{};
    std::unique_ptr<TDSystem> System;
    std::unique_ptr<TUtils> Utils;
    int32_t LastResult = 0;
};

// Settings values are booleans, int32 and texts kept as variants; the lending
// store adds date-times. Readers pass their own default for a value of
// another type.
KvsVariant boolVariant(bool value);
KvsVariant intVariant(int32_t value);
KvsVariant textVariant(std::string_view value);
KvsVariant dateTimeVariant(double days);
bool variantToBool(const KvsVariant& v, bool def);
int32_t variantToInt32(const KvsVariant& v, int32_t def);
std::string variantToText(const KvsVariant& v, std::string_view def);
double variantToDateTime(const KvsVariant& v, double def);
