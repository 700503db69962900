/*
 * Builds the Form11 dialog and takes its title from the language pack at construction and again on
 * every show.
 */
#include "ui/main/objectproperties.h"

#include "config/translate.h"

TForm11* Form11 = nullptr;

TForm11::TForm11(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form11"));
    resize(480, 320);
    ApplyLanguage();
}

void TForm11::ApplyLanguage()
{
    setWindowTitle(LpText(11000));
}

void TForm11::showEvent(QShowEvent* event)
{
    ApplyLanguage();
    QDialog::showEvent(event);
}
