// The drive change window driven as a user would: the prefixes in use to
// choose from, the count shown before the run, the run with its report, the
// images saved, and the window's keys, counters and place.
#include "base/globals.h"
#include "base/logs.h"
#include "core/catalog/fsi.h"
#include "core/catalog/registry.h"
#include "core/settings/lang.h"
#include "core/settings/settings.h"
#include "gui/main/driveletterdialog.h"
#include "gui/widgets/linklabel.h"
#include "tests/gui/windowkit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using windowkit::click;

namespace {

// An image file holding only what the change reads and writes.
void writeImage(const QString& file, const std::string& title, const std::string& root)
{
    // The image may sit in a subfolder such as Images/Music, so its folder is made before the
    // database is saved there.
    QDir().mkpath(QFileInfo(file).absolutePath());
    KvsDB db{};
    kvs_dbStart(&db);
    kvs_dbCreateDefault(&db, 0);
    // The title stored here is the name the run's report quotes, for example the "Image \"Disc
    // 1\"" line checked in previewThenChange.
    kvs_sSet(&db, 0, title);
    kvsq_dsCreateDir(&db, 1, FSI_DIR_CONF);
    kvsq_dsCreateDir(&db, 1, FSI_DIR_IMAGE);
    kvsq_dsCreateDir(&db, 1, FSI_DIR_ROOTS);
    kvsq_dsCreateDir(&db, 1, FSI_DIR_RPS);
    kvs_dsWriteString(&db, FSI_PATH_FORMAT_ID, FSI_FORMAT_ID, 1, 4);
    // The default root is the value the dialog compares with the chosen prefix and rewrites;
    // everything else in the file only makes it a loadable image.
    kvs_dsWriteString(&db, FSI_PATH_ROOT_DEFAULT, root, 1, 4);
    int32_t id = 0, dirMask = 0, fileMask = 0;
    kvs_dsForceCreateDir(&db, FSI_PATH_MASKS_DIR, &id, 1, 4);
    kvs_dsForceCreateDir(&db, FSI_PATH_MASKS_FILE, &id, 1, 4);
    // QVERIFY and QCOMPARE work in this void helper, but on failure they return from the helper
    // only, so the test goes on with a partial image.
    QVERIFY(CreateFsiMasks(&db, &dirMask, &fileMask));
    QCOMPARE(kvs_dbSave(&db, file.toStdString(), 2), KVS_OK);
    kvs_dbDestroy(&db);
}

// Reads the root back from the file on disk rather than from a loaded slot, so it shows only what
// a run actually saved.
QString rootInFile(const QString& file)
{
    KvsDB db{};
    kvs_dbLoad(&db, file.toStdString(), 3);
    std::string root;
    kvsq_dsReadString(&db, FSI_PATH_ROOT_DEFAULT, "<none>", 1, 4, &root);
    kvs_dbDestroy(&db);
    return QString::fromStdString(root);
}

} // namespace

class DriveLetterDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void previewThenChange();
    void allBoxAndSameEntry();
    void keysCountersAndPlace();

private:
    QString images() const { return m_root->path() + "/Images"; }

    // A fresh temporary root per test (made in init, dropped in cleanup), so each test starts from
    // the same three unchanged images.
    std::unique_ptr<windowkit::Root> m_root;
    TForm10* m_dialog = nullptr;
};

void DriveLetterDialogTest::init()
{
    m_root = std::make_unique<windowkit::Root>();
    RunLog = TLOG{};
    LogOpen(RunLog, (m_root->path() + "/run.log").toStdString(), LOG_CREATE | LOG_BUFFERED,
            "nn:ss.zzz");
    // Language and settings are started before the dialog is built; keysCountersAndPlace expects
    // the title to equal language string 10000.
    LP_start();
    ConfLoad();
    // Two roots under /mnt/cdrom and one on a letter drive: the list checked in previewThenChange
    // is "D:" followed by every folder level of the POSIX roots, from /mnt down to
    // /mnt/cdrom/Music.
    writeImage(images() + "/Music/disc 1.fsi.kvs", "Disc 1", "/mnt/cdrom");
    writeImage(images() + "/Music/disc 2.fsi.kvs", "Disc 2", "/mnt/cdrom/Music");
    writeImage(images() + "/win.fsi.kvs", "Windows disc", "D:\\Films");
    m_dialog = new TForm10;
}

void DriveLetterDialogTest::cleanup()
{
    // The dialog goes first; the slots filled by a run are then unloaded so the next test starts
    // with none loaded.
    delete m_dialog;
    m_dialog = nullptr;
    UnloadAllSlots();
    ConfEnd();
    LogFlush(RunLog, true, false);
    // The temporary folder is removed last, because the log flushed just before is written into
    // it.
    m_root.reset();
}

