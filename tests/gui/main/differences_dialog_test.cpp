// The differences window: the list shows every difference kept and one row
// for those only counted, and the export writes what the list shows or tells
// the user why it could not.
#include "core/settings/lang.h"
#include "gui/main/differencesdialog.h"
#include "gui/widgets/msgbox.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Three entries are kept while the counters total 1+1+3 = 5, so the dialog adds "... and 2 more"
// after the three kept rows.
ImageDiff sampleDiff()
{
    ImageDiff diff;
    DiffEntry added;
    added.Kind = DiffKind::Added;
    // The names are joined with "/", and the tab inside the file name comes out as a space, giving
    // "+ docs/new file.txt".
    added.Names = {"docs", "new\tfile.txt"};
    DiffEntry removed;
    removed.Kind = DiffKind::Removed;
    removed.Names = {"old"};
    // A folder gets a trailing "/", shown as "- old/".
    removed.Folder = true;
    DiffEntry changed;
    changed.Kind = DiffKind::Changed;
    changed.Names = {"song.mp3"};
    // Sizes 10 and 12. The row is checked only by its "~ song.mp3  (" prefix.
    changed.OldSize = 10;
    changed.NewSize = 12;
    diff.Entries = {added, removed, changed};
    // Two more changes counted beyond those kept.
    diff.Added = 1;
    diff.Removed = 1;
    diff.Changed = 3;
    return diff;
}

} // namespace

class DifferencesDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void listsAndExportsEveryDifference()
    {
        // A Compare dialog over the sample lists four rows and has no Replace button. The export
        // goes to the queued file, and its text must equal dialog.text(): the rows, then the
        // counter summary "1 added, 1 removed, 3 changed.".
        DifferencesDialog dialog(nullptr, DifferencesDialog::Mode::Compare, QStringLiteral("t"),
                                 sampleDiff(), {});
        QAbstractItemModel* model = dialog.Differences->model();
        QCOMPARE(model->rowCount(), 4);
        QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("+ docs/new file.txt"));
        QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("- old/"));
        QVERIFY(model->index(2, 0).data().toString().startsWith(QStringLiteral("~ song.mp3  (")));
        QCOMPARE(model->index(3, 0).data().toString(), QStringLiteral("... and 2 more"));
        // A comparison has nothing to accept.
        QVERIFY(!dialog.findChild<QPushButton*>(QStringLiteral("Replace")));

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("changes.txt"));
        KodalFileDialog::setNextFiles(QStringList{file});
        QTest::mouseClick(dialog.Export, Qt::LeftButton);
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(written.readAll());
        QCOMPARE(text, dialog.text());
        QVERIFY(text.startsWith(QStringLiteral("+ docs/new file.txt\n- old/\n~ song.mp3")));
        QVERIFY(text.endsWith(QStringLiteral("... and 2 more\n1 added, 1 removed, 3 changed.\n")));
    }

    void exportThatFailsIsTold()
    {
        // A Rescan dialog with an empty diff lists no rows but does have a Replace button.
        DifferencesDialog dialog(nullptr, DifferencesDialog::Mode::Rescan, QStringLiteral("t"),
                                 ImageDiff{}, QStringLiteral("note"));
        QCOMPARE(dialog.Differences->model()->rowCount(), 0);
        QVERIFY(dialog.findChild<QPushButton*>(QStringLiteral("Replace")));
        // The count is cumulative, so the failure must add exactly one box beyond this snapshot.
        const int boxes = KodalMessageBox::count();
        KodalMessageBox::setNextAnswer(QMessageBox::Ok);
        // exportTo returns false for a folder that does not exist, and the box it shows names that
        // folder.
        QVERIFY(!dialog.exportTo(QStringLiteral("/nonexistent-folder/changes.txt")));
        QCOMPARE(KodalMessageBox::count(), boxes + 1);
        QVERIFY(KodalMessageBox::lastText().contains(QStringLiteral("/nonexistent-folder")));
        QVERIFY(dialog.text().contains(QStringLiteral("Nothing was added, removed or changed.")));
    }
};

QTEST_MAIN(DifferencesDialogTest)
#include "differences_dialog_test.moc"
