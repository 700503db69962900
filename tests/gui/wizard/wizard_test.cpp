// The wizard window driven in-process over a main window: the show-on-start
// box on a first start, the page each entry point opens, Back and Next over
// the creation and export pages, step-by-step creation, quick creation of two
// discs over a fake drive, accessible names. Saves screenshots of its pages.
#include "app/qtui.h"
#include "base/globals.h"
#include "base/logs.h"
#include "core/catalog/registry.h"
#include "core/create/scan.h"
#include "core/settings/settings.h"
#include "gui/main/mainwindow.h"
#include "gui/widgets/linklabel.h"
#include "gui/widgets/msgbox.h"
#include "gui/widgets/progresswindow.h"
#include "gui/widgets/questionwindow.h"
#include "gui/wizard/wizardwindow.h"
#include "tests/core/create/fakedrives.h"
#include "tests/gui/windowkit.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

class WizardTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Removes the handler set in initTestCase, so this object is no longer called for file URLs.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    void init();
    void cleanup();
    void firstStartTicksTheBoxAndUntickingIsRemembered();
    void entryPointsOpenTheirPages();
    void exportPagesStepForwardAndBack();
    void treeExportEntryExportsTheImageAndOpensItsPage();
    void stoppedExportOpensNothingAndOptionsAreKept();
    void stepByStepCreation();
    void quickCreationOfTwoDiscs();
    void selectShowsTheOptionPagesBeforeScanning();
    void closingWhileNamingDropsTheScannedImage();
    void everyControlHasAnAccessibleName();
    void screenshots();

private:
    TWizardForm* wizard() const { return WizardForm; }
    QString title() const { return wizard()->Label4->text(); }
    // Button2 is Next and Button1 is Back.
    void next() { QTest::mouseClick(wizard()->Button2, Qt::LeftButton); }
    void back() { QTest::mouseClick(wizard()->Button1, Qt::LeftButton); }
    LinkLabel* link(const char* name) const
    {
        // Looks up the links on page 1, the main menu, by object name.
        return wizard()->PageSheet(1)->findChild<LinkLabel*>(QLatin1String(name));
    }
    QString makeDisc(const QString& name);
    // An image of a made disc at Images/<relPath>.fsi.kvs, shown in the tree.
    void makeImage(const QString& relPath);
    // Opens the quick creation pages with the fake drive, at page 28.
    void openQuickScanPage(int options);

    // A bare root: no language pack and no help file, so the wizard shows built-in texts. It also
    // sets XDG_RUNTIME_DIR and the root folder before any window is made.
    windowkit::Root m_root{windowkit::RootContents::Bare};
    QtUi m_ui;
    // Pages the wizard asked the desktop to open.
    QList<QUrl> m_opened;
    // The fake drive set is handed to each new wizard in init; tests insert discs into it and read
    // the calls it records.
    createkit::FakeDrives m_drives;

public slots:
    void openUrl(const QUrl& url) { m_opened << url; }
};

namespace {

// Clicks the export's Stop button the first time the run lets events run.
class StoppingUi : public QtUi
{
public:
    // The export calls processEvents while it runs, so the Stop click happens in the middle of the
    // export. The flag makes sure it is clicked only once.
    void processEvents() override
    {
        QtUi::processEvents();
        if (!stopped && WizardForm && WizardForm->ExportRunning()) {
            stopped = true;
            QTest::mouseClick(WizardForm->Button7, Qt::LeftButton);
        }
    }
    bool stopped = false;
};

} // namespace

void WizardTest::initTestCase()
{
    QVERIFY(m_root.isValid());
    // The export needs export.kvs in the root folder, so it is copied from the build folder once
    // for all tests.
    QVERIFY(
        QFile::copy(QStringLiteral(KODAL_BIN_DIR "/export.kvs"), m_root.path() + "/export.kvs"));
    // The string "openUrl" names the public slot that Qt calls for every file URL the wizard asks
    // the desktop to open.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openUrl");
}

