/*
 * Turns a tree node into the decisions the images tree's commands need: which loaded slots hold an
 * image file, loading an image through LoadFSI, the popup menu's enabled and checked items, and
 * the path presets for the create, search and export windows. Lending lookups and returning a disk
 * both go through the shared Lending.Current record and Borrow, which is keyed by Current.Disk.
 * That field must therefore be set before each Borrow call.
 */
#include "core/browse/treecommands.h"

#include "base/logs.h"
#include "base/ui.h"
#include "core/catalog/registry.h"
#include "core/lending/lendingstore.h"
#include "core/settings/lang.h"

std::vector<int32_t> SlotsOfImage(const std::string& path)
{
    // Linux names are case-sensitive: the same path is the same image.
    std::vector<int32_t> slots;
    // A linear scan over every slot with an exact string comparison.
    for (int32_t i = 0; i < SLOT_COUNT; ++i)
        if (Slots[i].Loaded && Slots[i].ImageFile == path)
            slots.push_back(i);
    return slots;
}

int32_t LoadTreeImage(const std::string& path)
{
    const int32_t slot = FirstFreeSlot();
    int32_t found = -1;
    const int32_t result = LoadFSI(path, slot, &found);
    // The slot LoadFSI reports through found is returned, not necessarily the free slot passed in,
    // for both a fresh load and an image that is already loaded.
    if (result == LOADFSI_OK || result == LOADFSI_ALREADY)
        return found;
    // From here, only the no-free-slot case is logged and shown to the user; every other result
    // just returns -1.
    if (result == LOADFSI_NO_SLOT) {
        LogLine("[ERROR] LoadFSI() all image slots are in use");
        ui().message(LP_String(3107), {}, UiIcon::Warning);
    }
    return -1;
}

std::pair<std::string, double> LendingOf(const TreeNode* node)
{
    // This overwrites the shared Lending.Current; Borrow reads Disk as the key, and the answer is
    // read back from Name and Time2.
    Lending.Current.Disk = NodePath(node);
    Borrow(BORROW_GET);
    return {Lending.Current.Name, Lending.Current.Time2};
}

TreeMenuState TreeMenuStateOf(const TreeNode* node, bool pasteEnabled)
{
    TreeMenuState s;
    s.paste = pasteEnabled;
    // A null node enables only paste.
    if (node == nullptr)
        return s;
    const TreeNodeKind kind = NodeKind(node);
    s.image = kind == TreeNodeKind::Image;
    s.properties = s.image;
    s.cutCopyRename = kind != TreeNodeKind::Root;
    s.borrow = s.image;
    // Borrow is consulted only for images whose icon shows them as lent or expired.
    if (s.image && (node->Icon == TREE_ICON_IMAGE_LENT || node->Icon == TREE_ICON_IMAGE_EXPIRED)) {
        const auto [name, time] = LendingOf(node);
        // BorrowNotFound leaves the borrow item enabled but unchecked.
        if (name != BorrowNotFound) {
            s.borrowChecked = true;
            s.editBorrow = true;
            s.borrower = name;
            s.returnTime = time;
        }
    }
    return s;
}

std::string CreatePreset(const TreeNode* node)
{
    if (node == nullptr || NodeKind(node) == TreeNodeKind::Root)
        return "\\";
    // An image presets its parent category, not itself.
    if (IsImageNode(node))
        return "\\" + NodePath(node->Parent);
    return "\\" + NodePath(node);
}

std::string SearchScope(const TreeNode* node)
{
    if (node == nullptr || NodeKind(node) == TreeNodeKind::Root)
        return "\\";
    // An image is named by its file name with the ".fsi.kvs" ending; a category gets a trailing
    // backslash.
    if (IsImageNode(node))
        return NodePath(node) + ".fsi.kvs";
    return NodePath(node) + "\\";
}

ExportPreset ExportPresetOf(const TreeNode* node)
{
    if (node == nullptr || NodeKind(node) == TreeNodeKind::Root)
        return {ExportScope::All, {}};
    if (IsImageNode(node))
        return {ExportScope::Image, "\\" + NodePath(node) + ".fsi.kvs"};
    return {ExportScope::Category, "\\" + NodePath(node)};
}

bool ReturnDisk(const TreeNode* node)
{
    if (!IsImageNode(node))
        return false;
    // Without a lending entry, nothing is deleted.
    if (LendingOf(node).first == BorrowNotFound)
        return false;
    // Disk is set again, so the delete is keyed on this node's path whatever the lookup left in
    // Lending.Current.
    Lending.Current.Disk = NodePath(node);
    Borrow(BORROW_DELETE);
    return true;
}
