#include "core/create/rescan.h"

#include "core/catalog/checksums.h"
#include "core/catalog/fsi.h"
#include "core/catalog/objects.h"
#include "core/catalog/registry.h"

#include <algorithm>

namespace {

std::string readText(KvsDB* db, std::string_view path)
{
    std::string text;
    kvsq_dsReadString(db, path, "", 1, 4, &text);
    return text;
}

std::string descriptionOf(KvsDB* db, int32_t object)
{
    int32_t item = -1;
    std::string text;
    if (kvs_oGetLinkJ(db, object, DIR_ITEM_DIZ, &item) == 0 && item > 0)
        kvso_sGet(db, item, &text);
    return text;
}

void setDescription(KvsDB* db, int32_t object, std::string_view text)
{
    int32_t item = -1;
    const int32_t found = kvs_oGetLinkJ(db, object, DIR_ITEM_DIZ, &item);
    if (found < 0 && kvs_oItemCreate(db, object, DIR_ITEM_DIZ, &item) != KVS_OK)
        return;
    if (item > 0)
        kvs_sSet(db, item, text);
}

// Values of ".conf/info" and the root the new image takes from the old one.
void carryHeader(KvsDB* from, KvsDB* to)
{
    if (const int32_t created = kvsq_dsReadInt32(from, FSI_PATH_INFO_CRTTIME, -1, 1, 4);
        created != -1)
        kvs_dsWriteInt32(to, FSI_PATH_INFO_CRTTIME, created, 1, 4);
    if (const std::string root = readText(from, FSI_PATH_ROOT_DEFAULT); !root.empty())
        kvs_dsWriteString(to, FSI_PATH_ROOT_DEFAULT, root, 1, 4);
    if (const std::string slash = readText(from, FSI_PATH_INFO_SLASH); !slash.empty()) {
        if (kvsq_d2GetR(to, FSI_PATH_INFO_SLASH) > 0)
            kvs_dsWriteString(to, FSI_PATH_INFO_SLASH, slash, 1, 4);
        else if (const int32_t info = kvsq_d2GetR(to, FSI_PATH_INFO); info > 0)
            kvsq_dsCreateString(to, info, FSI_VAL_SLASH, slash);
    }
}

} // namespace

RescanPlan PrepareRescan(int32_t oldSlot, int32_t newSlot, TScanSet set, std::size_t maxEntries)
{
    RescanPlan plan;
    if (!IsSlotLoaded(oldSlot) || !IsSlotIndex(newSlot) || IsSlotLoaded(newSlot))
        return plan;
    KvsDB* from = &Slots[oldSlot].DB;
    set.Db = &Slots[newSlot].DB;
    set.Title = Slots[oldSlot].Title;
    set.Description = readText(from, FSI_PATH_INFO_DIZ);
    set.Creator = readText(from, FSI_PATH_INFO_CREATOR);
    // An image made with checksums keeps them.
    if (kvsq_d2GetR(from, FSI_PATH_XXH3_128) > 0)
        set.Checksums = true;
    set.SaveAtEnd = false;
    set.ImageFile.clear();

    const std::string file = Slots[oldSlot].ImageFile;
    ScanRunning = true;
    plan.Outcome = CreateFSI_Std(set);
    plan.Completed = ScanRunning;
    ScanRunning = false;
    if (!plan.Completed)
        return plan;
    VirtualPanel& panel = Slots[newSlot];
    // A window may have let events through during the scan: the old image
    // must still be the one the scan was for.
    if (!IsSlotLoaded(oldSlot) || Slots[oldSlot].ImageFile != file) {
        plan.Completed = false;
        panel.Loaded = true;
        panel.Modified = false;
        UnloadSlot(newSlot);
        return plan;
    }
    panel.Loaded = true;
    panel.Modified = true;
    panel.Title = set.Title;
    RefreshSlot(newSlot, "");
    KvsDB* to = &panel.DB;
    carryHeader(from, to);

    // A typed description stays; one the old image got from a description
    // file gives way to what the disc says now, unless the disc says nothing
    // (its origin may be the user's in an image made before typed ones were
    // told apart).
    DiffMatches matches;
    plan.Diff = DiffImages(oldSlot, newSlot, maxEntries, &matches);
    plan.DescriptionsLost = matches.UnmatchedDescribed;
    const std::vector<int32_t> typed = TypedComments(from);
    for (const auto& [oldId, newId] : matches.Pairs) {
        const std::string was = descriptionOf(from, oldId);
        if (was.empty())
            continue;
        const bool wasTyped = std::binary_search(typed.begin(), typed.end(), oldId);
        const std::string now = descriptionOf(to, newId);
        if (!wasTyped && !now.empty())
            continue;
        if (now != was) {
            setDescription(to, newId, was);
            ++plan.DescriptionsKept;
        }
        if (wasTyped)
            MarkTypedComment(to, newId);
    }
    return plan;
}

int32_t CommitRescan(int32_t oldSlot, int32_t newSlot)
{
    if (!IsSlotLoaded(oldSlot) || !IsSlotLoaded(newSlot))
        return SAVEFSI_NO_IMAGE;
    Slots[newSlot].ImageFile = Slots[oldSlot].ImageFile;
    // The file as the old image last saw it: a change since then is kept.
    Slots[newSlot].OnDisk = Slots[oldSlot].OnDisk;
    Slots[newSlot].Modified = true;
    const int32_t result = SaveFSI(newSlot);
    if (result != SAVEFSI_OK) {
        Slots[newSlot].ImageFile.clear();
        return result;
    }
    // Where it went: the old file, or a conflict copy beside it.
    const std::string file = Slots[newSlot].ImageFile;
    SwapSlots(oldSlot, newSlot);
    Slots[newSlot].Modified = false;
    UnloadSlot(newSlot);
    ForgetImageFileId(file);
    RefreshSlot(oldSlot, file);
    return result;
}
