// Starts the whole program in-process (a temporary root folder, English and
// Russian), and walks every window it creates - the main window, each
// dialog, the pages of stacked windows, hidden or shown - for interactive
// controls without an accessible name, and pastes an empty clipboard (what an
// unowned X clipboard gives) into each text box, which must leave it as it
// was. Windows are found, not listed, so a window added to the program is
// walked as well.
#include "app/application.h"
#include "tests/gui/windowkit.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <cstdio>

namespace {

QStringList g_unnamed;
QStringList g_pasteChanged;
QStringList g_walked;
const char* g_language = "";

void walk(QWidget* window)
{
    // Qt's own helpers (menus, tool tips, combo box popups) are named by
    // their owners.
    if (window->inherits("QMenu") || window->inherits("QTipLabel") ||
        window->inherits("QComboBoxPrivateContainer"))
        return;
    const QString name = QStringLiteral("%1 %2 (%3)")
                             .arg(QLatin1String(g_language), window->objectName(),
                                  window->metaObject()->className());
    if (g_walked.contains(name))
        return;
    g_walked << name;
    for (const QString& control : windowkit::unnamedControls(window))
        g_unnamed << name + QStringLiteral(": ") + control;
    for (QPlainTextEdit* box : window->findChildren<QPlainTextEdit*>()) {
        if (box->isReadOnly())
            continue;
        const QString before = box->toPlainText();
        QGuiApplication::clipboard()->setMimeData(new QMimeData);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        if (box->toPlainText() != before)
            g_pasteChanged << name + QStringLiteral(": ") + box->objectName();
    }
}

// Modal windows that open at start (the first start's wizard) are walked and
// closed, so the start goes on.
class ModalWalker : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (event->type() == QEvent::Show && dialog && dialog->isModal()) {
            walk(dialog);
            QTimer::singleShot(0, dialog, &QDialog::reject);
        }
        return false;
    }
};

void installModalWalker()
{
    qApp->installEventFilter(new ModalWalker(qApp));
}
Q_COREAPP_STARTUP_FUNCTION(installModalWalker)

bool copyInto(const QString& from, const QString& to)
{
    return QFile::exists(to) || QFile::copy(from, to);
}

} // namespace

int main(int argc, char** argv)
{
    windowkit::Root root{windowkit::RootContents::Bare};
    const QString bin = QStringLiteral(KODAL_BIN_DIR);
    for (const char* folder : {"Logs", "Language", "Help"})
        QDir(root.path()).mkpath(QLatin1String(folder));
    bool copied = copyInto(bin + "/export.kvs", root.path() + "/export.kvs") &&
                  copyInto(bin + "/Help/Kodal nil en.hlp", root.path() + "/Help/Kodal nil en.hlp");
    for (const char* pack : {"Default.ini", "Russian.ini"})
        copied = copyInto(QStringLiteral(KODAL_LANGUAGE_DIR "/") + pack,
                          root.path() + "/Language/" + pack) &&
                 copied;
    if (!copied) {
        std::fprintf(stderr, "FAIL: the root folder could not be laid out\n");
        return 1;
    }

    // One run in the built-in English, one in the Russian pack: names follow
    // the captions, so both must leave nothing unnamed.
    for (const char* language : {"English", "Russian"}) {
        QFile::remove(root.path() + "/kodal.conf.kvs");
        std::vector<char*> args(argv, argv + argc);
        QByteArray pack = QByteArray("-lp:") + (language[0] == 'R' ? "Russian" : "Default");
        args.push_back(pack.data());
        int count = static_cast<int>(args.size());
        KodalHooks hooks;
        hooks.rootFolder = root.path().toStdString();
        g_language = language;
        hooks.messageLoopStarted = [] {
            for (QWidget* window : QApplication::topLevelWidgets())
                walk(window);
            QCoreApplication::exit(0);
        };
        if (KodalMain(count, args.data(), hooks) != 0) {
            std::fprintf(stderr, "FAIL: Kodal did not end cleanly (%s)\n", language);
            return 1;
        }
    }

    // The program makes fifteen windows at start; fewer means the walk missed them.
    if (g_walked.size() < 2 * 15) {
        std::fprintf(stderr, "FAIL: only these windows were found to walk:\n%s\n",
                     qPrintable(g_walked.join(QLatin1Char('\n'))));
        return 1;
    }
    for (const QString& control : g_unnamed)
        std::fprintf(stderr, "unnamed: %s\n", qPrintable(control));
    for (const QString& box : g_pasteChanged)
        std::fprintf(stderr, "an empty paste changed: %s\n", qPrintable(box));
    std::printf("%lld windows walked, %lld controls without a name\n",
                static_cast<long long>(g_walked.size()), static_cast<long long>(g_unnamed.size()));
    return g_unnamed.isEmpty() && g_pasteChanged.isEmpty() ? 0 : 1;
}
