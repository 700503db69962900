/*
 * Builds the settings dialog with a fixed object name and size, then fills its texts from the
 * language pack.
 */
#include "config/settingsdialog.h"

#include "config/translate.h"

TForm5* Form5 = nullptr;

TForm5::TForm5(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form5"));
    resize(480, 320);
    TranslateOptions();
}

void TForm5::TranslateOptions()
{
    TranslateForm(this, 1000, 20000);
    setWindowTitle(LpText(5001));
}
