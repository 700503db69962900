// The wizard window: a page-by-page guide created once at start. It owns the
// export templates store ("export.kvs" in RootFolder) for the whole run; the
// program cannot run without that file. Its pages arrive with their own work;
// LP_Upload12 is its translation hook.
#pragma once

#ifndef Q_MOC_RUN
#include "store/kvs.h"
#endif

#include <QDialog>

class TWizardForm : public QDialog
{
    Q_OBJECT

public:
    explicit TWizardForm(QWidget* parent = nullptr);
    ~TWizardForm() override;

    void LP_Upload12();

    // The templates store: templates by name at the top level, pictures at
    // fixed nodes.
    KvsDB Templates{};

private:
    void FormCreate();
    void LoadTemplates();
};

extern TWizardForm* WizardForm;

// Name of the templates store in RootFolder.
inline constexpr const char* TemplatesFileName = "export.kvs";
