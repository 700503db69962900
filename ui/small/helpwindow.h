// The help window: the help file ("Help/Kodal nil en.hlp") holds HTML, and
// topics are its anchors ("YNCJump", "ImagePropJump"...).
#pragma once

#include <QString>

class QWidget;

// The application's help file (full native path); empty: no help.
void SetHelpFile(const QString& file);
QString HelpFile();
bool HelpFileExists();

// Shows the help file at topic (empty: its beginning). False when there is no
// help file.
bool ShowHelpTopic(QWidget* parent, const QString& topic);
