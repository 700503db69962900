#include "gui/wizard/wizardwindow.h"

#include "base/failure.h"
#include "base/globals.h"
#include "base/logs.h"
#include "base/stats.h"
#include "core/create/drives.h"
#include "core/export/htmlexport.h"
#include "core/settings/settings.h"
#include "gui/translate.h"
#include "gui/widgets/accessnames.h"
#include "gui/widgets/controls.h"
#include "gui/widgets/msgbox.h"
#include "gui/widgets/scanprogress.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>

QPointer<TWizardForm> WizardForm;

namespace {

// The sheets by page number, as the page control holds them.
constexpr const char* kSheetNames[WizardPages::Count] = {
    "TabSheet1",  "TabSheet2",  "TabSheet3",  "TabSheet4",  "TabSheet5",  "TabSheet6",
    "TabSheet7",  "TabSheet8",  "TabSheet9",  "TabSheet13", "TabSheet10", "TabSheet14",
    "TabSheet16", "TabSheet17", "TabSheet18", "TabSheet15", "TabSheet11", "TabSheet12",
    "TabSheet19", "TabSheet20", "TabSheet21", "TabSheet22", "TabSheet23", "TabSheet24",
    "TabSheet25", "tsc0",       "tsc1",       "tsc2",       "tsc3",       "tsc4",
    "tsc2b",      "TabSheet27"};

// The window keeps one height whatever the page: pages have no tab strip.
constexpr int kWindowHeight = 430;
constexpr int kWindowWidth = 600;

} // namespace

TWizardForm::TWizardForm(QWidget* parent)
    : QDialog(parent), m_quick(std::make_unique<QuickCreation>(systemDrives()))
{
    setObjectName(QStringLiteral("WizardForm"));
    setDialogFrame(this, FrameClose | FrameMinimize);

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("Panel1"));
    top->setAutoFillBackground(true);
    top->setStyleSheet(QStringLiteral("#Panel1 { background: white; }"));
    auto* picture = new QLabel(top);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(style()->standardIcon(QStyle::SP_DriveCDIcon).pixmap(32, 32));
    Label4 = new QLabel(top);
    Label4->setObjectName(QStringLiteral("Label4"));
    QFont bold = Label4->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    Label4->setFont(bold);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->addWidget(picture);
    topLayout->addWidget(Label4, 1);

    PageControl1 = new QStackedWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    for (int page = 0; page < WizardPages::Count; ++page)
        addSheet(page, kSheetNames[page]);

    auto button = [this](const char* name, int tag) {
        auto* b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        tagged(b, tag);
        b->setAutoDefault(false);
        return b;
    };
    Button1 = button("Button1", 12006);
    Button2 = button("Button2", 12007);
    Button3 = button("Button3", 12008);
    Button2->setDefault(true);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(10, 6, 10, 10);
    bottom->addStretch(1);
    bottom->addWidget(Button1);
    bottom->addWidget(Button2);
    bottom->addSpacing(12);
    bottom->addWidget(Button3);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(top);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(bottom);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(750);
    m_progress = new ScanProgressView([this](const QString& text) {
        (m_progressTarget == ScanTarget::WizardStatus ? StaticText6 : Label33)->setText(text);
    });

    buildMenuPages();
    buildCreatePages();
    buildQuickPages();
    buildQuickOptionPages();
    buildExportPages();
    connect(Button1, &QPushButton::clicked, this, &TWizardForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TWizardForm::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(kWindowWidth, kWindowHeight);
    FormCreate();
}

TWizardForm::~TWizardForm()
{
    delete m_progress;
    kvs_dbDestroy(&Templates);
}

QWidget* TWizardForm::addSheet(int page, const char* name)
{
    auto* sheet = new QWidget(PageControl1);
    sheet->setObjectName(QLatin1String(name));
    PageControl1->insertWidget(page, sheet);
    m_sheets.push_back(sheet);
    return sheet;
}

QWidget* TWizardForm::PageSheet(int page) const
{
    return page >= 0 && page < WizardPages::Count ? m_sheets[static_cast<std::size_t>(page)]
                                                  : nullptr;
}

void TWizardForm::setDriveAccess(DriveAccess& drives)
{
    m_quick = std::make_unique<QuickCreation>(drives);
    m_quick->RunningChanged = [this] { UpdateQuickButtons(); };
}

void TWizardForm::FormCreate()
{
    LogLine("TWizardForm.FormCreate() begin");
    LogLine(" >LP_Upload12()");
    LP_Upload12();
    m_back = -1;
    m_page = 0;
    m_next = -1;
    LogLine(" >Conf12load()");
    Conf12load();
    LogLine(" >SetPage()");
    SetPage(DecodeStartupWizard(Conf.StartupWizard).Page);
    Timer1->stop();
    LoadTemplates();
    LogLine("TWizardForm.FormCreate() end");
}

void TWizardForm::LoadTemplates()
{
    LogLine(" >Load Templates (db*)");
    kvs_dbStart(&Templates);
    kvs_dbCreateDefault(&Templates, 0);

    LogLine(" >Load Templates (check,load)");
    const std::string file = RootFolder + "/" + TemplatesFileName;
    if (!QFileInfo(QString::fromStdString(file)).isFile()) {
        // Without its templates the program is incomplete: say so and stop.
        KodalMessageBox::show(
            nullptr, QStringLiteral("Kodal"),
            QString::fromUtf8(FatalStopMessage.data(), static_cast<int>(FatalStopMessage.size())),
            QMessageBox::Critical);
        ReportFatalStop();
        std::fflush(nullptr);
        std::_Exit(EXIT_FAILURE);
    }
    const int32_t result = kvs_dbLoad(&Templates, file, 3);
    if (result != KVS_OK)
        LogArgs({"[ERROR] Templates store not loaded, code", result});
}