void WizardTest::init()
{
    QDir(m_root.path()).mkpath(QStringLiteral("Images"));
    // Each test starts a fresh run log inside the temporary root.
    RunLog = TLOG{};
    LogOpen(RunLog, (m_root.path() + "/run.log").toStdString(), LOG_CREATE | LOG_BUFFERED, "");
    Form3 = new TForm3;
    // Form2, Form7 and WizardForm are children of Form3, so deleting Form3 in cleanup deletes them
    // too. The globals are then set to null by hand.
    Form2 = new TForm2(Form3);
    Form7 = new TForm7(Form3);
    WizardForm = new TWizardForm(Form3);
    m_drives = createkit::FakeDrives{};
    // Touching the map key creates one empty drive, /dev/sr0, which the quick creation pages list.
    m_drives.devices["/dev/sr0"];
    WizardForm->setDriveAccess(m_drives);
    ConnectScanProgress(m_ui);
    setUi(&m_ui);
    Form3->show();
    TForm7::clearAnswers();
    KodalMessageBox::clearAnswers();
    m_opened.clear();
}

void WizardTest::cleanup()
{
    setUi(nullptr);
    // The ui is detached first, so nothing reaches a window after it is deleted.
    delete Form3;
    Form3 = nullptr;
    Form2 = nullptr;
    Form7 = nullptr;
    WizardForm = nullptr;
    // Every slot is unloaded and the current image reset, so images loaded in one test do not show
    // in the next.
    for (int32_t i = 0; i < SLOT_COUNT; ++i)
        UnloadSlot(i);
    CurrentImage = -1;
    ScanRunning = false;
    // The settings file is closed and then deleted, so each new wizard sees a first start again.
    ConfEnd();
    QDir(m_root.path() + "/Images").removeRecursively();
    QDir(m_root.path() + "/discs").removeRecursively();
    QFile::remove(m_root.path() + "/kodal.conf.kvs");
}

QString WizardTest::makeDisc(const QString& name)
{
    const QString folder = m_root.path() + "/discs/" + name;
    QDir().mkpath(folder + "/music");
    QFile f(folder + "/music/track.mp3");
    f.open(QIODevice::WriteOnly);
    f.write("not really music");
    return folder;
}

void WizardTest::makeImage(const QString& relPath)
{
    // relPath may hold folders, for example "Music/disc 1", which are created below Images. The
    // disc folder is named after the last part only.
    const QString file = m_root.path() + "/Images/" + relPath + ".fsi.kvs";
    QDir().mkpath(QFileInfo(file).path());
    KvsDB db{};
    TScanSet set;
    set.Db = &db;
    set.Source = makeDisc(QFileInfo(file).baseName()).toStdString();
    set.ImageFile = file.toStdString();
    set.SaveAtEnd = true;
    // Set to true before CreateFSI_Std, the way a window starts a scan.
    ScanRunning = true;
    CreateFSI_Std(set);
    kvs_dbDestroy(&db);
    QVERIFY(QFile::exists(file));
    // Reloads the main window so the new image appears in Tree.
    Form3->GlobalUpdate();
}

void WizardTest::openQuickScanPage(int options)
{
    wizard()->show();
    // Label5 opens quick creation on page 26, whose drive list must show the fake drive. Next then
    // leads on from the option chosen in ComboBox8.
    QTest::mouseClick(link("Label5"), Qt::LeftButton);
    QCOMPARE(wizard()->CurrentPage(), 26);
    QCOMPARE(wizard()->ComboBox7->itemText(0), QStringLiteral("/dev/sr0"));
    wizard()->ComboBox8->setCurrentIndex(options);
    next();
}

