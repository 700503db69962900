// Translating windows: every widget and action carries its string number in
// the dynamic property "tag"; TranslateForm gives each the text of that number.
#pragma once

#include <functional>

class QString;
class QWidget;

// Sets the texts of every widget and action below window (not the window
// itself) whose "tag" lies between lowest and highest, both included, by
// class: check boxes, labels, push and radio buttons and menu items (actions,
// and menus through their title) get LP_String (tag) as text; tool buttons get
// it as tool tip; group boxes as " " + text + " "; a page of a tab widget as
// its tab text; any other class is left alone. Drawing is held off meanwhile.
void TranslateForm(QWidget* window, int lowest, int highest);

// The main window installs this to retitle its open and save dialogs; every
// TranslateForm calls it with strings 3002 and 3004 first.
using FileDialogTitlesHook =
    std::function<void(const QString& openTitle, const QString& saveTitle)>;
void SetFileDialogTitlesHook(FileDialogTitlesHook hook);

// LP_String (number) for Qt: CR LF line breaks become the "\n" Qt expects.
QString LpText(int number);
