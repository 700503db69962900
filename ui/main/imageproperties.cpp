/*
 * Sets up a 480 by 320 dialog and fills its title and texts from translation ids when it is built.
 */
#include "ui/main/imageproperties.h"

#include "config/translate.h"

TForm9* Form9 = nullptr;

TForm9::TForm9(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form9"));
    resize(480, 320);
    ApplyLanguage();
}

void TForm9::ApplyLanguage()
{
    TranslateForm(this, 1000, 20000);
    setWindowTitle(LpText(9001));
}
