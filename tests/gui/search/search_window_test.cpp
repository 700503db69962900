// The Alternative Search window driven beside the real main window: a search
// typed and started with Enter lists the engine's rows in the engine's order,
// the header cycles the sort, Go to opens the hit's folder with the hit
// selected, Stop ends a search between images, the tree's Search entry
// presets the place, and the settings and the history are kept.
#include "app/qtui.h"
#include "base/globals.h"
#include "base/logs.h"
#include "base/paths.h"
#include "core/catalog/registry.h"
#include "core/create/scan.h"
#include "core/search/results.h"
#include "core/settings/settings.h"
#include "gui/main/contentlist.h"
#include "gui/main/mainwindow.h"
#include "gui/search/resultsmodel.h"
#include "gui/search/searchwindow.h"
#include "gui/widgets/linklabel.h"
#include "gui/widgets/msgbox.h"
#include "tests/gui/windowkit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <memory>

namespace {

// Clicks "[Stop]" once the first image has been searched (the engine lets
// events run before and after each image).
class StoppingUi : public QtUi
{
public:
    // The base call runs first so the events waiting after an image are handled before the click;
    // the counter reaches 2 only once, so the later images' calls never click again.
    void processEvents() override
    {
        QtUi::processEvents();
        // The asform check means a call made while no search window exists clicks nothing.
        if (++calls == 2 && asform)
            windowkit::click(asform->StaticText3);
    }
    // Counts every processEvents call since this object was built; each test makes its own
    // StoppingUi, so the count starts at zero with the search.
    int calls = 0;
};

} // namespace

// Each test slot runs between init and cleanup, so it gets a newly built main window and search
// window over the two disc images that initTestCase makes once for the whole run.
class SearchWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void enterListsTheEngineRowsAndKeepsTheHistory();
    void headerClicksCycleTheSort();
    void goToSelectsTheHitInItsFolder();
    void stopEndsTheSearchBetweenImages();
    void treeSearchEntryPresetsThePlace();
    void overLongTextIsRefusedFromTheLanguagePack();

private:
    // selectAll makes the typed text replace whatever the search box holds, and Enter starts the
    // search; the check asserts the search has already finished when the key click returns. A
    // failing QVERIFY only returns from this helper, so the calling test carries on.
    void search(const QString& text)
    {
        asform->ComboBox1->setFocus();
        asform->ComboBox1->lineEdit()->selectAll();
        QTest::keyClicks(asform->ComboBox1->lineEdit(), text);
        QTest::keyClick(asform->ComboBox1->lineEdit(), Qt::Key_Return);
        QVERIFY(!asform->Searching());
    }
    // Reads column c of every row in the model's row order, so after a header click it yields the
    // sorted order the view shows.
    QStringList column(int c) const
    {
        QStringList out;
        const QAbstractItemModel* m = asform->LV->model();
        for (int row = 0; row < m->rowCount(); ++row)
            out << m->index(row, c).data().toString();
        return out;
    }
    QString status() const { return asform->StatusBar1->currentMessage(); }

    // The folder holding the two disc images and each test's run.log; it lives for the whole run.
    std::unique_ptr<windowkit::Root> m_root;
    QtUi m_ui;
    // Kept equal to the global Form3, so code that uses the global sees this window.
    TForm3* m_main = nullptr;
};

void SearchWindowTest::initTestCase()
{
    m_root = std::make_unique<windowkit::Root>();
    QVERIFY(windowkit::makeTwoDiscImages(m_root->path()));
}

void SearchWindowTest::init()
{
    // The log is reset and reopened per test; because it is buffered, a test must flush it before
    // reading run.log from disk.
    RunLog = TLOG{};
    LogOpen(RunLog, (m_root->path() + "/run.log").toStdString(), LOG_CREATE | LOG_BUFFERED,
            "nn:ss.zzz");
    // Form3 is set as well as m_main so code that reaches the main window through the global finds
    // this one.
    m_main = Form3 = new TForm3;
    setUi(&m_ui);
    m_main->resize(900, 600);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main));
    // Parented to the main window, so that window owns it.
    asform = new Tasform(m_main);
    // Shown without its own event loop, so the test goes on while it shows.
    asform->show();
    QVERIFY(QTest::qWaitForWindowExposed(asform));
}

