/*
 * Builds the modal search dialog, takes its texts from the language pack, and stores the scope
 * before showing it.
 */
#include "search/searchwindow.h"

#include "config/translate.h"

Tasform* asform = nullptr;

Tasform::Tasform(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("asform"));
    resize(480, 320);
    ApplyLanguage();
}

void Tasform::ApplyLanguage()
{
    TranslateForm(this, 1000, 20000);
    setWindowTitle(LpText(14000));
}

void Tasform::ShowWithScope(const std::string& scope)
{
    // Stored before exec() so that Scope() reads the new value while the modal dialog runs.
    m_scope = scope;
    exec();
}
