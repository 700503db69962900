// Moving image roots to another drive. Every image keeps the folder it was
// scanned from in "roots/default". When a disc now mounts elsewhere, or images
// were made on another machine, the start of those roots is replaced: a drive
// letter ("D:", images made on Windows) or a folder prefix ("/mnt/cdrom"),
// matched exactly at a path-component boundary, by a target of either kind.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Whether text starts with a drive letter and a colon ("D:", "d:\Music").
bool IsDriveLetterRoot(std::string_view text);
// A prefix as the change compares it: a letter drive as "D:" (upper case,
// separators after it dropped), a folder without trailing separators ("/"
// stays "/"), blanks at the ends trimmed. Anything else (a relative name, a
// network path) comes back trimmed and is no prefix.
std::string NormalizeRootPrefix(std::string_view prefix);
// Whether a normalised prefix can be changed from or to: a letter drive alone
// or an absolute folder.
bool IsRootPrefix(std::string_view prefix);
// Whether root lies on the normalised prefix: a letter drive matches the
// root's first two characters without regard to case; a folder matches the
// whole root or its start up to a "/", letter case counting.
bool RootOnPrefix(std::string_view root, std::string_view prefix);
// root (on prefix) moved to target, both normalised: the part after the
// prefix keeps its names, its separators follow the target ("\" after a letter
// drive, "/" after a folder).
std::string MoveRoot(std::string_view root, std::string_view prefix, std::string_view target);

struct DriveChange
{
    std::string from;    // letter drive or folder to change
    std::string to;      // target letter drive or folder
    bool all = false;    // every letter drive changes as well
    bool saveAll = true; // save the changed images
};

// Whether the change can do anything: a target, something to change from,
// and the two are not the same.
bool IsDriveChangeValid(const DriveChange& change);
// The new root, or nullopt when the root stays: empty, on neither the prefix
// nor (with all) a letter drive, or already on the target.
std::optional<std::string> ChangedRoot(std::string_view root, const DriveChange& change);

// The root of one image as the change would see it.
struct ImageRoot
{
    std::string file; // native path of the image file
    std::string title;
    std::string root; // "roots/default", empty when missing
};

// What a change run would meet: every loaded image (slot order), then every
// image file under folder that is not loaded, read from its file. Files that
// are no images are left out.
std::vector<ImageRoot> ImageRootsForChange(const std::string& folder);

// The prefixes the roots use, to choose from: letter drives ("D:") first,
// then every folder a root is or lies in, except "/"; sorted, each once.
std::vector<std::string> RootPrefixesInUse(const std::vector<ImageRoot>& roots);

struct DrivePreview
{
    int32_t images = 0;  // images seen
    int32_t changed = 0; // images whose root would change
    int32_t roots = 0;   // different roots among those
};
DrivePreview PreviewDriveChange(const std::vector<ImageRoot>& roots, const DriveChange& change);

struct DriveChangeResult
{
    bool ran = false;
    int32_t changed = 0;
    int32_t loaded = 0;
    int32_t saved = 0;
};

// The change run: loads every image under ImagesFolder, changes the roots of
// the loaded images, marks them modified and saves them when asked (through
// SaveFSI, atomically; an image that cannot be saved stays modified). Each
// line of the report goes to memo, after which pending window messages run.
// Does nothing for a change that is not valid.
using DriveMemo = std::function<void(const std::string& line)>;
DriveChangeResult RunDriveChange(const DriveChange& change, const DriveMemo& memo);
