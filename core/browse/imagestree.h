// The images tree as data: the Images folder's categories (sub-folders) and
// images ("*.fsi.kvs" files) under one root node. The main window's tree view
// mirrors this model; the HTML export walks it. Captions and NodePath are
// logical (backslash-separated); absolute paths are native.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Icon indices of Treelist; the icon is also the node's kind.
inline constexpr int32_t TREE_ICON_ROOT = 0;
inline constexpr int32_t TREE_ICON_CATEGORY = 1;
inline constexpr int32_t TREE_ICON_CATEGORY_LOADED = 2;
inline constexpr int32_t TREE_ICON_IMAGE = 3;         // not lent
inline constexpr int32_t TREE_ICON_IMAGE_LENT = 4;    // lent
inline constexpr int32_t TREE_ICON_IMAGE_EXPIRED = 5; // lent, return date reached
inline constexpr int32_t TREE_ICON_CUSTOM_FIRST = 6;  // categories with their own "Kodal.ico"

// Kinds in the order the first sorting pass uses.
enum class TreeNodeKind : int32_t
{
    Root = 0,
    Category = 1,
    Image = 2
};

struct TreeNode
{
    std::string Caption; // folder name, or file name without ".fsi.kvs"
    // An image file's own ending: ".fsi.kvs" in the letter case it has on
    // disk ("disc.FSI.KVS" is listed too); empty stands for ".fsi.kvs".
    std::string Extension;
    int32_t Icon = TREE_ICON_ROOT;
    bool Expanded = false;
    TreeNode* Parent = nullptr;
    std::vector<std::unique_ptr<TreeNode>> Children;
};

TreeNodeKind NodeKind(const TreeNode* node);
inline bool IsImageNode(const TreeNode* node)
{
    return node != nullptr && NodeKind(node) == TreeNodeKind::Image;
}
// Captions from node up to the root (excluded) joined with backslashes,
// leading separators removed; "" for the root and for null.
std::string NodePath(const TreeNode* node);
// Native path on disk: ImagesFolder for the root, ImagesFolder + "/" + the
// captions for a category, the same + the image's own ending for an image.
std::string NodeAbsolutePath(const TreeNode* node);
// The file ending of an image node as it is on disk (".fsi.kvs" unless the
// file says otherwise, as "disc.FSI.KVS" does).
std::string NodeImageExtension(const TreeNode* node);
// 0 for the root.
int32_t NodeLevel(const TreeNode* node);
inline bool NodeHasChildren(const TreeNode* node)
{
    return node != nullptr && !node->Children.empty();
}

// The tree of one Images folder.
class ImagesTree
{
public:
    ImagesTree();

    TreeNode* root() const { return m_root.get(); }

    // load_tree: logs "Load Tree", rebuilds from ImagesFolder (images before
    // categories per folder, zero-length images skipped, lending state as
    // icons), expands the root, sorts (the name pass when sortByName), logs
    // "Load Tree. End.". Folders are read in name order; links to folders
    // are not entered.
    void load(std::string_view rootCaption, bool sortByName);
    // ReloadTree: load again and give back the node at node's former absolute
    // index, expanded (the one to select); null when the tree got shorter.
    TreeNode* reload(const TreeNode* node, std::string_view rootCaption, bool sortByName);
    // Icon files of categories with "Kodal.ico", native paths: entry i is the
    // file of icon TREE_ICON_CUSTOM_FIRST + i. Filled afresh by every load.
    const std::vector<std::string>& customIcons() const { return m_customIcons; }

    // Every node from the root down, children in order (the root is index 0).
    std::vector<TreeNode*> displayOrder() const;
    int32_t absoluteIndex(const TreeNode* node) const; // -1 when not in the tree
    TreeNode* nodeAt(int32_t absoluteIndex) const;     // null when out of range
    // The first node after the root whose NodePath equals path exactly.
    TreeNode* findByPath(std::string_view path) const;

    // Node editing between rebuilds (the tree stays in step with the disk).
    TreeNode* addChild(TreeNode* parent, std::string caption, int32_t icon);
    // Moves node to parent's children at index (-1: last). False for the root
    // or a parent inside node's own subtree.
    bool moveNode(TreeNode* node, TreeNode* parent, int32_t index);
    // Removes node and its subtree; every pointer into them dies. Not the root.
    void removeNode(TreeNode* node);

private:
    std::unique_ptr<TreeNode> m_root;
    std::vector<std::string> m_customIcons;
};

// The process-wide tree (the main window's Tree mirrors it).
ImagesTree& imagesTree();

// SortTreeNodes over node's children, recursively: categories before images
// (stable otherwise), then, when byName, each kind by caption without regard
// to case.
void SortTreeNodes(TreeNode* node, bool byName);
// What a rename does: only node's own children, first pass only.
void SortChildrenByKind(TreeNode* node);

// Lending icon of an image by its NodePath: 3 none, 4 lent, 5 lent and the
// return time reached (equal counts as reached).
int32_t LendingIcon(const std::string& nodePath);

// ---- Bookkeeping after file operations -------------------------------------

// Loaded slots whose ImageFile is oldPath (image) or lies below the folder
// oldPath (folder form), compared byte for byte (letter case counts), get
// newPath in place of that part. The number of slots changed.
int32_t RetargetPanelPaths(const std::string& oldPath, const std::string& newPath, bool folder);
// Re-keys the lending entry of one image from oldKey to newKey; only when it
// has one. True when an entry moved.
bool MoveBorrowKeys(const std::string& oldKey, const std::string& newKey);
// Re-keys the lending entries of every image node in category's subtree: the
// first occurrence of oldCategory (letter case counts) in each key becomes
// newCategory.
// Keys are taken from the nodes as they are, so call it with the old captions
// still in place.
void MoveBorrowKeysUnder(const TreeNode* category, const std::string& oldCategory,
                         const std::string& newCategory);
// Unloads (without saving) every loaded slot whose image is path (an image
// file) or lies below path (a folder), both compared byte for byte, deleting
// each one's lending entry; the
// current slot keeps showing the same image when it survives. The number of
// slots unloaded.
int32_t UnloadImagesUnder(const std::string& path, bool folder);
// The node of the image in slot: its file path without ".fsi.kvs" and the
// Images folder, matched against NodePath exactly. Null when none.
TreeNode* FindPanelNode(const ImagesTree& tree, int32_t slot);
