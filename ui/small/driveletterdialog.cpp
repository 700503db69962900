/*
 * Builds the Form10 dialog and translates its controls and title at construction and again before
 * every show, so later language changes take effect.
 */
#include "ui/small/driveletterdialog.h"

#include "config/translate.h"

TForm10* Form10 = nullptr;

TForm10::TForm10(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form10"));
    resize(480, 320);
    ApplyLanguage();
}

void TForm10::ApplyLanguage()
{
    TranslateForm(this, 1000, 20000);
    setWindowTitle(LpText(10000));
}

void TForm10::showEvent(QShowEvent* event)
{
    ApplyLanguage();
    QDialog::showEvent(event);
}
