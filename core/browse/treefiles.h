// The images tree's file operations: renaming, moving, copying, creating and
// deleting images and categories on disk, each followed by the bookkeeping
// that keeps loaded slots and lending entries pointing at the right files and
// by the matching change of the tree model. The window asks its questions
// first and only shows the results.
#pragma once

#include "core/browse/imagestree.h"

#include <string>
#include <string_view>

// A name an image or category can be given: not empty, not "." or "..", no
// "/", "\" or NUL (a separator would put the file somewhere else).
bool IsValidTreeName(std::string_view name);

// Label editing (TreeEdited). Renames node's file or folder in its folder to
// newCaption (an image keeps its own ".fsi.kvs" ending); never replaces an
// existing entry.
// On success retargets loaded slots, re-keys lending entries, changes the
// caption and re-sorts the parent by kind. False for the root or when nothing
// was renamed: the window then reloads the tree.
bool RenameTreeNode(TreeNode* node, const std::string& newCaption);

// Drag and drop (TreeDragDrop): counts "Tree.Drop", logs "Rename proc.", moves
// node into dropNode (or dropNode's category when it is an image) by renaming,
// never over an existing entry, then the bookkeeping, and makes node the last
// child of that category. The tree is sorted in every case. False (nothing
// moved) for the root, a move into the node's own subtree or a failed rename.
bool MoveTreeNode(ImagesTree& tree, TreeNode* node, TreeNode* dropNode, bool sortByName);

// Create folder (Folder1Click, after the input box): an empty name becomes
// "New Folder " + a random number 0..99. The parent is selected itself, the
// category of an image, or the Images folder for the root. The new node (icon
// 1) after sorting; its Parent is the node to select. Null when the folder
// could not be made ("Invalid file name or access denied").
TreeNode* CreateCategory(ImagesTree& tree, TreeNode* selected, std::string name, bool sortByName);

// Delete (Delete1Click, after the window's own confirmation): logs "Delete
// Click"; the image file or the category is moved to the trash. On success unloads the slots of
// what was deleted (their lending entries go too) and removes the node; the window then reloads the
// tree for the parent, selects the current slot's node and logs DeleteEndLine. False when nothing
// was deleted (root, failure).
bool DeleteTreeNode(ImagesTree& tree, TreeNode* node);
inline constexpr std::string_view DeleteEndLine = "Delete Click. End.";

// Paste (Paste1Click). moved is the node cut or copied, selected the paste
// target (an image stands for its category). Logs "Paste Click" and counts
// "Tree.Paste". A copy goes into the target folder under a free name (" (2)",
// " (3)" ... before the extension on a collision); lending entries are not
// copied and the window rebuilds the tree (reload). A move renames (or copies
// then deletes across file systems) under a free name, retargets slots,
// re-keys lending entries and moves the node: an image to the first place, a
// category to the last place of the target's children, unsorted. The window
// then selects the current slot's node and logs PasteEndLine.
struct PasteResult
{
    bool ok = false;
    bool reload = false; // a copy: rebuild the tree from disk
    std::string target;  // NodePath of the target category ("" for the root)
    std::string newPath; // native path of the pasted file or folder
    std::string error;   // why nothing was pasted
};
PasteResult PasteTreeNode(ImagesTree& tree, TreeNode* moved, TreeNode* selected, bool cut);
inline constexpr std::string_view PasteEndLine = "Paste Click. End.";
