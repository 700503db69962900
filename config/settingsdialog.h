// The settings dialog: created once at start, shown by its callers. Its controls
// and handlers arrive with its own work; TranslateOptions is its translation hook.
#pragma once

#include <QDialog>

class TForm5 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm5(QWidget* parent = nullptr);

    // Texts from the language pack (at creation and from LP_Upload).
    void TranslateOptions();
};

extern TForm5* Form5;
