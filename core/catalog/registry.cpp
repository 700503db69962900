#include "core/catalog/registry.h"

#include "base/folderwalk.h"
#include "base/globals.h"
#include "base/logs.h"
#include "base/text.h"
#include "base/ui.h"
#include "core/catalog/readahead.h"
#include "core/settings/lang.h"
#include "core/settings/settings.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

VirtualPanel Slots[SLOT_COUNT];

void SlotMessageHandler(std::string_view text)
{
    std::string line = "VPanel>";
    line += text;
    LogTrace(line);
}

bool IsSlotLoaded(int32_t slot)
{
    return IsSlotIndex(slot) && Slots[slot].Loaded;
}

namespace {

AfterLoadAllHandler g_afterLoadAll = nullptr;

} // namespace

void setAfterLoadAllHandler(AfterLoadAllHandler handler)
{
    g_afterLoadAll = handler;
}

AfterLoadAllHandler afterLoadAllHandler()
{
    return g_afterLoadAll;
}

void CheckCurrentImage()
{
    if (CurrentImage >= 0 && !IsSlotLoaded(CurrentImage))
        CurrentImage = IsSlotLoaded(0) ? 0 : -1;
}

namespace {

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
    p.DB.NavStack[0] = p.ImageDirId;
    p.DB.NavDepth = 0;
}

void loadTrace(std::string_view text)
{
    std::string line = "LoadFSI()> ";
    line += text;
    LogTrace(line);
}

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

