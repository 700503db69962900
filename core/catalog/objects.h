// Access to the objects of a loaded image: one object's facts, walks over the
// object tree, the list of the current folder level, entering and leaving
// folders, real paths, removal and comments. Images may be damaged or odd
// (lists that hold an ancestor, deep nesting, nodes of the wrong kind): every
// reader checks kinds before use and every walk is bounded.
#pragma once

#include "platform/kvs/kvs.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The facts of one object.
struct TGOI
{
    std::string Name;        // item 0
    int32_t Kind = 0;        // 2 folder, 1 file, 0 not filled
    int64_t Size = 0;        // item 2 of a file; 0 for folders and when absent
    std::string Description; // item 1; empty when absent
    double Time = 0.0;       // item 3 of a file as a date-time; 0 when absent or 0
    int32_t Mask = 0;        // the object's mask id
};

inline constexpr int32_t GOI_KIND_NONE = 0;
inline constexpr int32_t GOI_KIND_FILE = 1;
inline constexpr int32_t GOI_KIND_FOLDER = 2;

// Reads an object of the slot (-1: CurrentImage). False when the slot is not
// loaded, the id is no object, or its mask is neither image mask. Logs
// "GOI()" on every call.
bool GOI(int32_t id, TGOI& info, int32_t slot);

// The record the walk hands to its callbacks.
struct fsiObject
{
    KvsDB* DB = nullptr;
    int32_t Slot = 0;
    // Folder names from the walk's start down to the object's parent, each
    // preceded by a backslash; empty at the start level.
    std::string Path;
    int32_t List = 0; // the list holding the object
    int32_t Id = 0;
    std::string Name;    // item 0, at most 255 characters
    int32_t Time = 0;    // packed date-time of a file, 0 when absent
    int64_t Size = 0;    // file size, 0 when absent and for folders
    std::string Diz;     // description
    int32_t Link = 0;    // a folder's children list, 0 for a file
    bool Folder = false; // set by ListObjects: a folder (its Link may still be 0)
    // The entries list of an archive file (ListObjects given the archives,
    // and EnumerateObjects with ENUM_ARCHIVES); 0 for any other object.
    int32_t Contents = 0;
    // How many archives lie between the walk's start and the object: above 0
    // for an entry inside an archive (only walks with ENUM_ARCHIVES meet one).
    int32_t ArchiveDepth = 0;
};

// Callbacks see the record filled for one object; it is valid during the call.
using FsiCallback = std::function<void(const fsiObject&)>;

// Flag bits of EnumerateObjects.
inline constexpr int32_t ENUM_FOLDER_NAMES = 1; // read folder names (and build Path)
inline constexpr int32_t ENUM_FOLDER_DIZ = 2;   // read folder descriptions
inline constexpr int32_t ENUM_UNUSED_4 = 4;     // no effect
inline constexpr int32_t ENUM_ARCHIVES = 8;     // enter archives after their file

// Deepest folder level below the start a walk goes to; deeper objects are
// not reported (no file system a scan reads nests this deep).
inline constexpr int32_t MAX_WALK_DEPTH = 4096;

// Walks the slot's objects in pre-order from start (-1: the "image" list; a
// folder object: its children; any other id: taken as a list). The folder
// callback sees every folder before its contents; the file callback, when
// given, every file. flag is set to true first; a callback that clears it (it
// may capture it) stops the walk. Nothing happens for a slot that is not
// loaded or is locked. Every children list is walked at most once.
void EnumerateObjects(int32_t slot, const FsiCallback& onFolder, const FsiCallback& onFile,
                      fsiObject& record, bool& flag, int32_t start, int32_t flags);

// One level only: every folder and file of list, in list order, with all
// fields read (folder names and descriptions included, Path left empty).
// Same rules for slots as EnumerateObjects. With archives (the slot's, made
// once by a caller listing many levels), archive files get their Contents.
class ArchiveIndex;
void ListObjects(int32_t slot, int32_t list, const FsiCallback& onObject, fsiObject& record,
                 bool& flag, const ArchiveIndex* archives = nullptr);

// Sum of the sizes of every file below the folder object, sub-folders
// included.
int64_t FolderTotal(int32_t slot, int32_t folderObject);

// CountImageContent: the totals of a whole image, from its "image" list
// down: folders, files, the sum of the file sizes, and the oldest and newest
// file times (packed; 0 when no file has a valid time). All 0 for an image
// that is not "FSI Std". The image properties and kodal-cli info show these.
struct ImageTotals
{
    int64_t folders = 0;
    int64_t files = 0;
    int64_t size = 0;
    int32_t oldest = 0;
    int32_t newest = 0;
};
ImageTotals CountImageContent(int32_t slot);

