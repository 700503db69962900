/*
 * Creates the Bform dialog with a fixed size and object name, and sets its texts from the language
 * pack at creation and on each ApplyLanguage call.
 */
#include "lending/borrowerswindow.h"

#include "config/translate.h"

TBform* Bform = nullptr;

TBform::TBform(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Bform"));
    resize(480, 320);
    ApplyLanguage();
}

void TBform::ApplyLanguage()
{
    TranslateForm(this, 1000, 20000);
    setWindowTitle(LpText(15000));
}