void WizardTest::firstStartTicksTheBoxAndUntickingIsRemembered()
{
    // First start: the introduction, the box ticked, and 1 stored at once.
    QCOMPARE(wizard()->CurrentPage(), 0);
    QVERIFY(wizard()->CheckBox1->isChecked());
    // The ticked box is written to the settings as soon as the wizard is made, before it is shown;
    // -5 only shows when the key is missing.
    QCOMPARE(ConfReadInt("startup/wizard", -5), 1);

    wizard()->show();
    QCOMPARE(StatGet("WIZ.S", intVariant(0)).i, 1);
    QCOMPARE(StatGet("WIZ.FRST.S", intVariant(0)).i, 1);
    QCOMPARE(title(), QStringLiteral("What is Kodal?"));
    QVERIFY(!wizard()->Button1->isEnabled());
    next();
    QCOMPARE(wizard()->CurrentPage(), 1);
    QVERIFY(!wizard()->Button2->isEnabled());
    QVERIFY(!link("Label7")->isEnabled()); // search is switched off
    // Clicked near its top left, on the box's indicator.
    QTest::mouseClick(wizard()->CheckBox1, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(ConfReadInt("startup/wizard", -5), 0); // stored when clicked
    wizard()->CheckBox1->setChecked(true);
    // Escape closes the wizard and writes the box's state again, here 1.
    QTest::keyClick(wizard(), Qt::Key_Escape); // closing stores the box again
    QVERIFY(!wizard()->isVisible());
    QCOMPARE(ConfReadInt("startup/wizard", -5), 1);
    wizard()->show();
    wizard()->CheckBox1->setChecked(false);
    // Button3 closes too, and writes the unticked state as 0.
    QTest::mouseClick(wizard()->Button3, Qt::LeftButton);
    QCOMPARE(ConfReadInt("startup/wizard", -5), 0);

    // The next start opens at the main menu with the box unticked.
    delete WizardForm;
    WizardForm = new TWizardForm(Form3);
    QCOMPARE(wizard()->CurrentPage(), 1);
    QVERIFY(!wizard()->CheckBox1->isChecked());
}

void WizardTest::entryPointsOpenTheirPages()
{
    const struct
    {
        const char* action;
        int page;
        QString title;
    } entries[] = {
        {"WizardQuick1", 26, "Quick image creation > common settings"},
        {"WizardCreate1", 3, "Create image > Choose source"},
        {"WizardExport1", 9, "Export > About"},
        {"WizardMenu1", 1, "Main menu"}, // where it is: hiding went back to the menu
        {"WizardQuick2", 26, "Quick image creation > common settings"},
    };
    for (const auto& e : entries) {
        int page = -1;
        QString shown;
        // trigger shows the wizard and returns only after it is closed, so the page and title are
        // read by a call queued ahead of it, which also closes the wizard.
        QTimer::singleShot(0, wizard(), [&] {
            page = wizard()->CurrentPage();
            shown = title();
            wizard()->reject();
        });
        auto* action = Form3->findChild<QAction*>(QLatin1String(e.action));
        QVERIFY2(action, e.action);
        action->trigger();
        QCOMPARE(page, e.page);
        QCOMPARE(shown, e.title);
        // After closing, the wizard is back at the main menu, which is why the WizardMenu1 entry
        // expects page 1.
        QCOMPARE(wizard()->CurrentPage(), 1);
    }
    // With the bare root the search entry is off, matching the disabled Label7 link.
    QVERIFY(!Form3->findChild<QAction*>(QStringLiteral("WizardSearch1"))->isEnabled());
}

void WizardTest::exportPagesStepForwardAndBack()
{
    wizard()->show();
    wizard()->SetPage(1);
    QTest::mouseClick(link("Label8"), Qt::LeftButton);
    // Label8 opens export at page 9; Next steps one page at a time up to 12, where Next is off.
    const int forward[] = {9, 10, 11, 12};
    for (int page : forward) {
        QCOMPARE(wizard()->CurrentPage(), page);
        if (page != 12)
            next();
    }
    QVERIFY(!wizard()->Button2->isEnabled());
    back();
    QCOMPARE(wizard()->CurrentPage(), 11);
    // Back from page 9 jumps to the main menu, page 1, not to page 8.
    back();
    back();
    back();
    QCOMPARE(wizard()->CurrentPage(), 1);
}

void WizardTest::treeExportEntryExportsTheImageAndOpensItsPage()
{
    makeImage(QStringLiteral("Music/disc 1"));
    makeImage(QStringLiteral("other"));
    const auto found =
        Form3->Tree->findItems(QStringLiteral("disc 1"), Qt::MatchExactly | Qt::MatchRecursive);
    QVERIFY(!found.isEmpty());
    Form3->Tree->setCurrentItem(found.first());
    // The tree entry opens export at page 10 with the selected image chosen in ComboBox2 and its
    // folder listed in ComboBox3.
    Form3->findChild<QAction*>(QStringLiteral("N12"))->trigger();
    QVERIFY(wizard()->isVisible());
    QCOMPARE(wizard()->CurrentPage(), 10);
    QCOMPARE(StatGet("WIZ.EXP.S", intVariant(0)).i, 1);
    QVERIFY(wizard()->RadioButton1->isChecked());
    QCOMPARE(wizard()->ComboBox2->currentText(), QStringLiteral("/Music/disc 1.fsi.kvs"));
    QCOMPARE(wizard()->ComboBox3->itemText(0), QStringLiteral("/Music"));
    QCOMPARE(wizard()->Edit3->text(), m_root.path() + "/");

    next();
    QCOMPARE(wizard()->Label20->text(), QStringLiteral("\" Image export \""));
    QCOMPARE(wizard()->Label21->text(), QStringLiteral("\" /Music/disc 1.fsi.kvs \""));
    const QString out = m_root.path() + "/site";
    // Button6 asks for a folder; the queued answer takes the place of the dialog.
    KodalFolderDialog::setNextFolder(out);
    QTest::mouseClick(wizard()->Button6, Qt::LeftButton);
    QCOMPARE(wizard()->Edit3->text(), out);
    // With fpf unticked only the image's page is written, and no index.htm.
    wizard()->fpf->setChecked(false);
    next();

    QCOMPARE(wizard()->CurrentPage(), 12);
    const QString page = out + "/Export/Files/Music-disc_1.htm";
    QVERIFY(QFile::exists(page));
    QVERIFY(!QFile::exists(out + "/Export/index.htm"));
    QCOMPARE(wizard()->Memo3->toPlainText().split(QLatin1Char('\n')),
             (QStringList{"Process started.", "Generating Music/disc 1 ... done.",
                          "Opening Internet explorer...", "Process finished."}));
    // The finished export asks the desktop to open the image's page, which the handler recorded.
    QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(page)});
    QVERIFY(!wizard()->Button7->isEnabled());
}

