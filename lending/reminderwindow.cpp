/*
 * Creates the BS_Q dialog with a fixed size and object name, and sets its texts from the language
 * pack at creation and on each ApplyLanguage call.
 */
#include "lending/reminderwindow.h"

#include "config/translate.h"

TBS_Q* BS_Q = nullptr;

TBS_Q::TBS_Q(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BS_Q"));
    resize(480, 320);
    ApplyLanguage();
}

void TBS_Q::ApplyLanguage()
{
    TranslateForm(this, 1000, 20000);
    setWindowTitle(LpText(15060));
}
