// The wizard window: a page-by-page guide created once at start. It owns the
// export templates store ("export.kvs" in RootFolder) for the whole run; the
// program cannot run without that file. The page rules live in the engine
// (wizard/wizardsteps.h); the shell is here, the pages in files of their own:
// introduction and main menu (wizardmenupages.cpp), step-by-step creation
// (wizardcreatepages.cpp), quick creation (wizardquickpages.cpp and, for its
// option pages, wizardquickoptions.cpp) and the HTML export pages 9 to 12
// (wizardexportpages.cpp).
#pragma once

#include "base/ui.h"
#include "core/create/quickcreation.h"
#include "core/create/wizardsteps.h"
#include "platform/kvs/kvs.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTimer;
class QToolButton;
class CaseMenu;
class HtmlExport;
class LinkLabel;
class ScanProgressView;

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

    // The entry points: shows the wizard modally at page (-1: where it is),
    // preparing the flow that page begins.
    void ShowAtPage(int page);
    // Shows a page with its title, targets and button states. -1 does nothing.
    void SetPage(int page);
    int CurrentPage() const { return m_page; }
    bool ShowOnStart() const;

    // What a page does when shown, on Next (false refuses) and on Back.
    struct PageStepSet
    {
        std::function<void()> show;
        std::function<bool()> forward;
        std::function<void()> backward;
        std::function<void()> hide;
    };
    PageStepSet& PageSteps(int page) { return m_steps[page]; }
    QWidget* PageSheet(int page) const;

    // Scan progress of targets 1 (status text of page 7) and 2 (page 28).
    void ShowScanProgress(ScanTarget target, const QString& text, bool stage);
    void ShowScanCounts(int64_t folders, int64_t files);

    // The templates store: templates by name at the top level, pictures at
    // fixed nodes.
    KvsDB Templates{};
    // The export options, loaded and saved with the wizard's settings.
    WizardSettings Conf;

    // Frame.
    QLabel* Label4; // title
    QStackedWidget* PageControl1;
    QPushButton* Button1; // Back
    QPushButton* Button2; // Next
    QPushButton* Button3; // Close
    // Page 1.
    QCheckBox* CheckBox1; // show on start
    // Pages 3 to 7.
    QRadioButton* RadioButton4; // drive
    QComboBox* ComboBox6;
    QRadioButton* RadioButton5; // remembered folder
    QRadioButton* RadioButton6; // another folder
    QLineEdit* Edit2;           // image description
    QLineEdit* Edit1;           // file name
    QCheckBox* CheckBox2;       // "Auto"
    QComboBox* ComboBox1;       // image folder
    QPushButton* Button4;       // create a folder
    QCheckBox* CheckBox3;       // AutoDescription
    QCheckBox* CheckBox4;       // one more image (hidden)
    QLabel* StaticText6;        // progress
    QPushButton* Button5;       // Stop
    // Page 26.
    QComboBox* ComboBox7; // drive
    QLineEdit* Edit6;     // creator
    QComboBox* ComboBox8; // scan options
    QCheckBox* CheckBox6; // drive control
    // Page 27.
    QCheckBox* QAutoDiz;
    QCheckBox* QId3;
    QCheckBox* QFilter;
    QCheckBox* QBbs;
    QCheckBox* QInclude;
    QListWidget* QMasks;
    // Page 30.
    QCheckBox* QLimit1;
    QSpinBox* QILimit1;
    QCheckBox* QLimit2;
    QSpinBox* QILimit2;
    QCheckBox* QFileTime;
    QCheckBox* QArchives;
    // Page 28.
    QLabel* Label29;       // status
    QLabel* Label33;       // hint
    QPushButton* Button9;  // Eject
    QPushButton* Button10; // Insert
    QPushButton* Button12; // Abort
    QPushButton* Button11; // Scan
    QTimer* Timer1;        // drive control, 750 ms
    // Page 29.
    QComboBox* ComboBox9; // disc name
    QToolButton* Button14;
    CaseMenu* CaseMenu29;
    QLabel* Label44; // image file name
    QPlainTextEdit* Memo2;
    QComboBox* ComboBox10; // disc folder
    QCheckBox* CheckBox7;  // another disc

    // Pages 10 to 12.
    QRadioButton* RadioButton1; // image export
    QRadioButton* RadioButton2; // folder export
    QRadioButton* RadioButton3; // all images
    QComboBox* ComboBox2;       // images
    QComboBox* ComboBox3;       // categories
    QLabel* Label20;            // summary: export type
    QLabel* Label21;            // summary: what
    QLineEdit* Edit3;           // export folder
    QComboBox* ExportFormat;    // HTML pages, CSV or JSON Lines
    QPushButton* Button6;       // "..."
    QCheckBox* Run;
    QCheckBox* fpf;
    QPlainTextEdit* Memo3; // progress lines
    QPushButton* Button7;  // Stop
    // The export running on page 12; null when none.
    bool ExportRunning() const { return m_exporter != nullptr; }

    // Quick creation's state; its drives can be replaced (tests).
    QuickCreation* Quick() { return m_quick.get(); }
    void setDriveAccess(DriveAccess& drives);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void done(int result) override;

private:
    void FormCreate();
    void LoadTemplates();
    void Conf12load();
    void Conf12save();
    void FormClose();
    void Button1Click();
    void Button2Click();
    bool scanRunsHere() const;
    void afterScan();

    // Pages, built by their files.
    QWidget* addSheet(int page, const char* name);
    void buildMenuPages();
    void buildCreatePages();
    void buildQuickPages();
    void buildQuickOptionPages();
    void menuLanguage();
    void createLanguage();
    void quickLanguage();

    // Quick creation (wizardquickpages.cpp).
    void freshQuickSet();
    void UpdateQuickButtons();
    void Timer1Timer();
    void QuickScan();
    void doorCall(bool open);
    void Button12Click();
    void quickFileLabel();
    void openDriveInFileManager();
    std::string quickDrive() const;

    // Export (wizardexportpages.cpp).
    void buildExportPages();
    void exportLanguage();
    void fillExportChoices();
    void RunExport();
    void RunDataExport();
    void Button6Click();

    // Step-by-step creation (wizardcreatepages.cpp).
    void freshStepSet();
    void Button4Click();
    void Button5Click();

    int m_page = 0;
    int m_back = -1;
    int m_next = -1;
    bool m_closeAfterScan = false;
    std::vector<QWidget*> m_sheets;
    PageStepSet m_steps[WizardPages::Count];
    std::unique_ptr<QuickCreation> m_quick;
    TScanSet m_stepSet;
    std::string m_rememberedFolder;
    std::vector<std::string> m_quickDevices;
    std::vector<std::string> m_stepDrives;
    ScanProgressView* m_progress = nullptr;
    ScanTarget m_progressTarget = ScanTarget::CreateDialog;

    int m_exportScope = 0;
    std::string m_exportEntry;
    bool m_exportPreset = false; // the tree's choice waits for page 10
    HtmlExport* m_exporter = nullptr;
};

// Null once the window is gone.
extern QPointer<TWizardForm> WizardForm;

// Name of the templates store in RootFolder.
inline constexpr const char* TemplatesFileName = "export.kvs";
