// Window places kept under "windows/<form>/" ("left", "top", and with the size
// "height", "width", "wsMax"): read with the window's present place as the
// default and put back onto a screen that shows it, written when it closes.
#pragma once

#include <string>

class QWidget;

void RestoreWindowPlace(QWidget* window, const std::string& form, bool withSize);
// Size and position are written only while the window is not maximised;
// "wsMax" always (with the size).
void SaveWindowPlace(const QWidget* window, const std::string& form, bool withSize);
