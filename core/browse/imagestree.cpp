/*
 * Builds and edits an in-memory tree that mirrors the Images folder: sub-folders become
 * categories, non-empty files with the image ending become images, and icons come from the lending
 * state or from a folder's own icon file. Paths are derived by walking Parent links, either
 * logical with backslashes or native under ImagesFolder. ImagesTree owns its nodes through
 * unique_ptr children and recomputes indexes from a fresh pre-order walk on each call, so pointers
 * and indexes go stale after load, moveNode or removeNode. The bookkeeping functions keep loaded
 * slots and lending entries in step after files or folders change on disk, comparing paths byte
 * for byte.
 */
#include "core/browse/imagestree.h"

#include "base/folderwalk.h"
#include "base/globals.h"
#include "base/logs.h"
#include "base/paths.h"
#include "base/ui.h"
#include "core/catalog/fsi.h"
#include "core/catalog/registry.h"
#include "core/lending/lendingstore.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Byte length of prefix when text begins with it; npos otherwise. Letter case
// counts: "Rock" and "rock" are two folders on this file system.
std::size_t matchedPrefix(std::string_view text, std::string_view prefix)
{
    return text.starts_with(prefix) ? prefix.size() : std::string_view::npos;
}

bool endsWithImageExtension(std::string_view name)
{
    // The ending is compared without regard to case, so "disc.FSI.KVS" is an image too.
    return name.size() >= FSI_EXTENSION.size() &&
           kodal::text::equalsNoCase(name.substr(name.size() - FSI_EXTENSION.size()),
                                     FSI_EXTENSION);
}

// The key of a slot's image: its path below the Images folder, logical,
// without the extension's 8 characters; the whole path when it lies elsewhere.
std::string relativeKey(const std::string& imageFile)
{
    std::string rel = imageFile;
    // The trailing "/" keeps a sibling folder whose name starts with the Images folder's name from
    // being stripped.
    const std::string prefix = ImagesFolder + "/";
    if (rel.compare(0, prefix.size(), prefix) == 0)
        rel.erase(0, prefix.size());
    if (endsWithImageExtension(rel))
        rel.resize(rel.size() - FSI_EXTENSION.size());
    // The result is made comparable to NodePath, which is how FindPanelNode matches slots to
    // nodes.
    return LogicalPath(rel);
}

struct FolderEntries
{
    std::vector<std::string> images;  // file names of non-empty images
    std::vector<std::string> folders; // real folders, links not followed
};

// One folder's images and sub-folders, in name order so the unsorted tree is
// the same on every file system.
FolderEntries listFolder(const std::string& path)
{
    FolderEntries out;
    ForEachFolderEntry(path, [&out](int fd, std::string_view name, struct stat& st) {
        if (S_ISDIR(st.st_mode)) {
            out.folders.emplace_back(name);
            return;
        }
        if (!endsWithImageExtension(name))
            return;
        // A linked image counts by what it points to.
        if (S_ISLNK(st.st_mode) && ::fstatat(fd, std::string(name).c_str(), &st, 0) != 0)
            return;
        // Zero-length files and anything other than a regular file are left out.
        if (S_ISREG(st.st_mode) && st.st_size > 0)
            out.images.emplace_back(name);
    });
    std::sort(out.images.begin(), out.images.end());
    std::sort(out.folders.begin(), out.folders.end());
    return out;
}

bool isRegularFile(const std::string& path)
{
    struct stat st
    {
    };
    // stat follows links, so a link to a regular icon file also counts.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void collectImages(const TreeNode* node, std::vector<const TreeNode*>& out)
{
    for (const auto& child : node->Children) {
        if (IsImageNode(child.get()))
            out.push_back(child.get());
        collectImages(child.get(), out);
    }
}

void appendSubtree(TreeNode* node, std::vector<TreeNode*>& out)
{
    // Pre-order: a node, then each child's whole subtree, which defines the absolute index.
    out.push_back(node);
    for (const auto& child : node->Children)
        appendSubtree(child.get(), out);
}

void checkCurrentPanel()
{
    CheckCurrentImage();
    ui().checkCurrentPanel();
}

// The loaded-images list and the content list.
void refreshLists()
{
    ui().updateImagesCombo();
    ui().updatePanel();
}

} // namespace

// ---- Nodes ------------------------------------------------------------------------

TreeNodeKind NodeKind(const TreeNode* node)
{
    // A null node counts as the root.
    if (node == nullptr || node->Icon == TREE_ICON_ROOT)
        return TreeNodeKind::Root;
    // Only icons 3 to 5 are images; custom icons from TREE_ICON_CUSTOM_FIRST upward are
    // categories.
    if (node->Icon >= TREE_ICON_IMAGE && node->Icon <= TREE_ICON_IMAGE_EXPIRED)
        return TreeNodeKind::Image;
    return TreeNodeKind::Category;
}

