#include "app/application.h"

#include "app/instance.h"
#include "app/qtui.h"
#include "app/termsignals.h"
#include "base/failure.h"
#include "base/folders.h"
#include "base/globals.h"
#include "base/logs.h"
#include "base/switches.h"
#include "core/catalog/registry.h"
#include "core/create/scan.h"
#include "core/settings/lang.h"
#include "core/startup/shell.h"
#include "gui/create/createdialog.h"
#include "gui/lending/borrowerswindow.h"
#include "gui/lending/lenddialog.h"
#include "gui/lending/reminderwindow.h"
#include "gui/main/driveletterdialog.h"
#include "gui/main/imageproperties.h"
#include "gui/main/mainwindow.h"
#include "gui/main/objectproperties.h"
#include "gui/search/searchwindow.h"
#include "gui/settings/settingsdialog.h"
#include "gui/widgets/aboutwindow.h"
#include "gui/widgets/controls.h"
#include "gui/widgets/helpwindow.h"
#include "gui/widgets/loadingsplash.h"
#include "gui/widgets/msgbox.h"
#include "gui/widgets/progresswindow.h"
#include "gui/widgets/questionwindow.h"
#include "gui/wizard/wizardwindow.h"

#include <QDialog>
#include <QDir>
#include <QIcon>
#include <QTimer>
#include <exception>
#include <vector>

KodalApplication::KodalApplication(int& argc, char** argv) : QApplication(argc, argv) {}

namespace {

// A termination signal closes Kodal without anyone to answer it: open popups
// and modal windows are closed as Cancel (one a tick, innermost first, each
// dialog stopping its own work as its close link does), a running scan stops,
// and once the message loop is free the main window closes through the close
// query, which saves without asking (ClosingUnattended). A signal during the
// start (the first-start wizard, a message) closes those too, and the close
// follows when the message loop runs.
bool g_closeWaiting = false;
bool g_messageLoopRunning = false;
constexpr int kCloseTickMs = 50;

void closeForSignal()
{
    ClosingUnattended = true;
    ScanRunning = false;
    if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        QTimer::singleShot(0, qApp, &closeForSignal);
        return;
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        QTimer::singleShot(kCloseTickMs, qApp, &closeForSignal);
        return;
    }
    if (!Form3 || !g_messageLoopRunning) {
        QTimer::singleShot(kCloseTickMs, qApp, &closeForSignal);
        return;
    }
    Form3->close();
    // A close refused (a load of every image still running) is tried again.
    if (Form3 && Form3->isVisible())
        QTimer::singleShot(kCloseTickMs, qApp, &closeForSignal);
}

} // namespace

bool KodalApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        KodalExcept(receiver, e.what());
    } catch (...) {
        KodalExcept(receiver, "Unknown exception");
    }
    return false;
}

void KodalExcept(QObject* /*sender*/, const std::string& message)
{
    // A window caught mid-update must be able to draw the message box.
    if (Form3 && !Form3->updatesEnabled())
        Form3->setUpdatesEnabled(true);
    const std::string report = ReportException(message);
    const QString text = shownText(LP_Format(3221, {KodalVersionText, message, report}));
    const QMessageBox::StandardButton answer = KodalMessageBox::show(
        Form3,
        QString::fromUtf8(ExceptionCaption.data(), static_cast<int>(ExceptionCaption.size())), text,
        QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer == QMessageBox::No) {
        ExitAfterException = true;
        if (Form3)
            Form3->close();
    }
}

namespace {

template <typename T>
T* createForm(const char* line, QWidget* parent)
{
    LogLine(line);
    return new T(parent);
}

void destroyForms()
{
    // Owned windows go with the main window; the splash has no owner.
    delete xLoading;
    xLoading = nullptr;
    delete Form3;
    Form3 = nullptr;
    Form1 = nullptr;
    Form2 = nullptr;
    Form5 = nullptr;
    Form7 = nullptr;
    Form9 = nullptr;
    WizardForm = nullptr;
    asform = nullptr;
    aboutform = nullptr;
    Bform = nullptr;
    Form10 = nullptr;
    Form11 = nullptr;
    BS_Add = nullptr;
    BS_Q = nullptr;
}

} // namespace