void WizardTest::stoppedExportOpensNothingAndOptionsAreKept()
{
    makeImage(QStringLiteral("a"));
    makeImage(QStringLiteral("b"));
    wizard()->show();
    wizard()->SetPage(9);
    next();
    // Without a tree selection, export defaults to all images.
    QVERIFY(wizard()->RadioButton3->isChecked()); // all images
    next();
    QCOMPARE(wizard()->Label21->text(), QStringLiteral("\" All \""));
    wizard()->Edit3->setText(m_root.path() + "/stopped");
    wizard()->fpf->setChecked(false);
    StoppingUi stopping;
    // Swapped in only for this Next, so only the export run meets the Stop click.
    setUi(&stopping);
    next();
    setUi(&m_ui);
    QVERIFY(stopping.stopped);
    // A stopped export writes no page for either image and opens nothing.
    QVERIFY(m_opened.isEmpty());
    QVERIFY(!QFile::exists(m_root.path() + "/stopped/Export/Files/a.htm"));
    QVERIFY(!QFile::exists(m_root.path() + "/stopped/Export/Files/b.htm"));
    // Closing with Button3 stores the export options: fpf as it was left and run as true, so both
    // differ from the defaults read here.
    QTest::mouseClick(wizard()->Button3, Qt::LeftButton);
    QCOMPARE(ConfReadBool("export/fpf", true), false);
    QCOMPARE(ConfReadBool("export/run", false), true);
}

void WizardTest::stepByStepCreation()
{
    const QString source = makeDisc(QStringLiteral("step"));
    QDir(m_root.path()).mkpath(QStringLiteral("Images/Music"));
    wizard()->show();
    wizard()->SetPage(1);
    QTest::mouseClick(link("Label6"), Qt::LeftButton);
    QCOMPARE(wizard()->CurrentPage(), 3);
    QCOMPARE(StatGet("WIZ.CI1.S", intVariant(0)).i, 1);
    QVERIFY(wizard()->RadioButton6->isChecked());   // "another folder" by default
    // The folder dialog is asked on Next; when it is cancelled, the wizard stays on page 3.
    KodalFolderDialog::setNextFolder(std::nullopt); // cancelled: stays
    next();
    QCOMPARE(wizard()->CurrentPage(), 3);
    KodalFolderDialog::setNextFolder(source);
    next();
    QCOMPARE(wizard()->CurrentPage(), 4);
    // The chosen source is stored with a trailing slash.
    QCOMPARE(ConfReadText("/wizard/create/source s", ""), source.toStdString() + "/");

    QTest::keyClicks(wizard()->Edit2, QStringLiteral("My: disc"));
    // Typing the title fills in the file name without the colon. The name box is disabled, so it
    // follows the title.
    QCOMPARE(wizard()->Edit1->text(), QStringLiteral("My disc"));
    QVERIFY(!wizard()->Edit1->isEnabled());
    next();
    QCOMPARE(wizard()->CurrentPage(), 5);
    wizard()->ComboBox1->setCurrentIndex(wizard()->ComboBox1->findText(QStringLiteral("/Music")));
    KodalInputBox::setNextText(QStringLiteral("New:one"));
    // Button4 makes a new folder below Images, named from the input box with the colon dropped,
    // and selects it. The next line selects /Music again.
    QTest::mouseClick(wizard()->Button4, Qt::LeftButton);
    QVERIFY(QDir(m_root.path() + "/Images/Newone").exists());
    QCOMPARE(wizard()->ComboBox1->currentText(), QStringLiteral("/Newone"));
    wizard()->ComboBox1->setCurrentIndex(wizard()->ComboBox1->findText(QStringLiteral("/Music")));
    next();
    QCOMPARE(wizard()->CurrentPage(), 6);
    QVERIFY(wizard()->CheckBox3->isChecked());
    next();
    QCOMPARE(wizard()->CurrentPage(), 7);

    const QString file = m_root.path() + "/Images/Music/My disc.fsi.kvs";
    // Page 7 runs the scan, and Next becomes enabled only when it has finished, so QTRY waits for
    // it.
    QTRY_VERIFY(wizard()->Button2->isEnabled());
    QVERIFY(QFile::exists(file));
    QVERIFY(wizard()->StaticText6->text().endsWith(QStringLiteral("The image is created.")));
    QCOMPARE(Form3->Tree->currentItem()->text(0), QStringLiteral("My disc"));
    next();
    // Next after a finished image starts again at choosing a source.
    QCOMPARE(wizard()->CurrentPage(), 3); // the next image
    // The source is remembered for the next time.
    QVERIFY(wizard()->RadioButton5->text().contains(source));
}

