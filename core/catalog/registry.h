// The registry of loaded images: a fixed table of image slots for the whole run.
// A slot owns its store database from a successful load (or the scanner's
// creation) until it is unloaded. Slots are addressed by index only; moving a
// slot moves its database record byte for byte. Kept in registry.cpp (slots,
// loading, saving, file identity), imagefolder.cpp (the Images folder's files
// and loading them all) and closequery.cpp (the close query).
#pragma once

#include "core/catalog/fsi.h" // ImageDisplayName and the schema
#include "platform/kvs/kvs.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int32_t SLOT_COUNT = 1025;

// The message handler of every slot's database: logs "VPanel>" + text as a
// trace line.
void SlotMessageHandler(std::string_view text);

// Which file a slot's image file name named when last looked at: finding an
// image among the loaded ones then costs one stat, not one per slot.
struct ImageFileId
{
    std::string Path; // the ImageFile the id was read for; empty: not read
    uint64_t Device = 0;
    uint64_t Inode = 0;
    bool Exists = false;
};

// The image file as it was when the slot read or last wrote it: a save
// that finds the file changed since (another Kodal, another program) keeps
// both versions instead of writing over the other one.
struct ImageFileState
{
    std::string Path; // empty: not known (a new image), nothing is checked
    bool Exists = false;
    uint64_t Device = 0;
    uint64_t Inode = 0;
    int64_t Size = 0;
    int64_t ModifiedNs = 0;
    bool operator==(const ImageFileState&) const = default;
};
ImageFileState ReadImageFileState(const std::string& path);

struct VirtualPanel
{
    KvsDB DB{nullptr, 0, {}, 0, &SlotMessageHandler, nullptr, {}};
    bool Modified = false;
    int32_t Locked = 0; // non-zero: object operations refuse the slot
    bool Loaded = false;
    std::string Title;     // node 0 text
    std::string ImageFile; // full native path of the image file
    int32_t FileMaskId = 0;
    int32_t DirMaskId = 0;
    int32_t ImageDirId = 0;
    int32_t RootsId = 0;
    int32_t RpsId = 0;
    ImageFileId FileId;
    ImageFileState OnDisk;
};

extern VirtualPanel Slots[SLOT_COUNT];

// Whether slot is an index of Slots.
inline bool IsSlotIndex(int32_t slot)
{
    return slot >= 0 && slot < SLOT_COUNT;
}
// Whether slot is an index of a loaded slot.
bool IsSlotLoaded(int32_t slot);

// Results of LoadFSI.
inline constexpr int32_t LOADFSI_OK = 0;
inline constexpr int32_t LOADFSI_ALREADY = -1;
inline constexpr int32_t LOADFSI_WRONG_FORMAT = 255;
// The slot given is no slot index (FirstFreeSlot found none free).
inline constexpr int32_t LOADFSI_NO_SLOT = 254;

// Loads an image file (native path) into slot. An image whose file is already
// loaded (SameImageFile) is not loaded twice: its slot goes to *foundSlot and
// the result is LOADFSI_ALREADY (" - Already loaded." in the progress window).
// A file that is no "FSI Std" image (or cannot be read) frees the slot, shows
// "wrong FSI format" and gives LOADFSI_WRONG_FORMAT. On success
// *foundSlot = slot. With preloaded, a record the read-ahead already read the
// file into takes the place of reading it (moved into the slot, or destroyed).
int32_t LoadFSI(const std::string& fileName, int32_t slot, int32_t* foundSlot = nullptr,
                KvsDB* preloaded = nullptr);

// Results of SaveFSI besides the store's error codes (positive).
inline constexpr int32_t SAVEFSI_OK = 0;
inline constexpr int32_t SAVEFSI_NO_IMAGE = -1; // slot -1 or not loaded: nothing done

// Writes a new modification time and saves the slot to its ImageFile. The
// slot stays modified unless the file was written; a failed write is told to
// the user and returned (the store's error code), the old file stays intact.
int32_t SaveFSI(int32_t slot);

