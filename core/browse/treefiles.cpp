/*
 * Performs the images tree's file operations on disk and then keeps dependent state in step: the
 * paths of loaded slots through RetargetPanelPaths, lending keys through MoveBorrowKeys or
 * MoveBorrowKeysUnder, and finally the tree model. Each operation changes the disk first and
 * updates the bookkeeping and the model only after that step succeeded. Lending keys are tree
 * paths joined with backslashes, while disk paths come from NodeAbsolutePath and are joined with
 * "/". Rename, move and move-by-paste use renameNoReplace, so an existing entry is never
 * overwritten.
 */
#include "core/browse/treefiles.h"

#include "base/globals.h"
#include "base/logs.h"
#include "base/paths.h"
#include "base/stats.h"
#include "core/catalog/fsi.h"
#include "platform/io/filemoves.h"
#include "platform/io/files.h"

#include <cerrno>
#include <filesystem>
#include <random>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

std::string joinKey(const std::string& parent, const std::string& name)
{
    // An empty parent key stands for the root: "x" under the root stays "x", and under "A" it
    // becomes "A\x".
    return parent.empty() ? name : parent + "\\" + name;
}

bool isInside(const TreeNode* node, const TreeNode* ancestor)
{
    // The node itself counts as inside the ancestor, so dropping a category onto itself is refused
    // as well.
    for (const TreeNode* n = node; n != nullptr; n = n->Parent) {
        if (n == ancestor)
            return true;
    }
    return false;
}
} // namespace

