// The content list's grid styles: cells placed from the row number in both
// flows, arrow keys stepping along and across the flow, Shift+click selecting
// everything between in list order, and End reaching the last row in the
// report style as well.
#include "gui/main/contentgrid.h"
#include "gui/main/contentlist.h"

#include <QStringListModel>
#include <QTableView>
#include <QTest>

class ContentGridTest : public QObject
{
    Q_OBJECT

private slots:
    void cellsAndKeysFollowTheFlow_data();
    void cellsAndKeysFollowTheFlow();
    void shiftClickSelectsTheRangeBetween();
    void endReachesTheLastRowInEveryStyle();
};

namespace {

QStringList names(int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QStringLiteral("file %1").arg(i);
    return out;
}

} // namespace

void ContentGridTest::cellsAndKeysFollowTheFlow_data()
{
    QTest::addColumn<int>("flow");
    QTest::addColumn<int>("rightStep");
    QTest::addColumn<int>("downStep");
    // A 400x200 viewport of 100x50 cells: 4 per line along the rows, 4 per
    // column down the columns.
    QTest::newRow("rows") << int(ContentGrid::Flow::Rows) << 1 << 4;
    QTest::newRow("columns") << int(ContentGrid::Flow::Columns) << 4 << 1;
}

void ContentGridTest::cellsAndKeysFollowTheFlow()
{
    QFETCH(int, flow);
    QFETCH(int, rightStep);
    QFETCH(int, downStep);
    QStringListModel model(names(30));
    ContentGrid grid;
    grid.setModel(&model);
    grid.setGrid(ContentGrid::Flow(flow), QSize(100, 50), false);
    grid.viewport()->setFixedSize(400, 200);
    grid.resize(grid.sizeHint());
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.viewport()->resize(400, 200);
    grid.doItemsLayout();

    // Every cell's rectangle leads back to its row; no two rows share one.
    for (int row = 0; row < 8; ++row) {
        const QRect cell = grid.visualRect(model.index(row));
        QCOMPARE(cell.size(), QSize(100, 50));
        QCOMPARE(grid.indexAt(cell.center()).row(), row);
    }
    QCOMPARE(grid.visualRect(model.index(1)).topLeft(),
             rightStep == 1 ? QPoint(100, 0) : QPoint(0, 50));

    grid.setCurrentIndex(model.index(5));
    QTest::keyClick(grid.viewport(), Qt::Key_Right);
    QCOMPARE(grid.currentIndex().row(), 5 + rightStep);
    QTest::keyClick(grid.viewport(), Qt::Key_Down);
    QCOMPARE(grid.currentIndex().row(), 5 + rightStep + downStep);
    QTest::keyClick(grid.viewport(), Qt::Key_End);
    QCOMPARE(grid.currentIndex().row(), 29);
    // The last cell is in view after End, and nothing lies past it.
    QVERIFY(grid.viewport()->rect().contains(grid.visualRect(model.index(29)).center()));
    const QRect last = grid.visualRect(model.index(29));
    const QPoint past =
        rightStep == 1 ? last.center() + QPoint(100, 0) : last.center() + QPoint(0, 50);
    QVERIFY(!grid.indexAt(past).isValid());
    QTest::keyClick(grid.viewport(), Qt::Key_Home);
    QCOMPARE(grid.currentIndex().row(), 0);
}

void ContentGridTest::shiftClickSelectsTheRangeBetween()
{
    QStringListModel model(names(30));
    ContentGrid grid;
    grid.setModel(&model);
    grid.setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid.setGrid(ContentGrid::Flow::Rows, QSize(100, 50), true);
    grid.resize(440, 260);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    const int perLine = grid.viewport()->width() / 100;
    QVERIFY(perLine >= 2);

    // From the last cell of the first line to the first cell of the third:
    // the rows between in list order, not the rectangle between the two.
    const int from = perLine - 1;
    const int to = 2 * perLine;
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                      grid.visualRect(model.index(from)).center());
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      grid.visualRect(model.index(to)).center());
    QModelIndexList selected = grid.selectionModel()->selectedIndexes();
    QList<int> rows;
    for (const QModelIndex& i : selected)
        rows << i.row();
    std::sort(rows.begin(), rows.end());
    QList<int> expected;
    for (int row = from; row <= to; ++row)
        expected << row;
    QCOMPARE(rows, expected);
}

void ContentGridTest::endReachesTheLastRowInEveryStyle()
{
    ContentList list;
    QStringListModel model(names(50));
    QTableView* report = list.reportView();
    report->setModel(&model);
    list.setViewStyle(VIEW_REPORT);
    list.resize(300, 200);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    report->setCurrentIndex(model.index(3));
    QTest::keyClick(report->viewport(), Qt::Key_End);
    QCOMPARE(report->currentIndex().row(), 49);
    QTest::keyClick(report->viewport(), Qt::Key_Home);
    QCOMPARE(report->currentIndex().row(), 0);
}

QTEST_MAIN(ContentGridTest)
#include "contentgrid_test.moc"
