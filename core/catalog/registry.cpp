/*
 * Keeps the table of image slots for the whole run and moves image files in and out of it. A load
 * goes through loadIntoSlot, which first asks FindLoadedImage whether the file is already loaded
 * under any spelling, then fills the slot from disk or from a record read ahead, checks format and
 * structure, and binds ids and title. Each slot remembers the file's stat state at load (OnDisk);
 * SaveFSI compares it with the disk before writing and saves to a conflict path when they differ.
 * FileId caches a slot's device and inode so that a lookup stats the wanted file once, and
 * ForgetImageFileId drops that cache after a write.
 */
#include "core/catalog/registry.h"

#include "base/globals.h"
#include "base/logs.h"
#include "base/text.h"
#include "base/ui.h"
#include "core/settings/lang.h"
#include "platform/io/filemoves.h"
#include "platform/text/utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

// Indexed 0 to SLOT_COUNT-1; only Loaded says whether a slot's DB holds a database that the slot
// must destroy.
VirtualPanel Slots[SLOT_COUNT];

void SlotMessageHandler(std::string_view text)
{
    std::string line = "VPanel>";
    line += text;
    LogTrace(line);
}

// IsSlotIndex is tested first, so -1 or an index out of range never reads the array.
bool IsSlotLoaded(int32_t slot)
{
    return IsSlotIndex(slot) && Slots[slot].Loaded;
}

// A CurrentImage of -1 stays -1; only a current slot that has been unloaded is replaced.
void CheckCurrentImage()
{
    if (CurrentImage >= 0 && !IsSlotLoaded(CurrentImage))
        CurrentImage = IsSlotLoaded(0) ? 0 : -1;
}

namespace {

// Any non-positive result of kvsq_d2GetR becomes 0, so the bound ids are either a positive node id
// or 0.
int32_t resolveOrZero(KvsDB* db, std::string_view path)
{
    const int32_t id = kvsq_d2GetR(db, path);
    return id > 0 ? id : 0;
}

// The five ids, the title and the navigation of a loaded slot, from its
// database.
void bindSlot(VirtualPanel& p)
{
    p.FileMaskId = resolveOrZero(&p.DB, FSI_PATH_FILE_MASK);
    p.DirMaskId = resolveOrZero(&p.DB, FSI_PATH_DIR_MASK);
    p.ImageDirId = resolveOrZero(&p.DB, FSI_PATH_IMAGE);
    p.RootsId = resolveOrZero(&p.DB, FSI_PATH_ROOTS);
    p.RpsId = resolveOrZero(&p.DB, FSI_PATH_RPS);
    // Navigation restarts at the image list: depth 0 with the image directory's id at the bottom
    // of the stack.
    p.DB.NavStack[0] = p.ImageDirId;
    p.DB.NavDepth = 0;
}

void loadTrace(std::string_view text)
{
    std::string line = "LoadFSI()> ";
    line += text;
    LogTrace(line);
}

} // namespace

