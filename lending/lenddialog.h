// The lend dialog: created once at start, shown by its callers. Its controls
// and handlers arrive with its own work; ApplyLanguage is its translation hook.
#pragma once

#include <QDialog>

class TBS_Add : public QDialog
{
    Q_OBJECT

public:
    explicit TBS_Add(QWidget* parent = nullptr);

    // Texts from the language pack (at creation and from LP_Upload).
    void ApplyLanguage();
};

extern TBS_Add* BS_Add;
