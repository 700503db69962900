/*
 * Runs the create-image flow behind the dialog's start: it normalizes the request, picks the image
 * file and a slot, scans into that slot, asks about empty or duplicate discs, then saves.
 * StartScanFlow drives these steps in order and reports through CreateResult. Every return after
 * setRunning(true) first calls setRunning(false), so ScanRunning and hooks.runningChanged stay
 * paired. The helpers map a category to a folder below ImagesFolder, list the existing categories
 * and compare the new image's volume serial with those of the loaded images.
 */
#include "core/create/createflow.h"

#include "auxkit/auxkit.h"
#include "base/folderwalk.h"
#include "base/globals.h"
#include "base/logs.h"
#include "base/paths.h"
#include "base/stats.h"
#include "base/text.h"
#include "base/ui.h"
#include "core/catalog/registry.h"
#include "core/create/autoname.h"
#include "core/create/drives.h"
#include "core/create/scan.h"
#include "core/settings/lang.h"
#include "platform/volumes.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool pathExists(const std::string& path)
{
    struct stat st
    {
    };
    // lstat does not follow links, so a dangling symlink counts as existing; any failure counts as
    // absent.
    return ::lstat(path.c_str(), &st) == 0;
}

void setRunning(bool running, const CreateFlowHooks& hooks)
{
    // ScanRunning also signals a cancel: StartScanFlow reads it after CreateFSI_Std, and false
    // there means the scan was stopped.
    ScanRunning = running;
    if (hooks.runningChanged)
        hooks.runningChanged();
}

UiQuestion question(std::string title, std::string text, bool withCancel)
{
    UiQuestion q;
    q.title = std::move(title);
    q.text = std::move(text);
    q.cancel = withCancel;
    return q;
}

// The slot for an image file about to be replaced: the one holding that file
// (emptied, so the scan can fill it), else the first free one.
int32_t slotForReplacedFile(const std::string& file)
{
    // A loaded slot that holds the file is unloaded and reused, so no panel keeps showing the
    // image being replaced; the current image and panel are checked again afterwards.
    const int32_t holding = FindSlotByFile(file, -1);
    if (holding < 0)
        return FirstFreeSlot();
    UnloadSlot(holding);
    CheckCurrentImage();
    ui().checkCurrentPanel();
    return holding;
}

// SaveAtEnd is false because StartScanFlow saves only after its own questions. The
// auto-description switches are copied only when AutoDiz is on and otherwise keep the TScanSet
// defaults.
TScanSet scanSetOf(const CreateRequest& r, const std::string& source, const std::string& file,
                   int32_t slot)
{
    const CreateDialogSettings& s = r.Settings;
    TScanSet set;
    set.ProgressTarget = ScanTarget::CreateDialog;
    set.ImageFile = file;
    set.Db = &Slots[slot].DB;
    set.Description = r.Description;
    set.Source = source;
    set.Creator = s.Creator;
    set.Title = r.BaseName;
    set.AutoDiz = s.AutoDiz;
    set.AddFileTime = s.AddFileTime;
    set.SaveAtEnd = false;
    set.GroupDiz = s.Bbs;
    set.SymbolFilter = s.SymbolFilter;
    set.Report = s.DoneMessage;
    ApplyScanChoices(set, s);
    if (set.AutoDiz) {
        set.AutoDizId3 = s.Id3;
        set.IncludeByMask = s.Include;
        if (s.Include)
            set.IncludeMasks = s.IncludeMasks;
        set.LimitBytesOn = s.Limit1;
        set.LimitLinesOn = s.Limit2;
        set.LimitBytes = s.ILimit1;
        set.LimitLines = s.ILimit2;
    }
    return set;
}

} // namespace

// For parts Music, .., Rock the result is ImagesFolder + "/Music/Rock": each "." or ".." part is
// skipped rather than applied.
std::string CategoryFolder(std::string_view logicalCategory)
{
    // The category is typed by the user: "." and ".." never lead out of the
    // Images folder.
    std::vector<std::string> parts;
    SplitText(LogicalPath(logicalCategory), "\\", parts, false, true);
    std::string folder = ImagesFolder;
    for (const std::string& part : parts) {
        if (part == "." || part == "..")
            continue;
        folder += '/';
        folder += part;
    }
    return folder;
}

