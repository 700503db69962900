// The create-image dialog driven as a user would, over a main window in the
// same process: a scan saved where the fields say and shown in the tree, the
// overwrite question, stopping a scan three ways, closing during a scan, the
// case rules and the file name, the mask list, the enable rules, the settings
// written at hide, accessible names. Saves screenshots of its pages.
#include "app/qtui.h"
#include "base/globals.h"
#include "base/logs.h"
#include "core/catalog/registry.h"
#include "core/create/scan.h"
#include "core/settings/lang.h"
#include "core/settings/settings.h"
#include "gui/create/createdialog.h"
#include "gui/main/mainwindow.h"
#include "gui/widgets/casemenu.h"
#include "gui/widgets/linklabel.h"
#include "gui/widgets/msgbox.h"
#include "gui/widgets/progresswindow.h"
#include "gui/widgets/questionwindow.h"
#include "tests/gui/windowkit.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>

// Every test builds a fresh main window (Form3) in init and makes the progress window (Form2), the
// question window (Form7) and the dialog (Form1) its children. cleanup deletes them together,
// unloads every slot, clears the scan flag and closes and removes the configuration, so no test
// sees another's images, answers or settings. Boxes that would wait for the user are answered
// ahead through the queued answers of KodalMessageBox, TForm7 and KodalInputBox. onCounts wraps
// the QtUi scan counts handler, so a test can act in the middle of a scan at a chosen folder
// count. Results are checked on disk, in the buffered run log, in the tree and in the
// configuration.
class CreateDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void scanSavesTheImageAndTheTreeShowsIt();
    void existingImageKeptWhenTheAnswerIsNo();
    void stopDuringAScan_data();
    void stopDuringAScan();
    void closingDuringAScanAsksFirst();
    void caseRulesAndTheFileName();
    void maskListButtons();
    void boxesEnableWhatTheyGovern();
    void settingsWrittenWhenHidden();
    void everyControlHasAnAccessibleName();
    void presetCategoryFromTheTree();
    void screenshots();

private:
    // A source folder of folders with one file each.
    QString makeSource(const QString& name, int folders);
    // Scan counts as the dialog gets them, and one action at a given count.
    void onCounts(std::function<void(int64_t folders)> action);
    void fill(const QString& source, const QString& baseName, const QString& category);
    // Compares whole lines, so a check for "CreateFSI_Std()" needs the exact line with no prefix;
    // it sees anything only because init opens the log with LOG_BUFFERED.
    bool logged(const std::string& line) const
    {
        return std::find(RunLog.Buffer.begin(), RunLog.Buffer.end(), line) != RunLog.Buffer.end();
    }

    // One root for the whole test case, so its path holds across tests; cleanup empties Images and
    // removes the configuration file inside it instead of making a new root.
    windowkit::Root m_root{windowkit::RootContents::Bare};
    QtUi m_ui;
    // The same pointer as Form1; it dangles once cleanup deletes Form3, until the next init sets
    // it again.
    TForm1* m_dialog = nullptr;
};

void CreateDialogTest::initTestCase()
{
    QVERIFY(m_root.isValid());
    // Gives the "\\Music" category a folder to save into; cleanup wipes Images and makes this
    // folder again.
    QDir(m_root.path()).mkpath(QStringLiteral("Images/Music"));
}

void CreateDialogTest::init()
{
    // A fresh log drops the previous test's lines, so logged() sees only what this test caused.
    RunLog = TLOG{};
    LogOpen(RunLog, (m_root.path() + "/run.log").toStdString(), LOG_CREATE | LOG_BUFFERED, "");
    // Form3 comes first because the other windows take it as their parent, which is also why
    // deleting it in cleanup is enough.
    Form3 = new TForm3;
    Form2 = new TForm2(Form3);
    Form7 = new TForm7(Form3);
    m_dialog = Form1 = new TForm1(Form3);
    ConnectScanProgress(m_ui);
    setUi(&m_ui);
    Form3->show();
    // Answers queued but not used by the previous test are dropped, so they cannot answer a box in
    // this one.
    KodalMessageBox::clearAnswers();
    TForm7::clearAnswers();
}

