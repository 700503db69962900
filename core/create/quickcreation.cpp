/*
 * Runs the wizard's quick creation. tick polls the chosen drive and says when a scan should start,
 * scan fills a free slot with a new image, and saveImage names, places, checks and saves that
 * image and then ejects the disc. Slot holds the scanned but unsaved image between scan and
 * saveImage; discard unloads it. enterScanPage resets the polling state, and that reset is what
 * makes a disc already in the drive not start a scan by itself.
 */
#include "core/create/quickcreation.h"

#include "auxkit/auxkit.h"
#include "base/globals.h"
#include "base/logs.h"
#include "base/text.h"
#include "base/ui.h"
#include "core/catalog/registry.h"
#include "core/create/autoname.h"
#include "core/create/createflow.h"
#include "core/create/drives.h"
#include "core/settings/lang.h"
#include "core/settings/settings.h"
#include "platform/io/files.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

UiQuestion question(std::string title, std::string text)
{
    UiQuestion q;
    q.title = std::move(title);
    q.text = std::move(text);
    return q;
}

} // namespace

void QuickCreation::enterScanPage()
{
    ScanRunning = false;
    LastMediaPresent = true;
    m_unmountedTicks = 0;
}

// Status and Hint are numbers of Ui strings. Start is true only on a change from not ready to
// ready. Because enterScanPage sets LastMediaPresent to true, a ready disc gives Start false on
// the first tick; the disc has to be taken out and put back.
QuickCreation::Tick QuickCreation::tick()
{
    Tick t;
    if (!DriveControl || ScanRunning) {
        t.Status = 12304;
        t.Hint = 12305;
        return t;
    }
    // A drive typed as a folder or a disk's mount point has no disc to wait
    // for: it is there as long as its folder is, and Scan scans it.
    const int type = m_drives.driveType(Drive);
    const bool optical = IsOpticalDevicePath(Drive) || type == DriveCdrom;
    // A drive that is not optical counts as present when its type is above DriveNoRootDir.
    const bool present = optical ? m_drives.mediaPresent(Drive) : type > DriveNoRootDir;
    t.Status = present ? 12302 : 12300;
    t.Hint = present ? 12303 : 12301;
    bool ready = present;
    if (!present) {
        m_unmountedTicks = 0;
    } else if (IsOpticalDevicePath(Drive) && m_drives.mountPointOf(Drive).empty() &&
               m_unmountedTicks < kMountWaitTicks) {
        // The desktop usually mounts a disc a moment after it is put in.
        ++m_unmountedTicks;
        // After kMountWaitTicks ticks the disc counts as ready even if it is not mounted; scan's
        // ResolveScanSource then offers to mount it.
        ready = false;
    }
    // While a present disc waits to be mounted, LastMediaPresent is left alone, so the change is
    // still seen when the wait ends.
    if (!present || ready) {
        t.Start = ready && !LastMediaPresent;
        LastMediaPresent = ready;
    }
    return t;
}

bool QuickCreation::scan()
{
    // RunningChanged is told at the start and at every exit, including through stop.
    ScanRunning = true;
    if (RunningChanged)
        RunningChanged();
    auto stop = [this] {
        ScanRunning = false;
        if (RunningChanged)
            RunningChanged();
        return false;
    };
    std::string source = Drive;
    if (!ResolveScanSource(m_drives, source))
        return stop();
    Set.Source = source;
    Set.ImageFile.clear();
    Set.Title = "New image";
    ui().processEvents();
    const int32_t slot = FirstFreeSlot();
    if (slot < 0) {
        ui().message(LP_String(3107), "", UiIcon::Error);
        return stop();
    }
    Set.Db = &Slots[slot].DB;
    Set.ProgressTarget = ScanTarget::WizardScanLabel;
    CreateFSI_Std(Set);
    // If ScanRunning has been cleared when the scan returns, it is taken as a stop, and the slot
    // is not used.
    if (!ScanRunning)
        return stop();
    // Slot is set only after a completed scan, so saveImage and discard see -1 until then.
    Slot = slot;
    VirtualPanel& panel = Slots[slot];
    panel.Loaded = true;
    panel.Modified = false;
    panel.Title = Set.Title;
    panel.ImageFile.clear();
    RefreshSlot(slot, "");
    ScanRunning = false;
    if (RunningChanged)
        RunningChanged();
    return true;
}

std::string QuickCreation::discName(int32_t rchange)
{
    std::string label;
    // If the label cannot be read, the name is empty, and saveImage then falls back to automatic
    // naming.
    if (!m_drives.label(Set.Source, label))
        return {};
    std::string name;
    StrRChange(label, rchange, &name);
    return name;
}

