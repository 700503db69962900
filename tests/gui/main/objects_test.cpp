// Opening catalogued files from the real main window: stand-in programs on
// PATH (the desktop's opener and the player) record the arguments they are
// really started with; the Object menu's enabling, default marks and
// clipboard; a file gone from the disc; the image properties dialog against
// kodal-cli info; the object properties dialog saving a comment or not.
#include "app/qtui.h"
#include "base/globals.h"
#include "base/logs.h"
#include "core/catalog/registry.h"
#include "core/settings/settings.h"
#include "gui/main/contentlist.h"
#include "gui/main/imageproperties.h"
#include "gui/main/mainwindow.h"
#include "gui/main/objectproperties.h"
#include "gui/widgets/helpwindow.h"
#include "gui/widgets/linklabel.h"
#include "gui/widgets/msgbox.h"
#include "tests/gui/windowkit.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

class ObjectsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void doubleClickOpensTheFileWithTheDesktopsOpener();
    void playerGetsEveryNameWholeAndUnquoted();
    void objectMenuEnablesMarksAndCopies();
    void aFileGoneFromTheDiscIsNamedAndSkipped();
    void imagePropertiesEditUndoCancelAndTotals();
    void objectPropertiesSaveTheCommentOnlyWhenTyped();
    void f1OpensTheTopicOfTheDialogInFront();

private:
    // Names of column 0 in the model's row order, the order the list shows them.
    QStringList names() const
    {
        QStringList out;
        const QAbstractItemModel* model = m_window->ListV0->model();
        for (int row = 0; row < model->rowCount(); ++row)
            out << model->index(row, 0).data().toString();
        return out;
    }
    // Gives -1 when the name is not listed.
    int rowOf(const QString& name) const { return static_cast<int>(names().indexOf(name)); }
    QTableView* report() const { return m_window->ListV0->reportView(); }
    // Replaces the selection with whole rows for the given names, as a user's click and
    // ctrl-clicks would.
    void select(const QStringList& rows)
    {
        report()->clearSelection();
        for (const QString& name : rows)
            report()->selectionModel()->select(m_window->ListV0->model()->index(rowOf(name), 0),
                                               QItemSelectionModel::Select |
                                                   QItemSelectionModel::Rows);
    }
    QAction* objectItem(const char* name) const
    {
        // The menu enables its entries as it opens.
        emit m_window->Object1->aboutToShow();
        return m_window->findChild<QAction*>(name);
    }
    // The argument lists the stand-in program was started with, one list per
    // start, waiting until count starts have written theirs.
    QList<QStringList> started(const QString& program, int count)
    {
        QDir dir(m_records);
        const QStringList filter{program + QStringLiteral(".*.done")};
        const auto done = [&] { return dir.entryList(filter, QDir::Files).size() >= count; };
        // Waits up to 10 s; on a timeout or an unreadable file the result is empty, so the
        // caller's QCOMPARE shows the mismatch.
        if (!QTest::qWaitFor(done, 10000))
            return {};
        QList<QStringList> out;
        for (const QString& file :
             dir.entryList(filter, QDir::Files, QDir::Time | QDir::Reversed)) {
            QFile f(dir.filePath(file));
            if (!f.open(QIODevice::ReadOnly))
                return {};
            QStringList arguments;
            for (const QByteArray& a : f.readAll().split('\0'))
                arguments << QString::fromUtf8(a);
            // Each argument ends with a NUL: "a\0b\0" splits into "a", "b" and "", and the last
            // empty piece is dropped.
            arguments.removeLast(); // after the last NUL
            out << arguments;
            f.remove();
        }
        return out;
    }

    windowkit::Root m_root{windowkit::RootContents::Bare};
    // The folder the image is catalogued from; the recording scripts get paths under it.
    QString m_src;
    QString m_records;
    // Kept for the whole test case; init hands it to setUi and cleanup takes it back.
    QtUi m_ui;
    TForm3* m_window = nullptr;
};