namespace {

// LoadFSI; with preloaded, the file as a record already loaded holds it
// (moved into the slot, or destroyed).
int32_t loadIntoSlot(const std::string& fileName, int32_t slot, int32_t* foundSlot,
                     KvsDB* preloaded)
{
    if (const int32_t loaded = FindLoadedImage(fileName); loaded >= 0) {
        if (preloaded != nullptr)
            kvs_dbDestroy(preloaded);
        ui().progressText(" - " + LP_String(3109));
        if (foundSlot != nullptr)
            *foundSlot = loaded;
        loadTrace("image already uploaded");
        return LOADFSI_ALREADY;
    }
    if (!IsSlotIndex(slot)) {
        if (preloaded != nullptr)
            kvs_dbDestroy(preloaded);
        return LOADFSI_NO_SLOT;
    }

    VirtualPanel& p = Slots[slot];
    UnloadSlot(slot);
    p.Loaded = true;
    p.ImageFile = fileName;
    loadTrace("open " + fileName);
    // A file that cannot be read leaves an empty database; the format check
    // below refuses it.
    if (preloaded != nullptr)
        p.DB = *preloaded; // the record moves; its state now belongs to the slot
    else
        kvs_dbLoad(&p.DB, fileName, FSI_LOAD_MODE);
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

int32_t LoadFSI(const std::string& fileName, int32_t slot, int32_t* foundSlot)
{
    return loadIntoSlot(fileName, slot, foundSlot, nullptr);
}

int32_t SaveFSI(int32_t slot)
{
    if (!IsSlotLoaded(slot))
        return SAVEFSI_NO_IMAGE;
    VirtualPanel& p = Slots[slot];
    kvs_dsWriteInt32(&p.DB, FSI_PATH_INFO_MODRTIME, PackedNow(), 1, 4);
    const int32_t result = kvs_dbSave(&p.DB, p.ImageFile, FSI_SAVE_MODE);
    LogArgs({"  SaveFSI.kvs_dbSave =", result});
    ForgetImageFileId(p.ImageFile);
    if (result == KVS_OK) {
        p.Modified = false;
        return SAVEFSI_OK;
    }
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

void UnloadSlot(int32_t slot)
{
    if (!IsSlotLoaded(slot))
        return;
    kvs_dbDestroy(&Slots[slot].DB);
    Slots[slot].Loaded = false;
    Slots[slot].Modified = false;
}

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

void ForgetImageFileId(const std::string& fileName)
{
    for (VirtualPanel& p : Slots) {
        if (p.FileId.Path == fileName)
            p.FileId = {};
    }
}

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
    const int32_t image = kvsq_d2GetR(db, FSI_PATH_IMAGE);
    return image < 1 || kvs_tlCount(db, image) <= 0;
}

void RefreshSlot(int32_t slot, std::string_view newFileName)
{
    if (!IsSlotLoaded(slot))
        return;
    VirtualPanel& p = Slots[slot];
    if (!newFileName.empty())
        p.ImageFile = newFileName;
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
        for (int chars = 0; i < rest.size() && chars < 255; ++chars)
            kodal::text::decode(rest, i);
        return std::string(rest.substr(0, i));
    }
    return std::string(path);
}

std::vector<std::string> ImagesComboLines()
{
    int32_t highest = SLOT_COUNT - 1;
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
        if (!title.empty() && !kodal::text::equalsNoCase(title, line))
            line += " - \"" + p.Title + "\"";
        lines.push_back(std::move(line));
    }
    return lines;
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
        loadIntoSlot(paths[i], slot, nullptr, read ? read->db.get() : nullptr);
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
    if (::stat(fileName.c_str(), &st) != 0)
        return "does not exist or cannot be reached";
    if (S_ISDIR(st.st_mode))
        return "is a folder";
    if (!S_ISREG(st.st_mode))
        return "is not a regular file";
    KvsDB db{};
    db.MessageHandler = &keepLoadMessage;
    g_loadMessage.clear();
    const int32_t code = kvs_dbLoad(&db, fileName, FSI_LOAD_MODE);
    std::string problem;
    if (code != KVS_OK) {
        problem = "cannot be read as a catalogue (store error " + std::to_string(code) + ")";
        // The store's message starts with the call and the file name.
        const std::string prefix = "kvs_dbLoad: " + fileName + ": ";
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

bool CloseQueryImages()
{
    int64_t modified = 0;
    for (const VirtualPanel& slot : Slots)
        if (slot.Loaded && slot.Modified)
            ++modified;
    if (modified == 0)
        return true;

    Ui& u = ui();
    u.progressClear();
    u.progressRange(0, modified);
    u.progressShow(true);
    auto hideProgress = [&u] {
        u.progressShow(false);
        u.progressClear();
    };

    bool haveAnswerForAll = false;
    UiAnswer answerForAll = UiAnswer::No;
    int64_t done = 0;
    for (int32_t i = 0; i < SLOT_COUNT; ++i) {
        VirtualPanel& slot = Slots[i];
        if (!slot.Loaded || !slot.Modified)
            continue;
        u.progressText(LP_Format(3112, {slot.ImageFile}));

        const int32_t onExit = ConfReadInt("OnExit/Changes", 0);
        if (onExit == 1 || onExit == 2 || ClosingUnattended) {
            haveAnswerForAll = true;
            answerForAll = onExit == 2 ? UiAnswer::No : UiAnswer::Yes;
        }

        UiAnswer answer = answerForAll;
        if (!haveAnswerForAll) {
            UiQuestion q;
            q.title = LP_String(3114);
            q.text = LP_Format(3116, {slot.Title}) + "\n" + LP_Format(3117, {slot.ImageFile});
            q.forAllEnabled = true;
            q.forAllChecked = false;
            const UiReply reply = u.ask(q);
            answer = reply.answer;
            if (reply.forAll && answer != UiAnswer::Closed) {
                haveAnswerForAll = true;
                answerForAll = answer;
            }
        }

        if (answer == UiAnswer::Cancel) {
            hideProgress();
            return false;
        }
        if (answer == UiAnswer::Yes) {
            u.progressText(LP_String(3115));
            if (SaveFSI(i) != SAVEFSI_OK) {
                // Nobody can answer a signal's close, and staying would only
                // end in a kill: the others are still saved, and the program
                // ends with status 1.
                if (ClosingUnattended) {
                    LogLine("[ERROR] Close query: \"" + slot.ImageFile + "\" not saved");
                    ExitStatus = 1;
                    u.progressPosition(++done);
                    continue;
                }
                // The failure was reported; keep running so the image is not lost.
                LogLine("[ERROR] Close query: \"" + slot.ImageFile + "\" not saved, exit stopped");
                hideProgress();
                return false;
            }
        }
        u.progressPosition(++done);
        u.processEvents();
    }
    hideProgress();
    return true;
}

void UnloadAllSlots()
{
    if (ExitAfterException)
        return;
    for (int32_t i = 0; i < SLOT_COUNT; ++i)
        UnloadSlot(i);
}
