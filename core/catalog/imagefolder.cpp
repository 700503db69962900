// The Images folder as a whole: its image files in load order (sub-folders
// first, names in the order a user's file manager shows them) and loading
// them all at start, read ahead on two threads.
#include "base/folderwalk.h"
#include "base/globals.h"
#include "base/logs.h"
#include "base/ui.h"
#include "core/catalog/fsi.h"
#include "core/catalog/readahead.h"
#include "core/catalog/registry.h"
#include "core/settings/lang.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

AfterLoadAllHandler g_afterLoadAll = nullptr;

void loadAllTrace(std::string_view text)
{
    std::string line = "Images_LoadAll()> ";
    line += text;
    LogTrace(line);
}

// Names ordered without regard to letter case; names equal that way keep a
// fixed order by their bytes.
bool lessNoCase(const std::string& a, const std::string& b)
{
    const std::string ka = kodal::text::foldKey(a);
    const std::string kb = kodal::text::foldKey(b);
    if (ka != kb)
        return ka < kb;
    return a < b;
}

// Order with regard to letter case as a user's locale sorts: alphabetical
// first, then at the first letter that differs only in case, the lower-case
// one first.
bool lessWithCase(const std::string& a, const std::string& b)
{
    const std::string ka = kodal::text::foldKey(a);
    const std::string kb = kodal::text::foldKey(b);
    if (ka != kb)
        return ka < kb;
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t ca = kodal::text::decode(a, i);
        const char32_t cb = kodal::text::decode(b, j);
        if (ca != cb) {
            const bool lowerA = kodal::text::toLower(ca) == ca;
            const bool lowerB = kodal::text::toLower(cb) == cb;
            if (lowerA != lowerB)
                return lowerA;
            return ca < cb;
        }
    }
    return a < b;
}

struct FolderListing
{
    std::vector<std::string> folders;
    std::vector<ImageFileEntry> files; // RelPath holds the bare name here
};

// One folder's entries: real sub-folders (symbolic links are never followed
// into) and the entries whose name holds ".fsi.kvs". Each found folder is
// recorded in seen (device, inode) so a bind-mount loop is walked once.
FolderListing listFolder(const std::string& path)
{
    FolderListing out;
    ForEachFolderEntry(path, [&out](int fd, std::string_view name, struct stat& st) {
        if (S_ISDIR(st.st_mode)) {
            out.folders.emplace_back(name);
            return;
        }
        if (!HasImageExtensionInside(name))
            return;
        // A link's size is that of what it points to, for the progress bar.
        if (S_ISLNK(st.st_mode)) {
            struct stat target
            {
            };
            if (::fstatat(fd, std::string(name).c_str(), &target, 0) == 0 &&
                !S_ISDIR(target.st_mode))
                st = target;
        }
        out.files.push_back({std::string(name), S_ISREG(st.st_mode) ? st.st_size : 0});
    });
    std::sort(out.folders.begin(), out.folders.end(), lessNoCase);
    std::sort(out.files.begin(), out.files.end(),
              [](const ImageFileEntry& a, const ImageFileEntry& b) {
                  return lessWithCase(a.RelPath, b.RelPath);
              });
    return out;
}

std::string withoutTrailingSlashes(const std::string& folder)
{
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/')
        f.pop_back();
    return f;
}

std::string joinNative(const std::string& folder, std::string_view rel)
{
    if (folder == "/")
        return std::string(rel);
    std::string out = folder;
    out += rel;
    return out;
}

} // namespace

void setAfterLoadAllHandler(AfterLoadAllHandler handler)
{
    g_afterLoadAll = handler;
}

AfterLoadAllHandler afterLoadAllHandler()
{
    return g_afterLoadAll;
}

std::vector<ImageFileEntry> CollectImageFiles(const std::string& folder)
{
    const std::string root = withoutTrailingSlashes(folder);
    std::vector<ImageFileEntry> result;
    // Explicit stack: each frame is a folder whose sub-folders are walked
    // one by one before its own image files are taken.
    struct Frame
    {
        std::string rel; // "" for the root, else "/a/b"
        FolderListing listing;
        std::size_t next = 0;
    };
    std::set<std::pair<dev_t, ino_t>> seen;
    auto enter = [&](std::string rel, std::vector<Frame>& stack) {
        const std::string full = joinNative(root, rel.empty() ? std::string_view("/") : rel);
        struct stat st
        {
        };
        if (::stat(full.c_str(), &st) != 0 || !seen.insert({st.st_dev, st.st_ino}).second)
            return;
        FolderListing listing = listFolder(rel.empty() ? root : full);
        stack.push_back({std::move(rel), std::move(listing), 0});
    };
    std::vector<Frame> stack;
    enter("", stack);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next < top.listing.folders.size()) {
            std::string rel = top.rel + "/" + top.listing.folders[top.next++];
            enter(std::move(rel), stack);
            continue;
        }
        for (ImageFileEntry& f : top.listing.files)
            result.push_back({top.rel + "/" + f.RelPath, f.Size});
        stack.pop_back();
    }
    return result;
}

void Images_LoadAll(const std::string& folder)
{
    LogLine("Images_LoadAll()");
    LogTrace("");
    loadAllTrace("begin");

    const std::string root = withoutTrailingSlashes(folder);
    const std::vector<ImageFileEntry> files = CollectImageFiles(root);
    int64_t total = 0;
    for (const ImageFileEntry& f : files)
        total += f.Size;

    ui().splashStart();
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const ImageFileEntry& f : files)
        paths.push_back(joinNative(root, f.RelPath));
    // Without threads (or with reading ahead off) each file loads in turn.
    std::optional<ImageReadAhead> ahead;
    if (ImagesLoadAhead())
        ahead.emplace(paths);
    int64_t done = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const ImageFileEntry& f = files[i];
        std::string shown = ImageDisplayName(f.RelPath);
        if (!shown.empty() && shown.front() == '/')
            shown.erase(0, 1);
        ui().splashText(LP_Format(3110, {shown}));
        const int32_t slot = FirstFreeSlot();
        if (slot < 0) {
            // Said once; the remaining files are not even tried.
            LogLine("[ERROR] Images_LoadAll() all image slots are in use");
            ui().message(LP_String(3107), {}, UiIcon::Warning);
            break;
        }
        std::optional<ImageReadAhead::Item> read;
        if (ahead)
            read = ahead->takeNext();
        LoadFSI(paths[i], slot, nullptr, read ? read->db.get() : nullptr);
        done += f.Size;
        ui().splashProgress(total > 0 ? static_cast<double>(done) / static_cast<double>(total)
                                      : 1.0);
    }

    loadAllTrace("update all");
    ui().splashText(LP_String(3111));
    ui().updateImagesCombo();
    ui().updatePanel();
    ui().splashStop();
    loadAllTrace("end");
    LogTrace("");
    // Entries of images outside a single category must stay.
    if (root == withoutTrailingSlashes(ImagesFolder) && g_afterLoadAll != nullptr)
        g_afterLoadAll();
    LogLine("Images_LoadAll() end");
}