namespace {

// The name holds an apostrophe, double quotes, "$", ";" and spaces, so any shell quoting or word
// splitting on the way would change the recorded argument.
const QString Song = QStringLiteral("it's \"a\" $HOME;ls.mp3");

// Catalogues a folder with kodal-cli, as a user would from a terminal.
bool scan(const QString& source, const QString& image)
{
    QProcess cli;
    cli.start(QStringLiteral(KODAL_CLI),
              {QStringLiteral("scan"), source, QStringLiteral("-o"), image});
    // Gives false if the scan has not finished within 60 s or exits with a non-zero code.
    return cli.waitForFinished(60000) && cli.exitCode() == 0;
}

} // namespace

void ObjectsTest::initTestCase()
{
    QVERIFY(m_root.isValid());
    // No file manager on a bus, no association lists: the opener decides.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (m_root.path() + "/no-bus").toUtf8());
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS"})
        qputenv(name, (m_root.path() + "/xdg").toUtf8());

    // Stand-ins for the desktop's opener and the player: each start writes
    // its arguments, NUL-separated, to a file of its own.
    m_records = m_root.path() + "/records";
    QDir().mkpath(m_records);
    const QString bin = m_root.path() + "/bin";
    QDir().mkpath(bin);
    for (const char* name : {"xdg-open", "audacious"}) {
        QFile script(bin + "/" + name);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // $$ gives each start its own file; the rename to ".done" happens only after every
        // argument is written, so started() never counts a half-written record.
        script.write("#!/bin/sh\nout=\"" + m_records.toUtf8() + "/" + name +
                     ".$$\"\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$out\"\n"
                     "mv \"$out\" \"$out.done\"\n");
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));
    }
    // The scripts' folder comes first on PATH, so they are found before any installed programs;
    // /usr/bin and /bin stay for sh, printf and mv.
    qputenv("PATH", bin.toUtf8() + ":/usr/bin:/bin");

    // The disc: Docs/a.txt, "a b.mp3", the song with quotes, "$" and ";",
    // small.txt.
    m_src = m_root.path() + "/disc";
    QDir().mkpath(m_src + "/Docs");
    // small.txt is 10 bytes, the size the object properties dialog shows as "(10b)".
    for (const auto& [name, size] : {std::pair{QStringLiteral("Docs/a.txt"), 100},
                                     {QStringLiteral("a b.mp3"), 3000},
                                     {Song, 5000},
                                     {QStringLiteral("small.txt"), 10}}) {
        QFile f(m_src + "/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
    }
    QDir(m_root.path()).mkpath(QStringLiteral("Images"));
    // Catalogued once per test case; every test reloads this same image in init.
    QVERIFY(scan(m_src, m_root.path() + "/Images/disc.fsi.kvs"));
}

void ObjectsTest::init()
{
    RunLog = TLOG{};
    LogOpen(RunLog, (m_root.path() + "/run.log").toStdString(), LOG_CREATE | LOG_BUFFERED,
            "nn:ss.zzz");
    m_window = Form3 = new TForm3;
    // Both dialogs are children of the main window, so deleting it deletes them; cleanup only
    // clears the globals.
    Form9 = new TForm9(m_window);
    Form11 = new TForm11(m_window);
    setUi(&m_ui);
    m_window->resize(900, 600);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // LoadFSI into slot 0 returns 0 when the image loads.
    QCOMPARE(LoadFSI((m_root.path() + "/Images/disc.fsi.kvs").toStdString(), 0), 0);
    m_window->ChangePanel(0);
    QCOMPARE(CurrentImage, 0);
    // Switches the list to its report view, whose rows the helpers read and select.
    m_window->findChild<QAction*>("Report1")->trigger();
    report()->setFocus();
    // Four top-level entries: Docs, "a b.mp3", the song and small.txt; Docs/a.txt sits inside
    // Docs.
    QCOMPARE(names().size(), 4);
}

void ObjectsTest::cleanup()
{
    setUi(nullptr);
    delete m_window;
    m_window = Form3 = nullptr;
    Form9 = nullptr;
    Form11 = nullptr;
    ConfEnd();
    UnloadAllSlots();
    CurrentImage = -1;
    // Answers queued for the message box are dropped so none carries into the next test.
    KodalMessageBox::clearAnswers();
    // The records folder is emptied and made again, so no leftover record from a test counts in
    // the next one.
    QDir(m_records).removeRecursively();
    QDir().mkpath(m_records);
}