void SearchWindowTest::cleanup()
{
    // The UI hook is removed before the windows go, and the search window is deleted before its
    // parent so the global pointer can be cleared without the parent deleting it a second time.
    setUi(nullptr);
    delete asform;
    asform = nullptr;
    delete m_main;
    m_main = Form3 = nullptr;
    // Settings, loaded images, the current image and queued message box answers are returned to
    // their start so the next test does not inherit them.
    ConfEnd();
    UnloadAllSlots();
    CurrentImage = -1;
    KodalMessageBox::clearAnswers();
}

void SearchWindowTest::enterListsTheEngineRowsAndKeepsTheHistory()
{
    // Every control in the window must carry a name.
    QCOMPARE(windowkit::unnamedControls(asform), QStringList());
    // Places read with the separator shown on Linux.
    QCOMPARE(asform->ComboBox2->itemText(0), QStringLiteral("/"));
    search(QStringLiteral("txt"));

    // The same search straight through the engine, over the images now loaded.
    SearchResults expected;
    SearchEngine engine;
    SearchOptions options;
    options.request.text = "txt";
    engine.Search(options, expected);
    // Ordered with the window's own sort state, so the comparison holds whatever sort the window
    // starts with.
    const std::vector<std::size_t> order = SortedSearchOrder(expected.rows, asform->SortState());
    QStringList paths;
    QStringList images;
    // The window shows the engine's catalogue paths with "/".
    for (const std::size_t i : order) {
        paths << QString::fromStdString(ShownPath(expected.rows[i].caption, "/"));
        images << QString::fromStdString(ShownPath(expected.imageOf(expected.rows[i]), "/"));
    }
    QCOMPARE(paths.size(), 8); // in each image: its header, a.txt, b.txt, small.txt
    QCOMPARE(column(0), paths);
    QCOMPARE(column(1), images);
    QCOMPARE(status(), QStringLiteral("Done. Items - 8"));
    QCOMPARE(asform->Button1->text(), QStringLiteral("Search"));
    QCOMPARE(asform->ComboBox1->itemText(0), QStringLiteral("txt"));

    // No hits: the history stays; the same text again keeps one entry.
    search(QStringLiteral("nothing-like-this"));
    QCOMPARE(status(), QStringLiteral("Done. Items - 0"));
    QCOMPARE(asform->ComboBox1->count(), 1);
    search(QStringLiteral("b.txt"));
    search(QStringLiteral("TXT"));
    QCOMPARE(asform->ComboBox1->count(), 2);
    QCOMPARE(asform->ComboBox1->itemText(0), QStringLiteral("txt"));

    // Closing writes the history and the window's keys.
    asform->ComboBox1->setEditText(QString());
    windowkit::click(asform->StaticText1);
    QVERIFY(!asform->isVisible());
    std::vector<std::string> saved;
    QVERIFY(ConfReadStrings("windows/asearch/history", saved));
    QCOMPARE(saved, (std::vector<std::string>{"txt", "b.txt"}));
    // The stored number is compared as it stands against the value written on close.
    QCOMPARE(ConfReadInt("asearch/how", -1), 2);
    QCOMPARE(ConfReadInt("windows/asearch/LV Columns/0", 0), asform->LV->columnWidth(0));
    // Flushed because the log was opened buffered, so run.log holds the line only after this.
    LogFlush(RunLog, false, true);
    QFile log(m_root->path() + "/run.log");
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("Search() normal end"));
}

