// Walking folder trees as a scan and a folder search do: entries with their
// own status, links never followed, hidden folders not entered, masks and
// excluded folders applied on the way.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

// Calls visit for every entry of the folder path but "." and "..", with the
// entry's own status (links not followed) and the open folder's descriptor
// for a further fstatat. False when the folder cannot be opened.
using FolderEntryVisitor =
    std::function<void(int folderFd, std::string_view name, struct stat& status)>;
bool ForEachFolderEntry(const std::string& path, const FolderEntryVisitor& visit);

// Attributes of a walk entry.
inline constexpr uint32_t EntryHidden = 0x02; // name begins with "."
inline constexpr uint32_t EntryDirectory = 0x10;
inline constexpr uint32_t EntrySymlink = 0x400;  // reported, never followed
inline constexpr uint32_t EntryRegular = 0x1000; // a plain file
inline constexpr uint32_t EntrySpecial = 0x2000; // FIFO, socket or device

// What the walk found for a file (the entry's own data, links not followed).
struct WalkEntry
{
    std::string Name;
    int64_t Size = 0;
    int64_t ModifiedSeconds = 0; // last write, seconds since 1970-01-01 UTC
    uint32_t ModifiedNanoseconds = 0;
    uint32_t Attributes = 0;
};

// relPath is logical: a backslash and the names below the root ("\music\a.mp3").
using WalkFileCallback = std::function<void(const std::string& relPath, const WalkEntry& entry)>;
// relPath as above ("\music"); the root itself is "\" or "" (see rootMark).
using WalkFolderCallback = std::function<void(const std::string& relPath, const std::string& name)>;

// Walks root (a native path) depth-first: the folder callback for the root,
// the root's files, then each sub-folder in file-system order: its callback,
// and when recursive, its files and its own sub-folders. Files matching
// fileMask (any letter case; "*.*" is everything) are reported, hidden ones
// too; hidden folders (names beginning with ".") are not entered. Symbolic
// links are reported as files and never followed. A non-empty includeMasks
// list keeps only names (as found) matching one of its masks; a name whose
// lower-cased form matches one of excludeMasks is dropped. excludedFolders
// holds native full paths (root + "/" + sub path, compared without regard to
// case) skipped with everything below. A folder that cannot be read
// contributes nothing. Paths handed to the callbacks are never cut.
void WalkFolder(const std::string& root, std::string_view fileMask, const WalkFileCallback& onFile,
                const WalkFolderCallback& onFolder, bool recursive,
                const std::vector<std::string>& excludedFolders,
                const std::vector<std::string>& excludeMasks,
                const std::vector<std::string>& includeMasks, bool rootMark);

// WalkFolder with mask "*.*", no exclusions or include masks, root mark set.
void WalkFolderSimple(const std::string& root, const WalkFileCallback& onFile,
                      const WalkFolderCallback& onFolder, bool recursive);
