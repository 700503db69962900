/*
 * Keeps one Kodal per user by pairing a lock file with a local socket. anotherRunning opens the
 * lock file and checks who owns it, then either takes the lock and calls listen, or keeps calling
 * askToShow until the holder answers or the wait runs out. The lock descriptor and the server stay
 * in the members for the guard's whole life. On the listening side, acceptConnections gives each
 * connection a reader that gathers the "open" lines and, at "show", emits the signals on a later
 * turn of the event loop. A failure to open, check, lock or listen is logged, and this start goes
 * on without the guard.
 */
#include "app/instance.h"

#include "base/logs.h"
#include "platform/io/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Bounds each blocking wait in askToShow (connecting, writing and disconnecting), so that a
// stalled holder cannot hold up a start for long.
constexpr int ConnectTimeoutMs = 1000;
// Carries its newline, so a line read from the socket must equal it byte for byte.
constexpr QByteArrayView ShowRequest = "show\n";
// Followed by the percent-encoded path and a newline.
constexpr QByteArrayView OpenRequest = "open ";
// An "open" line holds one percent-encoded path; a request holds at most as
// many files as there are image slots.
constexpr qint64 MaxLineBytes = 16 * 1024;
// A connection that sends one more "open" line once this many are held is aborted.
constexpr int MaxFiles = 1025;
// The lock's holder listens at once; a start that finds the lock taken
// asks this long for the socket to answer.
constexpr auto AnswerWait = std::chrono::seconds(3);
// With tries that fail at once, the three-second wait allows about 150 of them.
constexpr auto RetryPause = std::chrono::milliseconds(20);

std::string text(const QString& s)
{
    return s.toStdString();
}

} // namespace

InstanceGuard::InstanceGuard(QObject* parent) : QObject(parent) {}

InstanceGuard::~InstanceGuard()
{
    delete m_server;
    m_server = nullptr;
    // Closing the descriptor gives up the flock, and only then can the next start win it.
    if (m_lock >= 0)
        ::close(m_lock);
}

QString InstanceGuard::socketName()
{
    // When the runtime folder is unset or missing, the temporary folder takes its place. The uid
    // in the name keeps users apart when they share that folder; uid 1000 with
    // XDG_RUNTIME_DIR=/run/user/1000 gives /run/user/1000/MYPROGRAM_CHECKEXIST-1000.
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::tempPath();
    return folder + QStringLiteral("/MYPROGRAM_CHECKEXIST-") + QString::number(::getuid());
}

QString InstanceGuard::lockName()
{
    return socketName() + QStringLiteral(".lock");
}

