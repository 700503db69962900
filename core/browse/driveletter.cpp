/*
 * Rewrites the scan root stored in each catalog image when its source moves from one drive letter
 * or folder prefix to another. The helpers normalise a prefix, test whether a root lies on it at a
 * path-component boundary, and join what follows the prefix onto the target in the target's
 * separator style; ChangedRoot combines them for one root. ImageRootsForChange gathers roots from
 * loaded slots and from image files on disk that are not loaded, which RootPrefixesInUse and
 * PreviewDriveChange summarise for the user. RunDriveChange first loads every image into the
 * slots, then rewrites roots there and saves when asked.
 */
#include "core/browse/driveletter.h"

#include "base/globals.h"
#include "base/logs.h"
#include "base/paths.h"
#include "base/text.h"
#include "base/ui.h"
#include "core/catalog/fsi.h"
#include "core/catalog/registry.h"
#include "core/settings/lang.h"
#include "core/settings/settings.h"

#include <algorithm>
#include <set>

namespace {

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

char upper(char c)
{
    // ASCII only: any byte outside 'a'..'z' comes back unchanged, so non-Latin letters never count
    // as drives.
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string readRoot(KvsDB* db)
{
    std::string root;
    // Reads the same key with the same arguments that RunDriveChange writes, so a read and the
    // later write address one value.
    kvsq_dsReadString(db, FSI_PATH_ROOT_DEFAULT, "", 1, 4, &root);
    return root;
}

// The separators of text turned into sep.
std::string withSeparators(std::string_view text, char sep)
{
    std::string out(text);
    for (char& c : out) {
        if (isSeparator(c))
            c = sep;
    }
    return out;
}

} // namespace

bool IsDriveLetterRoot(std::string_view text)
{
    // Only the first byte is checked as a letter: "d:\Music" passes, while "1:" and a bare "D" do
    // not.
    if (text.size() < 2 || text[1] != ':')
        return false;
    const char c = upper(text[0]);
    return c >= 'A' && c <= 'Z';
}

std::string NormalizeRootPrefix(std::string_view prefix)
{
    std::string p = TrimText(prefix);
    // A drive is reduced only when nothing but separators follow it: "d:\\" becomes "D:", but
    // "d:\Music" stays as written and IsRootPrefix rejects it later.
    if (IsDriveLetterRoot(p) && p.find_first_not_of("/\\", 2) == std::string::npos)
        return std::string{upper(p[0]), ':'};
    // Trailing slashes are dropped only from forward-slash paths, and at least one character is
    // kept, so "///" becomes "/" and "//server/" becomes "//server".
    if (!p.empty() && p.front() == '/') {
        while (p.size() > 1 && p.back() == '/')
            p.pop_back();
    }
    return p;
}

bool IsRootPrefix(std::string_view prefix)
{
    if (IsDriveLetterRoot(prefix))
        return prefix.size() == 2;
    // "//server" is a network path, not a folder of this machine.
    return !prefix.empty() && prefix.front() == '/' && prefix.substr(0, 2) != "//";
}

bool RootOnPrefix(std::string_view root, std::string_view prefix)
{
    if (!IsRootPrefix(prefix))
        return false;
    // prefix[0] is already upper case after normalising, so only the root's letter needs folding.
    if (IsDriveLetterRoot(prefix))
        return IsDriveLetterRoot(root) && upper(root[0]) == prefix[0];
    if (root.substr(0, 2) == "//")
        return false;
    if (prefix == "/")
        return !root.empty() && root.front() == '/';
    // The boundary test keeps "/mnt/cd" from catching "/mnt/cdrom": the match is either the whole
    // root or continues with '/'.
    return root.substr(0, prefix.size()) == prefix &&
           (root.size() == prefix.size() || root[prefix.size()] == '/');
}

std::string MoveRoot(std::string_view root, std::string_view prefix, std::string_view target)
{
    // For "/" the whole root is the rest, so its leading slash stays and later supplies the
    // separator after the target.
    std::string_view rest;
    if (IsDriveLetterRoot(prefix))
        rest = root.substr(2);
    else if (prefix != "/")
        rest = root.substr(prefix.size());
    else
        rest = root;

    // Example: root "/mnt/cd/Music", prefix "/mnt/cd", target "E:" gives rest "/Music" and so
    // "E:\Music"; root "d:\Music" on "D:" becomes "E:\Music" unchanged in separators.
    if (IsDriveLetterRoot(target)) {
        // A folder's rest turns to backslashes; a drive's rest stays as it was.
        return std::string(target) +
               (IsDriveLetterRoot(prefix) ? std::string(rest) : withSeparators(rest, '\\'));
    }
    // Example: root "D:Music" on "D:" to "/mnt/cd" gives tail "Music", so a '/' is inserted to
    // give "/mnt/cd/Music"; target "/" with tail "/Music" gives "/Music"; a bare "D:" gives the
    // target itself.
    const std::string tail = withSeparators(rest, '/');
    if (tail.empty())
        return std::string(target);
    std::string out = target == "/" ? std::string() : std::string(target);
    if (tail.front() != '/')
        out += '/';
    return out + tail;
}

bool IsDriveChangeValid(const DriveChange& change)
{
    const std::string from = NormalizeRootPrefix(change.from);
    const std::string to = NormalizeRootPrefix(change.to);
    // With all set, from may be empty or unusable; the comparison uses normalised forms, so "d:\"
    // against "D:" counts as no change.
    return IsRootPrefix(to) && (change.all || IsRootPrefix(from)) && from != to;
}

std::optional<std::string> ChangedRoot(std::string_view root, const DriveChange& change)
{
    if (root.empty() || !IsDriveChangeValid(change))
        return std::nullopt;
    const std::string to = NormalizeRootPrefix(change.to);
    // Every folder lies on "/", so only another target can hold a root already.
    if (to != "/" && RootOnPrefix(root, to))
        return std::nullopt;
    // The from prefix is tried before the all fallback, so a root on from follows from's mapping;
    // an unusable from never matches, since RootOnPrefix rejects it.
    const std::string from = NormalizeRootPrefix(change.from);
    if (RootOnPrefix(root, from))
        return MoveRoot(root, from, to);
    // The prefix is built from the root's own letter, so any drive letter moves to the target.
    if (change.all && IsDriveLetterRoot(root))
        return MoveRoot(root, std::string{upper(root[0]), ':'}, to);
    return std::nullopt;
}

std::vector<ImageRoot> ImageRootsForChange(const std::string& folder)
{
    std::vector<ImageRoot> roots;
    // Loaded slots come first, in slot order, and their roots include changes not yet saved.
    for (int32_t slot = 0; slot < SLOT_COUNT; ++slot) {
        if (Slots[slot].Loaded)
            roots.push_back({Slots[slot].ImageFile, Slots[slot].Title, readRoot(&Slots[slot].DB)});
    }
    std::string base = ExcludeTrailingSeparators(folder, SepBoth);
    for (const ImageFileEntry& f : CollectImageFiles(folder)) {
        const std::string file = base.empty() ? f.RelPath : base + f.RelPath;
        // A file already loaded is skipped, so each image appears once and its root comes from the
        // slot.
        if (FindSlotByFile(file, -1) >= 0)
            continue;
        KvsDB db{};
        // Every database is destroyed after reading, whether or not it turned out to be an image.
        kvs_dbLoad(&db, file, FSI_LOAD_MODE);
        if (IsFsiImage(&db)) {
            std::string title;
            kvso_sGet(&db, 0, &title);
            roots.push_back({file, std::move(title), readRoot(&db)});
        }
        kvs_dbDestroy(&db);
        ui().processEvents();
    }
    return roots;
}

std::vector<std::string> RootPrefixesInUse(const std::vector<ImageRoot>& roots)
{
    std::set<std::string> letters;
    std::set<std::string> folders;
    for (const ImageRoot& r : roots) {
        // Any letter root collapses to its drive alone; the folders after it are not offered.
        if (IsDriveLetterRoot(r.root)) {
            letters.insert(std::string{upper(r.root[0]), ':'});
            continue;
        }
        const std::string root = NormalizeRootPrefix(r.root);
        if (!IsRootPrefix(root) || root == "/")
            continue;
        // Search starts at 1 to skip the leading slash. Example: "/mnt/cd/Music" adds "/mnt" and
        // "/mnt/cd" here, then itself below.
        for (std::size_t cut = root.find('/', 1); cut != std::string::npos;
             cut = root.find('/', cut + 1))
            folders.insert(root.substr(0, cut));
        folders.insert(root);
    }
    // Both sets are sorted and hold each entry once; letters are placed before folders.
    std::vector<std::string> prefixes(letters.begin(), letters.end());
    prefixes.insert(prefixes.end(), folders.begin(), folders.end());
    return prefixes;
}

DrivePreview PreviewDriveChange(const std::vector<ImageRoot>& roots, const DriveChange& change)
{
    DrivePreview preview;
    std::set<std::string> changedRoots;
    for (const ImageRoot& r : roots) {
        ++preview.images;
        if (ChangedRoot(r.root, change)) {
            ++preview.changed;
            // Distinct roots are counted by their stored text. Example: two images on "D:\Music"
            // and one on "D:\Films" with D: to E: give images 3, changed 3, roots 2.
            changedRoots.insert(r.root);
        }
    }
    preview.roots = static_cast<int32_t>(changedRoots.size());
    return preview;
}

DriveChangeResult RunDriveChange(const DriveChange& change, const DriveMemo& memo)
{
    DriveChangeResult result;
    if (!IsDriveChangeValid(change))
        return result;
    const auto say = [&memo](const std::string& line) {
        if (memo)
            memo(line);
        ui().processEvents();
    };
    LogLine("DriveChange() " + change.from + " -> " + change.to);
    result.ran = true;
    StatAdd("U10.GO", 1);
    say(LP_String(10020));
    // Loading everything first means that the slot loop below reaches every image file, not only
    // those that were open.
    Images_LoadAll(ImagesFolder);
    say(LP_String(10021));

    for (int32_t slot = 0; slot < SLOT_COUNT; ++slot) {
        VirtualPanel& p = Slots[slot];
        if (!p.Loaded)
            continue;
        ++result.loaded;
        const std::string root = readRoot(&p.DB);
        const std::optional<std::string> moved = ChangedRoot(root, change);
        if (!moved)
            continue;
        // Marking the slot modified keeps the change visible and pending even when it is not
        // saved.
        kvs_dsWriteString(&p.DB, FSI_PATH_ROOT_DEFAULT, *moved, 1, 4);
        p.Modified = true;
        ++result.changed;
        say(LP_Format(10022, {p.Title}));
        say("    " + root + "  \xE2\x86\x92  " + *moved);
        // Only an SaveFSI result of SAVEFSI_OK counts as saved; with saveAll false nothing is
        // saved and saved stays 0.
        if (change.saveAll && SaveFSI(slot) == SAVEFSI_OK) {
            ++result.saved;
            say(LP_Format(10023, {p.Title}));
        }
    }
    say("---");
    say(LP_Format(10024, {result.changed, result.loaded}));
    ui().refreshPanels();
    LogLine("DriveChange() end");
    return result;
}
