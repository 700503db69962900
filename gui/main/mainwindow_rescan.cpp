// The main window's rescan: the shown image's disc scanned again into a free
// slot, the differences shown, and the image replaced only when the user
// accepts.
#include "base/globals.h"
#include "base/logs.h"
#include "core/catalog/fsi.h"
#include "core/catalog/registry.h"
#include "core/create/createsettings.h"
#include "core/create/rescan.h"
#include "core/settings/lang.h"
#include "core/settings/settings.h"
#include "gui/main/contentlist.h"
#include "gui/main/differencesdialog.h"
#include "gui/main/mainwindow.h"
#include "gui/translate.h"
#include "gui/widgets/controls.h"
#include "gui/widgets/msgbox.h"
#include "gui/widgets/progresswindow.h"
#include "gui/widgets/scanprogress.h"
#include "platform/io/files.h"

#include <QStatusBar>

namespace {

// The differences a window lists; the rest are counted.
constexpr std::size_t kShownDifferences = 1000000;

struct RescanCounts
{
    int64_t added, removed, changed;
};

} // namespace

void TForm3::ShowRescanProgress(const QString& text, bool stage)
{
    if (m_rescanProgress)
        m_rescanProgress->text(text, stage);
}

void TForm3::ShowRescanCounts(int64_t folders, int64_t files)
{
    if (m_rescanProgress)
        m_rescanProgress->counts(folders, files);
}

// Scans the shown image's disc again into a free slot (the user is asked
// where the disc is when its root is gone). False, with the new slot free,
// when nothing was scanned.
bool TForm3::scanCurrentImageAgain(int promptText, RescanPlan& plan, int32_t& newSlot,
                                   std::string& source)
{
    CommExit();
    const int32_t slot = CurrentImage;
    if (ScanRunning || !IsSlotLoaded(slot))
        return false;
    source = SlotRootFolder(slot);
    if (!isFolder(source)) {
        const std::optional<QString> chosen =
            KodalFolderDialog::choose(this, LpText(promptText), qs(source));
        if (!chosen || !isFolder(ss(*chosen)))
            return false;
        source = ss(*chosen);
    }
    newSlot = FirstFreeSlot();
    if (newSlot < 0)
        return false;

    TScanSet set;
    ApplyScanChoices(set, LoadCreateDialogSettings());
    set.Source = ScanSourceText(source);
    set.ProgressTarget = ScanTarget::Rescan;
    {
        ScanProgressView progress([this](const QString& text) { statusBar()->showMessage(text); });
        m_rescanProgress = &progress;
        // Nothing else may touch the images while the scan lets events through.
        if (Form2)
            Form2->setWindowModality(Qt::ApplicationModal);
        progress.begin(this, [] { ScanRunning = false; });
        plan = PrepareRescan(slot, newSlot, set, kShownDifferences);
        progress.end();
        if (Form2)
            Form2->setWindowModality(Qt::NonModal);
        m_rescanProgress = nullptr;
    }
    statusBar()->clearMessage();
    return plan.Completed;
}

void TForm3::rescanCurrentImage()
{
    const int32_t slot = CurrentImage;
    if (IsSlotLoaded(slot))
        LogLine("Rescan " + Slots[slot].ImageFile);
    RescanPlan plan;
    int32_t newSlot = -1;
    std::string source;
    if (!scanCurrentImageAgain(1068, plan, newSlot, source))
        return;
    const std::string file = Slots[slot].ImageFile;
    const QString note = qs(LP_Format(1090, {plan.DescriptionsKept, plan.DescriptionsLost}));
    const RescanCounts counts{plan.Diff.Added, plan.Diff.Removed, plan.Diff.Changed};
    DifferencesDialog dialog(this, DifferencesDialog::Mode::Rescan,
                             qs(LP_Format(1093, {ImageDisplayName(fileNameOfPath(file))})),
                             std::move(plan.Diff), note);
    // The image must still be the one scanned for when the user accepts.
    const bool accepted = dialog.exec() == QDialog::Accepted && IsSlotLoaded(slot) &&
                          Slots[slot].ImageFile == file && IsSlotLoaded(newSlot);
    if (!accepted || CommitRescan(slot, newSlot) != SAVEFSI_OK) {
        // Dropped, or the file could not be written (the user was told):
        // the image stays as it was.
        dropScratchSlot(newSlot);
        return;
    }
    // The rows named objects of the database just replaced.
    CheckCurrentPanel(false);
    ChangePanel(slot);
    RefreshPanels();
    statusBar()->showMessage(qs(LP_Format(1069, {counts.added, counts.removed, counts.changed})));
}

void TForm3::compareCurrentImageWithDisc()
{
    const int32_t slot = CurrentImage;
    RescanPlan plan;
    int32_t newSlot = -1;
    std::string source;
    if (!scanCurrentImageAgain(1121, plan, newSlot, source))
        return;
    dropScratchSlot(newSlot);
    if (!IsSlotLoaded(slot))
        return;
    DifferencesDialog dialog(
        this, DifferencesDialog::Mode::Compare,
        qs(LP_Format(1102, {ImageDisplayName(fileNameOfPath(Slots[slot].ImageFile)), source})),
        std::move(plan.Diff), {});
    dialog.exec();
}

void TForm3::compareCurrentImageWithImage()
{
    CommExit();
    const int32_t slot = CurrentImage;
    if (ScanRunning || !IsSlotLoaded(slot))
        return;
    const QString chosen =
        KodalFileDialog::openFiles(this, LpText(1122),
                                   QString::fromStdString(ConfReadText("paths/fsiopen", "")),
                                   LpText(1123))
            .value(0);
    if (chosen.isEmpty())
        return;
    const std::string other = ss(chosen);
    // An image already loaded is compared where it is; another is loaded
    // for the comparison only.
    int32_t otherSlot = FindLoadedImage(other);
    int32_t scratch = -1;
    if (otherSlot < 0) {
        scratch = FirstFreeSlot();
        if (scratch < 0)
            return;
        if (LoadFSI(other, scratch) != LOADFSI_OK) {
            KodalMessageBox::show(this, LpText(1122),
                                  qs("\"" + other + "\" " + DescribeImageFileProblem(other)),
                                  QMessageBox::Warning);
            if (IsSlotLoaded(scratch))
                dropScratchSlot(scratch);
            return;
        }
        otherSlot = scratch;
    }
    ImageDiff diff = DiffImages(slot, otherSlot, kShownDifferences);
    if (scratch >= 0)
        dropScratchSlot(scratch);
    DifferencesDialog dialog(
        this, DifferencesDialog::Mode::Compare,
        qs(LP_Format(1102, {ImageDisplayName(fileNameOfPath(Slots[slot].ImageFile)),
                            ImageDisplayName(fileNameOfPath(other))})),
        std::move(diff), {});
    dialog.exec();
}

void TForm3::dropScratchSlot(int32_t slot)
{
    if (!IsSlotLoaded(slot))
        return;
    Slots[slot].Modified = false;
    UnloadSlot(slot);
}
