/*
 * Builds the create-image dialog, reapplies language-pack texts on every show, and runs it modally
 * with a stored preset category.
 */
#include "create/createdialog.h"

#include "config/translate.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form1"));
    resize(480, 320);
    ApplyLanguage();
}

void TForm1::ApplyLanguage()
{
    TranslateForm(this, 1000, 12999);
    setWindowTitle(LpText(1000));
}

void TForm1::ShowWithPreset(const std::string& category)
{
    // Stored before exec so PresetCategory already holds it while the modal loop runs.
    m_presetCategory = category;
    exec();
}

void TForm1::showEvent(QShowEvent* event)
{
    ApplyLanguage();
    QDialog::showEvent(event);
}
