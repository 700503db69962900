// Helpers of the window tests: a temporary root folder with the shipped
// language packs and a help file, clicks on links and controls, and a check
// that every control of a window can be named by a screen reader.
#pragma once

#include "base/globals.h"
#include "core/create/scan.h"
#include "platform/kvs/kvs.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

namespace windowkit {

// What a root folder holds besides Images and the private runtime folder.
enum class RootContents
{
    Bare,            // nothing else: the built-in language, no help file
    LanguageAndHelp, // Language (the packs built beside the program), Help
};

// A temporary root folder made the program's root: Images, a private runtime
// folder that XDG_RUNTIME_DIR names (the single-instance socket lives there),
// and what contents asks for.
class Root
{
public:
    explicit Root(RootContents contents = RootContents::LanguageAndHelp)
    {
        QDir root(m_dir.path());
        root.mkpath(QStringLiteral("Images"));
        root.mkpath(QStringLiteral("run"));
        QFile::setPermissions(path() + "/run",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", (path() + "/run").toUtf8());
        if (contents == RootContents::LanguageAndHelp) {
            root.mkpath(QStringLiteral("Language"));
            root.mkpath(QStringLiteral("Help"));
            for (const char* pack : {"Default.ini", "Russian.ini"})
                QFile::copy(QStringLiteral(KODAL_LANGUAGE_DIR "/") + pack,
                            path() + "/Language/" + pack);
            QFile help(path() + "/Help/Kodal nil en.hlp");
            if (help.open(QIODevice::WriteOnly))
                help.write("<html><a name=\"OptionsJump\"></a>help</html>");
        }
        SetRootFolder(path().toStdString());
    }
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// Catalogues source into the image file image as a scan from a window does
// (saved at the end, titled after the file). False when no image was saved.
inline bool scanFolder(const QString& source, const QString& image)
{
    KvsDB db{};
    TScanSet set;
    set.Db = &db;
    set.Source = source.toStdString();
    set.ImageFile = image.toStdString();
    set.Title = QFileInfo(image).baseName().toStdString();
    set.SaveAtEnd = true;
    ScanRunning = true;
    CreateFSI_Std(set);
    kvs_dbDestroy(&db);
    return QFile::exists(image);
}

// Two images of one small disc below root's Images folder, "disc" at the top
// and "Cat/other": Docs/{a.txt (100 bytes), b.txt (3000)}, big.bin (5000),
// small.txt (10). The disc's files are in root/src.
inline bool makeTwoDiscImages(const QString& root)
{
    const QString src = root + "/src";
    QDir().mkpath(src + "/Docs");
    for (const auto& [name, size] : {std::pair{"Docs/a.txt", 100},
                                     {"Docs/b.txt", 3000},
                                     {"big.bin", 5000},
                                     {"small.txt", 10}}) {
        QFile f(src + "/" + name);
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(size, 'x')) != size)
            return false;
    }
    QDir(root).mkpath(QStringLiteral("Images/Cat"));
    return scanFolder(src, root + "/Images/disc.fsi.kvs") &&
           scanFolder(src, root + "/Images/Cat/other.fsi.kvs");
}

inline void click(QWidget* w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// A check box or radio button is ticked through its indicator at the left end.
inline void tick(QAbstractButton* b)
{
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
}

// Controls a user works with whose accessible name is empty.
inline QStringList unnamedControls(QWidget* window)
{
    QStringList unnamed;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                             qobject_cast<QLineEdit*>(w) || qobject_cast<QSlider*>(w) ||
                             qobject_cast<QPlainTextEdit*>(w) ||
                             qobject_cast<QAbstractSpinBox*>(w) ||
                             qobject_cast<QAbstractItemView*>(w) ||
                             (w->inherits("LinkLabel") && w->focusPolicy() != Qt::NoFocus);
        // A label showing a value is read by its value, which may be empty.
        // A list's header, a table's corner button, and the parts of combo
        // boxes, spin boxes and date edits are named through their owner;
        // the overflow buttons of tool and menu bars are Qt's own.
        QWidget* owner = w->parentWidget();
        if (!control || w->inherits("QHeaderView") || w->inherits("QTableCornerButton") ||
            w->objectName() == QLatin1String("qt_toolbar_ext_button") ||
            w->objectName() == QLatin1String("qt_menubar_ext_button") ||
            qobject_cast<QLineEdit*>(owner) || qobject_cast<QComboBox*>(owner) ||
            qobject_cast<QAbstractSpinBox*>(owner) || w->inherits("QComboBoxPrivateContainer") ||
            (owner && owner->inherits("QComboBoxPrivateContainer")))
            continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        if (!a || a->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << w->objectName() + " (" + w->metaObject()->className() + ")";
    }
    return unnamed;
}

} // namespace windowkit
