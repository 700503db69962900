// The object properties dialog: created once at start, shown by its callers. Its controls
// and handlers arrive with its own work; ApplyLanguage is its translation hook.
#pragma once

#include <QDialog>

class TForm11 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm11(QWidget* parent = nullptr);

    // Texts from the language pack (when shown and from LP_Upload).
    void ApplyLanguage();

protected:
    void showEvent(QShowEvent* event) override;
};

extern TForm11* Form11;
