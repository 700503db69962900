// The whole program under test control: the same KodalMain as kodal, with a
// given root folder, modal windows closed as soon as they show, queued message
// box answers, and one scripted action once the message loop runs. What the
// user would see is printed to stdout, one line each:
//   MESSAGE <tab> caption <tab> text      a message box
//   DIALOG  <tab> object name <tab> title  a modal window (closed at once)
//   RUNNING                                the message loop runs
//
// Environment: KODAL_DRIVER_ROOT (root folder), KODAL_DRIVER_ACTION ("quit",
// "throw", "wait-show", "wait": keep running until something closes it),
// KODAL_DRIVER_ANSWERS (message box answers in order, "Yes,No,Ok"),
// KODAL_DRIVER_DIALOGS ("keep": modal windows stay open until a line on stdin
// closes the one in front), KODAL_DRIVER_WIZARD ("untick": the wizard's
// show-on-start box is unticked before it closes), KODAL_DRIVER_START_AT (milliseconds since the
// epoch: Kodal starts at that moment, so that several starts meet).
#include "app/application.h"
#include "base/globals.h"
#include "gui/main/mainwindow.h"
#include "gui/widgets/msgbox.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDialog>
#include <QEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace {

void say(const char* kind, const QString& a = {}, const QString& b = {})
{
    auto flat = [](QString s) { return s.replace(QLatin1Char('\n'), QLatin1String("\\n")); };
    std::printf("%s\t%s\t%s\n", kind, qPrintable(flat(a)), qPrintable(flat(b)));
    std::fflush(stdout);
}

class ModalCloser : public QObject
{
public:
    ModalCloser(bool keep, QObject* parent) : QObject(parent), m_keep(keep) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            auto* dialog = qobject_cast<QDialog*>(watched);
            if (dialog && dialog->isModal()) {
                say("DIALOG", dialog->objectName(), dialog->windowTitle());
                if (dialog->objectName() == QLatin1String("WizardForm") &&
                    qEnvironmentVariable("KODAL_DRIVER_WIZARD") == QLatin1String("untick")) {
                    if (auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("CheckBox1")))
                        box->setChecked(false);
                }
                if (!m_keep)
                    QTimer::singleShot(0, dialog, &QDialog::reject);
            }
        }
        return false;
    }

private:
    bool m_keep;
};

void closeFrontDialog()
{
    char line[64];
    const ssize_t n = ::read(STDIN_FILENO, line, sizeof line);
    if (n <= 0)
        return;
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
        dialog->reject();
}

void installModalCloser()
{
    QCoreApplication* app = QCoreApplication::instance();
    const bool keep = qEnvironmentVariable("KODAL_DRIVER_DIALOGS") == QLatin1String("keep");
    app->installEventFilter(new ModalCloser(keep, app));
    if (keep) {
        auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, app);
        QObject::connect(input, &QSocketNotifier::activated, app, &closeFrontDialog);
    }
}
Q_COREAPP_STARTUP_FUNCTION(installModalCloser)

QMessageBox::StandardButton buttonNamed(const QString& name)
{
    if (name == QLatin1String("Yes"))
        return QMessageBox::Yes;
    if (name == QLatin1String("No"))
        return QMessageBox::No;
    return QMessageBox::Ok;
}

void closeMainWindow()
{
    if (Form3 && !ExitAfterException)
        Form3->close();
}

} // namespace

int main(int argc, char** argv)
{
    const qint64 startAt = qEnvironmentVariable("KODAL_DRIVER_START_AT").toLongLong();
    if (const qint64 wait = startAt - QDateTime::currentMSecsSinceEpoch(); startAt > 0 && wait > 0)
        ::usleep(static_cast<useconds_t>(wait * 1000));
    const QString action = qEnvironmentVariable("KODAL_DRIVER_ACTION", QStringLiteral("quit"));
    for (const QString& answer :
         qEnvironmentVariable("KODAL_DRIVER_ANSWERS").split(QLatin1Char(','), Qt::SkipEmptyParts))
        KodalMessageBox::setNextAnswer(buttonNamed(answer));
    KodalMessageBox::setObserver(
        [](const QString& caption, const QString& text) { say("MESSAGE", caption, text); });

    KodalHooks hooks;
    hooks.rootFolder = qEnvironmentVariable("KODAL_DRIVER_ROOT").toStdString();
    hooks.messageLoopStarted = [action] {
        say("RUNNING");
        if (action == QLatin1String("throw")) {
            // Close afterwards unless the user chose to stop.
            QTimer::singleShot(0, Form3, &closeMainWindow);
            throw std::runtime_error("driver test failure");
        }
        if (action == QLatin1String("wait"))
            return;
        if (action == QLatin1String("wait-show"))
            QObject::connect(Form3, &TForm3::shownFromAnotherStart, Form3, &closeMainWindow,
                             Qt::QueuedConnection);
        else
            closeMainWindow();
    };
    return KodalMain(argc, argv, hooks);
}
