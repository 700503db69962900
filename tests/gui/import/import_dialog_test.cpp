// The import window: a preview writes nothing and offers Import, a change of
// file or category asks for a new preview, Import makes the images and says
// so once, a file that cannot be read is told, and closing while reading
// stops the reading with nothing made.
#include "base/globals.h"
#include "gui/import/importdialog.h"

#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

// Each test points the global ImagesFolder at its own folder, so this listing, sorted relative
// paths of every file below including hidden ones, shows exactly what that test's dialog wrote.
// The dialog reads in the background: each test starts preview() or import() and then waits with
// QTRY_VERIFY until running() is false before it checks the tree, the Import button, the status
// text and the report.
QStringList filesBelow(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

} // namespace

class ImportDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // A folder per test function, under one shared temporary folder, so images from one test
        // never show in another's listing.
        m_images =
            m_dir.filePath(QStringLiteral("Images-") + QLatin1String(QTest::currentTestFunction()));
        QDir().mkpath(m_images);
        // Set in init, before any dialog is built.
        ImagesFolder = m_images.toStdString();
    }

    void previewThenImport()
    {
        ImportDialog dialog(nullptr);
        QSignalSpy imported(&dialog, &ImportDialog::imported);
        dialog.File->setText(QStringLiteral(KODAL_FIXTURES "/import/cdcat.hcf"));
        dialog.Category->setText(QStringLiteral("Old"));
        dialog.preview();
        QTRY_VERIFY(!dialog.running());
        QCOMPARE(dialog.Images->topLevelItemCount(), 2);
        QCOMPARE(dialog.Images->topLevelItem(0)->text(0), QStringLiteral("Holiday CD"));
        QCOMPARE(dialog.Images->topLevelItem(0)->text(4), QStringLiteral("Piotr"));
        QVERIFY(dialog.Import->isEnabled());
        QVERIFY(filesBelow(m_images).isEmpty());

        // Another category: what Import would make is no longer what was shown.
        QTest::keyClicks(dialog.Category, QStringLiteral("/CdCat"));
        QVERIFY(!dialog.Import->isEnabled());
        dialog.preview();
        QTRY_VERIFY(!dialog.running());
        QVERIFY(dialog.Import->isEnabled());
        dialog.import();
        QTRY_VERIFY(!dialog.running());
        // One signal for one import.
        QCOMPARE(imported.count(), 1);
        QVERIFY(!dialog.Import->isEnabled());
        QVERIFY(dialog.Status->text().startsWith(
            QStringLiteral("Imported from a CdCat catalogue: 2 images")));
        QCOMPARE(filesBelow(m_images), (QStringList{QStringLiteral("Old/CdCat/Holiday CD.fsi.kvs"),
                                                    QStringLiteral("Old/CdCat/Work.fsi.kvs")}));
        QCOMPARE(dialog.report().Images.size(), std::size_t{2});
    }

    void aFileThatCannotBeReadIsTold()
    {
        ImportDialog dialog(nullptr);
        dialog.File->setText(m_dir.filePath(QStringLiteral("missing.csv")));
        dialog.preview();
        QTRY_VERIFY(!dialog.running());
        QVERIFY(dialog.Status->text().contains(QStringLiteral("cannot be read")));
        QVERIFY(!dialog.Import->isEnabled());
        QCOMPARE(dialog.Images->topLevelItemCount(), 0);
    }

    void closingWhileReadingStopsIt()
    {
        QByteArray csv("Disk;Name;Size\n");
        // A million rows keep the reading going when Close is clicked, as the check right after
        // the start requires.
        for (int i = 0; i < 1000000; ++i)
            csv += "A;f" + QByteArray::number(i) + ";1\n";
        QFile file(m_dir.filePath(QStringLiteral("big.csv")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(csv);
        file.close();
        ImportDialog dialog(nullptr);
        dialog.File->setText(file.fileName());
        dialog.import();
        QVERIFY(dialog.running());
        // Close while reading must stop the reading, mark the report Stopped and write no image.
        QTest::mouseClick(dialog.Close, Qt::LeftButton);
        QTRY_VERIFY(!dialog.running());
        QVERIFY(dialog.report().Stopped);
        QVERIFY(dialog.Status->text().contains(QStringLiteral("stopped")));
        QVERIFY(filesBelow(m_images).isEmpty());
    }

private:
    QTemporaryDir m_dir;
    QString m_images;
};

QTEST_MAIN(ImportDialogTest)
#include "import_dialog_test.moc"