void CreateDialogTest::cleanup()
{
    // The ui is detached before the windows it drives are deleted.
    setUi(nullptr);
    delete Form3; // owns the dialogs
    Form3 = nullptr;
    Form1 = nullptr;
    Form2 = nullptr;
    Form7 = nullptr;
    // With every slot unloaded the first free slot is 0 again, which the tests check through
    // CurrentImage and FirstFreeSlot().
    for (int32_t i = 0; i < SLOT_COUNT; ++i)
        UnloadSlot(i);
    CurrentImage = -1;
    ScanRunning = false;
    // The configuration is closed before its file is removed, so the next test starts from
    // defaults, e.g. ConfReadInt("create/RChange", -1) gives -1.
    ConfEnd();
    QDir(m_root.path() + "/Images").removeRecursively();
    QDir(m_root.path()).mkpath(QStringLiteral("Images/Music"));
    QFile::remove(m_root.path() + "/kodal.conf.kvs");
}

// Folders are named d0 to d(n-1), each with a one-byte file.txt; the stop tests use 400 folders so
// that a count of 20 arrives while the scan is still going.
QString CreateDialogTest::makeSource(const QString& name, int folders)
{
    const QString source = m_root.path() + "/" + name;
    for (int i = 0; i < folders; ++i) {
        const QString folder = source + QStringLiteral("/d%1").arg(i);
        QDir().mkpath(folder);
        QFile f(folder + "/file.txt");
        f.open(QIODevice::WriteOnly);
        f.write("x");
    }
    return source;
}

void CreateDialogTest::onCounts(std::function<void(int64_t folders)> action)
{
    // The handler still passes the counts to Form1->ShowScanCounts before the action, so the
    // dialog's count display keeps working; the action runs inside the scan, while ScanRunning is
    // set.
    m_ui.setScanCountsHandler(ScanTarget::CreateDialog, [action](int64_t folders, int64_t files) {
        Form1->ShowScanCounts(folders, files);
        action(folders);
    });
}

void CreateDialogTest::fill(const QString& source, const QString& baseName, const QString& category)
{
    m_dialog->show();
    // Waiting for exposure lets the key clicks below reach a shown window.
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
    m_dialog->cbSource->setEditText(source);
    m_dialog->Edit3->clear();
    // Typed key by key rather than set, so the dialog's edit handlers run and the file name
    // follows, as the next test checks.
    QTest::keyClicks(m_dialog->Edit3, baseName);
    m_dialog->MoveCombo->setEditText(category);
}

void CreateDialogTest::scanSavesTheImageAndTheTreeShowsIt()
{
    const QString source = makeSource(QStringLiteral("src"), 3);
    bool progressShown = false;
    onCounts([&](int64_t) {
        // Latches true the first time counts come while Form2 is shown under Form1; after the scan
        // it must be hidden and back under Form3.
        progressShown = progressShown || (Form2->isVisible() && Form2->parentWidget() == Form1);
    });
    fill(source, QStringLiteral("Disc one"), QStringLiteral("\\Music"));
    QCOMPARE(m_dialog->Edit1->text(), QStringLiteral("Disc one"));   // follows the base name
    // Queued before the start because the report box comes only at the end of the scan.
    KodalMessageBox::setNextAnswer(QMessageBox::Ok);                 // the report
    QTest::keyClick(m_dialog->cbSource->lineEdit(), Qt::Key_Return); // Enter starts

    // The category "\\Music" maps to Images/Music, and the file is the base name plus ".fsi.kvs".
    const QString file = m_root.path() + "/Images/Music/Disc one.fsi.kvs";
    QVERIFY(QFile::exists(file));
    QCOMPARE(KodalMessageBox::lastText(), QStringLiteral("Scan is done."));
    QVERIFY(progressShown);
    QVERIFY(!Form2->isVisible());
    QCOMPARE(Form2->parentWidget(), static_cast<QWidget*>(Form3));
    // "Close window" is ticked by default.
    QVERIFY(!m_dialog->isVisible());
    QVERIFY(!ScanRunning);
    // Slot 0, because cleanup left every slot free.
    QCOMPARE(CurrentImage, 0);
    QVERIFY(logged("CreateFSI_Std()"));
    QVERIFY(logged("  Save to panel [ 0 ], fname= " + file.toStdString()));
    // The tree holds the new image, selected.
    QTreeWidgetItem* current = Form3->Tree->currentItem();
    QVERIFY(current);
    QCOMPARE(current->text(0), QStringLiteral("Disc one"));
    QCOMPARE(current->parent()->text(0), QStringLiteral("Music"));
    QCOMPARE(StatGet("U1.GO", intVariant(0)).i, 1);
    std::vector<std::string> history;
    ConfReadStrings("create/paths", history);
    // The source history holds exactly the one path just scanned.
    QCOMPARE(history, std::vector<std::string>{source.toStdString()});
}

