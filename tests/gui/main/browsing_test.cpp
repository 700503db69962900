// Browsing in the real main window: images loaded from the tree, the content
// list's rows, entering a folder and going back with Backspace, sorting by
// column clicks, comments saved when the memo loses focus, deleting entries,
// renaming and pasting in the tree, and File > Save as.
#include "app/qtui.h"
#include "base/globals.h"
#include "base/logs.h"
#include "core/catalog/registry.h"
#include "core/create/scan.h"
#include "core/settings/settings.h"
#include "gui/main/contentlist.h"
#include "gui/main/mainwindow.h"
#include "gui/widgets/msgbox.h"
#include "tests/gui/windowkit.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

class BrowseTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void doubleClickShowsRowsAndBackspaceReselectsTheFolder();
    void columnClicksCycleTheSort();
    void commentIsSavedOnlyWhenTyped();
    void deletingEntriesAsksOnce();
    void treeRenameRefusesASeparatorAndPasteCopies();
    void saveAsWritesASecondImageTheTreeShows();

private:
    // Returns the first item at any depth whose text matches exactly, or null when none does,
    // because QList::value(0) on an empty list gives a default pointer.
    QTreeWidgetItem* item(const QString& text) const
    {
        const auto found = m_window->Tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.value(0);
    }
    // If the item is missing, QVERIFY records the failure and returns from this helper only, so
    // the caller carries on and fails at its own next check.
    void doubleClick(const QString& text)
    {
        QTreeWidgetItem* it = item(text);
        QVERIFY(it);
        m_window->Tree->setCurrentItem(it);
        const QPoint at = m_window->Tree->visualItemRect(it).center();
        // A double click begins with a press, as a user's does.
        QTest::mousePress(m_window->Tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(m_window->Tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(m_window->Tree->viewport(), Qt::LeftButton, {}, at);
    }
    // Reads column 0 of each row in display order, so comparisons see the current sort and not the
    // model's load order.
    QStringList names() const
    {
        QStringList out;
        const QAbstractItemModel* model = m_window->ListV0->model();
        for (int row = 0; row < model->rowCount(); ++row)
            out << model->index(row, 0).data().toString();
        return out;
    }
    // Gives -1 for a name that is not listed.
    int rowOf(const QString& name) const { return static_cast<int>(names().indexOf(name)); }
    QTableView* report() const { return m_window->ListV0->reportView(); }
    // Double-clicking "disc" loads it into slot 0, so CurrentImage becomes 0. Report1 then
    // switches the list to the report style, and focusing the report view makes later key clicks
    // reach the table. Most tests below start here and rely on those three steps.
    void openDisc()
    {
        doubleClick(QStringLiteral("disc"));
        QCOMPARE(CurrentImage, 0);
        m_window->findChild<QAction*>("Report1")->trigger();
        report()->setFocus();
    }

    // Filled once by initTestCase and kept for every test. Tests that add files (paste, save as)
    // remove them again, so each test sees the same two images.
    windowkit::Root m_root{windowkit::RootContents::Bare};
    QtUi m_ui;
    TForm3* m_window = nullptr;
};

void BrowseTest::initTestCase()
{
    // Runs once before all tests: the root must exist, and it must hold the two disc images before
    // any window reads it.
    QVERIFY(m_root.isValid());
    QVERIFY(windowkit::makeTwoDiscImages(m_root.path()));
}

void BrowseTest::init()
{
    // The log is reset and reopened buffered for each test, so each test starts from an empty
    // buffer.
    RunLog = TLOG{};
    LogOpen(RunLog, (m_root.path() + "/run.log").toStdString(), LOG_CREATE | LOG_BUFFERED,
            "nn:ss.zzz");
    // The member and the global Form3 name the same window; cleanup nulls both after deleting it.
    m_window = Form3 = new TForm3;
    // Installed after the start, whose note of the missing language pack
    // would wait for an answer.
    setUi(&m_ui);
    m_window->resize(900, 600);
    // The window must be shown, exposed and active before any test sends mouse or key events;
    // otherwise the events have nowhere to go and focus checks fail.
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
}

void BrowseTest::cleanup()
{
    // Undoes init in reverse. The UI goes first, then the window, then config and loaded images.
    // CurrentImage goes back to -1 and queued message box answers are cleared, so no state carries
    // into the next test.
    setUi(nullptr);
    delete m_window;
    m_window = Form3 = nullptr;
    ConfEnd();
    UnloadAllSlots();
    CurrentImage = -1;
    KodalMessageBox::clearAnswers();
}

void BrowseTest::doubleClickShowsRowsAndBackspaceReselectsTheFolder()
{
    // One click on an image that is not loaded loads nothing.
    QTreeWidgetItem* other = item(QStringLiteral("other"));
    QVERIFY(other);
    // A single click on an unloaded image must leave CurrentImage at -1; only the double click in
    // openDisc loads.
    QTest::mouseClick(m_window->Tree->viewport(), Qt::LeftButton, {},
                      m_window->Tree->visualItemRect(other).center());
    QCOMPARE(CurrentImage, -1);

    openDisc();
    QStringList shown = names();
    // Sorted first, because the list's own order depends on the sort state.
    shown.sort();
    QCOMPARE(shown, (QStringList{"Docs", "big.bin", "small.txt"}));
    const QAbstractItemModel* model = m_window->ListV0->model();
    QCOMPARE(model->index(rowOf("big.bin"), 1).data().toString(), QStringLiteral("5 KB"));
    QVERIFY(!model->index(rowOf("big.bin"), 0).data(Qt::DecorationRole).isNull());
    QCOMPARE(m_window->Path0->text(), QStringLiteral("/"));
    QVERIFY(m_window->windowTitle().endsWith(QStringLiteral(" - disc")));

    // Enter on a folder goes in; Backspace comes back with the folder selected.
    m_window->ListV0->focusRow(rowOf("Docs"));
    // Return on the focused "Docs" row enters it: the path shows "/Docs/", its two entries are
    // listed, and row 0 is selected.
    QTest::keyClick(report(), Qt::Key_Return);
    QCOMPARE(m_window->Path0->text(), QStringLiteral("/Docs/"));
    QCOMPARE(names().size(), 2);
    QVERIFY(report()->selectionModel()->isRowSelected(0, {}));
    // Backspace returns to "/" with the "Docs" row both focused and selected, and the status bar
    // names it.
    QTest::keyClick(report(), Qt::Key_Backspace);
    QCOMPARE(m_window->Path0->text(), QStringLiteral("/"));
    QCOMPARE(m_window->ListV0->focusedRow(), rowOf("Docs"));
    QVERIFY(report()->selectionModel()->isRowSelected(rowOf("Docs"), {}));
    QCOMPARE(m_window->statusBar()->currentMessage(),
             QStringLiteral("[Selected] directory: \"Docs\""));
    // Folder sizes come while idle.
    QTRY_COMPARE(model->index(rowOf("Docs"), 1).data().toString(), QStringLiteral("<3.10 KB>"));
}

void BrowseTest::columnClicksCycleTheSort()
{
    openDisc();
    QHeaderView* header = report()->horizontalHeader();
    // Each point is 5 pixels inside a section's left edge at half the header's height, so the
    // click lands inside the section rather than on a resize boundary.
    const QPoint name(header->sectionViewportPosition(0) + 5, header->height() / 2);
    const QPoint size(header->sectionViewportPosition(1) + 5, header->height() / 2);
    // One click on Size gives "Size (-)" with Docs first. Two clicks on Name reach "Name (+)", and
    // the Name2 menu action follows the header. A third click drops the mark, leaving "Name", and
    // checks none1.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, size);
    QCOMPARE(names(), (QStringList{"Docs", "small.txt", "big.bin"}));
    QCOMPARE(header->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Size (-)"));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, name);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, name);
    QCOMPARE(names(), (QStringList{"Docs", "small.txt", "big.bin"}));
    QCOMPARE(header->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name (+)"));
    QVERIFY(m_window->findChild<QAction*>("Name2")->isChecked());
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, name);
    QCOMPARE(header->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
    QVERIFY(m_window->findChild<QAction*>("none1")->isChecked());
}

void BrowseTest::commentIsSavedOnlyWhenTyped()
{
    // Focus moves into the memo and out again without typing; Modified must stay false. After
    // typing "a note" and leaving, Modified turns true and column 2 shows the note. The title
    // gains " *".
    openDisc();
    m_window->ListV0->focusRow(rowOf("small.txt"));
    // Into the memo and out again without typing: nothing changes.
    m_window->Comm->setFocus();
    QTRY_VERIFY(m_window->Comm->hasFocus());
    report()->setFocus();
    QTRY_VERIFY(report()->hasFocus());
    QVERIFY(!Slots[0].Modified);

    m_window->Comm->setFocus();
    QTRY_VERIFY(m_window->Comm->hasFocus());
    QTest::keyClicks(m_window->Comm, QStringLiteral("a note"));
    report()->setFocus();
    // Polled, because the save happens when the memo loses focus, which may take more than one
    // event-loop turn.
    QTRY_VERIFY(Slots[0].Modified);
    QCOMPARE(m_window->ListV0->model()->index(rowOf("small.txt"), 2).data().toString(),
             QStringLiteral("a note"));
    QVERIFY(m_window->windowTitle().endsWith(QStringLiteral(" - disc *")));
}

void BrowseTest::deletingEntriesAsksOnce()
{
    openDisc();
    report()->selectAll();
    // The message box count runs across the whole run, so only the increase from this snapshot is
    // checked.
    const int before = KodalMessageBox::count();
    KodalMessageBox::setNextAnswer(QMessageBox::No);
    // With all three rows selected, one Delete press asks exactly once. The queued No leaves all
    // rows and Modified untouched.
    QTest::keyClick(report(), Qt::Key_Delete);
    QCOMPARE(KodalMessageBox::count(), before + 1);
    QCOMPARE(KodalMessageBox::lastText(), QStringLiteral("Delete selected objects?"));
    QCOMPARE(names().size(), 3);
    QVERIFY(!Slots[0].Modified);

    m_window->ListV0->focusRow(rowOf("big.bin"));
    // big.bin is focused and Docs is added to the selection, so two rows are selected. One Delete
    // with Yes asks once more and leaves only small.txt.
    report()->selectionModel()->select(m_window->ListV0->model()->index(rowOf("Docs"), 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    KodalMessageBox::setNextAnswer(QMessageBox::Yes);
    QTest::keyClick(report(), Qt::Key_Delete);
    QCOMPARE(KodalMessageBox::count(), before + 2);
    QCOMPARE(names(), QStringList{"small.txt"});
    QVERIFY(Slots[0].Modified);
}

void BrowseTest::treeRenameRefusesASeparatorAndPasteCopies()
{
    m_window->Tree->setCurrentItem(item(QStringLiteral("disc")));
    m_window->Tree->setFocus();
    m_window->findChild<QAction*>("Rename1")->trigger();
    QWidget* editor = QApplication::focusWidget();
    QVERIFY(editor && editor != m_window->Tree);
    // Ctrl+A selects the old name so the typed "a/b" replaces it. The refusal box is answered Ok,
    // and the file on disk and the "disc" item stay as they were.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("a/b"));
    KodalMessageBox::setNextAnswer(QMessageBox::Ok);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(KodalMessageBox::lastText().contains(QStringLiteral("may not contain")));
    QVERIFY(QFile::exists(m_root.path() + "/Images/disc.fsi.kvs"));
    QTRY_VERIFY(item(QStringLiteral("disc")));

    // Copy the image, paste it into the category: a second file, shown.
    m_window->Tree->setCurrentItem(item(QStringLiteral("disc")));
    m_window->findChild<QAction*>("Copy1")->trigger();
    m_window->Tree->setCurrentItem(item(QStringLiteral("Cat")));
    // Paste is enabled only after Copy1. Pasting into "Cat" copies the file into that folder and
    // gives Cat a second child, then disables Paste again.
    QVERIFY(m_window->findChild<QAction*>("Paste1")->isEnabled());
    m_window->findChild<QAction*>("Paste1")->trigger();
    QVERIFY(QFile::exists(m_root.path() + "/Images/Cat/disc.fsi.kvs"));
    QCOMPARE(item(QStringLiteral("Cat"))->childCount(), 2);
    QVERIFY(!m_window->findChild<QAction*>("Paste1")->isEnabled());
    QFile::remove(m_root.path() + "/Images/Cat/disc.fsi.kvs");
}

void BrowseTest::saveAsWritesASecondImageTheTreeShows()
{
    openDisc();
    const QString copy = m_root.path() + "/Images/copy.fsi.kvs";
    // The queued name answers the save dialog. Afterwards slot 0 points at the copy, the tree
    // shows and selects "copy", and paths/fsiopen holds the copy's folder.
    KodalFileDialog::setNextFiles(QStringList{copy});
    m_window->findChild<QAction*>("Saveimageas1")->trigger();
    QVERIFY(QFile::exists(copy));
    QCOMPARE(QString::fromStdString(Slots[0].ImageFile), copy);
    QTreeWidgetItem* shown = item(QStringLiteral("copy"));
    QVERIFY(shown);
    QCOMPARE(m_window->Tree->currentItem(), shown);
    QCOMPARE(QString::fromStdString(ConfReadText("paths/fsiopen", "")), m_root.path() + "/Images");
    QFile::remove(copy);
}

QTEST_MAIN(BrowseTest)
#include "browsing_test.moc"