bool InstanceGuard::anotherRunning(const QStringList& files)
{
    const QString name = socketName();
    const QString lockPath = lockName();
    // In a shared temporary folder another user could plant either name:
    // only files of our own count.
    m_lock = ::open(QFile::encodeName(lockPath).constData(),
                    O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (m_lock < 0) {
        // Saved at once, since the logging below may overwrite errno.
        const int error = errno;
        LogLine("[ERROR] Single-instance guard: cannot open " + text(lockPath) + ": " +
                systemErrorText(error) + "; starting without the guard");
        return false;
    }
    struct stat st
    {
    };
    // O_NOFOLLOW refuses a symbolic link at the name; this check refuses a plain file that someone
    // else created.
    if (::fstat(m_lock, &st) != 0 || st.st_uid != ::getuid()) {
        LogLine("[ERROR] Single-instance guard: " + text(lockPath) +
                " belongs to another user; starting without the guard");
        ::close(m_lock);
        m_lock = -1;
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + AnswerWait;
    for (;;) {
        // Non-blocking: success means no other process holds the lock, so this start becomes the
        // running one.
        if (::flock(m_lock, LOCK_EX | LOCK_NB) == 0) {
            listen(name);
            return false;
        }
        const int error = errno;
        // An interrupted call is retried like a busy lock; any other error means running
        // unguarded.
        if (error != EWOULDBLOCK && error != EINTR) {
            LogLine("[ERROR] Single-instance guard: cannot lock " + text(lockPath) + ": " +
                    systemErrorText(error) + "; starting without the guard");
            return false;
        }
        // The holder may still be on its way to listening, or ending.
        if (askToShow(name, files))
            return true;
        // When nobody answers in time, the result is still true, so this start ends rather than
        // running beside the holder.
        if (std::chrono::steady_clock::now() >= deadline) {
            LogLine("[ERROR] Single-instance guard: the running Kodal does not answer on " +
                    text(name));
            return true;
        }
        std::this_thread::sleep_for(RetryPause);
    }
}

bool InstanceGuard::askToShow(const QString& name, const QStringList& files)
{
    const QFileInfo existing(name);
    // The same owner check as for the lock file. A false result sends the caller round for another
    // try.
    if (!existing.exists() || existing.ownerId() != ::getuid())
        return false;
    QLocalSocket probe;
    probe.connectToServer(name);
    if (!probe.waitForConnected(ConnectTimeoutMs))
        return false;
    QByteArray request;
    for (const QString& file : files)
        request += OpenRequest.toByteArray() + QFile::encodeName(file).toPercentEncoding() + '\n';
    request += ShowRequest.toByteArray();
    probe.write(request);
    probe.waitForBytesWritten(ConnectTimeoutMs);
    probe.disconnectFromServer();
    // Waits only if the disconnect did not complete at once.
    if (probe.state() != QLocalSocket::UnconnectedState)
        probe.waitForDisconnected(ConnectTimeoutMs);
    return true;
}

void InstanceGuard::listen(const QString& name)
{
    const QFileInfo existing(name);
    if (existing.exists() && existing.ownerId() != ::getuid()) {
        LogLine("[ERROR] Single-instance guard: " + text(name) +
                " belongs to another user; starting without the guard");
        return;
    }
    // Holding the lock, whatever socket is there was left by a start that
    // ended without cleaning up.
    QLocalServer::removeServer(name);
    m_server = new QLocalServer(this);
    // Limits the socket to the user who created it.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name)) {
        LogLine("[ERROR] Single-instance guard: cannot listen on " + text(name) + ": " +
                text(m_server->errorString()));
        delete m_server;
        m_server = nullptr;
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, &InstanceGuard::acceptConnections);
}

bool InstanceGuard::listening() const
{
    // True only after listen succeeded.
    return m_server && m_server->isListening();
}

void InstanceGuard::acceptConnections()
{
    // Takes every pending connection, not just one per signal.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Shared, so that the list lasts across the several readyRead calls of one connection.
        auto files = std::make_shared<QStringList>();
        auto handle = [this, socket, files] {
            // Requests are short lines; anything longer or more is not ours.
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine(MaxLineBytes);
                if (line == ShowRequest) {
                    // A "show" line ends the request; anything sent after it is not read.
                    socket->disconnectFromServer();
                    // The windows' work lets events run (and may see this
                    // socket go): it starts once the request is done with.
                    QTimer::singleShot(0, this, [this, wanted = *files] {
                        if (!wanted.isEmpty())
                            emit openRequested(wanted);
                        emit showRequested();
                    });
                    return;
                }
                // A line without its newline was cut at the length limit.
                if (!line.startsWith(OpenRequest) || !line.endsWith('\n') ||
                    files->size() >= MaxFiles) {
                    socket->abort();
                    return;
                }
                const QByteArray path = QByteArray::fromPercentEncoding(
                    line.mid(OpenRequest.size(), line.size() - OpenRequest.size() - 1));
                // Relative paths are refused, as they would resolve against this process's folder
                // and not the sender's.
                if (!path.startsWith('/')) {
                    socket->abort();
                    return;
                }
                files->append(QFile::decodeName(path));
            }
            // An unfinished line longer than the limit will never be accepted.
            if (socket->bytesAvailable() > MaxLineBytes)
                socket->abort();
        };
        connect(socket, &QLocalSocket::readyRead, this, handle);
        // Data may have arrived before the readyRead connection was made.
        if (socket->bytesAvailable() > 0)
            handle();
    }
}
