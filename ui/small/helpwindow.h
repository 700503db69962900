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
