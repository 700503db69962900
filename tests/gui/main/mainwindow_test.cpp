// The main window in-process: menus, toolbar and panes with their tags and
// English texts, re-translation by LP_Upload3 and LP_Upload, the developer
// menu, the settings written when it closes, and the refresh steps the engine
// asks for through the Ui. Saves a screenshot.
#include "app/qtui.h"
#include "base/globals.h"
#include "base/logs.h"
#include "base/switches.h"
#include "core/browse/imagestree.h"
#include "core/catalog/registry.h"
#include "core/settings/lang.h"
#include "gui/lp_upload.h"
#include "gui/main/contentlist.h"
#include "gui/main/mainwindow.h"
#include "tests/gui/windowkit.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void menusToolbarAndPanesInEnglish();
    void packRetranslatesTheWindow();
    void languageUploadVisitsEveryWindowInOrder();
    void developerMenuOnlyInDebugMode();
    void closingWritesTheSettings();
    void treeMirrorsTheImagesFolder();
    void engineStepsReachTheWindow();

private:
    // Searches the in-memory lines kept by LOG_BUFFERED for one exactly equal to the given text,
    // not a substring.
    bool logged(const QString& line) const
    {
        return std::find(RunLog.Buffer.begin(), RunLog.Buffer.end(), line.toStdString()) !=
               RunLog.Buffer.end();
    }
    QAction* action(const char* name) const { return m_window->findChild<QAction*>(name); }
    // A column caption of the content list.
    QString header(int column) const
    {
        // The captions come from the content list's model, so they change whenever a language pack
        // sets them.
        return m_window->ListV0->model()->headerData(column, Qt::Horizontal).toString();
    }

    // One root for the whole test case: the Images folder made in initTestCase is shared by every
    // test.
    windowkit::Root m_root{windowkit::RootContents::Bare};
    // Always the same object as the global Form3, which the language upload and the Ui calls
    // reach.
    TForm3* m_window = nullptr;
};

void MainWindowTest::initTestCase()
{
    QVERIFY(m_root.isValid());

    // A small Images folder for the tree: a category with an image, an image
    // at the top and an empty image file, which the tree leaves out.
    QDir(m_root.path()).mkpath(QStringLiteral("Images/Music"));
    // These two files have content; only the file sizes matter to the tree, which never reads
    // them.
    for (const char* name : {"Images/Music/disc 1.fsi.kvs", "Images/top.fsi.kvs"}) {
        QFile f(m_root.path() + "/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not read by the tree");
    }
    QFile empty(m_root.path() + "/Images/empty.fsi.kvs");
    // Opened and closed without writing, so this image file has size zero and the tree leaves it
    // out.
    QVERIFY(empty.open(QIODevice::WriteOnly));
}

void MainWindowTest::init()
{
    RunLog = TLOG{};
    LogOpen(RunLog, (m_root.path() + "/run.log").toStdString(), LOG_CREATE | LOG_BUFFERED,
            "nn:ss.zzz");
    // The global Form3 is set too, since LP_Upload3 and ui() work on it rather than on this test's
    // pointer.
    m_window = Form3 = new TForm3;
    QVERIFY(!m_window->AnotherInstance());
}

void MainWindowTest::cleanup()
{
    delete m_window;
    m_window = Form3 = nullptr;
    ConfEnd();
    LogFlush(RunLog, true, false);
    // Start switches are reset, so the debug and tak switches set by developerMenuOnlyInDebugMode
    // do not reach the next window.
    ApplyStartSwitches(StartSwitches{}, StartKeys{});
}

