// The image properties dialog: created once at start, shown by its callers. Its controls
// and handlers arrive with its own work; ApplyLanguage is its translation hook.
#pragma once

#include <QDialog>

class TForm9 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm9(QWidget* parent = nullptr);

    // Texts from the language pack (at creation and from LP_Upload).
    void ApplyLanguage();
};

extern TForm9* Form9;
