// Small shared operations on texts, paths, wildcard masks and folder trees.
// Texts are UTF-8; positions count from 1. Nothing here shows a window or
// touches a store database; only the stopwatch keeps state.
#pragma once

#include "base/logs.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// Separator flags: which characters count as path separators.
inline constexpr int SepSlash = 1;
inline constexpr int SepBackslash = 2;
inline constexpr int SepBoth = 3;

// Removes leading and trailing characters with codes 0 to 32.
std::string TrimText(std::string_view text);

// Every character below code 32 becomes a blank.
std::string ReplaceControlChars(std::string_view text);

// A text edited in a window (lines end with LF) in the line breaks of the
// text it was made from: when stored breaks lines with CR LF (descriptions
// made on Windows), so does the result.
std::string KeepLineBreaks(std::string_view edited, std::string_view stored);

// Splits text at every separator into target (cleared first), trimming each
// part when trim is set and dropping empty parts when skipEmpty is set.
// Returns the number of entries. An empty separator splits nothing: the whole
// text is the only part.
int SplitText(std::string_view text, std::string_view separator, std::vector<std::string>& target,
              bool trim, bool skipEmpty);

std::string ExcludeTrailingSeparators(std::string_view text, int flags);
std::string ExcludeLeadingSeparators(std::string_view text, int flags);
// The text ending with c: an empty text gives c alone.
std::string IncludeTrailingChar(std::string_view text, char c);
// Reduces runs of separators to their first character from firstPos (1-based)
// on; the characters before firstPos are kept, so "\\server" and "C:" survive.
std::string CollapseSeparators(std::string_view text, int firstPos, int flags);

// Joins parts with one separator at each joint: every part but the last loses
// its trailing separators and gets separator appended, every part but the first
// loses its leading ones. An empty middle part contributes nothing.
std::string JoinPath(std::initializer_list<std::string_view> parts, char separator, int flags);
std::string JoinPath(const std::vector<std::string>& parts, char separator, int flags);

// Wildcard match, exact characters: "*" any run (also none), "?" one
// character, that is one UTF-8 sequence or one byte that is not part of one.
// Callers wanting case-insensitive matching lower-case both sides. A mask
// ending in two or more stars needs at least one character for them ("a**"
// matches "ab" but not "a"), while "a*" matches "a". Time is linear for
// ordinary masks and never worse than name length times mask length.
bool MatchMask(std::string_view name, std::string_view mask);

// Logical catalogue paths (images, settings, lending keys, walk callbacks) use
// the backslash; the file system wants native paths.
std::string NativePath(std::string_view logical);
std::string LogicalPath(std::string_view native);
// A logical path as a person sees it: each backslash becomes separator (the
// separator shown, "/" on Linux unless set otherwise), and back.
std::string ShownPath(std::string_view logical, std::string_view separator);
std::string LogicalFromShown(std::string_view shown, std::string_view separator);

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

// The process-wide stopwatch (monotonic clock, so it survives midnight and
// clock changes): seconds since the last start, to the millisecond.
void StartStopwatch();
double StopwatchSeconds();

// The text inside the first "[" ... "]" (at most 255 characters), trimmed; a
// text without brackets is only trimmed.
std::string BracketText(std::string_view text);

// FormatValues where a variant (tag 13) shows its text conversion.
std::string FormatValuesWithVariants(const TValueList& values, std::string_view separator);