void MainWindowTest::menusToolbarAndPanesInEnglish()
{
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Kodal 0.93"));
    QStringList titles;
    for (QAction* menu : m_window->menuBar()->actions())
        titles << menu->text();
    // Every menu has a mnemonic.
    QCOMPARE(titles, (QStringList{"&File", "&Image", "&Object", "&Commands", "O&ptions", "&Help"}));

    // Each entry pairs an action's object name with its language tag, English text and shortcut;
    // the tag is the pack key, as key 3002 retranslating Openimage1 in packRetranslatesTheWindow
    // shows.
    const struct
    {
        const char* name;
        int tag;
        QString text;
        QKeySequence shortcut;
    } items[] = {
        {"Createnewimage1", 3001, "&Create new...", {}},
        {"Openimage1", 3002, "&Open...", {}},
        {"Exit1", 3006, "&Exit", {}},
        {"ImageProperties1", 3011, "&Properties...", QKeySequence(Qt::ALT | Qt::Key_Return)},
        {"ImageSearch1", 3186, "&Search...", QKeySequence(Qt::CTRL | Qt::Key_F)},
        {"ImageExport1", 3187, "&" + QString::fromStdString(LP_String(3187)),
         QKeySequence(Qt::CTRL | Qt::Key_E)},
        {"Help2", 3044, "&Help...", QKeySequence(Qt::Key_F1)},
        {"About1", 3041, "A&bout...", {}},
        {"L1MI", 3037, "&Object info", {}},
    };
    for (const auto& item : items) {
        QAction* a = action(item.name);
        QVERIFY2(a, item.name);
        QCOMPARE(a->property("tag").toInt(), item.tag);
        QCOMPARE(a->text(), item.text);
        QCOMPARE(a->shortcut(), item.shortcut);
    }
    auto* create = m_window->findChild<QToolButton*>("SpeedButton2");
    QVERIFY(create);
    QCOMPARE(create->toolTip(), QStringLiteral("Create new image"));
    // The tooltip's second line is an extra hint; the accessible name checked below keeps only the
    // first line.
    QCOMPARE(m_window->SpeedButton18->toolTip(),
             QStringLiteral("Eject CD\nPress the right button for the settings"));
    // Icon-only buttons are named by their hints.
    QCOMPARE(create->accessibleName(), QStringLiteral("Create new image"));
    QCOMPARE(m_window->SpeedButton18->accessibleName(), QStringLiteral("Eject CD"));
    QCOMPARE(header(0), QStringLiteral("Name"));
    QCOMPARE(header(1), QStringLiteral("Size"));
    QCOMPARE(header(2), QStringLiteral("Description"));
    QCOMPARE(m_window->Label1->text(), QStringLiteral(" Object:"));
    QCOMPARE(m_window->Label2->text(), QStringLiteral(" Comment:"));
    QCOMPARE(m_window->Tree->topLevelItem(0)->text(0), QStringLiteral("My computer"));
    // The combo member is also found by its object name.
    QCOMPARE(m_window->findChild<QWidget*>("Combo0"), static_cast<QWidget*>(m_window->Combo0));

    // A look at the window, for people.
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QDir().mkpath(QFileInfo(QStringLiteral(KODAL_SCREENSHOT)).absolutePath());
    QVERIFY(m_window->grab().save(QStringLiteral(KODAL_SCREENSHOT)));
}

void MainWindowTest::packRetranslatesTheWindow()
{
    const QString pack = m_root.path() + "/Test.ini";
    QFile file(pack);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Key 3091 maps to an empty text and 3092 to "<null>"; the checks below show the first
    // replaces the caption with nothing and the second keeps the English one.
    file.write("[Main]\n3000=Файл\n3002=Открыть...\n3090=Имя\n3091=\n3092=<null>\n"
               "3130=Новый образ\n3093=Объект:\n");
    file.close();
    LP_Open(pack.toStdString());
    LP_Upload3();
    // The menu title gets "&" put in front of the pack's text, as the English titles have.
    QCOMPARE(m_window->menuBar()->actions().value(0)->text(), QStringLiteral("&Файл"));
    QCOMPARE(action("Openimage1")->text(), QStringLiteral("&Открыть..."));
    QCOMPARE(m_window->SpeedButton2->toolTip(), QStringLiteral("Новый образ"));
    QCOMPARE(header(0), QStringLiteral("Имя"));
    QCOMPARE(header(1), QString());                     // an empty text is a text
    QCOMPARE(header(2), QStringLiteral("Description")); // "<null>" is none
    // The pack's "Объект:" is shown with a leading space, as the English " Object:" is.
    QCOMPARE(m_window->Label1->text(), QStringLiteral(" Объект:"));
    // Items below 3000 keep their own captions.
    QCOMPARE(action("MenuItem8")->text(), QStringLiteral("&Gen original en lp"));
    // The language is restarted so the pack opened here does not stay loaded for the next test's
    // window.
    LP_start();
}