void TWizardForm::Conf12load()
{
    Conf = LoadWizardSettings();
    const WizardStartup startup = DecodeStartupWizard(Conf.StartupWizard);
    CheckBox1->setChecked(startup.BoxTicked);
    fpf->setChecked(Conf.ExportFpf);
    ExportFormat->setCurrentIndex(Conf.ExportFormat);
    Run->setChecked(Conf.ExportRun);
    if (startup.WriteOne)
        ConfWriteInt("startup/wizard", 1);
}

void TWizardForm::Conf12save()
{
    Conf.ExportFpf = fpf->isChecked();
    Conf.ExportFormat = ExportFormat->currentIndex();
    Conf.ExportRun = Run->isChecked();
    SaveWizardSettings(Conf, CheckBox1->isChecked());
}

bool TWizardForm::ShowOnStart() const
{
    return CheckBox1->isChecked();
}

void TWizardForm::LP_Upload12()
{
    LogLine("LP_Upload12() begin");
    setWindowTitle(LpText(12000));
    LogLine(" >> main menu");
    menuLanguage();
    for (const char* group :
         {" >> search", " >> page16", " >> page17", " >> page17.1", " >> page17.2", " >> page17.3",
          " >> page17.4", " >> page18", " >> page19", " >> page20"})
        LogLine(group);
    createLanguage();
    LogLine(" >> export");
    exportLanguage();
    TranslateForm(this, 1000, 20999);
    quickLanguage();
    Label4->setText(QString::fromStdString(WizardPageOf(m_page, m_back, m_next, false).Title));
    NameControls(this);
    LogLine("LP_Upload12() end");
}

void TWizardForm::ShowExportPage(int scope, const std::string& entry)
{
    m_exportScope = scope;
    m_exportEntry = entry;
    m_exportPreset = true;
    SetPage(WizardPages::ExportWhat);
    show();
    raise();
}

void TWizardForm::ShowAtPage(int page)
{
    if (page == WizardPages::QuickSettings)
        freshQuickSet();
    else if (page == WizardPages::CreateSource)
        freshStepSet();
    SetPage(page);
    if (!isVisible())
        exec();
}

void TWizardForm::SetPage(int page)
{
    if (page < 0 || page >= WizardPages::Count)
        return;
    if (page != m_page && m_steps[m_page].hide)
        m_steps[m_page].hide();
    const WizardPageView view =
        WizardPageOf(page, m_back, m_next, ComboBox8->currentIndex() == OptionsSelect);
    Label4->setText(QString::fromStdString(view.Title));
    m_page = page;
    m_back = view.Back;
    m_next = view.Next;
    PageControl1->setCurrentIndex(page);
    Button1->setEnabled(view.BackEnabled);
    Button2->setEnabled(view.NextEnabled);
    if (isVisible() && m_steps[page].show)
        m_steps[page].show();
}

void TWizardForm::Button2Click()
{
    if (m_steps[m_page].forward && !m_steps[m_page].forward())
        return;
    SetPage(m_next);
}

void TWizardForm::Button1Click()
{
    if (m_steps[m_page].backward)
        m_steps[m_page].backward();
    SetPage(m_back);
}

void TWizardForm::showEvent(QShowEvent* event)
{
    // A restore after a minimise (the system's own show and hide) is no new
    // showing: the window keeps its page and the edits not yet applied.
    if (event->spontaneous()) {
        QDialog::showEvent(event);
        return;
    }
    statistics().add("WIZ.S", 1);
    if (QWidget* owner = parentWidget(); owner && owner->isVisible())
        move(owner->geometry().center() - rect().center());
    QDialog::showEvent(event);
    if (m_steps[m_page].show)
        m_steps[m_page].show();
}

void TWizardForm::hideEvent(QHideEvent* event)
{
    // A minimise (the system's own hide) is no closing: the window keeps its
    // page, its running work and the edits not yet applied.
    if (event->spontaneous()) {
        QDialog::hideEvent(event);
        return;
    }
    QDialog::hideEvent(event);
    SetPage(WizardPages::Menu);
}

bool TWizardForm::scanRunsHere() const
{
    return ScanRunning &&
           (m_page == WizardPages::CreateProcess || m_page == WizardPages::QuickScan);
}

void TWizardForm::done(int result)
{
    // A scan is still on the stack: it stops, and the window closes after it.
    if (scanRunsHere()) {
        ScanRunning = false;
        m_closeAfterScan = true;
        return;
    }
    // So is an export: it stops at its next image and the window closes then.
    if (m_exporter) {
        m_exporter->stop();
        m_closeAfterScan = true;
        return;
    }
    FormClose();
    QDialog::done(result);
}

void TWizardForm::afterScan()
{
    if (m_closeAfterScan) {
        m_closeAfterScan = false;
        done(QDialog::Rejected);
    }
}

void TWizardForm::FormClose()
{
    Timer1->stop();
    if (m_page == WizardPages::QuickName)
        m_quick->discard();
    Conf12save();
}

void TWizardForm::ShowScanProgress(ScanTarget target, const QString& text, bool stage)
{
    m_progressTarget = target;
    m_progress->text(text, stage);
}

void TWizardForm::ShowScanCounts(int64_t folders, int64_t files)
{
    m_progress->counts(folders, files);
}
