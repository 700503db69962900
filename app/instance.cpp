#include "app/instance.h"

#include "base/logs.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <unistd.h>

namespace {

constexpr int ConnectTimeoutMs = 1000;
constexpr QByteArrayView ShowRequest = "show\n";

} // namespace

InstanceGuard::InstanceGuard(QObject* parent) : QObject(parent) {}

QString InstanceGuard::socketName()
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::tempPath();
    return folder + QStringLiteral("/MYPROGRAM_CHECKEXIST-") + QString::number(::getuid());
}

bool InstanceGuard::anotherRunning()
{
    const QString name = socketName();
    // In a shared temporary folder another user could plant the name: only a
    // socket of our own counts as a running Kodal.
    const QFileInfo existing(name);
    if (existing.exists() && existing.ownerId() != ::getuid()) {
        LogLine("[ERROR] Single-instance guard: " + name.toStdString() +
                " belongs to another user; starting without the guard");
        return false;
    }
    {
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(ConnectTimeoutMs)) {
            probe.write(ShowRequest.data(), ShowRequest.size());
            probe.waitForBytesWritten(ConnectTimeoutMs);
            probe.disconnectFromServer();
            if (probe.state() != QLocalSocket::UnconnectedState)
                probe.waitForDisconnected(ConnectTimeoutMs);
            return true;
        }
    }
    // Nobody answers: whatever socket is left there belongs to a start that
    // ended without cleaning up.
    QLocalServer::removeServer(name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name)) {
        LogLine("[ERROR] Single-instance guard: cannot listen on " + name.toStdString() + ": " +
                m_server->errorString().toStdString());
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &InstanceGuard::acceptConnections);
    return false;
}

bool InstanceGuard::listening() const
{
    return m_server && m_server->isListening();
}

void InstanceGuard::acceptConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto handle = [this, socket] {
            // A request is one short line; anything longer is not ours.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > 64)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(64);
            if (line == ShowRequest)
                emit showRequested();
            socket->disconnectFromServer();
        };
        connect(socket, &QLocalSocket::readyRead, this, handle);
        if (socket->bytesAvailable() > 0)
            handle();
    }
}
