// One Kodal per user: the first start listens on a per-user local socket named
// "MYPROGRAM_CHECKEXIST-<uid>" (in $XDG_RUNTIME_DIR, else the temporary
// folder); a later start connects, asks the first to show its main window and
// ends. A socket left behind by a crashed start is removed and taken over.
#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

class InstanceGuard : public QObject
{
    Q_OBJECT

public:
    explicit InstanceGuard(QObject* parent = nullptr);

    // Full path of the socket.
    static QString socketName();

    // True when another Kodal answers (it has been asked to show itself);
    // otherwise this start becomes the running one and listens.
    bool anotherRunning();
    bool listening() const;

signals:
    // Another start asked this one to show its main window.
    void showRequested();

private:
    void acceptConnections();
    QLocalServer* m_server = nullptr;
};