std::string QuickCreation::fileLabel(const std::string& discName)
{
    std::string label;
    DeleteFileNameWrongChars(TrimText(discName), &label);
    return label;
}

QuickCreation::NameResult QuickCreation::saveImage(const NameInput& in)
{
    NameResult r;
    // The folder is stored as typed, before the wrong characters are removed.
    ConfWriteText("/wizard/create/path", in.Folder);
    DeleteFileNameWrongCharsF(in.Folder, &r.Folder);
    std::string target = CategoryFolder(r.Folder);
    std::error_code ec;
    // Missing category folder: Yes creates it, No uses the Images folder itself with an empty
    // category, and any other answer refuses.
    if (!std::filesystem::is_directory(target, ec)) {
        const UiReply reply = ui().ask(question(LP_String(1000), LP_Format(12335, {r.Folder})));
        if (reply.answer == UiAnswer::Yes) {
            std::filesystem::create_directories(target, ec);
            if (!std::filesystem::is_directory(target, ec)) {
                ui().message(LP_Format(1029, {target}), "", UiIcon::Error);
                r.Refused = true;
                return r;
            }
        } else if (reply.answer == UiAnswer::No) {
            r.Folder.clear();
            target = ImagesFolder;
        } else {
            r.Refused = true;
            return r;
        }
    }
    r.Label = fileLabel(in.DiscName);
    if (!r.Label.empty()) {
        r.ImageFile = CategoryFolder(r.Folder) + "/" + r.Label + std::string(FSI_EXTENSION);
    } else if (!AutoName(target, ConfReadText("create/ANG/Mask", "?"),
                         ConfReadInt("create/ANG/CharsMin", 3), r.ImageFile, r.Label)) {
        ui().message(LP_Format(1057, {target}), "", UiIcon::Error);
        r.Refused = true;
        return r;
    }

    // An empty image that is not wanted is discarded, but the flow goes on: with Slot at -1 the
    // steps below skip the image, and the eject and Next still happen.
    if (Slot >= 0 && IsImageEmpty(Slot) &&
        ui().ask(question("Kodal", LP_Format(1043, {"New image"}))).answer != UiAnswer::Yes)
        discard();
    if (Slot >= 0 && isNonFolderEntry(r.ImageFile)) {
        const UiReply reply =
            ui().ask(question(LP_String(1000), LP_Format(1041, {RelativeToImages(r.ImageFile)})));
        // Yes unloads any other slot that holds that file and then deletes the file; a file that
        // is already gone is not logged.
        if (reply.answer == UiAnswer::Yes) {
            UnloadSlot(FindSlotByFile(r.ImageFile, Slot));
            CheckCurrentImage();
            if (::unlink(r.ImageFile.c_str()) != 0 && errno != ENOENT)
                LogLine("[ERROR] Cannot delete \"" + r.ImageFile + "\"");
        } else if (reply.answer == UiAnswer::No) {
            discard();
        } else {
            r.Refused = true;
            return r;
        }
    }
    // The file is set before the same-disc check, and with takeOldPlace false it keeps the name
    // chosen here.
    if (Slot >= 0)
        Slots[Slot].ImageFile = r.ImageFile;
    if (Slot >= 0 && CheckSameDisc(Slot, m_drives.driveType(Set.Source), /*takeOldPlace=*/false) ==
                         SameDiscAnswer::Cancel) {
        r.Refused = true;
        return r;
    }
    if (Slot >= 0) {
        VirtualPanel& panel = Slots[Slot];
        kvs_dsWriteString(&panel.DB, FSI_PATH_INFO_DIZ, in.Description, 1, 4);
        kvs_sSet(&panel.DB, 0, in.DiscName);
        panel.Title = in.DiscName;
        panel.Modified = true;
        // ShowNewImage runs even when the save failed; r.Saved tells the two cases apart.
        r.Saved = SaveFSI(Slot) == SAVEFSI_OK;
        ShowNewImage(Slot);
        Slot = -1; // the image now belongs to the loaded ones
    }
    if (DriveControl)
        eject();
    r.Next = in.AnotherDisc ? 28 : 1;
    return r;
}

void QuickCreation::discard()
{
    if (Slot >= 0)
        UnloadSlot(Slot);
    // Slot is reset even when it was already negative.
    Slot = -1;
}

void QuickCreation::eject()
{
    m_drives.openDoor(Drive);
}

void QuickCreation::insert()
{
    m_drives.closeDoor(Drive);
}
