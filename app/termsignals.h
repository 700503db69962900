// SIGTERM, SIGINT and SIGHUP (a logout, `kill`, Ctrl+C in a terminal) close
// Kodal the way its window's close button does, so modified images go
// through the close query instead of being lost. The handler only writes the
// signal's number to a pipe; the event loop reads it.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

class TerminationSignals : public QObject
{
public:
    // onSignal runs in the event loop with the signal's number.
    explicit TerminationSignals(std::function<void(int)> onSignal, QObject* parent = nullptr);
    ~TerminationSignals() override;

    // False when the pipe or a handler could not be set up (the signals
    // then keep their default action).
    bool active() const { return m_notifier != nullptr; }

private:
    void readPending();

    std::function<void(int)> m_onSignal;
    QSocketNotifier* m_notifier = nullptr;
};