namespace {

// LoadFSI; with preloaded, the file as a record already loaded holds it
// (moved into the slot, or destroyed).
int32_t loadIntoSlot(const std::string& fileName, int32_t slot, int32_t* foundSlot,
                     KvsDB* preloaded)
{
    // Checked before the slot is touched: a file already loaded in any slot, even the one given,
    // returns LOADFSI_ALREADY without unloading anything, and a preloaded record is destroyed
    // because no slot takes it.
    if (const int32_t loaded = FindLoadedImage(fileName); loaded >= 0) {
        if (preloaded != nullptr)
            kvs_dbDestroy(preloaded);
        ui().progressText(" - " + LP_String(3109));
        if (foundSlot != nullptr)
            *foundSlot = loaded;
        loadTrace("image already uploaded");
        return LOADFSI_ALREADY;
    }
    // Reached when FirstFreeSlot gave -1; the preloaded record is still freed here, since the call
    // hands it over.
    if (!IsSlotIndex(slot)) {
        if (preloaded != nullptr)
            kvs_dbDestroy(preloaded);
        return LOADFSI_NO_SLOT;
    }

    VirtualPanel& p = Slots[slot];
    // The slot is marked loaded before the checks so that the UnloadSlot calls on the error paths
    // below destroy the database just read; UnloadSlot does nothing on a slot that is not loaded.
    UnloadSlot(slot);
    p.Loaded = true;
    p.ImageFile = fileName;
    // Looked at before reading: a change made while reading shows at the save.
    p.OnDisk = ReadImageFileState(fileName);
    loadTrace("open " + fileName);
    // A file that cannot be read leaves an empty database; the format check
    // below refuses it.
    if (preloaded != nullptr)
        p.DB = *preloaded; // the record moves; its state now belongs to the slot
    else
        kvs_dbLoad(&p.DB, fileName, FSI_LOAD_MODE);
    // Set in both cases, because the read-ahead's record comes without a message handler.
    p.DB.MessageHandler = &SlotMessageHandler;
    loadTrace("done");

    if (!IsFsiImage(&p.DB)) {
        loadTrace("ERROR wrong format");
        UnloadSlot(slot);
        ui().message(LP_Format(3108, {fileName}), {}, UiIcon::Error);
        return LOADFSI_WRONG_FORMAT;
    }
    // Whole checksums over a broken structure would read as an empty image.
    if (const std::string problem = FsiStructureProblem(&p.DB); !problem.empty()) {
        LogLine("[ERROR] LoadFSI() \"" + fileName + "\" is damaged: " + problem);
        UnloadSlot(slot);
        ui().message(LP_Format(3108, {fileName}) + "\n" + problem, {}, UiIcon::Error);
        return LOADFSI_WRONG_FORMAT;
    }

    // Only an image that passed both checks gets its ids, title and a clean state; clearing FileId
    // makes the next FindLoadedImage stat the file anew.
    bindSlot(p);
    std::string title;
    kvso_sGet(&p.DB, 0, &title);
    p.Title = std::move(title);
    p.Locked = 0;
    p.Modified = false;
    p.FileId = {};
    loadTrace("init done");
    if (foundSlot != nullptr)
        *foundSlot = slot;
    return LOADFSI_OK;
}

} // namespace

int32_t LoadFSI(const std::string& fileName, int32_t slot, int32_t* foundSlot, KvsDB* preloaded)
{
    return loadIntoSlot(fileName, slot, foundSlot, preloaded);
}

