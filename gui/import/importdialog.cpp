/*
 * Builds the import window and runs the catalogue reading on a separate std::thread so the window
 * stays responsive. Preview and Import both go through start(dryRun), which launches
 * ImportCatalogue on the thread and starts a 100 ms timer. On each tick, poll reads the atomic
 * progress counters; once m_done is set, finished joins the thread, moves m_result into m_report
 * and fills the list and status text. The GUI reads m_result only after m_done. Any edit to the
 * file or category withdraws Import until a new preview.
 */
#include "gui/import/importdialog.h"

#include "base/globals.h"
#include "core/settings/lang.h"
#include "core/settings/settings.h"
#include "gui/translate.h"
#include "gui/widgets/controls.h"
#include "gui/widgets/msgbox.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

ImportDialog::ImportDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ImportDialog"));
    setDialogFrame(this, FrameClose);
    setWindowTitle(LpText(1124));
    resize(640, 440);

    auto* fileLabel = new QLabel(LpText(1125), this);
    File = new QLineEdit(this);
    File->setObjectName(QStringLiteral("File"));
    File->setAccessibleName(LpText(1125));
    fileLabel->setBuddy(File);
    Browse = new QPushButton(LpText(1126), this);
    Browse->setObjectName(QStringLiteral("Browse"));
    // Browse gives up auto-default so Enter in a field runs the default Preview button instead of
    // opening the file chooser.
    Browse->setAutoDefault(false);
    connect(Browse, &QPushButton::clicked, this, &ImportDialog::chooseFile);

    auto* categoryLabel = new QLabel(LpText(1127), this);
    Category = new QLineEdit(this);
    Category->setObjectName(QStringLiteral("Category"));
    Category->setAccessibleName(LpText(1127));
    categoryLabel->setBuddy(Category);
    Preview = new QPushButton(LpText(1128), this);
    Preview->setObjectName(QStringLiteral("Preview"));
    Preview->setDefault(true);
    connect(Preview, &QPushButton::clicked, this, &ImportDialog::preview);
    // What Import makes is what the preview showed: another file or category
    // needs a preview again.
    for (QLineEdit* field : {File, Category})
        connect(field, &QLineEdit::textEdited, this, [this] {
            // textEdited fires only for the user's own typing, not for setText, so the category
            // that chooseFile fills in does not withdraw Import by itself.
            Import->setEnabled(false);
            Preview->setDefault(true);
        });
    // A file typed by hand gets its category when the field is left.
    connect(File, &QLineEdit::editingFinished, this, [this] {
        // The category is derived only when it is still empty, so a category the user typed is
        // kept; chooseFile instead always overwrites it.
        if (Category->text().isEmpty() && !File->text().isEmpty())
            Category->setText(qs(ImportCategoryOf(ss(File->text()))));
    });

    auto* listLabel = new QLabel(LpText(1131), this);
    Images = new QTreeWidget(this);
    Images->setObjectName(QStringLiteral("Images"));
    Images->setAccessibleName(LpText(1131));
    listLabel->setBuddy(Images);
    Images->setRootIsDecorated(false);
    Images->setUniformRowHeights(true);
    Images->setHeaderLabels({LpText(1114), LpText(1132), LpText(1133), LpText(1134), LpText(1135)});
    Images->header()->setStretchLastSection(false);
    Images->header()->setSectionResizeMode(0, QHeaderView::Stretch);

    Status = new QLabel(this);
    Status->setObjectName(QStringLiteral("Status"));
    Status->setWordWrap(true);
    // The status text can be selected, so an error message or summary can be copied out.
    Status->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setAccessibleName(LpText(2001));
    // The range of 0 to 1000 gives per-mille steps; poll scales read/total onto it.
    Progress->setRange(0, 1000);
    Progress->hide();

    auto* buttons = new QDialogButtonBox(this);
    // The button box's accepted signal is not connected here, so Import acts only through its
    // clicked handler and does not close the dialog.
    Import = buttons->addButton(LpText(1129), QDialogButtonBox::AcceptRole);
    Import->setObjectName(QStringLiteral("Import"));
    Import->setEnabled(false);
    Import->setAutoDefault(false);
    connect(Import, &QPushButton::clicked, this, &ImportDialog::import);
    Stop = buttons->addButton(LpText(1140), QDialogButtonBox::ActionRole);
    Stop->setObjectName(QStringLiteral("Stop"));
    Stop->setAutoDefault(false);
    // Stop only raises the flag; the reading notices it through options.Stop, and finished still
    // runs once the thread sets m_done.
    connect(Stop, &QPushButton::clicked, this, [this] { m_stop = true; });
    Close = buttons->addButton(LpText(2035), QDialogButtonBox::RejectRole);
    Close->setObjectName(QStringLiteral("Close"));
    Close->setAutoDefault(false);
    // Close goes through the reject override, so closing during a read first stops the read.
    connect(Close, &QPushButton::clicked, this, &ImportDialog::reject);

    auto* grid = new QGridLayout;
    grid->addWidget(fileLabel, 0, 0);
    grid->addWidget(File, 0, 1);
    grid->addWidget(Browse, 0, 2);
    grid->addWidget(categoryLabel, 1, 0);
    grid->addWidget(Category, 1, 1);
    grid->addWidget(Preview, 1, 2);
    grid->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(listLabel);
    layout->addWidget(Images, 1);
    layout->addWidget(Status);
    layout->addWidget(Progress);
    layout->addWidget(buttons);

    // The button box shows its buttons as it lays them out: Stop only while reading.
    Stop->hide();

    m_poll = new QTimer(this);
    m_poll->setInterval(100);
    connect(m_poll, &QTimer::timeout, this, &ImportDialog::poll);
    File->setFocus();
}