void WizardTest::quickCreationOfTwoDiscs()
{
    openQuickScanPage(OptionsSelected);
    QCOMPARE(wizard()->CurrentPage(), 28);
    QCOMPARE(StatGet("WIZ.CI2.S", intVariant(0)).i, 1);
    // Page 28 polls the drive with Timer1. With no disc, it shows "Empty", with Next and the drive
    // control off.
    QVERIFY(wizard()->Timer1->isActive());
    QCOMPARE(wizard()->Label29->text(), QStringLiteral("Empty"));
    QVERIFY(!wizard()->Button2->isEnabled());
    QVERIFY(!wizard()->Button11->isEnabled()); // drive control waits for a disc

    int serial = 0x100;
    for (const QString& name : {QStringLiteral("Disc A"), QStringLiteral("Disc B")}) {
        // Inserting a disc is enough for the timer to scan it and move to page 29, the naming
        // page.
        m_drives.insert("/dev/sr0", makeDisc(name).toStdString(), name.toStdString());
        QTRY_COMPARE(wizard()->CurrentPage(), 29);
        // The slot's database gets a serial number of its own, 0x101 then 0x102, before the image
        // is saved.
        kvs_dsWriteInt32(&Slots[wizard()->Quick()->Slot].DB, FSI_PATH_INFO_SN, ++serial, 1, 4);
        QCOMPARE(wizard()->ComboBox9->currentText(), name);
        QCOMPARE(wizard()->Label44->text(), name);
        // "Another disc" starts ticked. Unticking it for Disc B makes the wizard go back to the
        // main menu after saving instead of waiting for a third disc.
        QVERIFY(wizard()->CheckBox7->isChecked()); // another disc
        if (name == QLatin1String("Disc B"))
            wizard()->CheckBox7->setChecked(false);
        QTest::keyClicks(wizard()->Memo2, QStringLiteral("notes"));
        next();
        QVERIFY(QFile::exists(m_root.path() + "/Images/" + name + ".fsi.kvs"));
        // Each saved disc is ejected.
        QCOMPARE(m_drives.calls.back(), std::string("eject /dev/sr0"));
    }
    QCOMPARE(wizard()->CurrentPage(), 1);
    QVERIFY(!wizard()->Timer1->isActive());
    QCOMPARE(Form3->Tree->currentItem()->text(0), QStringLiteral("Disc B"));
}

void WizardTest::selectShowsTheOptionPagesBeforeScanning()
{
    // The stored ID3 setting shows in page 27's QId3 box.
    ConfWriteBool("create/autodiz/id3", false);
    openQuickScanPage(OptionsSelect);
    QCOMPARE(wizard()->CurrentPage(), 27);
    QCOMPARE(title(), QStringLiteral("Quick image creation > additional parameters [1]"));
    QVERIFY(!wizard()->QId3->isChecked());
    wizard()->QBbs->setChecked(false);
    next();
    // Page 27 leads to 30 and then to 28. Leaving 30 stores the choices in the settings and in the
    // quick run's Set.
    QCOMPARE(wizard()->CurrentPage(), 30);
    wizard()->QILimit1->setValue(321);
    next();
    QCOMPARE(wizard()->CurrentPage(), 28);
    QCOMPARE(ConfReadInt("windows/form1/iLimit1", 0), 321);
    QVERIFY(!ConfReadBool("create/autodiz/BBS", true));
    QCOMPARE(wizard()->Quick()->Set.LimitBytes, 321);
    QVERIFY(!wizard()->Quick()->Set.GroupDiz);
    // After the option pages, the stored choice becomes OptionsSelected, so the option pages are
    // not shown the next time.
    QCOMPARE(ConfReadInt("wizard/create/options", -1), OptionsSelected);
    back();
    QCOMPARE(wizard()->CurrentPage(), 27);
    // Back from 28 stops the drive polling.
    QVERIFY(!wizard()->Timer1->isActive());
}

