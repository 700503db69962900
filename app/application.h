// The program body on Qt: the application object (its event dispatch hands
// every exception to KodalExcept), the windows created in their fixed order,
// the start-up steps, the message loop and the orderly end.
#pragma once

#include <QApplication>
#include <functional>
#include <string>

class KodalApplication : public QApplication
{
    Q_OBJECT

public:
    KodalApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The failure handler: writes the failure report, tells the user where it is
// and asks whether to go on; "No" closes the main window with
// ExitAfterException set.
void KodalExcept(QObject* sender, const std::string& message);

// Ways into the program body for tests: a root folder in place of the
// program's own, and calls once the message loop runs.
struct KodalHooks
{
    std::string rootFolder;
    std::function<void()> messageLoopStarted;
};

// The whole program; the exit code.
int KodalMain(int argc, char** argv, const KodalHooks& hooks = {});