// Items read with kvs_oRead. A text item as text: plain texts where the store
// keeps them, variants converted into converted, numbers and lists as no
// text. A number item as a number: texts holding one count too.
// Inline: listings and searches read millions of items.
inline std::string_view ItemText(KvsDB* db, const KvsItemValue& item, std::string& converted)
{
    if (item.kind == KVS_KIND_TEXT)
        return {item.text, static_cast<std::size_t>(item.length)};
    converted.clear();
    if (item.kind != 0)
        kvso_sGet(db, item.id, &converted);
    return converted;
}

inline int64_t ItemNumber(KvsDB* db, const KvsItemValue& item)
{
    if (item.kind == 0 || item.kind == KVS_KIND_INT32 || item.kind == KVS_KIND_INT64)
        return item.number;
    int64_t value = 0;
    if (kvs_iGet(db, item.id, &value) != KVS_OK)
        value = 0;
    return value;
}
// An object's item by index as text into out (its capacity is kept); empty
// when the item is absent.
void ReadItemText(KvsDB* db, int32_t object, int32_t index, std::string& out);
// total + size for running totals: a negative size (only a damaged image has
// one) adds nothing, and the sum stops at the largest 64-bit value.
int64_t AddSize(int64_t total, int64_t size);

// The list of children at the database's current level: NavStack entry 0 at
// level 0, the children list of the current folder object above it; 0 when
// the database is no "FSI Std" image or the level holds no list.
int32_t CurrentList(KvsDB* db);

// Results of EnterFolder.
inline constexpr int32_t ENTER_OK = 0;
inline constexpr int32_t ENTER_NOT_FOLDER = 1; // a file: the caller opens it
inline constexpr int32_t ENTER_REFUSED = 255;

// Enters the object (the focused row's) of CurrentImage when it is a folder
// or an archive with contents. 255 when there is no current, loaded, unlocked image, the id is no
// object, or the navigation is at its deepest level; 1 for a file (level unchanged); 0 entered (the
// caller refills the list and selects its first row).
int32_t EnterFolder(int32_t object);

// The navigation level of the outermost archive the slot's current level is
// in (1 .. NavDepth); 0 outside archives.
int32_t ArchiveLevel(int32_t slot);

// Goes one level up in CurrentImage when it is loaded and below its root:
// calls beforeLeave (the window commits the comment being edited), leaves,
// and returns the folder object just left, so the caller can refill the list
// and select that folder's row. 0 when nothing was done.
int32_t LeaveFolder(const std::function<void()>& beforeLeave = {});

// The real path of the slot's current folder level, ending in separator:
// "roots/default", then the name of every folder entered, each followed by
// separator; inside an archive, the folder that holds the archive. The file system wants "/"
// (NativeSeparator); windows showing the path pass the image's own separator. When the image has no
// root, the user is asked for one (string 3100) and it is stored. Empty when the slot is not
// loaded, the user cancels, or a folder name cannot be a real name (empty,
// "." or "..", or holding "/").
std::string ObjectBasePath(int32_t slot, std::string_view separator);
inline constexpr std::string_view NativeSeparator = "/";
// ObjectBasePath + the object's name; empty when either cannot be made.
// Inside an archive, the archive's own path: what can be opened of an entry.
std::string ObjectRealPath(int32_t slot, int32_t object, std::string_view separator);
// Whether a catalogued name can name an entry of a real folder (it must not
// climb out of or skip through folders).
bool IsSafeObjectName(std::string_view name);

// Removes the object from list and deletes it with everything below; marks
// the slot modified. False (nothing changed) when the slot is not loaded or
// locked, the id is no object, or the list does not hold it.
bool RemoveObject(int32_t slot, int32_t list, int32_t object);

// Sets the object's description. An empty or all-blank text creates no item;
// the same text again changes nothing. True when something was written (the
// slot is then modified and a report view shows the text in the row's
// description cell, control characters as blanks). A text written here was
// typed by the user: the object is listed in "typed" (below), so that a
// rescan keeps it rather than what a description file says.
bool SetObjectComment(int32_t slot, int32_t object, std::string_view text);

// The objects whose description the user typed: the "typed" list under the
// top, made by the first such description (an image without one is the image
// it always was; older readers never look there). Sorted; ids that are no
// longer objects are left out.
inline constexpr std::string_view FSI_PATH_TYPED = "typed";
std::vector<int32_t> TypedComments(KvsDB* db);
void MarkTypedComment(KvsDB* db, int32_t object);

// Sets ".conf/info/diz" when no content-list row is selected (rowSelected is
// the window's state), the slot is a loaded image and the text differs. True
// when written.
bool SetImageComment(int32_t slot, std::string_view text, bool rowSelected);

// Finds an object by a path of names inside the image ("a\b\c.txt" or
// "a/b/c.txt"; a leading separator is allowed). Names match exactly first,
// else without regard to letter case. 0 when not found; the "image" list's
// own id for an empty path. names, when given, receives the names as stored,
// one per level.
int32_t FindObjectByPath(int32_t slot, std::string_view path,
                         std::vector<std::string>* names = nullptr);