int KodalMain(int argc, char** argv, const KodalHooks& hooks)
{
    // The command line as given, before Qt takes its own options out.
    std::vector<std::string> commandLine(argv, argv + argc);
    const std::vector<std::string> args(commandLine.begin() + (argc > 0 ? 1 : 0),
                                        commandLine.end());

    KodalApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    InstallHelpKey();

    const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
    StartKeys keys;
    keys.shift = held.testFlag(Qt::ShiftModifier);
    keys.ctrl = held.testFlag(Qt::ControlModifier);
    const StartSwitches switches = ParseSwitches(args);
    ApplyStartSwitches(switches, keys);

    const std::string root = hooks.rootFolder.empty()
                                 ? ChooseRootFolder(ExecutableFolder(), UserDataHome())
                                 : hooks.rootFolder;
    SetRootFolder(root);
    OpenRunLog();
    WriteStartupHeader(CommandLineText(commandLine));

    app.setApplicationName(QStringLiteral("Kodal"));
    // The desktop entry's name ties the windows to the menu entry and its
    // icon (Wayland's app id); no display name, which X11 would add to every
    // window title.
    app.setDesktopFileName(QStringLiteral("org.kodal.kodal"));
    app.setWindowIcon(QIcon::fromTheme(QStringLiteral("org.kodal.kodal"),
                                       QIcon(QStringLiteral(":/icons/kodal.svg"))));
    QtUi qtUi;
    ConnectScanProgress(qtUi);
    setUi(&qtUi);

    // Before the first window, so that a signal at any time closes Kodal in order.
    TerminationSignals termination([](int number) {
        LogLine("[INFO] Signal " + std::to_string(number) + ": closing Kodal");
        if (g_closeWaiting)
            return; // the close is already under way
        g_closeWaiting = true;
        QTimer::singleShot(0, qApp, &closeForSignal);
    });

    // The guard holds its lock until the very end, past the last file written.
    // Image files named on the command line (a double click in the file
    // manager) open here, or in the Kodal already running.
    QStringList givenImages;
    for (const std::string& file : ImageFileArguments(args, QDir::currentPath().toStdString()))
        givenImages << QString::fromStdString(file);
    InstanceGuard instance;
    TForm3::setInstanceClaim([&instance, &givenImages](TForm3& window) {
        if (instance.anotherRunning(givenImages))
            return false;
        QObject::connect(&instance, &InstanceGuard::showRequested, &window,
                         &TForm3::ShowFromAnotherStart);
        QObject::connect(&instance, &InstanceGuard::openRequested, &window,
                         &TForm3::OpenGivenImages);
        return true;
    });
    Form3 = createForm<TForm3>("CreateForm TForm3, Form3", nullptr);
    if (Form3->AnotherInstance()) {
        // The running Kodal shows itself; this start's memory log goes unwritten.
        LogFlush(RunLog, true, false);
        setUi(nullptr);
        destroyForms();
        TForm3::setInstanceClaim({});
        return 0;
    }
    xLoading = createForm<TxLoading>("CreateForm TxLoading, xLoading", nullptr);
    Form2 = createForm<TForm2>("CreateForm TForm2, Form2", Form3);
    Form1 = createForm<TForm1>("CreateForm TForm1, Form1", Form3);
    Form5 = createForm<TForm5>("CreateForm TForm5, Form5", Form3);
    Form7 = createForm<TForm7>("CreateForm TForm7, Form7", Form3);
    Form9 = createForm<TForm9>("CreateForm TForm9, Form9", Form3);
    WizardForm = createForm<TWizardForm>("CreateForm TWizardForm, WizardForm", Form3);
    asform = createForm<Tasform>("CreateForm Tasform, asform", Form3);
    aboutform = createForm<TAboutForm>("CreateForm Taboutform, aboutform", Form3);
    Bform = createForm<TBform>("CreateForm TBform, Bform", Form3);
    Form10 = createForm<TForm10>("CreateForm TForm10, Form10", Form3);
    Form11 = createForm<TForm11>("CreateForm TForm11, Form11", Form3);
    BS_Add = createForm<TBS_Add>("CreateForm TBS_Add, BS_Add", Form3);
    BS_Q = createForm<TBS_Q>("CreateForm TBS_Q, BS_Q", Form3);

    LogLine("ApplicationStartup;");
    Form3->ApplicationStartup();

    if (!givenImages.isEmpty())
        QTimer::singleShot(0, Form3, [givenImages] { Form3->OpenGivenImages(givenImages); });

    LogLine("Application.Run");
    QTimer::singleShot(0, &app, [] { g_messageLoopRunning = true; });
    if (hooks.messageLoopStarted)
        QTimer::singleShot(0, &app, hooks.messageLoopStarted);
    const int code = app.exec();
    g_messageLoopRunning = false;

    ProgramEnd();
    setUi(nullptr);
    destroyForms();
    UnloadAllSlots();
    TForm3::setInstanceClaim({});
    return code;
}
