/*
 * Creates the BS_Q-style lend dialog TBS_Add with language-pack texts; ShowForKey stores the key
 * first, so Key() already returns it while the modal loop runs, then returns exec's result.
 */
#include "lending/lenddialog.h"

#include "config/translate.h"

TBS_Add* BS_Add = nullptr;

TBS_Add::TBS_Add(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BS_Add"));
    resize(480, 320);
    ApplyLanguage();
}

int TBS_Add::ShowForKey(const std::string& key)
{
    m_key = key;
    return exec();
}

void TBS_Add::ApplyLanguage()
{
    TranslateForm(this, 1000, 20000);
    setWindowTitle(LpText(15040));
}