void SearchWindowTest::headerClicksCycleTheSort()
{
    // With group headers off, every row is a hit, so sorting reorders only file rows.
    asform->CheckBox4->setChecked(false); // no group headers
    asform->CheckBox5->setChecked(false);
    search(QStringLiteral("txt"));
    const QStringList inserted = column(0);
    QHeaderView* header = asform->LV->header();
    // Five pixels inside the left edge of the Path section, at half the header's height.
    const QPoint path(header->sectionViewportPosition(0) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, path);
    // The Path header cycles: the first click sorts ascending and shows "(-)", the second sorts
    // descending and shows "(+)", the third restores the inserted order with the bare title.
    QCOMPARE(header->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Path (-)"));
    QStringList ascending = inserted;
    std::sort(ascending.begin(), ascending.end(), [](const QString& a, const QString& b) {
        return CompareCaptions(a.toStdString(), b.toStdString()) < 0;
    });
    QCOMPARE(column(0), ascending);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, path);
    QCOMPARE(header->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Path (+)"));
    QCOMPARE(column(0).first(), ascending.last());
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, path);
    QCOMPARE(header->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Path"));
    QCOMPARE(column(0), inserted);
    // Comment clicks are ignored.
    const QPoint comment(header->sectionViewportPosition(4) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, comment);
    // The sort column stays none after the third Path click, because the click on Comment (section
    // 4) changed nothing.
    QCOMPARE(asform->SortState().column, SEARCH_COL_NONE);
}

void SearchWindowTest::goToSelectsTheHitInItsFolder()
{
    // The place is typed with a backslash, while the slot's file name below is checked with "/".
    asform->ComboBox2->setEditText(QStringLiteral("Cat\\other.fsi.kvs"));
    search(QStringLiteral("b.txt"));
    const int row = static_cast<int>(column(0).indexOf(QStringLiteral("/Docs/b.txt")));
    QVERIFY(row >= 0);
    const int32_t slot = asform->SlotOfRow(row);
    QVERIFY(IsSlotLoaded(slot));
    QVERIFY(Slots[slot].ImageFile.ends_with("Cat/other.fsi.kvs"));
    // Both out-of-range rows (-1 and one past the last) map to -1.
    QCOMPARE(asform->SlotOfRow(-1), -1);
    QCOMPARE(asform->ObjectOfRow(column(0).size()), -1);

    const QRect cell = asform->LV->visualRect(asform->LV->model()->index(row, 0));
    // The single click selects the row before the double-click opens the hit.
    QTest::mouseClick(asform->LV->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(asform->LV->viewport(), Qt::LeftButton, {}, cell.center());
    // Polled because the window may close only after the double-click has returned.
    QTRY_VERIFY(!asform->isVisible());
    QCOMPARE(CurrentImage, slot);
    QCOMPARE(m_main->Path0->text(), QStringLiteral("/Docs/"));
    const int32_t focused = m_main->ListV0->focusedRow();
    QCOMPARE(m_main->ListV0->model()->index(focused, 0).data().toString(), QStringLiteral("b.txt"));
    // The main list's focused row holds the same object as the search row.
    QCOMPARE(m_main->ListV0->rows().object(focused), asform->ObjectOfRow(row));
}

void SearchWindowTest::stopEndsTheSearchBetweenImages()
{
    StoppingUi stopping;
    setUi(&stopping);
    search(QStringLiteral("txt"));
    QCOMPARE(status(), QStringLiteral("Process aborted. Items - 4"));
    // The engine stopped after the first image, so the second image's four rows never came.
    QCOMPARE(asform->LV->model()->rowCount(), 4); // the first image: its header and 3 files
    QCOMPARE(asform->Button1->text(), QStringLiteral("Search"));
    QVERIFY(asform->StaticText2->isEnabled());
    QVERIFY(!asform->StaticText3->isEnabled());
    // Put back before stopping is destroyed at the end of this scope, so the installed UI never
    // points at a dead object.
    setUi(&m_ui);
}

void SearchWindowTest::treeSearchEntryPresetsThePlace()
{
    // The test relies on trigger() below not returning until the window closes; the zero-delay
    // timer then fires inside that window's own event loop, reads the preset place and rejects.
    asform->hide();
    const auto found =
        m_main->Tree->findItems(QStringLiteral("other"), Qt::MatchExactly | Qt::MatchRecursive);
    QVERIFY(!found.isEmpty());
    m_main->Tree->setCurrentItem(found.first());
    QString place;
    QTimer::singleShot(0, this, [&place] {
        place = asform->ComboBox2->currentText();
        asform->reject();
    });
    m_main->findChild<QAction*>(QStringLiteral("N7"))->trigger();
    QCOMPARE(place, QStringLiteral("Cat/other.fsi.kvs"));
}

void SearchWindowTest::overLongTextIsRefusedFromTheLanguagePack()
{
    search(QStringLiteral("txt"));
    const int rows = asform->LV->model()->rowCount();
    // 256 characters, one more than the limit in the refusal text.
    asform->ComboBox1->setEditText(QString(256, QLatin1Char('a')));
    windowkit::click(asform->Button1);
    QCOMPARE(status(), QStringLiteral("The search text is longer than 255 characters."));
    // The refused search leaves the earlier results in place.
    QCOMPARE(asform->LV->model()->rowCount(), rows);
}

QTEST_MAIN(SearchWindowTest)
#include "search_window_test.moc"
