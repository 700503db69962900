// The main window's File menu: opening image files, saving the shown image
// (also under another name), loading every image, and the title that marks
// a changed image.
#include "base/globals.h"
#include "core/browse/filecommands.h"
#include "core/catalog/registry.h"
#include "core/create/scan.h"
#include "core/import/import.h"
#include "gui/import/importdialog.h"
#include "gui/main/mainwindow.h"
#include "gui/translate.h"
#include "gui/widgets/msgbox.h"

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QToolButton>

namespace {

const QString ImageFilter = QStringLiteral("FSI (*.fsi.kvs);;All files (*)");

} // namespace

void TForm3::File1Popup()
{
    const bool current = IsSlotLoaded(CurrentImage);
    Saveimage1->setEnabled(current);
    Saveimageas1->setEnabled(current);
    Openimage1->setEnabled(!m_loadingAll);
    Loadall1->setEnabled(!m_loadingAll);
    Importcatalogue1->setEnabled(!m_loadingAll);
}

void TForm3::Openimage1Click()
{
    if (m_loadingAll)
        return;
    const QStringList chosen = KodalFileDialog::openFiles(
        this, LpText(3002), QString::fromStdString(ConfReadText("paths/fsiopen", "")), ImageFilter);
    if (chosen.isEmpty())
        return;
    std::vector<std::string> files;
    for (const QString& file : chosen)
        files.push_back(file.toStdString());
    const int32_t shown = OpenImageFiles(files);
    UpdateImagesCombo();
    if (shown >= 0) {
        ChangePanel(shown);
        UpdatePanel();
    }
    load_tree();
    SelectPanelNode(CurrentImage);
}

void TForm3::OpenGivenImages(const QStringList& files)
{
    if (files.isEmpty())
        return;
    if (m_loadingAll || ScanRunning || QApplication::activeModalWidget()) {
        QTimer::singleShot(500, this, [this, files] { OpenGivenImages(files); });
        return;
    }
    std::vector<std::string> paths;
    for (const QString& file : files)
        paths.push_back(file.toStdString());
    const int32_t shown = OpenGivenImageFiles(paths);
    UpdateImagesCombo();
    if (shown >= 0) {
        ChangePanel(shown);
        UpdatePanel();
    }
    load_tree();
    SelectPanelNode(CurrentImage);
}

void TForm3::Saveimage1Click()
{
    CommExit();
    const std::string file = IsSlotLoaded(CurrentImage) ? Slots[CurrentImage].ImageFile : "";
    SaveFSI(CurrentImage);
    // Saved as a conflict copy beside a file another Kodal changed: the tree
    // shows both.
    if (IsSlotLoaded(CurrentImage) && Slots[CurrentImage].ImageFile != file) {
        UpdateImagesCombo();
        load_tree();
        SelectPanelNode(CurrentImage);
    }
    updateWindowTitle();
}

void TForm3::Saveimageas1Click()
{
    if (!IsSlotLoaded(CurrentImage))
        return;
    CommExit();
    const QString file = KodalFileDialog::saveFile(
        this, LpText(3004), QString::fromStdString(ConfReadText("paths/fsiopen", "")), ImageFilter,
        QStringLiteral("fsi.kvs"));
    if (file.isEmpty())
        return;
    SaveImageAs(CurrentImage, file.toStdString());
    // The new file may lie in the Images folder: the tree shows it.
    UpdateImagesCombo();
    load_tree();
    SelectPanelNode(CurrentImage);
    updateWindowTitle();
}

void TForm3::Loadall1Click()
{
    loadAllUnder(ImagesFolder);
}

void TForm3::loadAllUnder(const std::string& folder)
{
    if (m_loadingAll)
        return;
    // The splash lets the window repaint meanwhile; these commands wait.
    m_loadingAll = true;
    for (QToolButton* b : {SpeedButton11, SpeedButton12})
        b->setEnabled(false);
    Images_LoadAll(folder);
    m_loadingAll = false;
    for (QToolButton* b : {SpeedButton11, SpeedButton12})
        b->setEnabled(true);
    if (!IsSlotLoaded(CurrentImage) && IsSlotLoaded(0)) {
        ChangePanel(0);
        UpdatePanel();
    }
}

void TForm3::updateWindowTitle()
{
    setWindowTitle(
        QString::fromStdString(MainWindowTitle(m_baseTitle.toStdString(), CurrentImage)));
}

void TForm3::Importcatalogue1Click()
{
    CommExit();
    if (m_loadingAll || ScanRunning)
        return;
    ImportDialog dialog(this);
    // The new images are opened and shown in the tree as soon as they exist;
    // discs the catalogue lists as lent join the lending list.
    connect(&dialog, &ImportDialog::imported, this, [this, &dialog] {
        const ImportReport& report = dialog.report();
        RecordImportLoans(report);
        std::vector<std::string> files;
        for (const ImportedImage& image : report.Images)
            files.push_back(image.File);
        const int32_t shown = OpenImageFiles(files);
        UpdateImagesCombo();
        if (shown >= 0) {
            ChangePanel(shown);
            UpdatePanel();
        }
        load_tree();
        SelectPanelNode(CurrentImage);
    });
    dialog.exec();
}
