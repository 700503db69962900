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
#include "gui/main/contentlist.h"
#include "gui/main/mainwindow.h"
#include "gui/main/rescandialog.h"
#include "gui/translate.h"
#include "gui/widgets/controls.h"
#include "gui/widgets/msgbox.h"
#include "gui/widgets/progresswindow.h"
#include "gui/widgets/scanprogress.h"
#include "platform/io/files.h"

#include <QStatusBar>

namespace {

// The differences a window lists; the rest are counted.
constexpr std::size_t kShownDifferences = 20000;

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

void TForm3::rescanCurrentImage()
{
    CommExit();
    const int32_t slot = CurrentImage;
    if (ScanRunning || !IsSlotLoaded(slot))
        return;
    LogLine("Rescan " + Slots[slot].ImageFile);
    std::string source = SlotRootFolder(slot);
    if (!isFolder(source)) {
        const std::optional<QString> chosen =
            KodalFolderDialog::choose(this, LpText(1068), qs(source));
        if (!chosen || !isFolder(ss(*chosen)))
            return;
        source = ss(*chosen);
    }
    const int32_t newSlot = FirstFreeSlot();
    if (newSlot < 0)
        return;

    TScanSet set;
    ApplyScanChoices(set, LoadCreateDialogSettings());
    set.Source = ScanSourceText(source);
    set.ProgressTarget = ScanTarget::Rescan;
    RescanPlan plan;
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
    if (!plan.Completed) {
        statusBar()->clearMessage();
        return;
    }
    const std::string file = Slots[slot].ImageFile;
    RescanDialog dialog(this, qs(ImageDisplayName(fileNameOfPath(file))), plan);
    // The image must still be the one scanned for when the user accepts.
    const bool accepted = dialog.exec() == QDialog::Accepted && IsSlotLoaded(slot) &&
                          Slots[slot].ImageFile == file && IsSlotLoaded(newSlot);
    if (!accepted || CommitRescan(slot, newSlot) != SAVEFSI_OK) {
        // Dropped, or the file could not be written (the user was told):
        // the image stays as it was.
        Slots[newSlot].Modified = false;
        UnloadSlot(newSlot);
        statusBar()->clearMessage();
        return;
    }
    // The rows named objects of the database just replaced.
    CheckCurrentPanel(false);
    ChangePanel(slot);
    RefreshPanels();
    statusBar()->showMessage(
        qs(LP_Format(1069, {plan.Diff.Added, plan.Diff.Removed, plan.Diff.Changed})));
}