void WizardTest::closingWhileNamingDropsTheScannedImage()
{
    // With drive control off, page 28 shows "Manual mode", and the scan starts only when Button11
    // is clicked.
    ConfWriteBool("wizard/create/CD Control", false); // manual mode
    openQuickScanPage(OptionsDefault);
    QCOMPARE(wizard()->CurrentPage(), 28);
    QCOMPARE(wizard()->Label29->text(), QStringLiteral("Manual mode"));
    m_drives.insert("/dev/sr0", makeDisc(QStringLiteral("manual")).toStdString(), "M");
    QVERIFY(wizard()->Button11->isEnabled());
    QTest::mouseClick(wizard()->Button11, Qt::LeftButton);
    QCOMPARE(wizard()->CurrentPage(), 29);
    const int32_t slot = wizard()->Quick()->Slot;
    QVERIFY(IsSlotLoaded(slot));
    // Closing on the naming page unloads the scanned slot, resets Quick()->Slot to -1 and leaves
    // no image file.
    wizard()->reject();
    QVERIFY(!IsSlotLoaded(slot));
    QCOMPARE(wizard()->Quick()->Slot, -1);
    QVERIFY(QDir(m_root.path() + "/Images").entryList(QDir::Files).isEmpty());
}

void WizardTest::everyControlHasAnAccessibleName()
{
    wizard()->show();
    for (int page : {0, 1, 3, 4, 5, 6, 7, 9, 10, 11, 12, 26, 27, 28, 29, 30}) {
        wizard()->SetPage(page);
        for (QWidget* w : wizard()->PageSheet(page)->findChildren<QWidget*>()) {
            // Only visible controls that can take focus are checked; the inner parts of combo and
            // spin boxes are named through their owner.
            if (!w->isVisibleTo(wizard()) || w->focusPolicy() == Qt::NoFocus ||
                qobject_cast<QComboBox*>(w->parentWidget()) ||
                qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
                continue;
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            QVERIFY(a);
            QVERIFY2(!a->text(QAccessible::Name).trimmed().isEmpty(),
                     qPrintable(QStringLiteral("page %1: %2").arg(page).arg(w->objectName())));
        }
        // Page 7 starts a scan, and it must end before the next page is set.
        if (page == 7)
            QTRY_VERIFY(!ScanRunning);
    }
}

void WizardTest::screenshots()
{
    makeDisc(QStringLiteral("shot"));
    // A disc in the drive, so the polling page moves on once the scan starts.
    m_drives.insert("/dev/sr0", (m_root.path() + "/discs/shot").toStdString(), "HOLIDAY 2024");
    wizard()->show();
    QVERIFY(QTest::qWaitForWindowExposed(wizard()));
    QDir().mkpath(QStringLiteral(KODAL_SCREENSHOTS));
    auto shot = [this](int page) {
        // grab renders the wizard itself, and save returns false when the file cannot be written.
        return wizard()->grab().save(QStringLiteral(KODAL_SCREENSHOTS "/wizard-%1.png").arg(page));
    };
    for (int page : {0, 1, 3, 4, 5, 6, 9, 26, 27, 30}) {
        wizard()->SetPage(page);
        QVERIFY(shot(page));
    }
    wizard()->SetPage(1);
    QTest::mouseClick(link("Label5"), Qt::LeftButton);
    next();
    QCOMPARE(wizard()->CurrentPage(), 28);
    QVERIFY(shot(28));
    // Button11 starts the scan straight away, so page 29 can be captured without waiting for the
    // drive timer.
    QTest::mouseClick(wizard()->Button11, Qt::LeftButton);
    QCOMPARE(wizard()->CurrentPage(), 29);
    QVERIFY(shot(29));
}

QTEST_MAIN(WizardTest)
#include "wizard_test.moc"