// The thread captures this and writes m_result and m_done. Setting m_stop lets ImportCatalogue
// return early, and join waits for that before the members are destroyed.
ImportDialog::~ImportDialog()
{
    if (m_thread) {
        m_stop = true;
        m_thread->join();
    }
}

void ImportDialog::chooseFile()
{
    // The chooser starts in the folder remembered under "paths/import". Only the first chosen file
    // is used.
    const QStringList chosen = KodalFileDialog::openFiles(
        this, LpText(1124), QString::fromStdString(ConfReadText("paths/import", "")), LpText(1130));
    if (chosen.isEmpty())
        return;
    const QString file = chosen.first();
    ConfWriteText("paths/import", ss(QFileInfo(file).absolutePath()));
    File->setText(file);
    Category->setText(qs(ImportCategoryOf(ss(file))));
    preview();
}

void ImportDialog::preview()
{
    start(true);
}

void ImportDialog::import()
{
    start(false);
}

void ImportDialog::setBusy(bool busy)
{
    // Close is not in this list and stays usable while busy, which is how reject can stop a
    // running read.
    for (QWidget* w : {static_cast<QWidget*>(File), static_cast<QWidget*>(Browse),
                       static_cast<QWidget*>(Category), static_cast<QWidget*>(Preview),
                       static_cast<QWidget*>(Import)})
        w->setEnabled(!busy);
    Progress->setVisible(busy);
    Stop->setVisible(busy);
    if (busy) {
        Progress->setValue(0);
        // Focus moves to Stop because the fields that might hold it have just been disabled.
        Stop->setFocus();
    }
}

void ImportDialog::start(bool dryRun)
{
    // Only one read runs at a time, and a blank or whitespace-only file name is ignored without a
    // message.
    if (m_thread || File->text().trimmed().isEmpty())
        return;
    m_dryRun = dryRun;
    // m_done must be cleared before the timer starts; otherwise poll would see the previous run's
    // true and finish at once.
    m_done = false;
    m_stop = false;
    m_read = 0;
    m_total = 0;
    ImportOptions options;
    options.ImagesFolder = ImagesFolder;
    options.Category = ss(Category->text().trimmed());
    options.DryRun = dryRun;
    // This callback runs on the reading thread, so it touches only the atomic counters.
    options.Progress = [this](uint64_t read, uint64_t total) {
        m_read = read;
        m_total = total;
    };
    options.Stop = [this] { return m_stop.load(); };
    // The file and options are copied into the thread's lambda, so the thread never reads the line
    // edits.
    const std::string file = ss(File->text().trimmed());
    Images->clear();
    Status->setText(LpText(1138));
    setBusy(true);
    m_thread = std::make_unique<std::thread>([this, file, options] {
        // m_done is stored only after m_result is assigned; the atomic store makes that result
        // visible to the GUI thread that sees m_done true.
        m_result = ImportCatalogue(file, options);
        m_done = true;
    });
    m_poll->start();
}

void ImportDialog::poll()
{
    if (m_done) {
        finished();
        return;
    }
    // total is read once so the zero check and the division use the same value. For example, read
    // 250 of total 1000 gives 250, a quarter of the bar. A total of 0 leaves the bar where it is,
    // and the clamp keeps it at 1000 at most.
    const uint64_t total = m_total;
    if (total > 0)
        Progress->setValue(static_cast<int>(std::min<uint64_t>(1000, m_read * 1000 / total)));
}

void ImportDialog::finished()
{
    m_poll->stop();
    m_thread->join();
    m_thread.reset();
    m_report = std::move(m_result);
    // m_result is reset to an empty report so the next run starts from defaults.
    m_result = ImportReport();
    setBusy(false);
    showReport();
    // Import becomes available only after a successful preview. A successful real import leaves it
    // disabled, so the same file needs a new preview before it can be imported again.
    Import->setEnabled(m_dryRun && m_report.Ok);
    if (m_report.Ok && !m_dryRun) {
        Import->setEnabled(false);
        emit imported();
    }
    if (Import->isEnabled())
        Import->setFocus();
}

// A failed read shows only its error text with an empty list. Otherwise there is one row per
// image, and the folder and file counts are summed for the summary line. The summary uses a
// different text for a preview and for an import, and each skipped reason adds one line with its
// count.
void ImportDialog::showReport()
{
    Images->clear();
    if (!m_report.Ok) {
        Status->setText(qs(m_report.Error));
        return;
    }
    int64_t folders = 0;
    int64_t files = 0;
    for (const ImportedImage& image : m_report.Images) {
        auto* row = new QTreeWidgetItem(Images);
        row->setText(0, oneLineText(image.Name));
        row->setText(1, QString::number(image.Folders));
        row->setText(2, QString::number(image.Files));
        row->setText(3, QString::number(image.Descriptions));
        row->setText(4, qs(image.Borrower));
        for (int c = 1; c <= 3; ++c)
            row->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        folders += image.Folders;
        files += image.Files;
    }
    if (Images->topLevelItemCount() > 0)
        Images->setCurrentItem(Images->topLevelItem(0));
    QString text =
        qs(LP_Format(m_dryRun ? 1136 : 1139, {ImportFormatName(m_report.Format),
                                              static_cast<int64_t>(m_report.Images.size()), folders,
                                              files, m_report.Category}));
    for (const auto& [why, count] : m_report.Skipped)
        text += QLatin1Char('\n') + qs(LP_Format(1137, {count, why}));
    Status->setText(text);
}

void ImportDialog::reject()
{
    // Closing while reading stops the reading first; nothing is made then.
    if (m_thread) {
        // The dialog stays open after the stop. Closing again once the read has finished closes
        // it.
        m_stop = true;
        return;
    }
    QDialog::reject();
}
