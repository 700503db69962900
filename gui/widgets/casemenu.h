// The case menu of an image's name (create dialog's base name, the wizard's
// disc name): one-shot rewrites, and the "Automatically" sub-menu that sets
// the rule kept in "create/RChange". The menu only reports what was chosen;
// its owner rewrites the name with the engine's case rules.
#pragma once

#include "core/create/autoname.h"

#include <QMenu>

class CaseMenu : public QMenu
{
    Q_OBJECT

public:
    explicit CaseMenu(QWidget* parent);

    // Check marks of the "Automatically" entries for a stored rule.
    void mark(int32_t rchange);
    // The automatic "underline a space" entry, as it is checked now.
    bool underlineChecked() const;

signals:
    void oneShot(CaseSender sender);
    void automatic(CaseSender sender);

private:
    QAction* addEntry(QMenu* menu, const char* name, int tag, CaseSender sender);
};
