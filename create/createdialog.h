// The create-image dialog: created once at start, shown by its callers. Its controls
// and handlers arrive with its own work; ApplyLanguage is its translation hook.
#pragma once

#include <QDialog>

#include <string>

class TForm1 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);

    // Texts from the language pack (when shown and from LP_Upload).
    void ApplyLanguage();
    // Shown modally with the category a new image goes to ("\" for the top,
    // "\" + the category's path otherwise), as the images tree presets it.
    void ShowWithPreset(const std::string& category);
    const std::string& PresetCategory() const { return m_presetCategory; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::string m_presetCategory;
};

extern TForm1* Form1;