// Frees the slot's database (no save).
void UnloadSlot(int32_t slot);
// UnloadSlot, then moves the loaded slots above it down one place each, so
// the free slot ends up at the highest loaded place.
void UnloadAndPack(int32_t slot);
// Exchanges two slots, database records included.
void SwapSlots(int32_t a, int32_t b);
// The lowest free slot; -1 when all 1025 are in use.
int32_t FirstFreeSlot();
// The lowest loaded slot other than except whose ImageFile is fileName
// (letter case counts); -1 when none.
int32_t FindSlotByFile(std::string_view fileName, int32_t except);
// Whether two native paths name the same image file, as the file system sees
// it: the same device and inode when both exist, else the same bytes. Letter
// case counts: on Linux "Rock/b" and "rock/b" are two files.
bool SameImageFile(const std::string& a, const std::string& b);
// The lowest loaded slot whose ImageFile names the same file as fileName
// (SameImageFile); -1 when none.
int32_t FindLoadedImage(const std::string& fileName);
// After fileName was written anew (a new file took its place), the slots
// holding it look at it again.
void ForgetImageFileId(const std::string& fileName);
// The lowest loaded slot other than except whose ".conf/info/sn" (default -1)
// is serial; -1 when none.
int32_t FindSlotBySerial(int32_t serial, int32_t except);
// True when the slot is not loaded, has no "image" or an empty "image" list.
bool IsImageEmpty(int32_t slot);
// The folder the slot's image was made from ("roots/default"); empty when
// the slot is not loaded or the image keeps none.
std::string SlotRootFolder(int32_t slot);
// For a loaded slot (after the scanner filled it, or a Save as): the new file
// name when not empty, Locked 0, the five ids resolved again, navigation reset
// to the "image" list.
void RefreshSlot(int32_t slot, std::string_view newFileName);
// The rest of path after ImagesFolder (starting with the separator, at most
// 255 characters) when path lies in ImagesFolder; else path unchanged.
std::string RelativeToImages(std::string_view path);
// The lines of the loaded-images list (Combo0), one per slot from slot 0 up
// to the highest loaded one: the file path after the Images folder (found
// without regard to case) without ".fsi.kvs", followed by - "title" when the
// trimmed title says something else; a single space for a free slot.
std::vector<std::string> ImagesComboLines();

// Loads every image below folder (a native path) into free slots, the images
// of sub-folders before those of the folder itself, with the loading splash.
// When the slots run out, nothing further is loaded and the user is told once.
void Images_LoadAll(const std::string& folder);

// The image files Images_LoadAll would load, in its order: paths relative to
// folder (beginning with "/") and sizes.
struct ImageFileEntry
{
    std::string RelPath;
    int64_t Size = 0;
};
std::vector<ImageFileEntry> CollectImageFiles(const std::string& folder);

// Why a file cannot be loaded as an image, for messages outside the windows:
// "does not exist", "is a folder", the store's reason for a damaged file, the
// identity it holds instead of "FSI Std", or the part of an image's structure
// it lacks. Empty when it is an image. It reads the file as it is now.
std::string DescribeImageFileProblem(const std::string& fileName);
// The same for a database already loaded from a file (empty when it is a
// whole image).
std::string DescribeLoadedImageProblem(KvsDB* db);

// "Load image ...": loads the chosen files into free slots with the progress
// window (cleared, shown, then hidden and cleared again). Returns the slot the
// last file was loaded into, to be shown; -1 when that file was not loaded
// (refused, already loaded elsewhere, or no slot was free).
int32_t LoadImageFiles(const std::vector<std::string>& files);

// The step run after a load of the whole Images folder (never after a single
// category): the lending store sits above the registry and sets its
// Check_for_bad here while it is open. Null runs nothing.
using AfterLoadAllHandler = void (*)();
void setAfterLoadAllHandler(AfterLoadAllHandler handler);
AfterLoadAllHandler afterLoadAllHandler();

// CheckCurrentPanel's part on the engine side: when CurrentImage names a slot
// that is no longer loaded, slot 0 becomes current if loaded, else none.
void CheckCurrentImage();

// The close query over every loaded, modified image: asks (or follows
// "OnExit/Changes") per image, saves those to be saved, shows progress through
// ui(). False when the user cancelled, or when an image could not be saved
// (the program then keeps running so nothing is lost). While ClosingUnattended,
// nothing is asked: images are saved unless "OnExit/Changes" is 2, and one
// that cannot be saved is logged and sets ExitStatus to 1.
bool CloseQueryImages();
// Module end: every image slot unloaded unless ExitAfterException.
void UnloadAllSlots();
