/*
 * Creates the wizard dialog, translates it and loads the export templates store, which it keeps
 * until it is destroyed. A missing templates file ends the program. ShowExportPage records the
 * export scope and entry, then shows the window without modality.
 */
#include "wizard/wizardwindow.h"

#include "base/failure.h"
#include "base/globals.h"
#include "base/logs.h"
#include "config/translate.h"
#include "ui/small/msgbox.h"

#include <QFileInfo>
#include <cstdio>
#include <cstdlib>

TWizardForm* WizardForm = nullptr;

TWizardForm::TWizardForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("WizardForm"));
    resize(560, 420);
    FormCreate();
}

TWizardForm::~TWizardForm()
{
    kvs_dbDestroy(&Templates);
}

void TWizardForm::FormCreate()
{
    LogLine("TWizardForm.FormCreate() begin");
    LogLine(" >LP_Upload12()");
    LP_Upload12();
    // The page settings and the first page come with the wizard's pages.
    LogLine(" >Conf12load()");
    LogLine(" >SetPage()");
    LoadTemplates();
    LogLine("TWizardForm.FormCreate() end");
}

void TWizardForm::LoadTemplates()
{
    LogLine(" >Load Templates (db*)");
    // Start and default creation come before the file check and load. A load that fails is only
    // logged, leaving whatever these two steps set up.
    kvs_dbStart(&Templates);
    kvs_dbCreateDefault(&Templates, 0);

    LogLine(" >Load Templates (check,load)");
    const std::string file = RootFolder + "/" + TemplatesFileName;
    // isFile is false for a directory, so a directory with that name counts as missing too.
    if (!QFileInfo(QString::fromStdString(file)).isFile()) {
        // Without its templates the program is incomplete: say so and stop.
        KodalMessageBox::show(
            nullptr, QStringLiteral("Kodal"),
            QString::fromUtf8(FatalStopMessage.data(), static_cast<int>(FatalStopMessage.size())),
            QMessageBox::Critical);
        ReportFatalStop();
        // Streams are flushed by hand because _Exit skips atexit handlers and stream flushing; the
        // process then ends with a failure status.
        std::fflush(nullptr);
        std::_Exit(EXIT_FAILURE);
    }
    const int32_t result = kvs_dbLoad(&Templates, file, 3);
    if (result != KVS_OK)
        LogArgs({"[ERROR] Templates store not loaded, code", result});
}

void TWizardForm::LP_Upload12()
{
    LogLine("LP_Upload12() begin");
    setWindowTitle(LpText(12000));
    for (const char* group :
         {" >> main menu", " >> search", " >> page16", " >> page17", " >> page17.1", " >> page17.2",
          " >> page17.3", " >> page17.4", " >> page18", " >> page19", " >> page20", " >> export"})
        LogLine(group);
    TranslateForm(this, 1000, 20999);
    LogLine("LP_Upload12() end");
}

void TWizardForm::ShowExportPage(int scope, const std::string& entry)
{
    m_exportScope = scope;
    m_exportEntry = entry;
    show();
    raise();
}