void CreateDialogTest::existingImageKeptWhenTheAnswerIsNo()
{
    // Enter in the description is a new line, not a start.
    fill(makeSource(QStringLiteral("src"), 1), QStringLiteral("Kept"), QStringLiteral("\\Music"));
    QTest::keyClick(m_dialog->Memo1, Qt::Key_Return);
    QVERIFY(!logged("CreateFSI_Std()"));
    QCOMPARE(m_dialog->Memo1->toPlainText(), QStringLiteral("\n"));

    const QString file = m_root.path() + "/Images/Music/Kept.fsi.kvs";
    // An image already at the target path makes the dialog ask through TForm7 before it scans.
    QFile old(file);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old image");
    old.close();
    fill(makeSource(QStringLiteral("src"), 1), QStringLiteral("Kept"), QStringLiteral("\\Music"));
    TForm7::setNextAnswer(TForm7::AnswerNo);
    // Label2 starts the scan; after the No answer nothing is scanned, the old bytes stay, the
    // dialog stays open and Label2 is enabled again.
    QTest::mouseClick(m_dialog->Label2, Qt::LeftButton);

    QFile again(file);
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), QByteArray("old image"));
    QVERIFY(m_dialog->isVisible());
    QVERIFY(!logged("CreateFSI_Std()"));
    QVERIFY(m_dialog->Label2->isEnabled());
}

void CreateDialogTest::stopDuringAScan_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("escape") << QStringLiteral("escape");
    QTest::newRow("stop link") << QStringLiteral("stop link");
    QTest::newRow("progress window's cancel") << QStringLiteral("progress");
}

void CreateDialogTest::stopDuringAScan()
{
    QFETCH(QString, how);
    const QString source = makeSource(QStringLiteral("big"), 400);
    QString linkWhileScanning;
    onCounts([&](int64_t folders) {
        // Counts arrive many times during the scan; the early return makes the stop happen once,
        // at 20 folders.
        if (folders != 20)
            return;
        // Read inside the scan, where the link must say "[Stop]"; after the stop it must say
        // "[Close]".
        linkWhileScanning = m_dialog->Label5->text();
        if (how == QLatin1String("escape"))
            QTest::keyClick(m_dialog, Qt::Key_Escape);
        else if (how == QLatin1String("stop link"))
            QTest::mouseClick(m_dialog->Label5, Qt::LeftButton);
        else
            QTest::mouseClick(Form2->Label3, Qt::LeftButton);
    });
    fill(source, QStringLiteral("Stopped"), QStringLiteral("\\"));
    // Answers the "Scan aborted by user." box shown after the stop.
    KodalMessageBox::setNextAnswer(QMessageBox::Ok);
    QTest::mouseClick(m_dialog->Label2, Qt::LeftButton);

    QCOMPARE(linkWhileScanning, QStringLiteral("[Stop]"));
    QVERIFY(!QFile::exists(m_root.path() + "/Images/Stopped.fsi.kvs"));
    // An aborted scan must leave no slot taken.
    QCOMPARE(FirstFreeSlot(), 0);
    QCOMPARE(m_dialog->StatusBar1->currentMessage(), QStringLiteral("Scan aborted by user."));
    QCOMPARE(KodalMessageBox::lastText(), QStringLiteral("Scan aborted by user."));
    QVERIFY(m_dialog->isVisible());
    QCOMPARE(m_dialog->Label5->text(), QStringLiteral("[Close]"));
    QVERIFY(m_dialog->Label2->isEnabled());
    QVERIFY(!Form2->isVisible());
}

