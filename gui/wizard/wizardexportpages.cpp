// HTML export, pages 9 to 12: intro, what to export, where and how, and the
// run with its progress lines and Stop. The work is the export engine's.
#include "base/globals.h"
#include "base/paths.h"
#include "base/stats.h"
#include "core/browse/imagestree.h"
#include "core/export/dataexport.h"
#include "core/export/htmlexport.h"
#include "core/settings/lang.h"
#include "core/settings/settings.h"
#include "gui/translate.h"
#include "gui/widgets/controls.h"
#include "gui/widgets/msgbox.h"
#include "gui/widgets/plaintextedit.h"
#include "gui/wizard/wizardwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Creates the hint below a choice: word-wrapped, grey (#555), 22 pixels in from the left and with
// 4 pixels below.
QLabel* note(QWidget* parent, const char* name, int tag)
{
    auto* label = named(new QLabel(parent), name, tag);
    label->setWordWrap(true);
    label->setContentsMargins(22, 0, 0, 4);
    label->setStyleSheet(QStringLiteral("color: #555;"));
    return label;
}

// A name between a double quote and a blank on each side, as the summary
// page shows its choices.
QString quoted(const QString& text)
{
    // Example: Rock becomes " Rock " wrapped in double quotes.
    return QStringLiteral("\" ") + text + QStringLiteral(" \"");
}

