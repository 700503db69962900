// The create-image dialog: created once at start, shown by its callers. Its controls
// and handlers arrive with its own work; ApplyLanguage is its translation hook.
#pragma once

#include <QDialog>

class TForm1 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);

    // Texts from the language pack (when shown and from LP_Upload).
    void ApplyLanguage();

protected:
    void showEvent(QShowEvent* event) override;
};

extern TForm1* Form1;