void CreateDialogTest::closingDuringAScanAsksFirst()
{
    const QString source = makeSource(QStringLiteral("big"), 400);
    onCounts([&](int64_t folders) {
        if (folders == 20) {
            // The Yes answer is queued before close() because closing during a scan asks first.
            TForm7::setNextAnswer(TForm7::AnswerYes);
            m_dialog->close();
        }
    });
    fill(source, QStringLiteral("Closed"), QStringLiteral("\\"));
    // With the report off, no message box answer is needed.
    m_dialog->CheckBox8->setChecked(false); // no report
    QTest::mouseClick(m_dialog->Label2, Qt::LeftButton);

    QCOMPARE(TForm7::Answer, TForm7::AnswerYes);
    QVERIFY(!m_dialog->isVisible());
    QVERIFY(!QFile::exists(m_root.path() + "/Images/Closed.fsi.kvs"));
    QVERIFY(!ScanRunning);
}

void CreateDialogTest::caseRulesAndTheFileName()
{
    // ':' and '?' are dropped from the file name, so "a:b?c" gives "abc"; Edit1 stays disabled
    // while "Auto" (CheckBox9) is ticked.
    fill(QString(), QStringLiteral("a:b?c"), QStringLiteral("\\"));
    QCOMPARE(m_dialog->Edit1->text(), QStringLiteral("abc"));
    QVERIFY(!m_dialog->Edit1->isEnabled());

    auto* once = m_dialog->PopupMenu1->findChild<QAction*>(QStringLiteral("N3"));
    // Upper-cases the base name to "A:B?C", and the file name follows as "ABC", without storing a
    // rule.
    once->trigger(); // ALL CAPITAL, once
    QCOMPARE(m_dialog->Edit3->text(), QStringLiteral("A:B?C"));
    QCOMPARE(m_dialog->Edit1->text(), QStringLiteral("ABC"));
    QCOMPARE(ConfReadInt("create/RChange", -1), -1); // a one-shot rule is not stored

    // The automatic rule is stored, keeps the underscore bit and rewrites.
    m_dialog->Edit3->setText(QStringLiteral("my_disc"));
    m_dialog->PopupMenu1->findChild<QAction*>(QStringLiteral("N18"))->trigger();
    // N18 stores 256 and turns "my_disc" into "my disc"; adding N16 stores 256 + 4 = 260 and gives
    // "My disc", so stored rules add their bits.
    QCOMPARE(ConfReadInt("create/RChange", -1), 256);
    QCOMPARE(m_dialog->Edit3->text(), QStringLiteral("my disc"));
    m_dialog->PopupMenu1->findChild<QAction*>(QStringLiteral("N16"))->trigger();
    QCOMPARE(ConfReadInt("create/RChange", -1), 256 + 4);
    QCOMPARE(m_dialog->Edit3->text(), QStringLiteral("My disc"));
    QVERIFY(m_dialog->PopupMenu1->findChild<QAction*>(QStringLiteral("N16"))->isChecked());
    QVERIFY(!m_dialog->PopupMenu1->findChild<QAction*>(QStringLiteral("N13"))->isChecked());

    // Leaving the field and the "A" button apply it too.
    m_dialog->Edit3->setFocus();
    m_dialog->Edit3->setText(QStringLiteral("second_one"));
    // Moving focus out of Edit3 applies the stored rule: "second_one" becomes "Second one".
    m_dialog->Edit2->setFocus();
    QCOMPARE(m_dialog->Edit3->text(), QStringLiteral("Second one"));
    m_dialog->Edit3->setText(QStringLiteral("third"));
    // Button5 applies the same rule on demand: "third" becomes "Third".
    QTest::mouseClick(m_dialog->Button5, Qt::LeftButton);
    QCOMPARE(m_dialog->Edit3->text(), QStringLiteral("Third"));

    // A label that cannot be read leaves the base name alone.
    m_dialog->cbSource->setEditText(m_root.path() + "/no such folder");
    // Button3 on a folder that does not exist must leave "Third" as it was.
    QTest::mouseClick(m_dialog->Button3, Qt::LeftButton);
    QCOMPARE(m_dialog->Edit3->text(), QStringLiteral("Third"));

    // Without "Auto" the file name is the user's.
    m_dialog->CheckBox9->setChecked(false);
    QVERIFY(m_dialog->Edit1->isEnabled());
    m_dialog->Edit3->setText(QStringLiteral("other"));
    QCOMPARE(m_dialog->Edit1->text(), QStringLiteral("Third"));
}