std::string RequestedImageFile(const CreateRequest& request)
{
    // An empty file name gives an empty path, which tells StartScanFlow to pick a name with
    // AutoName. For MoveFolder "Music" and FileName "disc1", the path is the Music category folder
    // + "/disc1" + FSI_EXTENSION.
    if (request.FileName.empty())
        return {};
    return CategoryFolder(request.MoveFolder) + "/" + request.FileName + std::string(FSI_EXTENSION);
}

std::vector<std::string> CategoryList(bool withoutLeading)
{
    std::vector<std::string> list;
    WalkFolderSimple(
        ImagesFolder, nullptr,
        [&](const std::string& rel, const std::string&) {
            // The leading backslash is dropped only from longer names, so a bare "\\" stays in the
            // list as it is.
            if (withoutLeading && rel.size() > 1 && rel[0] == '\\')
                list.push_back(rel.substr(1));
            else
                list.push_back(rel);
        },
        true);
    return list;
}

SameDiscAnswer CheckSameDisc(int32_t slot, int sourceDriveType, bool takeOldPlace)
{
    // Fixed, remote and RAM disks, and slots that are not loaded, are never compared. A serial of
    // 0 or -1 (the read's default) counts as no serial.
    if (sourceDriveType == DriveFixed || sourceDriveType == DriveRemote ||
        sourceDriveType == DriveRamDisk || !IsSlotLoaded(slot))
        return SameDiscAnswer::KeepBoth;
    const int32_t serial = kvsq_dsReadInt32(&Slots[slot].DB, FSI_PATH_INFO_SN, -1, 1, 4);
    if (serial == 0 || serial == -1)
        return SameDiscAnswer::KeepBoth;
    const int32_t other = FindSlotBySerial(serial, slot);
    if (other < 0)
        return SameDiscAnswer::KeepBoth;
    const std::string otherFile = Slots[other].ImageFile;
    const UiReply reply =
        ui().ask(question("Kodal",
                          LP_Format(1045, {RelativeToImages(otherFile),
                                           formatVolumeSerial(static_cast<std::uint32_t>(serial))}),
                          true));
    // Yes deletes the other image file (a file already gone is no error) and unloads it; with
    // takeOldPlace the new image takes over that file name. No keeps both, and any other reply,
    // including cancel, returns Cancel.
    switch (reply.answer) {
    case UiAnswer::Yes:
        if (::unlink(otherFile.c_str()) != 0 && errno != ENOENT)
            LogLine("[ERROR] Cannot delete \"" + otherFile + "\"");
        UnloadSlot(other);
        CheckCurrentImage();
        if (takeOldPlace)
            Slots[slot].ImageFile = otherFile;
        return SameDiscAnswer::ReplacedOld;
    case UiAnswer::No:
        return SameDiscAnswer::KeepBoth;
    default:
        return SameDiscAnswer::Cancel;
    }
}

void ShowNewImage(int32_t slot)
{
    CurrentImage = slot;
    ui().globalUpdate();
    ui().changePanel(slot);
    ui().updatePanel();
}