std::string NodePath(const TreeNode* node)
{
    std::vector<const std::string*> captions;
    // The loop stops at the root (no Parent), so the root's caption is never part of the path.
    for (const TreeNode* n = node; n != nullptr && n->Parent != nullptr; n = n->Parent)
        captions.push_back(&n->Caption);
    std::string path;
    for (auto it = captions.rbegin(); it != captions.rend(); ++it) {
        // Example: captions "Rock" then "Disc" give "Rock\Disc".
        if (!path.empty())
            path += '\\';
        path += **it;
    }
    return ExcludeLeadingSeparators(path, SepBackslash);
}

std::string NodeAbsolutePath(const TreeNode* node)
{
    // Joined from the captions, not from NodePath: a file name may hold a
    // backslash on this file system.
    std::vector<const std::string*> captions;
    for (const TreeNode* n = node; n != nullptr && n->Parent != nullptr; n = n->Parent)
        captions.push_back(&n->Caption);
    std::string path = ImagesFolder;
    // Example: "Rock" and "Disc" give ImagesFolder + "/Rock/Disc" + the image's ending.
    for (auto it = captions.rbegin(); it != captions.rend(); ++it)
        path += "/" + **it;
    if (IsImageNode(node))
        path += NodeImageExtension(node);
    return path;
}

std::string NodeImageExtension(const TreeNode* node)
{
    if (node == nullptr || node->Extension.empty())
        return std::string(FSI_EXTENSION);
    return node->Extension;
}

int32_t NodeLevel(const TreeNode* node)
{
    int32_t level = 0;
    for (const TreeNode* n = node; n != nullptr && n->Parent != nullptr; n = n->Parent)
        ++level;
    return level;
}

int32_t LendingIcon(const std::string& nodePath)
{
    // Borrow works through Lending.Current: Disk is set as the key, and the GET fills Name and
    // Time2.
    Lending.Current.Disk = nodePath;
    Borrow(BORROW_GET);
    if (Lending.Current.Name == BorrowNotFound)
        return TREE_ICON_IMAGE;
    return LendingNow() >= Lending.Current.Time2 ? TREE_ICON_IMAGE_EXPIRED : TREE_ICON_IMAGE_LENT;
}

// ---- The tree ---------------------------------------------------------------------

ImagesTree::ImagesTree() : m_root(std::make_unique<TreeNode>()) {}

void ImagesTree::load(std::string_view rootCaption, bool sortByName)
{
    LogLine("Load Tree");
    // Replacing the root destroys every old node; clearing the icon list restarts custom numbering
    // at TREE_ICON_CUSTOM_FIRST.
    m_root = std::make_unique<TreeNode>();
    m_root->Caption = std::string(rootCaption);
    m_root->Icon = TREE_ICON_ROOT;
    m_customIcons.clear();

    // Each folder once: a bind mount of a parent would loop.
    std::set<std::pair<dev_t, ino_t>> seen;
    auto fill = [&](auto& self, TreeNode* node, const std::string& folder) -> void {
        struct stat st
        {
        };
        // Device and inode identify a folder; a folder that cannot be stat'ed or was seen already
        // is skipped silently.
        if (::stat(folder.c_str(), &st) != 0 || !seen.insert({st.st_dev, st.st_ino}).second)
            return;
        const FolderEntries entries = listFolder(folder);
        for (const std::string& file : entries.images) {
            // listFolder kept only names with the ending, so cut never underflows.
            const std::size_t cut = file.size() - FSI_EXTENSION.size();
            TreeNode* image = addChild(node, file.substr(0, cut), TREE_ICON_IMAGE);
            image->Extension = file.substr(cut);
            // NodePath is taken after addChild, once the parent chain is complete.
            image->Icon = LendingIcon(NodePath(image));
        }
        for (const std::string& name : entries.folders) {
            const std::string path = folder + "/" + name;
            int32_t icon = TREE_ICON_CATEGORY;
            const std::string iconFile = path + "/Kodal.ico";
            if (isRegularFile(iconFile)) {
                // Example: the third folder with an icon file gets 6 + 2 = 8, and its file is
                // m_customIcons[2].
                icon = TREE_ICON_CUSTOM_FIRST + static_cast<int32_t>(m_customIcons.size());
                m_customIcons.push_back(iconFile);
            }
            self(self, addChild(node, name, icon), path);
        }
    };
    fill(fill, m_root.get(), ImagesFolder);

    m_root->Expanded = true;
    // Images were added before folders; sorting then places categories first.
    SortTreeNodes(m_root.get(), sortByName);
    LogLine("Load Tree. End.");
}

