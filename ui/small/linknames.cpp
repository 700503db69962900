/*
 * Gives every LinkLabel under window an accessible name: its trimmed text, with one outer bracket
 * pair removed when present.
 */
#include "ui/small/linknames.h"

#include "ui/small/linklabel.h"

void NameLinks(QWidget* window)
{
    for (LinkLabel* link : window->findChildren<LinkLabel*>()) {
        QString name = link->text().trimmed();
        if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
            name = name.mid(1, name.size() - 2);
        link->setAccessibleName(name);
    }
}
