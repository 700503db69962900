// The help window: the help file ("Help/Kodal nil en.hlp") holds HTML, and
// topics are its anchors ("YNCJump", "ImagePropJump"...).
#pragma once

#include <QString>
#include <functional>

class QWidget;

// The application's help file (full native path); empty: no help.
void SetHelpFile(const QString& file);
QString HelpFile();
bool HelpFileExists();

// Shows the help file at topic (empty: its beginning). False when there is no
// help file.
bool ShowHelpTopic(QWidget* parent, const QString& topic);
// Shows another HTML page of the Help folder in the same window. False when
// it cannot be read.
bool ShowHelpPage(QWidget* parent, const QString& file);
// Test hook: called with the page and topic instead of showing them (null:
// shown again).
using HelpHook = std::function<bool(const QString& page, const QString& topic)>;
void SetHelpHook(HelpHook hook);

// F1 in any window with a help link ("helpbutton") clicks it, so every dialog
// opens its own topic from the keyboard; windows without one (the main window
// has its own F1) are left to themselves. Installed once on the application.
void InstallHelpKey();
