// The lend dialog: created once at start, shown by its callers. Its controls
// and handlers arrive with its own work; ApplyLanguage is its translation hook.
#pragma once

#include <QDialog>
#include <string>

class TBS_Add : public QDialog
{
    Q_OBJECT

public:
    explicit TBS_Add(QWidget* parent = nullptr);

    // Texts from the language pack (at creation and from LP_Upload).
    void ApplyLanguage();
    // Shown modally for the lending entry of key (BorrowNotFound: the disk
    // selected in the images tree). The dialog's result.
    int ShowForKey(const std::string& key);
    const std::string& Key() const { return m_key; }

private:
    std::string m_key;
};

extern TBS_Add* BS_Add;
