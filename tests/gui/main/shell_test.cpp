// Kodal started and ended as a whole, in a temporary root folder: the run log,
// the settings written on exit, a second start, two starts at once, a crashed
// start, termination signals (also during the first-start wizard), a stale
// socket, a missing templates store, and an exception that reaches the event
// loop.
#include "core/store/kvsobjectmodel.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Outcome of one driver run. The defaults, exit code -1 and CrashExit, stay in place when runKodal
// gives up on a hung process, so such a run fails every exit check.
struct Run
{
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    // The driver's stdout lines, split on newlines with empty pieces dropped. Each is
    // "KIND<tab>a<tab>b", with newlines inside texts already escaped as \n by the driver.
    QStringList out;
};

// A root folder laid out as the build tree lays out bin/.
class Root
{
public:
    // Builds a fresh temporary root. It makes the folders Kodal writes into and copies in the
    // language and help files. It also copies export.kvs unless withTemplates is false, which is
    // how missingTemplatesStoreStopsTheProgram forces Kodal's fatal start-up error.
    explicit Root(bool withTemplates = true)
    {
        // KODAL_BIN_DIR is a compile-time path to the build's bin folder, the source of every file
        // copied below.
        const QString bin = QStringLiteral(KODAL_BIN_DIR);
        // path() works here because m_dir, the only member, is already constructed before the
        // constructor body runs.
        QDir root(path());
        for (const char* folder : {"Images", "Logs", "Language", "Help", "run"})
            root.mkpath(QLatin1String(folder));
        // "run" is handed to the driver as XDG_RUNTIME_DIR, so it is made owner-only (0700), the
        // mode Qt expects of a runtime folder.
        QFile::setPermissions(path("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::copy(bin + "/Language/Default.ini", path("Language/Default.ini"));
        QFile::copy(bin + "/Help/Kodal nil en.hlp", path("Help/Kodal nil en.hlp"));
        if (withTemplates)
            QFile::copy(bin + "/export.kvs", path("export.kvs"));
    }
    // Joins a relative name onto the temporary folder with '/'; for example, path("run") gives
    // "<tmp>/run". An empty name returns the folder itself. No normalisation is done.
    QString path(const QString& rel = {}) const
    {
        return rel.isEmpty() ? m_dir.path() : m_dir.path() + QLatin1Char('/') + rel;
    }
    // Only plain files, sorted by name, so a single-file check can index logs[0].
    QStringList logs() const { return QDir(path("Logs")).entryList(QDir::Files, QDir::Name); }
    // The single-instance socket and its ".lock" file appear here, as
    // crashedKodalDoesNotBlockTheStart checks; a Root that shares this folder with another run
    // meets that run.
    QString runtime() const { return path("run"); }

private:
    // Removed with its contents when the Root is destroyed, so each test starts from an empty
    // root.
    QTemporaryDir m_dir;
};

// Runs the driver to completion and collects its protocol lines. answers is the comma list of
// message box replies. A non-empty runtime replaces this root's own run folder, which lets a
// second root reach a first root's running Kodal.
Run runKodal(const Root& root, const QString& action, const QStringList& args = {},
             const QString& answers = {}, const QString& runtime = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the whole GUI run with no display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.isEmpty() ? root.runtime() : runtime);
    env.insert(QStringLiteral("KODAL_DRIVER_ROOT"), root.path());
    env.insert(QStringLiteral("KODAL_DRIVER_ACTION"), action);
    // Always set, even when empty; the driver splits with SkipEmptyParts, so empty means no queued
    // answers.
    env.insert(QStringLiteral("KODAL_DRIVER_ANSWERS"), answers);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KODAL_DRIVER), args);
    Run r;
    // Allows two minutes. On timeout the process is killed and reaped before returning, so
    // QProcess is not destroyed while its child still runs, and r keeps its failing defaults.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitCode();
    r.status = p.exitStatus();
    // Everything is read at once after the exit; SkipEmptyParts drops the piece after the final
    // newline.
    r.out =
        QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return r;
}

