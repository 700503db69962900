/*
 * Shows help pages and binds F1 to a window's help link. SetHelpFile stores the help file's path.
 * ShowHelpTopic opens that file at an anchor only when it exists and can be read, and ShowHelpPage
 * opens any given file. Both go through showPage, which hands the request to an installed hook
 * when there is one and otherwise shows the page in its own modal browser window.
 */
#include "gui/widgets/helpwindow.h"

#include "gui/widgets/linklabel.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QString& helpFile()
{
    static QString file;
    return file;
}

// Help pages are small; a damaged or hostile file is never read whole.
constexpr qint64 MaxHelpBytes = 8 << 20;

class HelpKeyFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only a bare F1 counts; Shift+F1 or Ctrl+F1 go on to the widget.
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
            return false;
        QWidget* window = static_cast<QWidget*>(watched)->window();
        auto* link = window->findChild<LinkLabel*>(QStringLiteral("helpbutton"));
        if (!link || !link->isVisible() || !link->isEnabled())
            return false;
        // The event is consumed only when the link is shown and enabled; otherwise F1 reaches the
        // focused control as usual.
        emit link->clicked();
        return true;
    }
};

} // namespace

void SetHelpFile(const QString& file)
{
    helpFile() = file;
}

QString HelpFile()
{
    return helpFile();
}

bool HelpFileExists()
{
    const QFileInfo info(helpFile());
    return !helpFile().isEmpty() && info.isFile() && info.isReadable();
}

namespace {

HelpHook& helpHook()
{
    static HelpHook hook;
    return hook;
}

bool showPage(QWidget* parent, const QString& page, const QString& topic)
{
    // With a hook set, its result is returned and the file is not opened here.
    if (helpHook())
        return helpHook()(page, topic);
    QFile file(page);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray html = file.read(MaxHelpBytes);

    QDialog window(parent);
    window.setObjectName(QStringLiteral("HelpWindow"));
    window.setWindowTitle(QStringLiteral("Kodal - Help"));
    window.resize(640, 480);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* browser = new QTextBrowser(&window);
    browser->setObjectName(QStringLiteral("HelpBrowser"));
    browser->setOpenExternalLinks(true);
    // Relative links and images in the page resolve from the page's own folder.
    browser->setSearchPaths({QFileInfo(page).absolutePath()});
    browser->setHtml(QString::fromUtf8(html));
    layout->addWidget(browser);
    if (!topic.isEmpty())
        browser->scrollToAnchor(topic);
    // Blocks until the window is closed; the window lives on the stack and ends with this call.
    window.exec();
    return true;
}

} // namespace

bool ShowHelpTopic(QWidget* parent, const QString& topic)
{
    return HelpFileExists() && showPage(parent, helpFile(), topic);
}

bool ShowHelpPage(QWidget* parent, const QString& file)
{
    return showPage(parent, file, QString());
}

void SetHelpHook(HelpHook hook)
{
    helpHook() = std::move(hook);
}

void InstallHelpKey()
{
    static HelpKeyFilter* filter = nullptr;
    // The filter is created once and owned by the application; later calls, or a call made before
    // the application exists, do nothing.
    if (!filter && qApp) {
        filter = new HelpKeyFilter(qApp);
        qApp->installEventFilter(filter);
    }
}