bool IsValidTreeName(std::string_view name)
{
    // The view is built with an explicit length of 3 so that NUL is part of the searched set; a
    // plain literal would end at the NUL.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool RenameTreeNode(TreeNode* node, const std::string& newCaption)
{
    // A node without a parent is the root, which cannot be renamed.
    if (node == nullptr || node->Parent == nullptr || !IsValidTreeName(newCaption))
        return false;
    const bool image = IsImageNode(node);
    const std::string from = NodeAbsolutePath(node);
    const std::string to = NodeAbsolutePath(node->Parent) + "/" + newCaption +
                           (image ? NodeImageExtension(node) : std::string());
    // The same path is a success without touching the disk.
    if (from == to)
        return true;
    int err = 0;
    if (!renameNoReplace(from, to, &err)) {
        LogLine("[ERROR] Rename " + from + ": " + systemErrorText(err));
        return false;
    }
    // Both keys are computed while Caption still holds the old name, since it changes only at the
    // end.
    const std::string oldKey = NodePath(node);
    const std::string newKey = joinKey(NodePath(node->Parent), newCaption);
    RetargetPanelPaths(from, to, !image);
    // A category moves every key beneath it; an image moves its key only when its icon shows it as
    // lent or expired.
    if (!image)
        MoveBorrowKeysUnder(node, oldKey, newKey);
    else if (node->Icon == TREE_ICON_IMAGE_LENT || node->Icon == TREE_ICON_IMAGE_EXPIRED)
        MoveBorrowKeys(oldKey, newKey);
    node->Caption = newCaption;
    SortChildrenByKind(node->Parent);
    return true;
}

bool MoveTreeNode(ImagesTree& tree, TreeNode* node, TreeNode* dropNode, bool sortByName)
{
    // Counted and logged even when nothing moves.
    statistics().add("Tree.Drop", 1);
    LogLine("Rename proc.");
    bool moved = false;
    if (node != nullptr && node->Parent != nullptr && dropNode != nullptr) {
        // Dropping on an image means its category.
        TreeNode* target = IsImageNode(dropNode) ? dropNode->Parent : dropNode;
        const bool image = IsImageNode(node);
        const std::string from = NodeAbsolutePath(node);
        const std::string to = NodeAbsolutePath(target) + "/" + node->Caption +
                               (image ? NodeImageExtension(node) : std::string());
        int err = 0;
        // The subtree check runs first, so a move into the node's own descendants is refused
        // before the same-parent case is considered.
        if (isInside(target, node)) {
            LogLine("[ERROR] Rename " + from + ": a folder cannot move into itself");
        } else if (target == node->Parent) {
            moved = true; // already there
        } else if (!renameNoReplace(from, to, &err)) {
            LogLine("[ERROR] Rename " + from + ": " + systemErrorText(err));
        } else {
            moved = true;
            const std::string oldKey = NodePath(node);
            const std::string newKey = joinKey(NodePath(target), node->Caption);
            RetargetPanelPaths(from, to, !image);
            if (image)
                MoveBorrowKeys(oldKey, newKey);
            else
                MoveBorrowKeysUnder(node, oldKey, newKey);
            tree.moveNode(node, target, -1);
        }
    }
    // The tree is sorted on every path, including failures.
    SortTreeNodes(tree.root(), sortByName);
    return moved;
}

TreeNode* CreateCategory(ImagesTree& tree, TreeNode* selected, std::string name, bool sortByName)
{
    if (selected == nullptr)
        return nullptr;
    TreeNode* parent = IsImageNode(selected) ? selected->Parent : selected;
    if (name.empty()) {
        // The generator is seeded once per process. A random name that already exists makes mkdir
        // fail, and null is returned.
        static std::mt19937 random{std::random_device{}()};
        name = "New Folder " + std::to_string(std::uniform_int_distribution<int>(0, 99)(random));
    }
    if (!IsValidTreeName(name))
        return nullptr;
    const std::string path = CollapseSeparators(NodeAbsolutePath(parent) + "/" + name, 3, SepBoth);
    // Permissions 0777 are reduced by the process umask.
    if (::mkdir(path.c_str(), 0777) != 0) {
        LogLine("[ERROR] Create folder " + path + ": " + systemErrorText(errno));
        return nullptr;
    }
    TreeNode* node = tree.addChild(parent, name, TREE_ICON_CATEGORY);
    SortTreeNodes(tree.root(), sortByName);
    return node;
}

bool DeleteTreeNode(ImagesTree& tree, TreeNode* node)
{
    LogLine("Delete Click");
    if (node == nullptr || node->Parent == nullptr)
        return false;
    const bool image = IsImageNode(node);
    const std::string path = NodeAbsolutePath(node);
    std::string error;
    // An image goes to the trash as a category does: a catalogue is never
    // lost to one key.
    if (!moveToTrash(path, &error)) {
        LogLine("[ERROR] Delete " + path + ": " + error);
        return false;
    }
    // Slots are unloaded only after the trash move succeeded, so a failed delete leaves them
    // loaded.
    UnloadImagesUnder(path, !image);
    tree.removeNode(node);
    return true;
}

PasteResult PasteTreeNode(ImagesTree& tree, TreeNode* moved, TreeNode* selected, bool cut)
{
    LogLine("Paste Click");
    statistics().add("Tree.Paste", 1);
    PasteResult result;
    if (moved == nullptr || moved->Parent == nullptr || selected == nullptr) {
        result.error = "nothing to paste";
        return result;
    }
    TreeNode* target = IsImageNode(selected) ? selected->Parent : selected;
    result.target = NodePath(target);
    const std::string folder = NodeAbsolutePath(target);
    const bool image = IsImageNode(moved);
    const std::string ext = image ? NodeImageExtension(moved) : std::string();
    const std::string from = NodeAbsolutePath(moved);
    // This also blocks copying a category into its own subtree.
    if (isInside(target, moved)) {
        result.error = "a folder cannot be pasted into itself";
        return result;
    }

    if (!cut) {
        // A copy leaves the model untouched; copyInto picks the free name and reports it in
        // newPath, and reload tells the window to rebuild.
        result.ok = copyInto(from, folder, moved->Caption, ext, &result.newPath, &result.error);
        result.reload = result.ok;
        return result;
    }
    // A cut onto its own parent is a success with no disk change, and newPath is the source.
    if (target == moved->Parent) {
        result.ok = true; // already there
        result.newPath = from;
        return result;
    }
    // freePath may return a name that differs from the caption when the target already holds one.
    std::string to = freePath(folder, moved->Caption, ext);
    int err = 0;
    if (!renameNoReplace(from, to, &err)) {
        // EXDEV means source and target are on different file systems; any other error stops the
        // move with nothing changed.
        if (err != EXDEV) {
            result.error = "move failed: " + systemErrorText(err);
            return result;
        }
        // Another file system: copy, and delete the source only once the copy
        // is complete.
        if (!copyInto(from, folder, moved->Caption, ext, &to, &result.error))
            return result;
        std::error_code ec;
        fs::remove_all(from, ec);
        if (ec)
            LogLine("[ERROR] Paste: source not removed after copying: " + ec.message());
    }
    result.ok = true;
    result.newPath = to;

    // The caption comes from the final name minus the extension: "disk (2)" plus the extension
    // becomes "disk (2)". For a category the extension is empty, so the whole name is used.
    std::string caption = fileNameOfPath(to);
    caption.resize(caption.size() - ext.size());
    const std::string oldKey = NodePath(moved);
    const std::string newKey = joinKey(result.target, caption);
    RetargetPanelPaths(from, to, !image);
    if (image) {
        MoveBorrowKeys(oldKey, newKey);
    } else {
        MoveBorrowKeysUnder(moved, oldKey, newKey);
    }
    moved->Caption = caption;
    // Index 0 puts an image first; -1 puts a category last.
    tree.moveNode(moved, target, image ? 0 : -1);
    return result;
}
