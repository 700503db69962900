#include "gui/widgets/accessnames.h"

#include "gui/translate.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace {

QString plain(QString text)
{
    text.remove(QLatin1Char('&'));
    text = text.trimmed();
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.trimmed();
}

} // namespace

void NameControls(QWidget* window)
{
    if (!window)
        return;
    for (QWidget* control : window->findChildren<QWidget*>()) {
        bool ok = false;
        const int tag = control->property("nameTag").toInt(&ok);
        if (!ok || tag <= 0)
            continue;
        // A label showing a value is read by the value; what it is goes in
        // its description.
        if (qobject_cast<QLabel*>(control) && !control->inherits("LinkLabel"))
            control->setAccessibleDescription(plain(LpText(tag)));
        else
            control->setAccessibleName(plain(LpText(tag)));
    }
    for (QLabel* label : window->findChildren<QLabel*>()) {
        QWidget* buddy = label->buddy();
        if (!buddy || label->text().isEmpty())
            continue;
        // A label that shows a value ("4" beside "Files:") is read by its
        // text; its caption stays its label through the buddy relation.
        if (qobject_cast<QLabel*>(buddy))
            buddy->setAccessibleName(QString());
        else
            buddy->setAccessibleName(plain(label->text()));
    }
    // The edit box of an editable combo box is where the typing happens: it
    // is read by the combo box's name.
    for (QComboBox* combo : window->findChildren<QComboBox*>()) {
        if (combo->lineEdit() && !combo->accessibleName().isEmpty())
            combo->lineEdit()->setAccessibleName(combo->accessibleName());
    }
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        const QString shown = plain(button->text());
        if (shown.size() <= 3 && !button->toolTip().isEmpty())
            button->setAccessibleName(button->toolTip().section(QLatin1Char('\n'), 0, 0));
    }
}