CreateResult StartScanFlow(CreateRequest& r, const CreateFlowHooks& hooks)
{
    DriveAccess& drives = hooks.drives ? *hooks.drives : systemDrives();
    CreateResult result;

    // The base name's case is changed first, so that with Auto2 the file name is derived from the
    // changed base name.
    r.BaseName = CaseMenuOneShot(CaseSender::AButton, r.BaseName, r.Settings.RChange);
    if (r.Settings.Auto2) // the file name follows the base name
        DeleteFileNameWrongChars(r.BaseName, &r.FileName);
    statistics().add("U1.GO", 1);
    if (!r.Source.empty()) {
        AddSourceToHistory(r.Settings.Paths, r.Source);
        // r.Source takes the first history entry as AddSourceToHistory leaves it; that value is
        // saved in the settings below.
        r.Source = r.Settings.Paths.front();
    }
    // A bad file name stops the flow before the settings are saved or the running flag is set.
    if (HaveFileNameWrongChars(r.FileName)) {
        ui().message(LP_String(1037), "", UiIcon::None);
        result.Outcome = CreateOutcome::BadFileName;
        return result;
    }
    std::string source = r.Source;
    // Only the local copy is resolved, so the settings keep the source as the user gave it; on
    // failure the result keeps its default outcome.
    if (!ResolveScanSource(drives, source))
        return result;

    r.Settings.ScanPath = r.Source;
    r.Settings.MoveFolder = r.MoveFolder;
    SaveCreateDialogSettings(r.Settings);
    setRunning(true, hooks);

    const std::string folder = CategoryFolder(r.MoveFolder);
    std::error_code ec;
    // Errors from create_directories are ignored; the is_directory check below decides whether the
    // folder can be used.
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder, ec)) {
        ui().message(LP_Format(1029, {folder}), "", UiIcon::Error);
        setRunning(false, hooks);
        return result;
    }
    std::string file = RequestedImageFile(r);
    if (file.empty()) {
        std::string name;
        if (!AutoName(folder, r.Settings.AngMask, r.Settings.AngCharsMin, file, name)) {
            ui().message(LP_Format(1057, {folder}), "", UiIcon::Error);
            setRunning(false, hooks);
            return result;
        }
    }
    result.ImageFile = file;

    int32_t slot = -1;
    // Replacing an existing file needs an explicit Yes, and this question offers no cancel.
    if (pathExists(file)) {
        const UiReply reply =
            ui().ask(question(LP_String(1000), LP_Format(1041, {RelativeToImages(file)}), false));
        if (reply.answer != UiAnswer::Yes) {
            setRunning(false, hooks);
            return result;
        }
        slot = slotForReplacedFile(file);
    } else {
        slot = FirstFreeSlot();
    }
    if (slot < 0) {
        ui().message(LP_String(3107), "", UiIcon::Error);
        setRunning(false, hooks);
        return result;
    }

    TScanSet set = scanSetOf(r, source, file, slot);
    CreateFSI_Std(set);
    if (!ScanRunning) {
        setRunning(false, hooks);
        result.Outcome = CreateOutcome::Cancelled;
        return result;
    }

    VirtualPanel& panel = Slots[slot];
    panel.Loaded = true;
    panel.Modified = true;
    RefreshSlot(slot, file);
    panel.Title = r.BaseName;
    bool keep = true;
    // An image with nothing in it is kept only on Yes; otherwise it is dropped like a cancelled
    // duplicate below.
    if (IsImageEmpty(slot)) {
        const UiReply reply = ui().ask(question("Kodal", LP_Format(1043, {r.BaseName}), false));
        keep = reply.answer == UiAnswer::Yes;
    }
    if (keep && CheckSameDisc(slot, drives.driveType(source)) == SameDiscAnswer::Cancel)
        keep = false;
    if (!keep) {
        UnloadSlot(slot);
        result.Outcome = CreateOutcome::Dropped;
        result.Status = LP_String(1044);
        setRunning(false, hooks);
        return result;
    }

    LogArgs({"  Save to panel [", slot, "], fname=", panel.ImageFile});
    // The panel's file name is reported, since CheckSameDisc may have moved the new image onto the
    // replaced image's file.
    const bool saved = SaveFSI(slot) == SAVEFSI_OK;
    result.Outcome = saved ? CreateOutcome::Saved : CreateOutcome::SaveFailed;
    result.Slot = slot;
    result.ImageFile = panel.ImageFile;
    ShowNewImage(slot);
    // The description is cleared only after an image was kept, so a dropped or cancelled run keeps
    // it for the next attempt.
    r.Description.clear();

    setRunning(false, hooks);
    // Events are processed once the flag is cleared, and again after the door opens, so the UI
    // catches up before the dialog decides whether to close.
    ui().processEvents();
    if (r.Settings.EjectCd) {
        drives.openDoor(source);
        ui().processEvents();
    }
    // After a failed save the dialog stays, so the user sees what happened.
    result.Close = saved && r.Settings.CloseAfter;
    return result;
}
