// The places of the properties dialogs under "windows/<form>/": "height",
// "width", "left", "top" and a maximised flag ("max" for form9, "wsMax" for
// form11), read with the dialog's present size and place as defaults and put
// back onto a screen that shows them; written when the dialog closes, size
// and place only while it is not maximised.
#pragma once

#include <string>

class QWidget;

void LoadDialogPlace(QWidget* dialog, const std::string& form, const std::string& maxKey);
void SaveDialogPlace(const QWidget* dialog, const std::string& form, const std::string& maxKey);
