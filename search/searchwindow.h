// The Alternative Search window: created once at start, shown by its callers. Its controls
// and handlers arrive with its own work; ApplyLanguage is its translation hook.
#pragma once

#include <QDialog>
#include <string>

class Tasform : public QDialog
{
    Q_OBJECT

public:
    explicit Tasform(QWidget* parent = nullptr);

    // Texts from the language pack (at creation and from LP_Upload).
    void ApplyLanguage();
    // Shown modally to search within scope: "\" for every image, a category's
    // path + "\", or an image's path + ".fsi.kvs" (from the images tree).
    void ShowWithScope(const std::string& scope);
    const std::string& Scope() const { return m_scope; }

private:
    std::string m_scope;
};

extern Tasform* asform;