void MainWindowTest::languageUploadVisitsEveryWindowInOrder()
{
    // Cleared so that only the lines written by LP_Upload are compared.
    RunLog.Buffer.clear();
    LP_Upload();
    QStringList lines;
    for (const std::string& line : RunLog.Buffer)
        lines << QString::fromStdString(line);
    // One trace line per window in the order LP_Upload visits them; adding, dropping or reordering
    // a window changes this list.
    QCOMPARE(lines, (QStringList{"LP_Upload()", " - 1", " - 2", " - 3", " - 5", " - YNC", " - 8",
                                 " - 9", " - 10", " - 11", " - 12", " - 14", " - 15",
                                 " - BSStartup", " - BSAdd", "LP_Upload() end"}));
}

void MainWindowTest::developerMenuOnlyInDebugMode()
{
    QVERIFY(!m_window->DEBi1->menuAction()->isVisible());
    QVERIFY(!m_window->ShowNextTip1->isVisible());
    // Start switches are applied before a new window is built, so the window is deleted and the
    // settings ended before each switch change.
    delete m_window;
    ConfEnd();

    StartSwitches switches;
    switches.debi = true;
    ApplyStartSwitches(switches, StartKeys{});
    m_window = Form3 = new TForm3;
    QVERIFY(m_window->DEBi1->menuAction()->isVisible());
    QVERIFY(m_window->MenuItem8->isVisible());
    QVERIFY(m_window->ShowNextTip1->isVisible());
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Kodal 0.93"));
    delete m_window;
    ConfEnd();

    switches = StartSwitches{};
    switches.tak = true;
    ApplyStartSwitches(switches, StartKeys{});
    m_window = Form3 = new TForm3;
    QVERIFY(!m_window->DEBi1->menuAction()->isVisible());
    QVERIFY(m_window->ShowNextTip1->isVisible());
    // This last window is left to cleanup, which deletes it and resets the switches.
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Kodal 0.93 - Так!"));
}

void MainWindowTest::closingWritesTheSettings()
{
    const QString file = m_root.path() + "/kodal.conf.kvs";
    // Removed first, so the file existing after close proves closing wrote it.
    QFile::remove(file);
    m_window->ConfApply(false);
    // The width set here is expected under "windows/main/column 2" in the saved store.
    m_window->ListV0->setColumnWidth(2, 222);
    m_window->show();
    // close() returns true when the window accepts closing; the log must then contain the close
    // handler's "FormClose()" line.
    QVERIFY(m_window->close());
    QVERIFY(logged(QStringLiteral("FormClose()")));
    QVERIFY(QFile::exists(file));
    TkvsObject store;
    // LoadFromFile returns 0 on success.
    QCOMPARE(store.LoadFromFile(file.toStdString(), 3), 0);
    QCOMPARE(variantToInt32(store.System->ReadValue("windows/main/column 2", intVariant(0)), 0),
             222);
    // The Stat/STA counter is expected to read 1 in the saved store.
    QCOMPARE(variantToInt32(store.System->ReadValue("Stat/STA", intVariant(0)), 0), 1);
}