// The same environment as runKodal's, minus the answers, for tests that start QProcess themselves
// and add driver variables such as KODAL_DRIVER_WIZARD or KODAL_DRIVER_DIALOGS.
QProcessEnvironment driverEnvironment(const Root& root, const QString& action)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.runtime());
    env.insert(QStringLiteral("KODAL_DRIVER_ROOT"), root.path());
    env.insert(QStringLiteral("KODAL_DRIVER_ACTION"), action);
    return env;
}

// Waits until the process printed what (true) or ended without it (false).
bool waitForOutput(QProcess& p, QByteArray& output, const QByteArray& what)
{
    // qWaitFor keeps processing events and re-runs the lambda until it is true or 60 s pass.
    // output accumulates because each readAllStandardOutput drains what it returns.
    const bool settled = QTest::qWaitFor(
        [&] {
            output += p.readAllStandardOutput();
            // Ending the wait when the process stops keeps a dead process from holding the test
            // for the whole minute.
            return output.contains(what) || p.state() == QProcess::NotRunning;
        },
        60000);
    // settled is also true when the process ended, so the text itself decides the result.
    return settled && output.contains(what);
}

// Starts Kodal in log mode and waits until its message loop runs (false when
// it ends or never gets there); action as runKodal's.
bool startRunning(QProcess& p, const Root& root, const QString& action,
                  const QStringList& args = {})
{
    p.setProcessEnvironment(driverEnvironment(root, action));
    // "-logs" is log mode, in which a log file is kept even after a clean run; without it, Logs
    // stays empty, as settingsCarryOverAndClearStartsAfresh shows.
    p.start(QStringLiteral(KODAL_DRIVER), QStringList{QStringLiteral("-logs")} + args);
    if (!p.waitForStarted())
        return false;
    QByteArray output;
    // Both conditions are needed: RUNNING was printed and the process is still alive. Only the
    // "wait" and "wait-show" actions keep it alive after that line.
    return waitForOutput(p, output, "RUNNING") && p.state() == QProcess::Running;
}

// Log lines without their time stamps.
QStringList logLines(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Strips a leading "[digits, colons, dots, spaces]" stamp plus two spaces; for example,
    // "[10:04:05.120]  Starting..." becomes "Starting...". Unstamped lines pass unchanged. The
    // regex is static, so it is compiled once.
    static const QRegularExpression stamp(QStringLiteral("^\\[[0-9:. ]+\\]  "));
    QStringList lines;
    for (const QByteArray& raw : f.readAll().split('\n'))
        lines << QString::fromUtf8(raw).remove(stamp);
    // A trailing newline leaves one empty last piece. Dropping it makes lines.last() the real
    // final log line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Whether expected occur in lines in this order (other lines may come between).
QString missingInOrder(const QStringList& lines, const QStringList& expected)
{
    // Greedy scan that returns the first expected line with no match after the previous match, or
    // an empty string when all match. With lines {A,X,B}, expected {A,B} passes, while {B,A}
    // returns "A". Callers compare with QString() so a failure shows the missing line.
    int at = 0;
    for (const QString& line : expected) {
        while (at < lines.size() && lines[at] != line)
            ++at;
        if (at == lines.size())
            return line;
        // Steps past the match so one log line cannot satisfy two consecutive expected entries;
        // {"FormClose()","FormClose()"} would need two such lines.
        ++at;
    }
    return {};
}

// Reads one setting, with keys written "section/name", from the root's kodal.conf.kvs. It gives
// "<no file>" when loading returns non-zero. "<absent>" is passed both as the read default and as
// the text fallback, so failed comparisons print readable values.
QString settingText(const Root& root, const char* key)
{
    TkvsObject store;
    if (store.LoadFromFile(root.path(QStringLiteral("kodal.conf.kvs")).toStdString(), 3) != 0)
        return QStringLiteral("<no file>");
    return QString::fromStdString(
        variantToText(store.System->ReadValue(key, textVariant("<absent>")), "<absent>"));
}

// The lines of the one log file of a log-mode run (none while there is none).
QStringList onlyLog(const Root& root)
{
    // Empty while there are zero or several log files, so a polling caller simply keeps waiting
    // until exactly one exists.
    const QStringList logs = root.logs();
    return logs.size() == 1 ? logLines(root.path(QStringLiteral("Logs/") + logs[0]))
                            : QStringList();
}

// Prefix match, since protocol lines carry further tab fields; "DIALOG\tWizardForm" matches
// "DIALOG\tWizardForm\t<title>".
bool printed(const Run& r, const QString& prefix)
{
    for (const QString& line : r.out)
        if (line.startsWith(prefix))
            return true;
    return false;
}

} // namespace