// Compared whole by operator==, so a file replaced (new inode), resized or touched since the load
// counts as changed. A missing file gives Exists false with all fields 0, so a file deleted since
// the load also differs.
ImageFileState ReadImageFileState(const std::string& path)
{
    ImageFileState s;
    s.Path = path;
    struct stat st
    {
    };
    s.Exists = ::stat(path.c_str(), &st) == 0;
    if (s.Exists) {
        s.Device = static_cast<uint64_t>(st.st_dev);
        s.Inode = static_cast<uint64_t>(st.st_ino);
        s.Size = static_cast<int64_t>(st.st_size);
        // Nanoseconds in 64 bits: 1000000000 s and 250 ns give 1000000000000000250, well inside
        // the range of int64_t.
        s.ModifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    return s;
}

namespace {

// "NAME (conflict YYYY-MM-DD).fsi.kvs" beside file, " (2)" and so on added
// when taken.
std::string conflictPath(const std::string& file)
{
    // A name without '/' is placed in ".". Example: "/img/rock.fsi.kvs" gives the folder "/img"
    // and the name "rock.fsi.kvs", from which ImageDisplayName makes the base the conflict suffix
    // is added to.
    const std::size_t cut = file.find_last_of('/');
    const std::string folder = cut == std::string::npos ? std::string(".") : file.substr(0, cut);
    const std::string name = cut == std::string::npos ? file : file.substr(cut + 1);
    const std::string day = PackedToText(PackedNow()).substr(0, 10);
    return freePath(folder, ImageDisplayName(name) + " (conflict " + day + ")", FSI_EXTENSION);
}

} // namespace

int32_t SaveFSI(int32_t slot)
{
    if (!IsSlotLoaded(slot))
        return SAVEFSI_NO_IMAGE;
    VirtualPanel& p = Slots[slot];
    // Written into the database before the save, so the new time is part of the file; it also
    // stays in memory when the save fails.
    kvs_dsWriteInt32(&p.DB, FSI_PATH_INFO_MODRTIME, PackedNow(), 1, 4);
    // Another Kodal (another computer on a shared Images folder) or another
    // program wrote the file since it was read here: this version goes
    // beside it, and both are kept.
    std::string conflictOf;
    // Only when OnDisk was read for this very file name: a new image (empty Path) or a slot whose
    // ImageFile differs from OnDisk.Path is written without the check.
    if (!p.OnDisk.Path.empty() && p.OnDisk.Path == p.ImageFile &&
        ReadImageFileState(p.ImageFile) != p.OnDisk) {
        conflictOf = p.ImageFile;
        p.ImageFile = conflictPath(conflictOf);
        LogLine("[ERROR] SaveFSI() \"" + conflictOf + "\" changed on disk; saving to \"" +
                p.ImageFile + "\"");
    }
    const int32_t result = kvs_dbSave(&p.DB, p.ImageFile, FSI_SAVE_MODE);
    LogArgs({"  SaveFSI.kvs_dbSave =", result});
    // Dropped after every attempt, so the next FindLoadedImage stats the file again rather than
    // relying on a cached inode.
    ForgetImageFileId(p.ImageFile);
    if (result == KVS_OK) {
        p.Modified = false;
        // The new state is the baseline for the next save's check; after a conflict save it
        // describes the conflict file, which the slot now names.
        p.OnDisk = ReadImageFileState(p.ImageFile);
        if (!conflictOf.empty())
            ui().message(LP_Format(3159, {conflictOf, p.ImageFile}), LP_String(3133),
                         UiIcon::Warning);
        return SAVEFSI_OK;
    }
    // The slot points back at the file it was loaded from, so the next save checks that file for a
    // conflict again.
    if (!conflictOf.empty())
        p.ImageFile = conflictOf;
    // Nothing is lost: the image stays modified, so the exit question asks
    // again, and the old file is untouched.
    p.Modified = true;
    std::string reason;
    kvs_dbLastErrorText(&p.DB, &reason);
    ui().message("\"" + p.ImageFile + "\"\n" + LP_Format(3102, {result}) + ": " +
                     (reason.empty() ? LP_String(3103) : reason),
                 LP_String(3133), UiIcon::Error);
    return result;
}

// Does nothing on a free slot, so a second call never destroys a database twice. Title, ImageFile
// and the ids stay as they are; Loaded alone decides whether they count.
void UnloadSlot(int32_t slot)
{
    if (!IsSlotLoaded(slot))
        return;
    kvs_dbDestroy(&Slots[slot].DB);
    Slots[slot].Loaded = false;
    Slots[slot].Modified = false;
    Slots[slot].OnDisk = {};
}

// Example: slots 0 to 3 loaded and slot 1 unloaded: highest is 3, and the swaps 1-2 and 2-3 bring
// slots 2 and 3 down and the free slot up to 3. A slot above the highest loaded one needs no swap.
void UnloadAndPack(int32_t slot)
{
    if (!IsSlotIndex(slot))
        return;
    UnloadSlot(slot);
    int32_t highest = SLOT_COUNT - 1;
    while (highest > 0 && !Slots[highest].Loaded)
        --highest;
    for (int32_t i = slot; i < highest; ++i)
        SwapSlots(i, i + 1);
}

// The records are exchanged whole, so each database stays with one slot and moves along with its
// image.
void SwapSlots(int32_t a, int32_t b)
{
    if (!IsSlotIndex(a) || !IsSlotIndex(b) || a == b)
        return;
    std::swap(Slots[a], Slots[b]);
}

int32_t FirstFreeSlot()
{
    for (int32_t i = 0; i < SLOT_COUNT; ++i) {
        if (!Slots[i].Loaded)
            return i;
    }
    return -1;
}

int32_t FindSlotByFile(std::string_view fileName, int32_t except)
{
    for (int32_t i = 0; i < SLOT_COUNT; ++i) {
        if (i != except && Slots[i].Loaded && Slots[i].ImageFile == fileName)
            return i;
    }
    return -1;
}

namespace {

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

// Equal strings count as the same file without a stat, even when neither exists; otherwise both
// must exist and share device and inode.
bool SameImageFile(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    struct stat sa
    {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sameFile(sa, sb);
}

namespace {

// A missing file gets device and inode 0 and Exists false; callers test Exists before comparing
// ids.
void readFileId(ImageFileId& id, const std::string& path)
{
    struct stat st
    {
    };
    id.Path = path;
    id.Exists = ::stat(path.c_str(), &st) == 0;
    id.Device = id.Exists ? static_cast<uint64_t>(st.st_dev) : 0;
    id.Inode = id.Exists ? static_cast<uint64_t>(st.st_ino) : 0;
}

} // namespace

int32_t FindLoadedImage(const std::string& fileName)
{
    for (int32_t i = 0; i < SLOT_COUNT; ++i) {
        if (Slots[i].Loaded && Slots[i].ImageFile == fileName)
            return i;
    }
    // Another spelling of a loaded image's file (a link, "./"): the wanted
    // file is looked at once, the slots' files only when their names changed.
    ImageFileId wanted;
    readFileId(wanted, fileName);
    if (!wanted.Exists)
        return -1;
    for (int32_t i = 0; i < SLOT_COUNT; ++i) {
        VirtualPanel& p = Slots[i];
        if (!p.Loaded)
            continue;
        // The cached id is read again only when it was never read or belongs to an older
        // ImageFile, so an unchanged slot costs no stat here.
        if (p.FileId.Path != p.ImageFile || p.FileId.Path.empty())
            readFileId(p.FileId, p.ImageFile);
        if (!p.FileId.Exists || p.FileId.Device != wanted.Device || p.FileId.Inode != wanted.Inode)
            continue;
        // A remembered id is confirmed before it counts: the file may have
        // been replaced and its inode number given to another file since.
        readFileId(p.FileId, p.ImageFile);
        if (p.FileId.Exists && p.FileId.Device == wanted.Device && p.FileId.Inode == wanted.Inode)
            return i;
    }
    return -1;
}

// Matched by exact Path: a slot that names the file in another spelling keeps its cached id until
// the confirming read in FindLoadedImage.
void ForgetImageFileId(const std::string& fileName)
{
    for (VirtualPanel& p : Slots) {
        if (p.FileId.Path == fileName)
            p.FileId = {};
    }
}

// A slot without a serial reads as -1, so a serial of -1 matches the first such slot other than
// except.
int32_t FindSlotBySerial(int32_t serial, int32_t except)
{
    for (int32_t i = 0; i < SLOT_COUNT; ++i) {
        if (i != except && Slots[i].Loaded &&
            kvsq_dsReadInt32(&Slots[i].DB, FSI_PATH_INFO_SN, -1, 1, 4) == serial)
            return i;
    }
    return -1;
}

bool IsImageEmpty(int32_t slot)
{
    if (!IsSlotLoaded(slot))
        return true;
    KvsDB* db = &Slots[slot].DB;
    // An id below 1 means the "image" path did not resolve; a list count of 0 or less is empty
    // too.
    const int32_t image = kvsq_d2GetR(db, FSI_PATH_IMAGE);
    return image < 1 || kvs_tlCount(db, image) <= 0;
}

std::string SlotRootFolder(int32_t slot)
{
    std::string root;
    if (IsSlotLoaded(slot))
        kvsq_dsReadString(&Slots[slot].DB, FSI_PATH_ROOT_DEFAULT, "", 1, 4, &root);
    return root;
}

// OnDisk is read anew, so the slot's next save is checked against the file as it is now.
void RefreshSlot(int32_t slot, std::string_view newFileName)
{
    if (!IsSlotLoaded(slot))
        return;
    VirtualPanel& p = Slots[slot];
    if (!newFileName.empty())
        p.ImageFile = newFileName;
    p.OnDisk = ReadImageFileState(p.ImageFile);
    p.Locked = 0;
    bindSlot(p);
}

std::string RelativeToImages(std::string_view path)
{
    const std::string_view images = ImagesFolder;
    // Only at a name boundary: "/data/Images2/x" is not inside "/data/Images".
    if (!images.empty() && path.substr(0, images.size()) == images &&
        (path.size() == images.size() || path[images.size()] == '/' ||
         path[images.size()] == '\\')) {
        std::string_view rest = path.substr(images.size());
        std::size_t i = 0;
        // Each decode call moves i past one character, so the cut falls on a character boundary.
        // Example: ImagesFolder "/data/Images" and path "/data/Images/a/b.fsi.kvs" give
        // "/a/b.fsi.kvs"; a rest of 300 ASCII characters keeps 255 bytes.
        for (int chars = 0; i < rest.size() && chars < 255; ++chars)
            kodal::text::decode(rest, i);
        return std::string(rest.substr(0, i));
    }
    return std::string(path);
}

std::vector<std::string> ImagesComboLines()
{
    int32_t highest = SLOT_COUNT - 1;
    // highest ends at -1 when no slot is loaded, and the list is then empty.
    while (highest >= 0 && !Slots[highest].Loaded)
        --highest;
    std::vector<std::string> lines;
    const std::string& images = ImagesFolder;
    for (int32_t i = 0; i <= highest; ++i) {
        const VirtualPanel& p = Slots[i];
        if (!p.Loaded) {
            lines.emplace_back(" ");
            continue;
        }
        std::string_view file = p.ImageFile;
        // The Images folder is looked for anywhere in the path, without regard to case, and cut
        // off through its first occurrence; unlike RelativeToImages, no name boundary is needed,
        // and a path that does not contain it is shown whole.
        for (std::size_t at = 0; !images.empty() && at + images.size() <= file.size(); ++at) {
            if (kodal::text::equalsNoCase(file.substr(at, images.size()), images)) {
                file.remove_prefix(at + images.size());
                if (!file.empty() && (file.front() == '/' || file.front() == '\\'))
                    file.remove_prefix(1);
                break;
            }
        }
        std::string line = ImageDisplayName(file);
        const std::string title = TrimText(p.Title);
        // The comparison uses the trimmed title without regard to case, but the untrimmed title is
        // what gets appended.
        if (!title.empty() && !kodal::text::equalsNoCase(title, line))
            line += " - \"" + p.Title + "\"";
        lines.push_back(std::move(line));
    }
    return lines;
}

namespace {

// The store reports why a load failed through the database's handler, which
// takes no context; one describing load runs at a time (one UI thread).
std::string g_loadMessage;

void keepLoadMessage(std::string_view text)
{
    g_loadMessage.assign(text);
}

} // namespace

std::string DescribeLoadedImageProblem(KvsDB* db)
{
    // Format comes before structure: an image that is not FSI Std is described by its format id,
    // when it has one, and its structure is not examined.
    if (!IsFsiImage(db)) {
        std::string id;
        if (kvsq_dsReadString(db, FSI_PATH_FORMAT_ID, "", 1, 4, &id) == KVS_OK)
            return "is no \"FSI Std\" image (format id \"" + id + "\")";
        return "is no \"FSI Std\" image (no format id)";
    }
    if (const std::string problem = FsiStructureProblem(db); !problem.empty())
        return "is damaged: " + problem;
    return {};
}

std::string DescribeImageFileProblem(const std::string& fileName)
{
    struct stat st
    {
    };
    // The stat checks come first, so a missing path, a folder or a special file is named without
    // reading anything.
    if (::stat(fileName.c_str(), &st) != 0)
        return "does not exist or cannot be reached";
    if (S_ISDIR(st.st_mode))
        return "is a folder";
    if (!S_ISREG(st.st_mode))
        return "is not a regular file";
    // A local record with keepLoadMessage as handler; it is destroyed on every path after the
    // load.
    KvsDB db{};
    db.MessageHandler = &keepLoadMessage;
    g_loadMessage.clear();
    const int32_t code = kvs_dbLoad(&db, fileName, FSI_LOAD_MODE);
    std::string problem;
    if (code != KVS_OK) {
        problem = "cannot be read as a catalogue (store error " + std::to_string(code) + ")";
        // The store's message starts with the call and the file name.
        const std::string prefix = "kvs_dbLoad: " + fileName + ": ";
        // Only a message with the expected prefix is appended, stripped of that prefix; any other
        // text is dropped and the error code stands alone.
        if (g_loadMessage.starts_with(prefix))
            problem += ": " + g_loadMessage.substr(prefix.size());
    } else {
        problem = DescribeLoadedImageProblem(&db);
    }
    kvs_dbDestroy(&db);
    return problem;
}

int32_t LoadImageFiles(const std::vector<std::string>& files)
{
    Ui& u = ui();
    u.progressClear();
    u.progressRange(0, files.empty() ? 0 : static_cast<int64_t>(files.size()) - 1);
    u.progressShow(true);
    int32_t last = -1;
    int64_t position = 0;
    for (const std::string& file : files) {
        u.progressText(LP_Format(3110, {file}));
        // last is set again for each file, so the result concerns the final file tried: a refused
        // file leaves its slot free and the result -1.
        last = FirstFreeSlot();
        // An image already loaded is found even when no slot is free.
        if (LoadFSI(file, last) == LOADFSI_NO_SLOT) {
            LogLine("[ERROR] LoadFSI() all image slots are in use");
            u.message(LP_String(3107), {}, UiIcon::Warning);
            break;
        }
        u.progressPosition(++position);
    }
    u.progressText(LP_String(3111));
    u.progressShow(false);
    u.progressClear();
    // An image found already loaded leaves the shown image as it is.
    return IsSlotLoaded(last) ? last : -1;
}