void DriveLetterDialogTest::previewThenChange()
{
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
    QStringList offered;
    for (int i = 0; i < m_dialog->ComboBox1->count(); ++i)
        offered << m_dialog->ComboBox1->itemText(i);
    QCOMPARE(offered, (QStringList{"D:", "/mnt", "/mnt/cdrom", "/mnt/cdrom/Music"}));
    QCOMPARE(m_dialog->ComboBox1->currentText(), QStringLiteral("D:"));
    // The target starts empty, so nothing counts as to change and the [Change] link stays
    // disabled.
    QCOMPARE(m_dialog->ComboBox2->currentText(), QString()); // nothing moves unasked
    QCOMPARE(m_dialog->Label6->text(),
             QStringLiteral("To change: 0 of 3 images (0 different roots)."));
    QVERIFY(!m_dialog->StaticText2->isEnabled());
    QVERIFY(!Slots[0].Loaded); // counting loads nothing

    // The user picks the old folder and types the new one: the count follows.
    m_dialog->ComboBox1->setCurrentIndex(2);
    // Typed key by key, so the count is recomputed from the edit as the user types.
    QTest::keyClicks(m_dialog->ComboBox2, QStringLiteral("/media/me/DISC"));
    QCOMPARE(m_dialog->Label6->text(),
             QStringLiteral("To change: 2 of 3 images (2 different roots)."));
    QVERIFY(m_dialog->StaticText2->isEnabled());
    QDir().mkpath(QStringLiteral(KODAL_SCREENSHOT_DIR));
    QVERIFY(m_dialog->grab().save(QStringLiteral(KODAL_SCREENSHOT_DIR "/drive-before.png")));

    click(m_dialog->StaticText2); // [Change]
    const QString memo = m_dialog->Memo1->toPlainText();
    QVERIFY(memo.startsWith(QStringLiteral("Loading all images...\nChanged:\n")));
    QVERIFY(memo.contains(QStringLiteral("Image \"Disc 1\" - letter is changed.")));
    QVERIFY(memo.contains(QStringLiteral("Image \"Disc 2\" - saved.")));
    QVERIFY(memo.endsWith(QStringLiteral("---\nProcess finished. Changed: 2/3.")));
    // The prefix is swapped and the rest kept: "/mnt/cdrom/Music" with "/mnt/cdrom" replaced by
    // "/media/me/DISC" becomes "/media/me/DISC/Music".
    QCOMPARE(rootInFile(images() + "/Music/disc 1.fsi.kvs"), QStringLiteral("/media/me/DISC"));
    QCOMPARE(rootInFile(images() + "/Music/disc 2.fsi.kvs"),
             QStringLiteral("/media/me/DISC/Music"));
    QCOMPARE(rootInFile(images() + "/win.fsi.kvs"), QStringLiteral("D:\\Films"));
    // The count is redone after the run: no root starts with /mnt/cdrom any more, so it is back to
    // 0.
    QCOMPARE(m_dialog->Label6->text(),
             QStringLiteral("To change: 0 of 3 images (0 different roots)."));
    QVERIFY(m_dialog->grab().save(QStringLiteral(KODAL_SCREENSHOT_DIR "/drive-after.png")));
}

void DriveLetterDialogTest::allBoxAndSameEntry()
{
    m_dialog->show();
    // "d:\\" counts as the same entry as the selected "D:" despite its case and trailing
    // backslash, so the dialog reports it and keeps [Change] disabled.
    m_dialog->ComboBox2->setEditText(QStringLiteral("d:\\"));
    QCOMPARE(m_dialog->Label6->text(),
             QStringLiteral("The letter to change and the target letter are the same."));
    QVERIFY(!m_dialog->StaticText2->isEnabled());

    // "All" takes every letter drive, whatever the list says.
    QTest::mouseClick(m_dialog->CheckBox2, Qt::LeftButton, {}, QPoint(6, 8));
    QVERIFY(!m_dialog->ComboBox1->isEnabled());
    m_dialog->ComboBox2->setEditText(QStringLiteral("/media/cd"));
    // With "All" only the letter root "D:\\Films" qualifies, hence 1 of 3.
    QCOMPARE(m_dialog->Label6->text(),
             QStringLiteral("To change: 1 of 3 images (1 different roots)."));
    // Without "Save all after changing" the image is only modified.
    QTest::mouseClick(m_dialog->CheckBox1, Qt::LeftButton, {}, QPoint(6, 8));
    click(m_dialog->StaticText2);
    // The file on disk keeps its old root; the new one is held only in the loaded slot, which is
    // marked Modified.
    QCOMPARE(rootInFile(images() + "/win.fsi.kvs"), QStringLiteral("D:\\Films"));
    const int32_t slot = FindSlotByFile((images() + "/win.fsi.kvs").toStdString(), -1);
    QVERIFY(slot >= 0);
    QVERIFY(Slots[slot].Modified);
}

void DriveLetterDialogTest::keysCountersAndPlace()
{
    m_dialog->show();
    // Every control of the dialog carries an object name.
    QCOMPARE(windowkit::unnamedControls(m_dialog).join(", "), QString());
    // The U10.S counter is 1 after this one show; U10.GO is still 0 because no run has started.
    QCOMPARE(variantToInt32(StatGet("U10.S", intVariant(0)), 0), 1);
    QCOMPARE(variantToInt32(StatGet("U10.GO", intVariant(0)), 0), 0);
    // Enter in a list does not start the run.
    m_dialog->ComboBox1->setEditText(QStringLiteral("/mnt"));
    m_dialog->ComboBox2->setEditText(QStringLiteral("/media"));
    QTest::keyClick(m_dialog->ComboBox2, Qt::Key_Return);
    QCOMPARE(m_dialog->Memo1->toPlainText(), QString());
    QCOMPARE(variantToInt32(StatGet("U10.GO", intVariant(0)), 0), 0);

    // A known position is set so the values written on close can be matched against it.
    m_dialog->move(33, 44);
    QTest::keyClick(m_dialog, Qt::Key_Escape);
    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(ConfReadInt("windows/form10/left", -1), m_dialog->x());
    QCOMPARE(ConfReadInt("windows/form10/top", -1), m_dialog->y());
    QCOMPARE(QString::fromStdString(LP_String(10000)), m_dialog->windowTitle());
}

QTEST_MAIN(DriveLetterDialogTest)
#include "driveletter_dialog_test.moc"