// Every slot builds its own Root objects, so runs share settings or a socket only where a test
// passes one root's runtime folder to another run.
class ShellTest : public QObject
{
    Q_OBJECT

private slots:
    void startAndExitInLogMode();
    void settingsCarryOverAndClearStartsAfresh();
    void untickedWizardDoesNotOpenAgain();
    void secondStartShowsTheFirstAndEnds();
    void imageFilesGivenOpenHereOrInTheRunningKodal();
    void terminationSignalClosesLikeTheCloseButton();
    void terminationSignalDuringTheFirstStartWizard();
    void staleSocketDoesNotBlockTheStart();
    void crashedKodalDoesNotBlockTheStart();
    void simultaneousStartsRunOneKodal();
    void missingTemplatesStoreStopsTheProgram();
    void exceptionReachingTheEventLoop_data();
    void exceptionReachingTheEventLoop();
};

void ShellTest::startAndExitInLogMode()
{
    Root root;
    // "quit" closes the main window as soon as the driver prints RUNNING.
    const Run r = runKodal(root, QStringLiteral("quit"), {QStringLiteral("-logs")});
    QCOMPARE(r.status, QProcess::NormalExit);
    QCOMPARE(r.exitCode, 0);
    QVERIFY(printed(r, QStringLiteral("RUNNING")));
    // First start: "startup/wizard" asks for the wizard, which shows modally.
    QVERIFY(printed(r, QStringLiteral("DIALOG\tWizardForm")));

    const QStringList logs = root.logs();
    QCOMPARE(logs.size(), 1);
    // A report name containing "Exception" (" Exception.log", as exceptionReachingTheEventLoop
    // shows) would mean the run hit an exception.
    QVERIFY(!logs[0].contains(QStringLiteral("Exception")));
    const QStringList lines = logLines(root.path(QStringLiteral("Logs/") + logs[0]));
    // The leading empty entry requires an empty line before the version line; the rest is the
    // start-up and shutdown sequence in order, with other lines allowed between.
    const QStringList expected = {
        QString(),
        QStringLiteral("Kodal 0.93"),
        QStringLiteral("Logs"),
        QStringLiteral("root:    ") + root.path(),
        QStringLiteral("OS:      Windows_Unknown (-1)"),
        QStringLiteral("Starting..."),
        QStringLiteral("Application.Initialize()"),
        QStringLiteral("CreateForm TForm3, Form3"),
        QStringLiteral("TForm3.FormCreate()"),
        QStringLiteral(" >ConfLoad()"),
        QStringLiteral("ConfLoad()"),
        QStringLiteral(" Set Default settings"),
        QStringLiteral("ConfLoad() end"),
        QStringLiteral(" >UpdateStyle()"),
        QStringLiteral(" >LP_start()"),
        QStringLiteral(" >t1vis"),
        QStringLiteral(" >LP_Select()"),
        QStringLiteral(" >LP_Upload3()"),
        QStringLiteral(" >StartBS()"),
        QStringLiteral(" >load_tree()"),
        QStringLiteral("TForm3.FormCreate() end"),
        QStringLiteral("CreateForm TxLoading, xLoading"),
        QStringLiteral("CreateForm TForm2, Form2"),
        QStringLiteral("CreateForm TForm1, Form1"),
        QStringLiteral("CreateForm TForm5, Form5"),
        QStringLiteral("CreateForm TForm7, Form7"),
        QStringLiteral("CreateForm TForm9, Form9"),
        QStringLiteral("CreateForm TWizardForm, WizardForm"),
        QStringLiteral("TWizardForm.FormCreate() begin"),
        QStringLiteral(" >Load Templates (check,load)"),
        QStringLiteral("TWizardForm.FormCreate() end"),
        QStringLiteral("CreateForm Tasform, asform"),
        QStringLiteral("CreateForm Taboutform, aboutform"),
        QStringLiteral("CreateForm TBform, Bform"),
        QStringLiteral("CreateForm TForm10, Form10"),
        QStringLiteral("CreateForm TForm11, Form11"),
        QStringLiteral("CreateForm TBS_Add, BS_Add"),
        QStringLiteral("CreateForm TBS_Q, BS_Q"),
        QStringLiteral("ApplicationStartup;"),
        QStringLiteral("ApplicationStartup()"),
        QStringLiteral("ConfApply()"),
        QStringLiteral("ConfApply() end"),
        QStringLiteral(" - create_menu"),
        QStringLiteral(" - Form3.Show"),
        QStringLiteral(" - BS_showquick"),
        QStringLiteral(" >hf"),
        QStringLiteral("ApplicationStartup() end"),
        QStringLiteral("Application.Run"),
        QStringLiteral("FormClose()"),
        QStringLiteral("Application.end"),
    };
    QCOMPARE(missingInOrder(lines, expected), QString());
    // The expected list names fifteen forms, so this count also rules out a form created twice.
    QCOMPARE(lines.filter(QStringLiteral("CreateForm ")).size(), 15);
    // Nothing may be logged after the shutdown line.
    QCOMPARE(lines.last(), QStringLiteral("Application.end"));

    // The settings file is written on exit.
    QCOMPARE(settingText(root, "Stat/STA"), QStringLiteral("1"));
    // A first default run writes STA as 1; the next test sees it rise to 2 on a second run.
    QCOMPARE(settingText(root, "Stat/VER"), QStringLiteral("0.93"));
    QCOMPARE(settingText(root, "windows/main/width"), QStringLiteral("818"));
    QCOMPARE(settingText(root, "paths/Help path"), QStringLiteral("Kodal nil en.hlp"));
}