// The progress lines of a run in the page's log box.
class MemoLog : public ExportLog
{
public:
    // The log only points at the edit and does not own it. RunExport creates the log on its own
    // stack frame, so it never outlives Memo3.
    explicit MemoLog(QPlainTextEdit* memo) : m_memo(memo) {}
    void clear() override { m_memo->clear(); }
    void addLine(std::string_view text) override
    {
        // appendPlainText starts a new paragraph, so each call gives its own line.
        m_memo->appendPlainText(
            QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
    void appendToLastLine(std::string_view text) override
    {
        // A separate cursor inserts at the end of the document without a line break, so the text
        // continues the line added last.
        QTextCursor end(m_memo->document());
        end.movePosition(QTextCursor::End);
        end.insertText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }

private:
    QPlainTextEdit* m_memo;
};

} // namespace

void TWizardForm::buildExportPages()
{
    QWidget* intro = PageSheet(WizardPages::ExportAbout);
    // The text is set later by exportLanguage, which finds this label on the ExportAbout sheet by
    // its object name.
    auto* introText = named(new QLabel(intro), "Label14");
    introText->setWordWrap(true);
    introText->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto* introLayout = new QVBoxLayout(intro);
    introLayout->setContentsMargins(16, 12, 16, 4);
    introLayout->addWidget(introText, 1);

    QWidget* what = PageSheet(WizardPages::ExportWhat);
    RadioButton1 = named(new QRadioButton(what), "RadioButton1", 12191);
    ComboBox2 = named(new QComboBox(what), "ComboBox2");
    RadioButton2 = named(new QRadioButton(what), "RadioButton2", 12193);
    ComboBox3 = named(new QComboBox(what), "ComboBox3");
    RadioButton3 = named(new QRadioButton(what), "RadioButton3", 12195);
    // Both lists are at least 30 characters wide, whatever their items.
    for (QComboBox* list : {ComboBox2, ComboBox3}) {
        list->setMinimumContentsLength(30);
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    }
    auto* whatLayout = new QVBoxLayout(what);
    whatLayout->setContentsMargins(16, 12, 16, 4);
    whatLayout->addWidget(RadioButton1);
    whatLayout->addWidget(note(what, "Label15", 12192));
    whatLayout->addWidget(ComboBox2);
    whatLayout->addWidget(RadioButton2);
    whatLayout->addWidget(note(what, "Label16", 12194));
    whatLayout->addWidget(ComboBox3);
    whatLayout->addWidget(RadioButton3);
    whatLayout->addWidget(note(what, "Label17", 12197));
    whatLayout->addStretch(1);

    QWidget* where = PageSheet(WizardPages::ExportWhere);
    auto* kindLabel = named(new QLabel(where), "Label18", 12202);
    Label20 = named(new QLabel(where), "Label20");
    auto* itemLabel = named(new QLabel(where), "Label19", 12201);
    Label21 = named(new QLabel(where), "Label21");
    // Selectable values take the name of the caption beside them.
    Label20->setProperty("nameTag", 12202);
    Label21->setProperty("nameTag", 12201);
    for (QLabel* l : {Label20, Label21}) {
        QFont bold = l->font();
        bold.setBold(true);
        l->setFont(bold);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    auto* folderLabel = named(new QLabel(where), "Label22", 12203);
    Edit3 = named(new QLineEdit(where), "Edit3");
    folderLabel->setBuddy(Edit3);
    Button6 = named(new QPushButton(QStringLiteral("..."), where), "Button6");
    Button6->setAutoDefault(false);
    // The width fits four dots plus 24 pixels, a little more than the three-dot caption needs.
    Button6->setFixedWidth(Button6->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 24);
    auto* formatLabel = named(new QLabel(where), "Label24", 12339);
    ExportFormat = named(new QComboBox(where), "ExportFormat");
    formatLabel->setBuddy(ExportFormat);
    // The item order is the format index that the code reads: 0 is HTML pages, 1 is CSV and 2 is
    // JSON Lines.
    ExportFormat->addItems({LpText(12340), LpText(12341), LpText(12342)});
    Run = named(new QCheckBox(where), "Run", 12204);
    fpf = named(new QCheckBox(where), "fpf", 12207);
    auto* grid = new QGridLayout;
    grid->addWidget(kindLabel, 0, 0);
    grid->addWidget(Label20, 0, 1, 1, 2);
    grid->addWidget(itemLabel, 1, 0);
    grid->addWidget(Label21, 1, 1, 1, 2);
    grid->addWidget(folderLabel, 2, 0);
    grid->addWidget(Edit3, 2, 1);
    grid->addWidget(Button6, 2, 2);
    grid->addWidget(formatLabel, 3, 0);
    grid->addWidget(ExportFormat, 3, 1);
    grid->setColumnStretch(1, 1);
    auto* whereLayout = new QVBoxLayout(where);
    whereLayout->setContentsMargins(16, 12, 16, 4);
    whereLayout->addLayout(grid);
    whereLayout->addWidget(fpf);
    whereLayout->addWidget(Run);
    whereLayout->addSpacing(8);
    auto* ready = named(new QLabel(where), "Label23", 12205);
    ready->setWordWrap(true);
    whereLayout->addWidget(ready);
    whereLayout->addStretch(1);

    QWidget* progress = PageSheet(WizardPages::ExportProgress);
    Memo3 = named(new PlainTextEdit(progress), "Memo3");
    Memo3->setReadOnly(true);
    Button7 = named(new QPushButton(progress), "Button7", 12212);
    Button7->setAutoDefault(false);
    // The button is enabled only while an HTML export is running in RunExport.
    Button7->setEnabled(false);
    auto* stopRow = new QHBoxLayout;
    stopRow->addStretch(1);
    stopRow->addWidget(Button7);
    auto* progressLayout = new QVBoxLayout(progress);
    progressLayout->setContentsMargins(16, 12, 16, 4);
    progressLayout->addWidget(Memo3, 1);
    progressLayout->addLayout(stopRow);
    // A right click on the page runs the export again.
    progress->setContextMenuPolicy(Qt::CustomContextMenu);
    Memo3->setContextMenuPolicy(Qt::CustomContextMenu);
    for (QWidget* w : {progress, static_cast<QWidget*>(Memo3)})
        connect(w, &QWidget::customContextMenuRequested, this, [this] {
            // m_exporter is non-null only during an HTML run, so a right click during that run
            // starts nothing.
            if (!m_exporter)
                RunExport();
        });

    // Choosing from either list selects that list's radio button.
    connect(ComboBox2, &QComboBox::activated, this, [this] { RadioButton1->setChecked(true); });
    connect(ComboBox3, &QComboBox::activated, this, [this] { RadioButton2->setChecked(true); });
    connect(Button6, &QPushButton::clicked, this, &TWizardForm::Button6Click);
    // One page per folder is a choice of HTML pages only.
    connect(ExportFormat, &QComboBox::currentIndexChanged, this,
            [this](int format) { fpf->setEnabled(format == 0); });
    // Stop reaches the engine through m_exporter, which points at RunExport's local exporter only
    // while run is in progress.
    connect(Button7, &QPushButton::clicked, this, [this] {
        if (m_exporter)
            m_exporter->stop();
    });

    // The lists are refilled each time the page shows. This also resets the choice to everything
    // (RadioButton3) unless the images tree preset one.
    m_steps[WizardPages::ExportWhat].show = [this] { fillExportChoices(); };
    m_steps[WizardPages::ExportWhere].show = [this] {
        // The summary repeats the checked radio button's caption. For an image or category it also
        // shows the list's current text; for everything it shows text 12196.
        const int kind = RadioButton1->isChecked()   ? 12191
                         : RadioButton2->isChecked() ? 12193
                                                     : 12195;
        Label20->setText(quoted(LpText(kind)));
        Label21->setText(RadioButton1->isChecked()   ? quoted(ComboBox2->currentText())
                         : RadioButton2->isChecked() ? quoted(ComboBox3->currentText())
                                                     : quoted(LpText(12196)));
    };
    // Showing the progress page starts the export at once, in whichever format is chosen.
    m_steps[WizardPages::ExportProgress].show = [this] { RunExport(); };
}

void TWizardForm::exportLanguage()
{
    PageSheet(WizardPages::ExportAbout)
        ->findChild<QLabel*>(QStringLiteral("Label14"))
        ->setText(LpText(12182) + QStringLiteral(" ") + LpText(12183));
    ComboBox2->setAccessibleName(LpText(12191));
    ComboBox3->setAccessibleName(LpText(12193));
    ExportFormat->setAccessibleName(LpText(12339));
    // Item i gets text 12340 + i, in the same order as the items were added.
    for (int i = 0; i < 3; ++i)
        ExportFormat->setItemText(i, LpText(12340 + i));
    Button6->setAccessibleName(LpText(12206));
    Button6->setToolTip(LpText(12206));
    Memo3->setAccessibleName(LpText(12211));
}

void TWizardForm::fillExportChoices()
{
    statistics().add("WIZ.EXP.S", 1);
    const ExportChoices choices = ListExportChoices(ImagesFolder);
    ComboBox2->clear();
    ComboBox3->clear();
    // Shown with the platform's separator ("/" on Linux); each item keeps the
    // catalogue's own path, which the export reads.
    const std::string slash = ShownSlash();
    // The display text is the shown path, and the Qt::UserRole data is the catalogue path. The
    // export code reads only currentData, never the text.
    for (const std::string& image : choices.Images)
        ComboBox2->addItem(qs(ShownPath(image, slash)), qs(image));
    for (const std::string& category : choices.Categories)
        ComboBox3->addItem(qs(ShownPath(category, slash)), qs(category));
    // The target folder is reset to RootFolder plus a trailing slash every time the page shows.
    Edit3->setText(qs(RootFolder + "/"));
    RadioButton3->setChecked(true);
    // The preset is used once: it is cleared on first use, so a later visit to this page starts
    // again from everything.
    if (!m_exportPreset)
        return;
    // The images tree's choice, found by its exact text (letter case counts:
    // "Rock" and "rock" are two categories).
    m_exportPreset = false;
    const QString entry = qs(m_exportEntry);
    const Qt::MatchFlags exact = Qt::MatchFixedString | Qt::MatchCaseSensitive;
    // Scope 2 selects an image and scope 1 a category. Any other value keeps everything.
    if (m_exportScope == 2) {
        RadioButton1->setChecked(true);
        // If no entry matches, findData returns -1. The list then has no current item while its
        // radio button stays checked.
        ComboBox2->setCurrentIndex(ComboBox2->findData(entry, Qt::UserRole, exact));
    } else if (m_exportScope == 1) {
        RadioButton2->setChecked(true);
        ComboBox3->setCurrentIndex(ComboBox3->findData(entry, Qt::UserRole, exact));
    }
}

void TWizardForm::Button6Click()
{
    const auto folder = KodalFolderDialog::choose(this, LpText(12206), Edit3->text());
    // A cancelled dialog leaves Edit3 unchanged.
    if (folder)
        Edit3->setText(*folder);
}

void TWizardForm::RunExport()
{
    // Any format other than index 0 (HTML) goes to RunDataExport.
    if (ExportFormat->currentIndex() != 0) {
        RunDataExport();
        return;
    }
    ExportRequest request;
    request.Kind = RadioButton1->isChecked()   ? ExportKind::Image
                   : RadioButton2->isChecked() ? ExportKind::Category
                                               : ExportKind::All;
    // Entry is the UserRole catalogue path of the chosen item. It is empty when everything is
    // exported.
    request.Entry = (request.Kind == ExportKind::Image      ? ComboBox2->currentData().toString()
                     : request.Kind == ExportKind::Category ? ComboBox3->currentData().toString()
                                                            : QString())
                        .toStdString();
    request.Folder = Edit3->text().toStdString();
    request.PerFolder = fpf->isChecked();
    request.Run = Run->isChecked();

    // The log and the exporter live on this stack frame. m_exporter must be cleared before the
    // frame ends, and the line after run does that.
    MemoLog log(Memo3);
    HtmlExport exporter(&Templates, imagesTree(), log);
    m_exporter = &exporter;
    Button7->setEnabled(true);
    // Button1 is disabled for the run and enabled again afterwards, whatever the result.
    Button1->setEnabled(false);
    const ExportResult result = exporter.run(request);
    m_exporter = nullptr;
    Button7->setEnabled(false);
    Button1->setEnabled(true);
    if (!result.Ok)
        KodalMessageBox::show(this, QStringLiteral("Kodal"), qs(result.Error),
                              QMessageBox::Critical);
    else if (request.Run && !result.EntryPage.empty() && !result.Stopped && !m_closeAfterScan)
        QDesktopServices::openUrl(QUrl::fromLocalFile(qs(result.EntryPage)));
    // afterScan runs after success, failure and stop alike.
    afterScan();
}

// CSV or JSON Lines: one file in the chosen folder, named after what is
// exported; opened afterwards when asked.
void TWizardForm::RunDataExport()
{
    const bool image = RadioButton1->isChecked();
    const bool category = RadioButton2->isChecked();
    const bool csv = ExportFormat->currentIndex() == 1;
    // The scope is passed as a number: 2 for an image, 1 for a category, 0 for everything. These
    // are the same values m_exportScope uses in fillExportChoices.
    const DataExportPlan plan = PlanDataExport(
        ImagesFolder,
        image      ? 2
        : category ? 1
                   : 0,
        image || category ? ss((image ? ComboBox2 : ComboBox3)->currentData().toString())
                          : std::string(),
        ss(Edit3->text()), csv ? DataFormat::Csv : DataFormat::JsonLines);
    // PlanDataExport chooses the output file, and its name is logged at once as the first line.
    const std::string& file = plan.File;
    Memo3->clear();
    Memo3->appendPlainText(qs(LP_Format(12343, {file})));
    Button1->setEnabled(false);
    // The data export runs to its end under a wait cursor. Button7 stays disabled, so this run
    // cannot be stopped.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const DataExportResult result =
        ExportData(plan.Images, csv ? DataFormat::Csv : DataFormat::JsonLines, file);
    QApplication::restoreOverrideCursor();
    Button1->setEnabled(true);
    // Skipped entries are listed even when the export failed, before the error box appears.
    for (const std::string& skipped : result.Skipped)
        Memo3->appendPlainText(qs(skipped));
    if (!result.Ok) {
        KodalMessageBox::show(this, QStringLiteral("Kodal"), qs(file + ": " + result.Error),
                              QMessageBox::Critical);
    } else {
        // On success the image and row counts are logged. If Run is ticked and m_closeAfterScan is
        // not set, the written file is opened with the platform's default program.
        Memo3->appendPlainText(qs(LP_Format(12344, {result.Images, result.Rows})));
        if (Run->isChecked() && !m_closeAfterScan)
            QDesktopServices::openUrl(QUrl::fromLocalFile(qs(file)));
    }
    // As with HTML, afterScan runs after both outcomes.
    afterScan();
}
