// One Kodal per user. The first start takes an exclusive lock on
// "MYPROGRAM_CHECKEXIST-<uid>.lock" (in $XDG_RUNTIME_DIR, else the temporary
// folder) and keeps it for its whole life; only then does it listen on the
// local socket "MYPROGRAM_CHECKEXIST-<uid>" beside it. A later start cannot
// take the lock: it connects, asks the running one to show its main window
// and ends. Two starts at the same moment cannot both win, and a lock dies
// with its process, so a crashed Kodal blocks nobody (the next holder removes
// the socket it left). Image files given to a later start travel with the
// request, one "open" line each (percent-encoded path), before "show".
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

class InstanceGuard : public QObject
{
    Q_OBJECT

public:
    explicit InstanceGuard(QObject* parent = nullptr);
    // Stops listening before the lock is given up, so that the next holder's
    // socket is never removed by this one.
    ~InstanceGuard() override;

    // Full paths of the socket and of the lock file.
    static QString socketName();
    static QString lockName();

    // True when another Kodal runs (it has been asked to show itself and to
    // open files, absolute paths); otherwise this start becomes the running
    // one and listens.
    bool anotherRunning(const QStringList& files = {});
    bool listening() const;

signals:
    // Another start asked this one to show its main window.
    void showRequested();
    // ... and to open these image files (before showRequested).
    void openRequested(const QStringList& files);

private:
    bool askToShow(const QString& name, const QStringList& files);
    void listen(const QString& name);
    void acceptConnections();

    QLocalServer* m_server = nullptr;
    int m_lock = -1;
};
