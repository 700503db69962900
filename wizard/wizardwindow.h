// The wizard window: a page-by-page guide created once at start. It owns the
// export templates store ("export.kvs" in RootFolder) for the whole run; the
// program cannot run without that file. Its pages arrive with their own work;
// LP_Upload12 is its translation hook.
#pragma once

#ifndef Q_MOC_RUN
#include "store/kvs.h"
#endif

#include <QDialog>

#include <string>

class TWizardForm : public QDialog
{
    Q_OBJECT

public:
    explicit TWizardForm(QWidget* parent = nullptr);
    ~TWizardForm() override;

    void LP_Upload12();
    // Shown (not modally) on its export page with the images tree's choice:
    // scope 0 all images, 1 a category, 2 one image; entry "\" + its path
    // (an image's with ".fsi.kvs").
    void ShowExportPage(int scope, const std::string& entry);
    int ExportScope() const { return m_exportScope; }
    const std::string& ExportEntry() const { return m_exportEntry; }

    // The templates store: templates by name at the top level, pictures at
    // fixed nodes.
    KvsDB Templates{};

private:
    void FormCreate();
    void LoadTemplates();

    int m_exportScope = 0;
    std::string m_exportEntry;
};

extern TWizardForm* WizardForm;

// Name of the templates store in RootFolder.
inline constexpr const char* TemplatesFileName = "export.kvs";