void CreateDialogTest::maskListButtons()
{
    m_dialog->show();
    m_dialog->PageControl1->setCurrentWidget(m_dialog->TabSheet3);
    QListWidget* list = m_dialog->ListBox1;
    // Nine masks at first, so a new one lands at row 9.
    QCOMPARE(list->count(), 9); // the first start's masks
    KodalInputBox::setNextText(QStringLiteral("  *.NFO "));
    QTest::mouseClick(m_dialog->Button2, Qt::LeftButton);
    // Button2 trims and lower-cases what is entered: "  *.NFO " becomes "*.nfo".
    QCOMPARE(list->item(9)->text(), QStringLiteral("*.nfo"));
    list->setCurrentRow(9);
    KodalInputBox::setNextText(QStringLiteral("*.Diz"));
    // Button8 edits the selected row, lower-casing "*.Diz" to "*.diz"; a cancelled box (nullopt)
    // leaves it.
    QTest::mouseClick(m_dialog->Button8, Qt::LeftButton);
    QCOMPARE(list->item(9)->text(), QStringLiteral("*.diz"));
    KodalInputBox::setNextText(std::nullopt); // cancelled: unchanged
    QTest::mouseClick(m_dialog->Button8, Qt::LeftButton);
    QCOMPARE(list->item(9)->text(), QStringLiteral("*.diz"));
    // Button4 removes the selected row, back to nine.
    QTest::mouseClick(m_dialog->Button4, Qt::LeftButton);
    QCOMPARE(list->count(), 9);

    list->clear();
    KodalMessageBox::setNextAnswer(QMessageBox::No);
    // Button6 asks first: No leaves the emptied list empty, Yes restores the nine masks.
    QTest::mouseClick(m_dialog->Button6, Qt::LeftButton);
    QCOMPARE(list->count(), 0);
    KodalMessageBox::setNextAnswer(QMessageBox::Yes);
    QTest::mouseClick(m_dialog->Button6, Qt::LeftButton);
    QCOMPARE(list->count(), 9);
    QCOMPARE(list->item(1)->text(), QStringLiteral("*readme*.txt"));
}

void CreateDialogTest::boxesEnableWhatTheyGovern()
{
    m_dialog->show();
    m_dialog->PageControl1->setCurrentWidget(m_dialog->TabSheet3);
    m_dialog->CheckBox2->setChecked(true);
    m_dialog->CheckBox12->setChecked(true);
    m_dialog->CheckBox13->setChecked(true);
    QVERIFY(m_dialog->ListBox1->isEnabled());
    QVERIFY(m_dialog->SpinEdit1->isEnabled());

    // A real click near the box's left edge, not setChecked, unticks CheckBox12 and must disable
    // the list and Button6.
    QTest::mouseClick(m_dialog->CheckBox12, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(!m_dialog->ListBox1->isEnabled());
    QVERIFY(!m_dialog->Button6->isEnabled());
    m_dialog->CheckBox12->setChecked(true);
    m_dialog->CheckBox13->setChecked(false);
    QVERIFY(!m_dialog->SpinEdit1->isEnabled());
    m_dialog->CheckBox13->setChecked(true);

    // Unticking CheckBox2 must disable all eight controls, even CheckBox12 and CheckBox13, which
    // were left ticked.
    m_dialog->CheckBox2->setChecked(false);
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_dialog->CheckBox3, m_dialog->CheckBox6, m_dialog->CheckBox7, m_dialog->CheckBox12,
             m_dialog->ListBox1, m_dialog->SpinEdit1, m_dialog->SpinEdit2, m_dialog->CheckBox13})
        QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
    // The AutoNaming group shows only in preview mode.
    QVERIFY(m_dialog->GroupBox3->isHidden());
}

