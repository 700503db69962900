// The lending windows driven as a user would: a disk lent from the tree's
// selection, listed with its dates, changed and deleted in the borrowers
// window while the tree's icons follow; the lend dialog's keys; the reminder
// at start (clock injected) and its six choices, its close button and its
// way to the borrowers window.
#include "app/qtui.h"
#include "base/globals.h"
#include "base/logs.h"
#include "core/browse/imagestree.h"
#include "core/catalog/fsi.h"
#include "core/lending/lendingstore.h"
#include "core/settings/lang.h"
#include "core/settings/settings.h"
#include "gui/lending/borrowerswindow.h"
#include "gui/lending/lenddialog.h"
#include "gui/lending/lendingrowsmodel.h"
#include "gui/lending/reminderwindow.h"
#include "gui/main/mainwindow.h"
#include "gui/widgets/linklabel.h"
#include "tests/gui/windowkit.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <functional>

using windowkit::click;

namespace {

double g_now = 0.0;
double fakeClock()
{
    return g_now;
}

double at(int year, int month, int day, int hour = 0)
{
    return CivilToDateTime(CivilTime{year, month, day, hour, 0, 0, 0});
}

// Runs action once dialog is in front (its modal loop is running).
void whenShown(QDialog* dialog, std::function<void()> action)
{
    auto* poll = new QTimer(dialog);
    QObject::connect(poll, &QTimer::timeout, dialog, [dialog, poll, action] {
        if (QApplication::activeModalWidget() != dialog || !dialog->isVisible())
            return;
        poll->deleteLater();
        poll->stop();
        action();
    });
    poll->start(5);
}

QStringList rowTexts(const QTreeView* list, int row)
{
    QStringList cells;
    for (int c = 0; c < list->model()->columnCount(); ++c)
        cells << list->model()->index(row, c).data().toString();
    return cells;
}

} // namespace

class LendingWindowsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void lendChangeAndDeleteWhileTheTreeFollows();
    void lendDialogKeys();
    void reminderAtStartAppliesEachChoice_data();
    void reminderAtStartAppliesEachChoice();
    void reminderLeadsToTheBorrowersWindow();
    void everyControlIsNamed();

private:
    int32_t treeIcon(const char* path) const
    {
        const TreeNode* node = imagesTree().findByPath(path);
        return node ? node->Icon : -1;
    }
    void lendToday(const char* disk, const char* name)
    {
        Lending.Current = LendingEntry{};
        Lending.Current.Disk = disk;
        LendDisk(1, name); // "today": due at once
    }
    long logged(const char* line) const
    {
        return std::count(RunLog.Buffer.begin(), RunLog.Buffer.end(), line);
    }

    std::unique_ptr<windowkit::Root> m_root;
    QtUi m_ui;
};

void LendingWindowsTest::init()
{
    m_root = std::make_unique<windowkit::Root>();
    QDir(m_root->path()).mkpath(QStringLiteral("Images/Music"));
    for (const char* name : {"Images/Music/disc 1.fsi.kvs", "Images/top.fsi.kvs"}) {
        QFile f(m_root->path() + "/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not read by the tree");
    }
    RunLog = TLOG{};
    LogOpen(RunLog, (m_root->path() + "/run.log").toStdString(), LOG_CREATE | LOG_BUFFERED,
            "nn:ss.zzz");
    g_now = at(2024, 3, 15, 10);
    SetLendingClock(&fakeClock);
    LP_start();
    setUi(&m_ui);
    Form3 = new TForm3;
    Bform = new TBform(Form3);
    BS_Add = new TBS_Add(Form3);
    BS_Q = new TBS_Q(Form3);
}

void LendingWindowsTest::cleanup()
{
    delete Form3;
    Form3 = nullptr;
    Bform = nullptr;
    BS_Add = nullptr;
    BS_Q = nullptr;
    setUi(nullptr);
    EndBS();
    ConfEnd();
    SetLendingClock(nullptr);
    LogFlush(RunLog, true, false);
    m_root.reset();
}

