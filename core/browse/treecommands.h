// What the images tree's commands decide before anything is done: the slots
// that hold an image, loading an image for the tree, the state of the popup
// menu, and the presets the tree hands to the create, search and export
// windows. The disk side of the tree's commands is in treefiles.h.
#pragma once

#include "core/browse/imagestree.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Loaded slots whose image file is path (an image node's absolute path), in
// slot order.
std::vector<int32_t> SlotsOfImage(const std::string& path);

// TreeDblClick for an image that is not loaded: loads it into the first free
// slot. The slot, or -1 when it was refused (wrong format, no free slot; the
// user is told).
int32_t LoadTreeImage(const std::string& path);

// treemenuPopup: what the popup offers on node.
struct TreeMenuState
{
    bool image = false;         // Load1 reads "Load image" (else "Load folder")
    bool properties = false;    // Properties1
    bool cutCopyRename = false; // Cut1, Copy1, Rename1
    bool paste = false;         // Paste1
    bool borrow = false;        // Borrow1 enabled
    bool borrowChecked = false; // lent: Borrow1 checked, captioned with the borrower
    bool editBorrow = false;    // N19
    std::string borrower;       // the entry's Name when lent
    double returnTime = 0;      // its Time2
};
TreeMenuState TreeMenuStateOf(const TreeNode* node, bool pasteEnabled);

// Image2Click: the create dialog's preset category: "\" for the root,
// "\" + NodePath for a category, "\" + the parent category's NodePath for
// an image.
std::string CreatePreset(const TreeNode* node);
// N7Click: the search scope: "\" for the root, NodePath + "\" for a category,
// NodePath + ".fsi.kvs" for an image.
std::string SearchScope(const TreeNode* node);

// N12Click: what the wizard's export page preselects.
enum class ExportScope
{
    All,
    Category,
    Image
};
struct ExportPreset
{
    ExportScope scope = ExportScope::All;
    std::string entry; // "\" + NodePath (+ ".fsi.kvs" for an image)
};
ExportPreset ExportPresetOf(const TreeNode* node);

// Borrow1Click on a lent image: the disk is back, its entry goes. True when
// there was one.
bool ReturnDisk(const TreeNode* node);
// The lending entry of node's image as (Name, Time2); Name is BorrowNotFound
// when there is none.
std::pair<std::string, double> LendingOf(const TreeNode* node);