void ShellTest::settingsCarryOverAndClearStartsAfresh()
{
    Root root;
    Run r = runKodal(root, QStringLiteral("quit"));
    QCOMPARE(r.exitCode, 0);
    // Without log mode a clean run leaves no file in Logs.
    QVERIFY(root.logs().isEmpty());
    QCOMPARE(settingText(root, "Stat/STA"), QStringLiteral("1"));

    // The language option is stored, and STA reaching 2 proves the first run's file was read and
    // carried over.
    r = runKodal(root, QStringLiteral("quit"), {QStringLiteral("-lp:Default")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(settingText(root, "Stat/STA"), QStringLiteral("2"));
    QCOMPARE(settingText(root, "main/language pack"), QStringLiteral("Default"));
    QVERIFY(root.logs().isEmpty());

    // "clear": the file is not read, and this run's state replaces it.
    r = runKodal(root, QStringLiteral("quit"), {QStringLiteral("/CLEAR")});
    // "/CLEAR" skips reading the file, so the count restarts at 1 and the start-up defaults below
    // are written fresh.
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(settingText(root, "Stat/STA"), QStringLiteral("1"));
    QCOMPARE(settingText(root, "startup/load all images"), QStringLiteral("False"));
    QCOMPARE(settingText(root, "startup/wizard"), QStringLiteral("1"));
}

void ShellTest::untickedWizardDoesNotOpenAgain()
{
    Root root;
    // First start: the wizard opens; the user unticks its box and closes it.
    QProcess p;
    QProcessEnvironment env = driverEnvironment(root, QStringLiteral("quit"));
    // With "untick", the driver unchecks the wizard's CheckBox1 before rejecting the wizard, which
    // Kodal stores as "startup/wizard" = 0.
    env.insert(QStringLiteral("KODAL_DRIVER_WIZARD"), QStringLiteral("untick"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KODAL_DRIVER));
    QVERIFY(p.waitForFinished(120000));
    QCOMPARE(p.exitCode(), 0);
    // Safe to read only now: the process has finished, so all its output is buffered.
    QVERIFY(p.readAllStandardOutput().contains("DIALOG\tWizardForm"));
    QCOMPARE(settingText(root, "startup/wizard"), QStringLiteral("0"));

    // The next start does not open it.
    const Run r = runKodal(root, QStringLiteral("quit"));
    QCOMPARE(r.exitCode, 0);
    QVERIFY(printed(r, QStringLiteral("RUNNING")));
    QVERIFY(!printed(r, QStringLiteral("DIALOG\tWizardForm")));
    QCOMPARE(settingText(root, "startup/wizard"), QStringLiteral("0"));
}

void ShellTest::secondStartShowsTheFirstAndEnds()
{
    Root first;
    Root second;
    QProcess running;
    // "wait-show" makes the driver close only after the shownFromAnotherStart signal, so this
    // process ends only if the second start reaches it.
    QVERIFY(startRunning(running, first, QStringLiteral("wait-show")));

    // The same user's socket (first's runtime folder), another root folder.
    const Run r = runKodal(second, QStringLiteral("quit"), {}, {}, first.runtime());
    // The second start ends with 0 before its message loop and before touching its own root: no
    // dialog, no log, no settings file.
    QCOMPARE(r.exitCode, 0);
    QVERIFY(!printed(r, QStringLiteral("RUNNING")));
    QVERIFY(!printed(r, QStringLiteral("DIALOG")));
    QVERIFY(second.logs().isEmpty());
    QVERIFY(!QFile::exists(second.path(QStringLiteral("kodal.conf.kvs"))));

    // The first start was asked to show itself (and, driven, closes then).
    QVERIFY(running.waitForFinished(60000));
    QCOMPARE(running.exitCode(), 0);
    const QStringList logs = first.logs();
    QCOMPARE(logs.size(), 1);
    QVERIFY(logLines(first.path(QStringLiteral("Logs/") + logs[0]))
                .contains(QStringLiteral("[INFO] Another start asked for the main window")));
}

void ShellTest::imageFilesGivenOpenHereOrInTheRunningKodal()
{
    Root first;
    Root second;
    QTemporaryDir discs;
    const QString a = discs.path() + QStringLiteral("/a.fsi.kvs");
    const QString b = discs.path() + QStringLiteral("/b b.fsi.kvs");
    // kodal-cli scans the first root's Help folder into each image. The second name contains a
    // space, so the path must survive the hand-over intact.
    for (const QString& image : {a, b})
        QCOMPARE(QProcess::execute(QStringLiteral(KODAL_BIN_DIR "/kodal-cli"),
                                   {QStringLiteral("scan"), first.path(QStringLiteral("Help")),
                                    QStringLiteral("-o"), image}),
                 0);

    // The first start shows the image it is given.
    QProcess running;
    QVERIFY(startRunning(running, first, QStringLiteral("wait-show"), {a}));
    // Re-reads the first root's only log on each call, for the polling compare below.
    const auto firstLog = [&first] {
        const QStringList logs = first.logs();
        return logs.size() == 1 ? logLines(first.path(QStringLiteral("Logs/") + logs[0]))
                                : QStringList();
    };
    // (After the first start's wizard, which the driver closes.)
    QTRY_COMPARE_WITH_TIMEOUT(
        missingInOrder(firstLog(), {QStringLiteral("Application.Run"),
                                    QStringLiteral("[TheOut] LoadFSI()> open ") + a}),
        QString(), 30000);

    // A later start hands its file (named relative to its own folder) over
    // and ends; the running Kodal loads it, then comes to the front.
    QProcess later;
    QProcessEnvironment env = driverEnvironment(second, QStringLiteral("quit"));
    // The second root with the first root's runtime folder makes the later start find the running
    // Kodal.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), first.runtime());
    later.setProcessEnvironment(env);
    later.setWorkingDirectory(discs.path());
    // The relative name only resolves against discs, the later start's working folder; the running
    // Kodal must log the absolute path b.
    later.start(QStringLiteral(KODAL_DRIVER), {QStringLiteral("b b.fsi.kvs")});
    QVERIFY(later.waitForFinished(60000));
    QCOMPARE(later.exitCode(), 0);
    QVERIFY(!later.readAllStandardOutput().contains("RUNNING"));

    // Under "wait-show", the running Kodal closes once the later start has asked it to show
    // itself.
    QVERIFY(running.waitForFinished(60000));
    QCOMPARE(running.exitCode(), 0);
    // The file is loaded before the show request is logged.
    QCOMPARE(missingInOrder(firstLog(), {QStringLiteral("[TheOut] LoadFSI()> open ") + b,
                                         QStringLiteral("[INFO] Another start asked for the main "
                                                        "window")}),
             QString());
}

void ShellTest::terminationSignalClosesLikeTheCloseButton()
{
    Root root;
    QProcess running;
    // "wait" schedules no close, so only the signal below can end the run.
    QVERIFY(startRunning(running, root, QStringLiteral("wait")));

    // QProcess::terminate sends SIGTERM on Unix.
    running.terminate(); // SIGTERM
    QVERIFY(running.waitForFinished(60000));
    // NormalExit with 0 means Kodal handled the signal and ended on its own rather than being
    // killed by it.
    QCOMPARE(running.exitStatus(), QProcess::NormalExit);
    QCOMPARE(running.exitCode(), 0);
    // The regular way out: close query, settings saved, log ended.
    QCOMPARE(settingText(root, "Stat/STA"), QStringLiteral("1"));
    const QStringList logs = root.logs();
    QCOMPARE(logs.size(), 1);
    const QStringList lines = logLines(root.path(QStringLiteral("Logs/") + logs[0]));
    // Signal 15 is SIGTERM. Its info line must come after the message loop started and before the
    // regular FormClose().
    const QString missing = missingInOrder(
        lines, {QStringLiteral("Application.Run"),
                QStringLiteral("[INFO] Signal 15: closing Kodal"), QStringLiteral("FormClose()")});
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
}

void ShellTest::terminationSignalDuringTheFirstStartWizard()
{
    Root root;
    QProcess p;
    QProcessEnvironment env = driverEnvironment(root, QStringLiteral("wait"));
    // "keep" leaves modal windows open until a line arrives on the driver's stdin.
    env.insert(QStringLiteral("KODAL_DRIVER_DIALOGS"), QStringLiteral("keep"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KODAL_DRIVER), {QStringLiteral("-logs")});
    QByteArray output;
    // The signal is sent only once the wizard shows, which is the case under test.
    QVERIFY(waitForOutput(p, output, "DIALOG\tWizardForm"));

    p.terminate(); // SIGTERM while the wizard is open
    const QString signalLine = QStringLiteral("[INFO] Signal 15: closing Kodal");
    QVERIFY(QTest::qWaitFor(
        [&] { return onlyLog(root).contains(signalLine) || p.state() == QProcess::NotRunning; },
        60000));
    QVERIFY2(onlyLog(root).contains(signalLine), "the signal ended Kodal without its close");
    // The close waits for the wizard, as for any dialog, and then goes the
    // close button's way.
    QCOMPARE(p.state(), QProcess::Running);
    // Any stdin line makes the driver reject the active modal widget, here the wizard, and the
    // pending close then proceeds.
    p.write("close\n");
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(settingText(root, "Stat/STA"), QStringLiteral("1"));
    // The signal is logged before "Application.Run", while the wizard's modal window is still open
    // during start-up.
    const QString missing = missingInOrder(
        onlyLog(root), {signalLine, QStringLiteral("Application.Run"),
                        QStringLiteral("FormClose()"), QStringLiteral("Application.end")});
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
}

void ShellTest::staleSocketDoesNotBlockTheStart()
{
    Root root;
    // A socket file nobody listens on, as a crashed start leaves it.
    const QByteArray name =
        (root.runtime() + QStringLiteral("/MYPROGRAM_CHECKEXIST-") + QString::number(::getuid()))
            .toUtf8();
    // Binding creates the socket file, and closing without unlink leaves a file that nobody
    // listens on, at the path Kodal uses: runtime folder, fixed prefix and uid.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // address is zero-initialised, so copying only name.size() bytes still leaves a terminating
    // zero, as long as the name is shorter than sun_path.
    QVERIFY(static_cast<size_t>(name.size()) < sizeof address.sun_path);
    std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    QVERIFY(QFile::exists(QString::fromUtf8(name)));

    // Kodal must treat the unanswered socket as stale and start normally.
    const Run r = runKodal(root, QStringLiteral("quit"));
    QCOMPARE(r.exitCode, 0);
    QVERIFY(printed(r, QStringLiteral("RUNNING")));
    QCOMPARE(settingText(root, "Stat/STA"), QStringLiteral("1"));
}

void ShellTest::crashedKodalDoesNotBlockTheStart()
{
    Root root;
    {
        QProcess crashed;
        QVERIFY(startRunning(crashed, root, QStringLiteral("wait")));
        // SIGKILL gives Kodal no chance to remove anything. The QProcess goes out of scope only
        // after the process has been reaped.
        crashed.kill(); // SIGKILL: nothing is cleaned up
        QVERIFY(crashed.waitForFinished(60000));
    }
    // It left its socket and its lock file behind.
    const QString name =
        root.runtime() + QStringLiteral("/MYPROGRAM_CHECKEXIST-") + QString::number(::getuid());
    // Both the socket and its ".lock" file remain, so the next start meets both leftovers at once.
    QVERIFY(QFile::exists(name));
    QVERIFY(QFile::exists(name + QStringLiteral(".lock")));

    const Run r = runKodal(root, QStringLiteral("quit"));
    QCOMPARE(r.exitCode, 0);
    QVERIFY(printed(r, QStringLiteral("RUNNING")));
}

// Two starts at the same moment, again and again: each time exactly one
// runs, and the other asks it to show itself and ends.
void ShellTest::simultaneousStartsRunOneKodal()
{
    // One shared Root, so both starts use the same runtime folder and compete for the same socket.
    Root root;
    // Twenty rounds, because a race between starts may show up only some of the time.
    for (int round = 0; round < 20; ++round) {
        QProcess starts[2];
        QByteArray output[2];
        // 80 ms ahead gives both processes time to launch. Each driver sleeps until this moment,
        // or not at all if it is already past.
        const qint64 moment = QDateTime::currentMSecsSinceEpoch() + 80;
        for (QProcess& p : starts) {
            QProcessEnvironment env = driverEnvironment(root, QStringLiteral("wait"));
            env.insert(QStringLiteral("KODAL_DRIVER_START_AT"), QString::number(moment));
            p.setProcessEnvironment(env);
            p.start(QStringLiteral(KODAL_DRIVER));
        }
        auto settled = [&](int i) {
            output[i] += starts[i].readAllStandardOutput();
            return output[i].contains("RUNNING") || starts[i].state() == QProcess::NotRunning;
        };
        QVERIFY(QTest::qWaitFor([&] { return settled(0) && settled(1); }, 60000));
        // Exactly one process may reach its message loop.
        const int running = int(output[0].contains("RUNNING")) + int(output[1].contains("RUNNING"));
        QVERIFY2(running == 1,
                 qPrintable(QStringLiteral("round %1: %2 running").arg(round).arg(running)));
        // The other one has settled without RUNNING, so it has ended; it must have done so with a
        // normal exit and code 0.
        const int winner = output[0].contains("RUNNING") ? 0 : 1;
        const QProcess& loser = starts[1 - winner];
        QCOMPARE(loser.exitStatus(), QProcess::NormalExit);
        QCOMPARE(loser.exitCode(), 0);
        // The winner runs under "wait", so SIGTERM ends it. Waiting for its exit frees the socket
        // before the next round.
        starts[winner].terminate();
        QVERIFY(starts[winner].waitForFinished(60000));
        QCOMPARE(starts[winner].exitCode(), 0);
    }
}

void ShellTest::missingTemplatesStoreStopsTheProgram()
{
    Root root(false);
    // "Ok" is queued to answer the fatal error box that Kodal shows.
    const Run r = runKodal(root, QStringLiteral("quit"), {}, QStringLiteral("Ok"));
    QCOMPARE(r.status, QProcess::NormalExit);
    QCOMPARE(r.exitCode, 1);
    QVERIFY(!printed(r, QStringLiteral("RUNNING")));
    // The "\n" in the text is the escape the driver's output applies to the message's line break.
    QVERIFY(r.out.contains(QStringLiteral(
        "MESSAGE\tKodal\tKodal program files corrupted!\\nPlease reinstall program.")));

    // The memory log reaches a regular log file, without time stamps.
    const QStringList logs = root.logs();
    QCOMPARE(logs.size(), 1);
    QVERIFY(!logs[0].contains(QStringLiteral("Exception")));
    const QStringList lines = logLines(root.path(QStringLiteral("Logs/") + logs[0]));
    QCOMPARE(missingInOrder(lines, {QStringLiteral("Kodal 0.93"),
                                    QStringLiteral("CreateForm TWizardForm, WizardForm"),
                                    QStringLiteral(" >Load Templates (check,load)"),
                                    QStringLiteral("[FATAL ERROR] Kodal system files corrupted!")}),
             QString());
    // The fatal error is the last line written: nothing is logged after it.
    QCOMPARE(lines.last(), QStringLiteral("[FATAL ERROR] Kodal system files corrupted!"));
    // A stopped start writes no settings file.
    QVERIFY(!QFile::exists(root.path(QStringLiteral("kodal.conf.kvs"))));
}

void ShellTest::exceptionReachingTheEventLoop_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("settingsWritten");
    // "No" answers the exception box by stopping, with no settings saved; "Yes" goes on and
    // settings are saved on exit.
    QTest::newRow("stop") << QStringLiteral("No") << false;
    QTest::newRow("go on") << QStringLiteral("Yes") << true;
}

void ShellTest::exceptionReachingTheEventLoop()
{
    QFETCH(QString, answer);
    QFETCH(bool, settingsWritten);
    Root root;
    // "throw" makes the driver throw from messageLoopStarted after queuing a close. That close is
    // skipped when ExitAfterException is set, which is how the "stop" answer takes effect.
    const Run r = runKodal(root, QStringLiteral("throw"), {}, answer);
    QCOMPARE(r.status, QProcess::NormalExit);
    QCOMPARE(r.exitCode, 0);

    const QStringList logs = root.logs();
    QCOMPARE(logs.size(), 1);
    // The report exists without "-logs"; its name ends in " Exception.log".
    QVERIFY(logs[0].endsWith(QStringLiteral(" Exception.log")));
    const QString report = root.path(QStringLiteral("Logs/") + logs[0]);
    // The exception box must be the only message box, and its text names the report file and the
    // program and message lines.
    const QStringList messages = r.out.filter(QRegularExpression(QStringLiteral("^MESSAGE\t")));
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages[0].startsWith(QStringLiteral("MESSAGE\tKodal exception\t")));
    QVERIFY(messages[0].contains(report));
    QVERIFY(messages[0].contains(QStringLiteral("Program: Kodal 0.93")));
    QVERIFY(messages[0].contains(QStringLiteral("Message: driver test failure")));

    // Everything since the start, unstamped, then the exception, then the rest.
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // No parts are skipped, so indexes are raw lines. value(1) returns an empty string if the file
    // is shorter, failing the compare instead of asserting.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QCOMPARE(lines.value(1), QStringLiteral("Kodal 0.93"));
    QCOMPARE(
        missingInOrder(lines, {QStringLiteral("Application.Run"),
                               QStringLiteral("[EXCEPTION] driver test failure"),
                               QStringLiteral("FormClose()"), QStringLiteral("Application.end")}),
        QString());
    // The exception is recorded exactly once.
    QCOMPARE(lines.filter(QStringLiteral("[EXCEPTION]")).size(), 1);

    QCOMPARE(QFile::exists(root.path(QStringLiteral("kodal.conf.kvs"))), settingsWritten);
    if (settingsWritten) {
        // EXPT is 1 after one exception, and EXPT.LOG holds its message.
        QCOMPARE(settingText(root, "Stat/EXPT"), QStringLiteral("1"));
        QVERIFY(settingText(root, "Stat/EXPT.LOG").contains(QStringLiteral("driver test failure")));
    }
}

// The test process itself runs without a GUI; qWaitFor and QTRY still get an event loop for
// QProcess signals.
QTEST_GUILESS_MAIN(ShellTest)
#include "shell_test.moc"