void MainWindowTest::treeMirrorsTheImagesFolder()
{
    // The tree is filled while the window is built, before this test does anything.
    QVERIFY(logged(QStringLiteral("Load Tree")));
    QCOMPARE(m_window->Tree->topLevelItemCount(), 1);
    const QTreeWidgetItem* root = m_window->Tree->topLevelItem(0);
    QCOMPARE(root->text(0), QStringLiteral("My computer"));
    QVERIFY(root->isExpanded());
    // Categories before images; the empty image file is not listed.
    QCOMPARE(root->childCount(), 2);
    QCOMPARE(root->child(0)->text(0), QStringLiteral("Music"));
    QCOMPARE(root->child(1)->text(0), QStringLiteral("top"));
    QCOMPARE(root->child(0)->childCount(), 1);
    QCOMPARE(root->child(0)->child(0)->text(0), QStringLiteral("disc 1"));
    // Each item finds its model node again by absolute index.
    const int index = root->child(0)->child(0)->data(0, Qt::UserRole).toInt();
    QCOMPARE(QString::fromStdString(NodePath(imagesTree().nodeAt(index))),
             QStringLiteral("Music\\disc 1"));
}

void MainWindowTest::engineStepsReachTheWindow()
{
    QtUi qtUi;
    // The engine's Ui calls go to this local object until setUi(nullptr) at the end, which must
    // run before it is destroyed.
    setUi(&qtUi);
    // Slots the registry would have filled; the window reads only their names.
    const auto hold = [](int32_t slot, const std::string& rel, const std::string& title) {
        Slots[slot].Loaded = true;
        Slots[slot].ImageFile = ImagesFolder + "/" + rel + ".fsi.kvs";
        Slots[slot].Title = title;
    };
    // Slots 0 and 2 are filled and slot 1 is left free.
    hold(0, "top", "top");
    hold(2, "Music/disc 1", "First");
    const auto comboLines = [this] {
        QStringList lines;
        for (int i = 0; i < m_window->Combo0->count(); ++i)
            lines << m_window->Combo0->itemText(i);
        return lines;
    };

    ui().updateImagesCombo();
    // One combo line per slot up to the last used one: the free slot 1 shows " " so row and slot
    // numbers match, and slot 2 adds its title in quotes because "First" differs from its file
    // name while "top" does not.
    QCOMPARE(comboLines(), (QStringList{"top", " ", "Music/disc 1 - \"First\""}));

    ui().changePanel(2);
    QCOMPARE(CurrentImage, 2);
    QCOMPARE(m_window->Combo0->currentIndex(), 2);
    QCOMPARE(m_window->Tree->currentItem()->text(0), QStringLiteral("disc 1"));
    QVERIFY(logged(QStringLiteral("ChangePanel()")));
    // Slot 1 is not loaded, so the request is ignored and the current image stays 2.
    ui().changePanel(1); // a free slot is not shown
    QCOMPARE(CurrentImage, 2);

    // Slot 2 unloaded: the window falls back to slot 0 and lists what is left.
    UnloadSlot(2);
    // The current slot 2 is no longer loaded, so the check moves the current image to slot 0.
    ui().checkCurrentPanel();
    QCOMPARE(CurrentImage, 0);
    ui().refreshPanels();
    // After the refresh the free slots after slot 0 are dropped, leaving one line.
    QCOMPARE(comboLines(), QStringList{"top"});

    // "Update window" reads the Images folder again and keeps the selection.
    QFile added(m_root.path() + "/Images/added.fsi.kvs");
    QVERIFY(added.open(QIODevice::WriteOnly));
    added.write("new");
    added.close();
    QVERIFY(m_window->GlobalUpdate1->isEnabled());
    m_window->GlobalUpdate1->trigger();
    const QTreeWidgetItem* root = m_window->Tree->topLevelItem(0);
    QCOMPARE(root->childCount(), 3);
    // "added" sorts between the category "Music" and the image "top", and the selection stays on
    // "disc 1".
    QCOMPARE(root->child(1)->text(0), QStringLiteral("added"));
    QCOMPARE(m_window->Tree->currentItem()->text(0), QStringLiteral("disc 1"));

    // The file, slots and current image set up by hand in this test are undone so no later test
    // sees them.
    added.remove();
    UnloadSlot(0);
    Slots[0].ImageFile.clear();
    Slots[2].ImageFile.clear();
    CurrentImage = -1;
    setUi(nullptr);
}

QTEST_MAIN(MainWindowTest)
#include "mainwindow_test.moc"