TreeNode* ImagesTree::reload(const TreeNode* node, std::string_view rootCaption, bool sortByName)
{
    // The index is taken before load, because load destroys node; only the number survives.
    const int32_t index = absoluteIndex(node);
    load(rootCaption, sortByName);
    TreeNode* again = nodeAt(index);
    if (again != nullptr)
        again->Expanded = true;
    return again;
}

std::vector<TreeNode*> ImagesTree::displayOrder() const
{
    std::vector<TreeNode*> out;
    appendSubtree(m_root.get(), out);
    return out;
}

int32_t ImagesTree::absoluteIndex(const TreeNode* node) const
{
    // Each call walks the whole tree, so lookups cost time linear in its size.
    const std::vector<TreeNode*> order = displayOrder();
    const auto it = std::find(order.begin(), order.end(), node);
    return it == order.end() ? -1 : static_cast<int32_t>(it - order.begin());
}

TreeNode* ImagesTree::nodeAt(int32_t absoluteIndex) const
{
    const std::vector<TreeNode*> order = displayOrder();
    if (absoluteIndex < 0 || absoluteIndex >= static_cast<int32_t>(order.size()))
        return nullptr;
    return order[static_cast<std::size_t>(absoluteIndex)];
}

TreeNode* ImagesTree::findByPath(std::string_view path) const
{
    const std::vector<TreeNode*> order = displayOrder();
    // Starting at 1 skips the root, whose empty NodePath would match an empty path.
    for (std::size_t i = 1; i < order.size(); ++i) {
        if (NodePath(order[i]) == path)
            return order[i];
    }
    return nullptr;
}

TreeNode* ImagesTree::addChild(TreeNode* parent, std::string caption, int32_t icon)
{
    auto node = std::make_unique<TreeNode>();
    node->Caption = std::move(caption);
    node->Icon = icon;
    node->Parent = parent;
    // The child is appended last; the order is not sorted here.
    parent->Children.push_back(std::move(node));
    return parent->Children.back().get();
}

bool ImagesTree::moveNode(TreeNode* node, TreeNode* parent, int32_t index)
{
    if (node == nullptr || parent == nullptr || node->Parent == nullptr)
        return false;
    // Refuses a cycle: node may not be parent or any ancestor of it.
    for (const TreeNode* n = parent; n != nullptr; n = n->Parent) {
        if (n == node)
            return false;
    }
    auto& siblings = node->Parent->Children;
    const auto it = std::find_if(siblings.begin(), siblings.end(),
                                 [&](const auto& c) { return c.get() == node; });
    // Ownership is taken before erasing, so the node survives leaving its old parent.
    std::unique_ptr<TreeNode> owned = std::move(*it);
    siblings.erase(it);
    auto& target = parent->Children;
    // The index is read after removal, so within the same parent it counts positions without the
    // node.
    const auto at = index < 0 || index > static_cast<int32_t>(target.size())
                        ? target.end()
                        : target.begin() + index;
    node->Parent = parent;
    target.insert(at, std::move(owned));
    return true;
}

void ImagesTree::removeNode(TreeNode* node)
{
    if (node == nullptr || node->Parent == nullptr)
        return;
    auto& siblings = node->Parent->Children;
    // Erasing destroys the whole subtree.
    siblings.erase(std::find_if(siblings.begin(), siblings.end(),
                                [&](const auto& c) { return c.get() == node; }));
}

ImagesTree& imagesTree()
{
    // Built on the first call, then shared for the whole process.
    static ImagesTree tree;
    return tree;
}

// ---- Sorting ----------------------------------------------------------------------

void SortChildrenByKind(TreeNode* node)
{
    if (node == nullptr)
        return;
    // Categories move before everything else; within each group the order is unchanged.
    std::stable_partition(node->Children.begin(), node->Children.end(), [](const auto& c) {
        return NodeKind(c.get()) == TreeNodeKind::Category;
    });
}

void SortTreeNodes(TreeNode* node, bool byName)
{
    if (node == nullptr)
        return;
    SortChildrenByKind(node);
    if (byName) {
        auto& children = node->Children;
        const auto firstImage = std::find_if(children.begin(), children.end(), [](const auto& c) {
            return NodeKind(c.get()) != TreeNodeKind::Category;
        });
        const auto byCaption = [](const auto& a, const auto& b) {
            // Each group is sorted on its own, so categories and images never mix.
            return kodal::text::foldKey(a->Caption) < kodal::text::foldKey(b->Caption);
        };
        std::stable_sort(children.begin(), firstImage, byCaption);
        std::stable_sort(firstImage, children.end(), byCaption);
    }
    for (const auto& child : node->Children)
        SortTreeNodes(child.get(), byName);
}