void LendingWindowsTest::lendChangeAndDeleteWhileTheTreeFollows()
{
    QCOMPARE(treeIcon("Music\\disc 1"), TREE_ICON_IMAGE);

    // Lent from the tree: the whole path in bold, an empty Who box.
    whenShown(BS_Add, [] {
        QCOMPARE(BS_Add->Label2->text(), QStringLiteral("Music/disc 1"));
        QCOMPARE(BS_Add->ComboBox1->currentText(), QString());
        QCOMPARE(BS_Add->ComboBox2->currentText(), QStringLiteral("don't remind"));
        QTest::keyClicks(BS_Add->ComboBox1, QStringLiteral("Ann"));
        BS_Add->ComboBox2->setCurrentIndex(2); // tomorrow
        QTest::keyClick(BS_Add->ComboBox1->lineEdit(), Qt::Key_Return);
    });
    // The tree's selection is the disk.
    const QList<QTreeWidgetItem*> items =
        Form3->Tree->findItems(QStringLiteral("disc 1"), Qt::MatchExactly | Qt::MatchRecursive);
    QCOMPARE(items.size(), 1);
    Form3->Tree->setCurrentItem(items.front());
    QCOMPARE(BS_Add->ShowForKey(std::string(BorrowNotFound)), int(QDialog::Accepted));
    QVERIFY(BS_Add->ComboBox1->currentText() == QStringLiteral("Ann")); // Enter stayed out
    Form3->GlobalUpdate(); // what the tree does after the dialog
    QCOMPARE(treeIcon("Music\\disc 1"), TREE_ICON_IMAGE_LENT);
    QCOMPARE(variantToInt32(StatGet("BS.add", intVariant(0)), 0), 1);

    // Listed with its dates.
    Bform->show();
    QVERIFY(QTest::qWaitForWindowExposed(Bform));
    QCOMPARE(Bform->Rows->rowCount(), 1);
    QCOMPARE(rowTexts(Bform->ListView1, 0),
             (QStringList{"Music/disc 1", "Ann", ShortDateText(g_now),
                          ShortDateText(at(2024, 3, 15)), "Yes"}));
    QCOMPARE(Bform->StatusBar1->currentMessage(), QStringLiteral("Disks borrowed: 1"));
    QVERIFY(Bform->ch_time->isEnabled());
    // The first row is the one chosen; without a choice there is nothing to do.
    QVERIFY(Bform->StaticText6->isEnabled() && Bform->StaticText2->isEnabled());
    Bform->ListView1->clearSelection();
    QVERIFY(!Bform->StaticText6->isEnabled() && !Bform->StaticText2->isEnabled());

    // Changed: the dialog shows the last path component and the borrower.
    Bform->ListView1->setCurrentIndex(Bform->Rows->index(0, 0));
    QVERIFY(Bform->StaticText6->isEnabled() && Bform->StaticText2->isEnabled());
    whenShown(BS_Add, [] {
        QCOMPARE(BS_Add->Label2->text(), QStringLiteral("disc 1"));
        QCOMPARE(BS_Add->ComboBox1->currentText(), QStringLiteral("Ann"));
        BS_Add->ComboBox1->setEditText(QStringLiteral("Bob"));
        BS_Add->ComboBox2->setCurrentIndex(6); // in two weeks
        click(BS_Add->StaticText1);            // [Ok]
    });
    click(Bform->StaticText6);
    QCOMPARE(Bform->Rows->rowCount(), 1);
    QCOMPARE(rowTexts(Bform->ListView1, 0).value(1), QStringLiteral("Bob"));
    QCOMPARE(rowTexts(Bform->ListView1, 0).value(3),
             ShortDateText(at(2024, 3, 15) + 14 * (86399999.0 / 86400000.0)));
    QCOMPARE(treeIcon("Music\\disc 1"), TREE_ICON_IMAGE_LENT);

    // Once the return date has passed, the tree marks it.
    g_now = at(2024, 4, 1);
    Form3->GlobalUpdate();
    QCOMPARE(treeIcon("Music\\disc 1"), TREE_ICON_IMAGE_EXPIRED);

    // Deleted: the disk is back, the list and the tree show it.
    Bform->ListView1->setCurrentIndex(Bform->Rows->index(0, 0));
    click(Bform->StaticText2);
    QCOMPARE(Bform->Rows->rowCount(), 0);
    QCOMPARE(Bform->StatusBar1->currentMessage(), QStringLiteral("Disks borrowed: 0"));
    QVERIFY(!Bform->StaticText2->isEnabled());
    QCOMPARE(treeIcon("Music\\disc 1"), TREE_ICON_IMAGE);
    QVERIFY(BorrowEntries().empty());

    // The place of the window is kept.
    Bform->move(40, 50);
    click(Bform->StaticText3); // [Close]
    QVERIFY(!Bform->isVisible());
    QCOMPARE(ConfReadInt("windows/bsystem/left", -1), Bform->x());
    QCOMPARE(ConfReadInt("windows/bsystem/width", -1), Bform->width());
    QCOMPARE(ConfReadBool("windows/bsystem/wsMax", true), false);
}

void LendingWindowsTest::lendDialogKeys()
{
    // Escape leaves the store as it was, even from the Who box.
    whenShown(BS_Add, [] {
        QTest::keyClicks(BS_Add->ComboBox1, QStringLiteral("Ann"));
        QTest::keyClick(BS_Add->ComboBox1->lineEdit(), Qt::Key_Escape);
    });
    QCOMPARE(BS_Add->ShowForKey(std::string(BorrowNotFound), "top"), int(QDialog::Rejected));
    QVERIFY(BorrowEntries().empty());

    // Enter with an empty Who box lends to "NoName".
    whenShown(BS_Add, [] { QTest::keyClick(BS_Add, Qt::Key_Enter); });
    QCOMPARE(BS_Add->ShowForKey(std::string(BorrowNotFound), "top"), int(QDialog::Accepted));
    QCOMPARE(BorrowEntries().size(), 1u);
    QCOMPARE(QString::fromStdString(BorrowEntries()[0].Name), QStringLiteral("NoName"));

    // No image selected in the tree (here its root): nothing to lend, no dialog.
    Form3->Tree->setCurrentItem(Form3->Tree->topLevelItem(0));
    QCOMPARE(BS_Add->ShowForKey(std::string(BorrowNotFound)), int(QDialog::Rejected));
}