void ObjectsTest::doubleClickOpensTheFileWithTheDesktopsOpener()
{
    const QPoint at =
        report()->visualRect(m_window->ListV0->model()->index(rowOf(Song), 0)).center();
    // The press and release select the row before the double-click opens it.
    QTest::mousePress(report()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(report()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(report()->viewport(), Qt::LeftButton, {}, at);
    // One argument, the full path exactly as on the disc, with no quoting added.
    QCOMPARE(started("xdg-open", 1), (QList<QStringList>{{m_src + "/" + Song}}));
    // Opening a file does not mark the image as changed.
    QVERIFY(!Slots[0].Modified);

    // The tool button opens the selection the same way.
    select({QStringLiteral("small.txt")});
    QVERIFY(m_window->SpeedButton5->isEnabled());
    QVERIFY(!m_window->SpeedButton5->toolTip().isEmpty());
    QTest::mouseClick(m_window->SpeedButton5, Qt::LeftButton);
    QCOMPARE(started("xdg-open", 1), (QList<QStringList>{{m_src + "/small.txt"}}));
}

void ObjectsTest::playerGetsEveryNameWholeAndUnquoted()
{
    // The player's folder was resolved to one ending in "/bin/".
    QVERIFY(m_window->Var_Intgr_WinAmpLocation.ends_with("/bin/"));
    select({Song, QStringLiteral("a b.mp3")});
    QAction* play = objectItem("WinampSelected1");
    QVERIFY(play && play->isEnabled());
    QVERIFY(m_window->findChild<QMenu*>("Winamp1")->isEnabled());
    play->trigger();
    // One argument per file, in list order, exactly as named on the disc.
    QStringList expected{m_src + "/a b.mp3", m_src + "/" + Song};
    // The expected order follows the list's rows, whichever of the two comes first.
    if (rowOf(Song) < rowOf(QStringLiteral("a b.mp3")))
        std::swap(expected[0], expected[1]);
    QCOMPARE(started("audacious", 1), QList<QStringList>{expected});

    // The tool button plays the whole image: its root, one argument.
    QTest::mouseClick(m_window->SpeedButton9, Qt::LeftButton);
    // The play button sends the image's root folder as a single argument.
    QCOMPARE(started("audacious", 1), (QList<QStringList>{{m_src}}));
}

void ObjectsTest::objectMenuEnablesMarksAndCopies()
{
    report()->clearSelection();
    // With nothing selected only Show stays enabled among the entries checked here.
    QVERIFY(!objectItem("Open2")->isEnabled());
    QVERIFY(objectItem("ShowinExplorer1")->isEnabled());
    QVERIFY(!m_window->findChild<QMenu*>("ext2")->isEnabled());
    QVERIFY(!objectItem("Information1")->isEnabled());
    // Programs that are not on PATH disable their submenus.
    QVERIFY(!m_window->findChild<QMenu*>("FAR2")->isEnabled());
    QVERIFY(!m_window->findChild<QMenu*>("otalCommander2")->isEnabled());

    // Nothing selected: Show opens the current folder; the file manager is
    // not on the bus, so the opener gets the folder.
    objectItem("ShowinExplorer1")->trigger();
    QCOMPARE(started("xdg-open", 1), (QList<QStringList>{{m_src}}));

    select({QStringLiteral("small.txt"), QStringLiteral("Docs")});
    QVERIFY(objectItem("Copytoclipboard2")->isEnabled());
    objectItem("Copytoclipboard2")->trigger();
    // One path per line with a trailing newline, so the split gives three parts, the last empty;
    // the two paths are sorted before comparing.
    QStringList lines = QGuiApplication::clipboard()->text().split('\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.last(), QString());
    lines.removeLast();
    lines.sort();
    QCOMPARE(lines, (QStringList{m_src + "/Docs", m_src + "/small.txt"}));

    // With one file selected, Show asks for it; the fallback opens its folder.
    select({QStringLiteral("small.txt")});
    objectItem("ShowinExplorer1")->trigger();
    QCOMPARE(started("xdg-open", 1), (QList<QStringList>{{m_src}}));

    // The double-click action's entry and its submenu are drawn bold.
    m_window->ConfApply(false);
    QVERIFY(m_window->findChild<QAction*>("Open2")->font().bold());
    QVERIFY(!m_window->findChild<QAction*>("Copytoclipboard2")->font().bold());
    // After another stored DoubleClickAction value is applied, the bold mark moves to the copy
    // entries and the ext2 submenu.
    ConfWriteInt("windows/main/V0/DoubleClickAction", 42);
    m_window->ConfApply(false);
    QVERIFY(!m_window->findChild<QAction*>("Open2")->font().bold());
    QVERIFY(m_window->findChild<QAction*>("Copytoclipboard1")->font().bold());
    QVERIFY(m_window->findChild<QAction*>("Copytoclipboard2")->font().bold());
    QVERIFY(m_window->findChild<QMenu*>("ext2")->menuAction()->font().bold());
    QVERIFY(!m_window->findChild<QMenu*>("Winamp1")->menuAction()->font().bold());
}

void ObjectsTest::aFileGoneFromTheDiscIsNamedAndSkipped()
{
    QFile gone(m_src + "/small.txt");
    // small.txt is moved out of the catalogued folder so the open finds it missing.
    QVERIFY(gone.rename(m_root.path() + "/aside.txt"));
    select({QStringLiteral("small.txt"), QStringLiteral("a b.mp3")});
    // The queued answer Ignore lets the message box return at once and the open carry on with the
    // next selected file.
    KodalMessageBox::setNextAnswer(QMessageBox::Ignore);
    const int before = KodalMessageBox::count();
    objectItem("Open2")->trigger();
    QCOMPARE(KodalMessageBox::count(), before + 1);
    QCOMPARE(KodalMessageBox::lastCaption(), QStringLiteral("Kodal - Open"));
    QVERIFY(KodalMessageBox::lastText().contains(m_src + "/small.txt"));
    QVERIFY(KodalMessageBox::lastText().contains(QStringLiteral("not found")));
    // The next file of the list still opens.
    QCOMPARE(started("xdg-open", 1), (QList<QStringList>{{m_src + "/a b.mp3"}}));
    // Put back, since the catalogued folder is shared by all tests of this case.
    QVERIFY(QFile::rename(m_root.path() + "/aside.txt", m_src + "/small.txt"));
}

void ObjectsTest::imagePropertiesEditUndoCancelAndTotals()
{
    QProcess cli;
    cli.start(QStringLiteral(KODAL_CLI),
              {QStringLiteral("info"), m_root.path() + "/Images/disc.fsi.kvs"});
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 0);
    QMap<QString, QString> info;
    for (const QString& line : QString::fromUtf8(cli.readAllStandardOutput()).split('\n'))
        info[line.section(':', 0, 0).trimmed()] = line.section(':', 1).trimmed();

    bool checked = false;
    // The action opens the dialog modally and blocks; the zero-delay timers run inside its event
    // loop, the first doing the checks and the second closing the dialog if it is still open.
    const auto inDialog = [&](const std::function<void()>& work) {
        checked = false;
        QTimer::singleShot(0, Form9, [&] {
            work();
            // Set only when work() reaches its end; a failed check inside returns early and leaves
            // it false, which the QVERIFY after the trigger then catches.
            checked = true;
        });
        // A failed check inside leaves the dialog open: close it.
        QTimer::singleShot(0, Form9, [] {
            if (Form9->isVisible())
                Form9->reject();
        });
        m_window->findChild<QAction*>("ImageProperties1")->trigger();
        QVERIFY(checked);
    };

    inDialog([&] {
        QCOMPARE(Form9->Edit1->text(), QStringLiteral("disc"));
        QCOMPARE(Form9->Edit3->text(), m_src);
        QCOMPARE(Form9->I1->text(), info.value("files"));
        QCOMPARE(Form9->I2->text(), info.value("folders"));
        // The info line carries more after the size, in parentheses; the dialog shows only the
        // part before it.
        QVERIFY(info.value("total size").startsWith(Form9->I3->text() + " ("));
        QVERIFY(!Form9->I4->text().isEmpty());
        QCOMPARE(Form9->StaticText1->toolTip(), m_root.path() + "/Images/disc.fsi.kvs");
        // Undo restores what the image holds; Escape writes nothing.
        Form9->Edit1->setText(QStringLiteral("changed"));
        Form9->Edit2->setText(QStringLiteral("someone"));
        // StaticText4 puts back the values the image holds.
        QTest::mouseClick(Form9->StaticText4, Qt::LeftButton);
        QCOMPARE(Form9->Edit1->text(), QStringLiteral("disc"));
        QCOMPARE(Form9->Edit2->text(), QString());
        Form9->Edit1->setText(QStringLiteral("changed"));
        QTest::keyClick(Form9, Qt::Key_Escape);
    });
    // Escape left the slot unchanged, though Edit1 had been altered.
    QVERIFY(!Slots[0].Modified);

    inDialog([&] {
        QCOMPARE(Form9->Edit1->text(), QStringLiteral("disc"));
        Form9->Edit1->setText(QStringLiteral("Holiday"));
        Form9->Edit2->setText(QStringLiteral("someone"));
        // Typed, as a person does: a text set without typing is no edit.
        Form9->Memo1->setFocus();
        QTest::keyClicks(Form9->Memo1, QStringLiteral("two"));
        QTest::keyClick(Form9->Memo1, Qt::Key_Return);
        QTest::keyClicks(Form9->Memo1, QStringLiteral("lines"));
        QTest::mouseClick(Form9->StaticText2, Qt::LeftButton); // [Ok]
    });
    QVERIFY(Slots[0].Modified);
    // The title typed in the dialog is now the slot's title.
    QCOMPARE(QString::fromStdString(Slots[0].Title), QStringLiteral("Holiday"));
    inDialog([&] {
        // The reopened dialog shows the new title in its caption and the saved author and comment.
        QCOMPARE(Form9->windowTitle(), QStringLiteral("Image properties - \"Holiday\""));
        QCOMPARE(Form9->Edit2->text(), QStringLiteral("someone"));
        QCOMPARE(Form9->Memo1->toPlainText(), QStringLiteral("two\nlines"));
        QTest::keyClick(Form9, Qt::Key_Escape);
    });

    // With the tree focused the menu entry means the selected image's
    // properties: the dialog opens once (it used to call itself for ever).
    const auto found =
        m_window->Tree->findItems(QStringLiteral("disc"), Qt::MatchExactly | Qt::MatchRecursive);
    QVERIFY(!found.isEmpty());
    // With the tree focused the action works on the tree's current item, here the image "disc".
    m_window->Tree->setCurrentItem(found.front());
    m_window->activateWindow();
    m_window->Tree->setFocus();
    // Focus arrives after window activation, so it is waited for.
    QTRY_VERIFY(m_window->Tree->hasFocus());
    inDialog([&] {
        QCOMPARE(Form9->Edit1->text(), QStringLiteral("Holiday"));
        QTest::keyClick(Form9, Qt::Key_Escape);
    });
}

void ObjectsTest::objectPropertiesSaveTheCommentOnlyWhenTyped()
{
    bool checked = false;
    const auto inDialog = [&](const std::function<void()>& work) {
        checked = false;
        QTimer::singleShot(0, Form11, [&] {
            work();
            checked = true;
        });
        QTimer::singleShot(0, Form11, [] {
            if (Form11->isVisible())
                Form11->reject();
        });
        objectItem("Information1")->trigger();
        QVERIFY(checked);
    };

    // Only small.txt is focused, so the dialog shows that single file.
    m_window->ListV0->focusRow(rowOf("small.txt"));
    inDialog([&] {
        QCOMPARE(Form11->l1->text(), QStringLiteral("small.txt"));
        // The 10-byte file from initTestCase gives " (10b)".
        QVERIFY(Form11->l2->text().endsWith(QStringLiteral(" (10b)")));
        QVERIFY(!Form11->l3->text().isEmpty());
        QVERIFY(Form11->Memo1->isEnabled());
        // Label4 is hidden for a file and shown for the folder Docs below.
        QVERIFY(!Form11->Label4->isVisible());
        QTest::mouseClick(Form11->Button1, Qt::LeftButton); // Ok, nothing typed
    });
    // Ok with nothing typed leaves the image unchanged.
    QVERIFY(!Slots[0].Modified);

    inDialog([&] {
        Form11->Memo1->setFocus();
        QTest::keyClicks(Form11->Memo1, QStringLiteral("a note"));
        QTest::mouseClick(Form11->Button2, Qt::LeftButton); // Cancel
    });
    // Cancel drops the typed comment, so the image stays unchanged.
    QVERIFY(!Slots[0].Modified);

    inDialog([&] {
        Form11->Memo1->setFocus();
        QTest::keyClicks(Form11->Memo1, QStringLiteral("a note"));
        QTest::mouseClick(Form11->Button1, Qt::LeftButton);
    });
    QVERIFY(Slots[0].Modified);
    // The saved comment shows in column 2, and focus stays on the same row.
    QCOMPARE(m_window->ListV0->model()->index(rowOf("small.txt"), 2).data().toString(),
             QStringLiteral("a note"));
    QCOMPARE(m_window->ListV0->focusedRow(), rowOf("small.txt"));

    // A folder: its content counted below it; two rows: the counts.
    m_window->ListV0->focusRow(rowOf("Docs"));
    inDialog([&] {
        QCOMPARE(Form11->l1->text(), QStringLiteral("Docs"));
        QVERIFY(Form11->Label4->isVisible());
        QCOMPARE(Form11->l1b->text(), QStringLiteral("directories: 1, files: 1"));
        QTest::keyClick(Form11, Qt::Key_Escape);
    });
    select({QStringLiteral("small.txt"), QStringLiteral("a b.mp3")});
    inDialog([&] {
        // With two files selected the dialog shows a summary and the comment memo is disabled.
        QCOMPARE(Form11->l1->text(), QStringLiteral("[Directories: 0 Files: 2]"));
        QVERIFY(!Form11->Memo1->isEnabled());
        QTest::keyClick(Form11, Qt::Key_Escape);
    });
}

void ObjectsTest::f1OpensTheTopicOfTheDialogInFront()
{
    QFile help(m_root.path() + "/help.hlp");
    QVERIFY(help.open(QIODevice::WriteOnly));
    // The help file holds the anchor ImagePropJump.
    help.write("<html><a name=\"ImagePropJump\"></a></html>");
    help.close();
    SetHelpFile(help.fileName());
    QStringList topics;
    // The hook records each topic instead of showing help and returns true.
    SetHelpHook([&](const QString&, const QString& topic) {
        topics << topic;
        return true;
    });
    // F1 pressed in a field of the dialog and its [Help] link both record the image properties
    // topic.
    QTimer::singleShot(0, Form9, [] {
        Form9->Edit2->setFocus();
        QTest::keyClick(Form9->Edit2, Qt::Key_F1);
        QTest::mouseClick(Form9->StaticText7, Qt::LeftButton); // [Help]
        Form9->reject();
    });
    m_window->findChild<QAction*>("ImageProperties1")->trigger();
    m_window->ListV0->focusRow(rowOf("small.txt"));
    // F1 in the object properties memo records that dialog's own topic.
    QTimer::singleShot(0, Form11, [] {
        Form11->Memo1->setFocus();
        QTest::keyClick(Form11->Memo1, Qt::Key_F1);
        Form11->reject();
    });
    objectItem("Information1")->trigger();
    // Hook and file are cleared before the comparison, so a failed QCOMPARE does not leave them
    // set for later tests.
    SetHelpHook(nullptr);
    SetHelpFile(QString());
    QCOMPARE(topics, (QStringList{"ImagePropJump", "ImagePropJump", "ObjectPropJump"}));
}

QTEST_MAIN(ObjectsTest)
#include "objects_test.moc"