void CreateDialogTest::settingsWrittenWhenHidden()
{
    m_dialog->show();
    m_dialog->Edit2->setText(QStringLiteral("Creator Name"));
    m_dialog->CheckBox4->setChecked(false);
    m_dialog->SpinEdit2->setValue(77);
    m_dialog->MoveCombo->setEditText(QStringLiteral("\\Music"));
    // Hiding writes the settings; each key below is read back right away.
    m_dialog->hide();
    QCOMPARE(ConfReadText("create/creator", ""), std::string("Creator Name"));
    QVERIFY(!ConfReadBool("create/addftime", true));
    QCOMPARE(ConfReadInt("windows/form1/iLimit2", 0), 77);
    QCOMPARE(ConfReadText("create/MoveFolder", ""), std::string("\\Music"));
    QCOMPARE(ConfReadInt("windows/form1/left", -1), m_dialog->x());

    // Shown again: the controls hold what was written, the Scan page in front.
    m_dialog->show();
    QCOMPARE(m_dialog->Edit2->text(), QStringLiteral("Creator Name"));
    QCOMPARE(m_dialog->SpinEdit2->value(), 77);
    // "\\Music" is stored with a backslash but shown with a forward slash.
    QCOMPARE(m_dialog->MoveCombo->currentText(), QStringLiteral("/Music"));
    QCOMPARE(m_dialog->PageControl1->currentWidget(), m_dialog->TabSheet1);
    QCOMPARE(StatGet("U1.S", intVariant(0)).i, 2);
}

void CreateDialogTest::everyControlHasAnAccessibleName()
{
    m_dialog->show();
    // Each page is put in front before its walk, because isVisibleTo skips widgets on hidden
    // pages.
    for (QWidget* page : {m_dialog->TabSheet1, m_dialog->TabSheet3, m_dialog->TabSheet2}) {
        m_dialog->PageControl1->setCurrentWidget(page);
        for (QWidget* w : m_dialog->findChildren<QWidget*>()) {
            // Skips hidden and unfocusable widgets, those whose focus goes to a proxy, and tab
            // bars.
            if (!w->isVisibleTo(m_dialog) || w->focusPolicy() == Qt::NoFocus ||
                w->focusProxy() != nullptr || qobject_cast<QTabBar*>(w))
                continue;
            if (qobject_cast<QTabWidget*>(w) || qobject_cast<QComboBox*>(w->parentWidget()) ||
                qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
                continue; // named by their parts, or parts of a named control
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            QVERIFY(a);
            QVERIFY2(!a->text(QAccessible::Name).trimmed().isEmpty(), qPrintable(w->objectName()));
        }
    }
    QCOMPARE(m_dialog->Button3->accessibleName(), QStringLiteral("Get disk label"));
    QCOMPARE(m_dialog->Edit3->accessibleName(), QStringLiteral("Base name"));
}

void CreateDialogTest::presetCategoryFromTheTree()
{
    QString shown;
    // Set before the call because ShowWithPreset returns only after the dialog closes; the timer
    // fires inside it, reads the combo and rejects.
    QTimer::singleShot(0, m_dialog, [&] {
        shown = m_dialog->MoveCombo->currentText();
        m_dialog->reject();
    });
    m_dialog->ShowWithPreset("\\Music");
    QCOMPARE(shown, QStringLiteral("/Music"));
    // The preset is used once.
    ConfWriteText("create/MoveFolder", "\\");
    m_dialog->show();
    QCOMPARE(m_dialog->MoveCombo->currentText(), QStringLiteral("/"));
}

void CreateDialogTest::screenshots()
{
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
    QDir().mkpath(QStringLiteral(KODAL_SCREENSHOTS));
    const std::pair<QWidget*, const char*> pages[] = {{m_dialog->TabSheet1, "create-scan"},
                                                      {m_dialog->TabSheet3, "create-autodiz"},
                                                      {m_dialog->TabSheet2, "create-options"}};
    // Each page is saved under KODAL_SCREENSHOTS as create-scan.png, create-autodiz.png or
    // create-options.png.
    for (const auto& [page, name] : pages) {
        m_dialog->PageControl1->setCurrentWidget(page);
        QVERIFY(m_dialog->grab().save(QStringLiteral(KODAL_SCREENSHOTS "/%1.png").arg(name)));
    }
}

QTEST_MAIN(CreateDialogTest)
#include "createdialog_test.moc"