// ---- Bookkeeping ------------------------------------------------------------------

int32_t RetargetPanelPaths(const std::string& oldPath, const std::string& newPath, bool folder)
{
    int32_t changed = 0;
    for (VirtualPanel& slot : Slots) {
        if (!slot.Loaded)
            continue;
        const std::size_t matched = matchedPrefix(slot.ImageFile, oldPath);
        if (matched == std::string::npos)
            continue;
        if (folder) {
            // Only below the folder: "Music" must not catch "Music 2".
            if (matched >= slot.ImageFile.size() || slot.ImageFile[matched] != '/')
                continue;
        } else if (matched != slot.ImageFile.size()) {
            continue;
        }
        // Example: oldPath ".../Old" and newPath ".../New" turn ".../Old/a.fsi.kvs" into
        // ".../New/a.fsi.kvs".
        slot.ImageFile = newPath + slot.ImageFile.substr(matched);
        ++changed;
    }
    // The lists are refreshed even when no slot changed.
    refreshLists();
    return changed;
}

bool MoveBorrowKeys(const std::string& oldKey, const std::string& newKey)
{
    LendingEntry& current = Lending.Current;
    current.Disk = oldKey;
    Borrow(BORROW_GET);
    if (current.Name == BorrowNotFound)
        return false;
    // A copy is kept because the delete goes through Current as well.
    LendingEntry entry = current;
    // The old key goes first: when entries match by their last name only,
    // both keys can be one and the same.
    current.Disk = oldKey;
    Borrow(BORROW_DELETE);
    entry.Disk = newKey;
    // Current becomes the copy with the new key, and ADD stores it.
    current = entry;
    Borrow(BORROW_ADD);
    return true;
}

void MoveBorrowKeysUnder(const TreeNode* category, const std::string& oldCategory,
                         const std::string& newCategory)
{
    std::vector<const TreeNode*> images;
    collectImages(category, images);
    for (const TreeNode* image : images) {
        // Only nodes whose icon shows lending are re-keyed, so their icons must reflect the
        // current lending state.
        if (image->Icon != TREE_ICON_IMAGE_LENT && image->Icon != TREE_ICON_IMAGE_EXPIRED)
            continue;
        const std::string oldKey = NodePath(image);
        std::string newKey = oldKey;
        const std::size_t at = oldCategory.empty() ? std::string::npos : oldKey.find(oldCategory);
        if (at != std::string::npos)
            newKey = oldKey.substr(0, at) + newCategory + oldKey.substr(at + oldCategory.size());
        // If the replacement leaves a leading backslash, for example when newCategory is empty at
        // the start, it is removed.
        MoveBorrowKeys(oldKey, ExcludeLeadingSeparators(newKey, SepBackslash));
    }
}

int32_t UnloadImagesUnder(const std::string& path, bool folder)
{
    int32_t unloaded = 0;
    int32_t i = 0;
    // i advances only on a miss, because a hit packs the slots above it down into i.
    while (i < SLOT_COUNT) {
        const VirtualPanel& slot = Slots[i];
        const std::size_t matched =
            slot.Loaded ? matchedPrefix(slot.ImageFile, path) : std::string::npos;
        const bool hit = matched != std::string::npos &&
                         (folder ? matched < slot.ImageFile.size() && slot.ImageFile[matched] == '/'
                                 : matched == slot.ImageFile.size());
        if (!hit) {
            ++i;
            continue;
        }
        // The lending entry is deleted by the slot's logical key, before the slot is unloaded.
        Lending.Current.Disk = relativeKey(slot.ImageFile);
        Borrow(BORROW_DELETE);
        // The shown slot is read before unloading, because the unload shifts the slots.
        const int32_t current = CurrentImage;
        UnloadAndPack(i); // the slots above move down; look at i again
        // The shown image moved down with its slot; when it was the one
        // deleted, the first loaded image is shown, never the image that
        // slid into its place.
        if (current > i && IsSlotLoaded(current - 1))
            CurrentImage = current - 1;
        else if (current == i)
            CurrentImage = IsSlotLoaded(0) ? 0 : -1;
        checkCurrentPanel();
        ++unloaded;
    }
    // The lists are refreshed once at the end, even when nothing was unloaded.
    refreshLists();
    return unloaded;
}

TreeNode* FindPanelNode(const ImagesTree& tree, int32_t slot)
{
    if (!IsSlotLoaded(slot))
        return nullptr;
    // Matches the slot's file as a logical path below the Images folder without the ending, the
    // same form that NodePath gives.
    return tree.findByPath(relativeKey(Slots[slot].ImageFile));
}