void LendingWindowsTest::reminderAtStartAppliesEachChoice_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<bool>("closeButton");
    QTest::addColumn<int>("days");
    QTest::newRow("tomorrow") << 0 << false << 1;
    QTest::newRow("day after tomorrow") << 1 << false << 3;
    QTest::newRow("in 5 days") << 2 << false << 5;
    QTest::newRow("in a week") << 3 << false << 7;
    QTest::newRow("in two weeks") << 4 << false << 14;
    QTest::newRow("don't remind") << 5 << false << -1;
    QTest::newRow("close button") << 3 << true << 7;
}

void LendingWindowsTest::reminderAtStartAppliesEachChoice()
{
    QFETCH(int, choice);
    QFETCH(bool, closeButton);
    QFETCH(int, days);

    lendToday("Music\\disc 1", "Ann");
    // Next day, Kodal starts again.
    g_now = at(2024, 3, 16, 9);
    EndBS();
    StartBS();
    QVERIFY(BS_showquick());

    RunLog.Buffer.clear();
    bool shown = false;
    whenShown(BS_Q, [&] {
        shown = true;
        QCOMPARE(BS_Q->Rows->rowCount(), 1);
        QCOMPARE(rowTexts(BS_Q->ListView1, 0),
                 (QStringList{"Music/disc 1", "Ann", ShortDateText(at(2024, 3, 15, 10))}));
        QCOMPARE(BS_Q->ComboBox1->currentIndex(), 0); // starts at "tomorrow"
        BS_Q->ComboBox1->setCurrentIndex(choice);
        if (closeButton)
            BS_Q->close();
        else
            click(BS_Q->StaticText3); // [Ok]
    });
    ShowStartupReminder();
    QVERIFY(shown);
    QVERIFY(!BS_Q->isVisible());
    QVERIFY(!Bform->isVisible());
    // However it closes, the choice is the next reminder ([Ok] applies it twice).
    QCOMPARE(logged("Do_remind"), closeButton ? 1L : 2L);
    const double dayLength = 86399999.0 / 86400000.0;
    QCOMPARE(variantToDateTime(BSReadValue(BS_PATH_CHECKTIME, {}), 0.0),
             at(2024, 3, 16) + days * dayLength);
    QCOMPARE(variantToBool(BSReadValue(BS_PATH_CHECK, {}), true), days != -1);

    // The next start reminds again only once that date has passed, never
    // after "don't remind".
    EndBS();
    StartBS();
    QVERIFY(!BS_showquick());
    g_now = at(2024, 4, 15);
    EndBS();
    StartBS();
    QCOMPARE(BS_showquick(), days != -1);
}

void LendingWindowsTest::reminderLeadsToTheBorrowersWindow()
{
    lendToday("Music\\disc 1", "Ann");
    g_now = at(2024, 3, 16, 9);
    EndBS();
    StartBS();
    bool borrowersShown = false;
    whenShown(BS_Q, [&] {
        whenShown(Bform, [&] {
            borrowersShown = true;
            QCOMPARE(Bform->Rows->rowCount(), 1);
            QDir().mkpath(QStringLiteral(KODAL_SCREENSHOT_DIR));
            Bform->grab().save(QStringLiteral(KODAL_SCREENSHOT_DIR "/borrowers.png"));
            QTest::keyClick(Bform, Qt::Key_Escape);
        });
        QDir().mkpath(QStringLiteral(KODAL_SCREENSHOT_DIR));
        BS_Q->grab().save(QStringLiteral(KODAL_SCREENSHOT_DIR "/reminder.png"));
        click(BS_Q->StaticText2); // [Borrowers...]
    });
    ShowStartupReminder();
    QVERIFY(borrowersShown);
    QVERIFY(!Lending.BorrowersRequest);
    // The choice shown ("tomorrow") was applied on the way out.
    QCOMPARE(variantToDateTime(BSReadValue(BS_PATH_CHECKTIME, {}), 0.0),
             at(2024, 3, 16) + 86399999.0 / 86400000.0);
}

void LendingWindowsTest::everyControlIsNamed()
{
    for (QDialog* window : {static_cast<QDialog*>(Bform), static_cast<QDialog*>(BS_Add),
                            static_cast<QDialog*>(BS_Q)}) {
        window->show();
        QCOMPARE(windowkit::unnamedControls(window).join(", "), QString());
        window->hide();
    }
}

QTEST_MAIN(LendingWindowsTest)
#include "lending_windows_test.moc"
