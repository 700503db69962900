/*
 * Shows an ImageDiff as a counts line, a list of differences, an optional note and mode-dependent
 * buttons. DifferencesModel takes ownership of the diff and formats each row only when the view
 * asks for it; text() walks the same rows through line(), so an export matches the list row for
 * row. exportClick asks for a file starting in the documents folder, and exportTo writes it
 * through replaceFile, showing the failure message in a warning box. In Rescan mode the accept
 * button means replace; Compare mode offers only a reject button.
 */
#include "gui/main/differencesdialog.h"

#include "core/catalog/objtext.h"
#include "core/settings/lang.h"
#include "gui/translate.h"
#include "gui/widgets/controls.h"
#include "gui/widgets/msgbox.h"
#include "platform/io/atomicfile.h"

#include <QAbstractListModel>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

// A path inside the image as a line: names joined by "/", control
// characters shown as blanks.
QString pathLine(const DiffEntry& e)
{
    QString out;
    for (std::size_t i = 0; i < e.Names.size(); ++i) {
        if (i > 0)
            out += QLatin1Char('/');
        out += oneLineText(e.Names[i]);
    }
    // A folder ends with a slash: names {"music", "rock"} on a folder give "music/rock/".
    if (e.Folder)
        out += QLatin1Char('/');
    return out;
}

QString entryLine(const DiffEntry& e)
{
    switch (e.Kind) {
    case DiffKind::Added:
        return QStringLiteral("+ ") + pathLine(e);
    case DiffKind::Removed:
        return QStringLiteral("- ") + pathLine(e);
    // Only a size change shows sizes, as "old → new"; a change of kind shows the path alone.
    case DiffKind::Changed:
        return QStringLiteral("~ ") + pathLine(e) + QStringLiteral("  (") +
               qs(SizeToText(e.OldSize)) + QStringLiteral(" \u2192 ") + qs(SizeToText(e.NewSize)) +
               QLatin1Char(')');
    case DiffKind::KindChanged:
        return QStringLiteral("~ ") + pathLine(e);
    }
    // Reached only for a kind the switch does not handle, which gives an empty line.
    return {};
}

} // namespace

// The differences as list rows, texts made when asked for, so a list of a
// million differences opens at once. Differences counted but not kept end in
// one "... and N more" row.
class DifferencesModel : public QAbstractListModel
{
public:
    DifferencesModel(QObject* parent, ImageDiff diff)
        : QAbstractListModel(parent), m_diff(std::move(diff))
    {
        // Entries may hold fewer than all counted differences: 3 added, 2 removed and 5 changed
        // with 7 entries give 3 more; the max keeps it at 0 if entries outnumber the counts.
        const int64_t total = m_diff.Added + m_diff.Removed + m_diff.Changed;
        m_more = std::max<int64_t>(0, total - static_cast<int64_t>(m_diff.Entries.size()));
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        if (parent.isValid())
            return 0;
        // One extra row holds the "more" summary; the count is capped at INT32_MAX because Qt
        // counts rows in int.
        const std::size_t rows = m_diff.Entries.size() + (m_more > 0 ? 1 : 0);
        return static_cast<int>(std::min<std::size_t>(rows, INT32_MAX));
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // The accessible text is the same line, so a screen reader reads what is shown.
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
            return {};
        return line(static_cast<std::size_t>(index.row()));
    }

    QString line(std::size_t row) const
    {
        // Any row past the entries is the summary row.
        if (row < m_diff.Entries.size())
            return entryLine(m_diff.Entries[row]);
        return qs(LP_Format(1095, {m_more}));
    }

    const ImageDiff& diff() const { return m_diff; }

private:
    ImageDiff m_diff;
    int64_t m_more = 0;
};

DifferencesDialog::DifferencesDialog(QWidget* parent, Mode mode, const QString& title,
                                     ImageDiff diff, const QString& note)
    : QDialog(parent)
{
    setObjectName(mode == Mode::Rescan ? QStringLiteral("RescanDialog")
                                       : QStringLiteral("DifferencesDialog"));
    setDialogFrame(this, FrameClose);
    setWindowTitle(title);
    resize(560, 420);

    // The counts are read here because the diff is moved into the model just below.
    m_counts =
        diff.same() ? LpText(1094) : qs(LP_Format(1069, {diff.Added, diff.Removed, diff.Changed}));
    auto* counts = new QLabel(m_counts, this);
    counts->setObjectName(QStringLiteral("Counts"));
    counts->setWordWrap(true);

    m_model = new DifferencesModel(this, std::move(diff));
    auto* listLabel = new QLabel(LpText(1092), this);
    Differences = new QListView(this);
    Differences->setObjectName(QStringLiteral("Differences"));
    Differences->setAccessibleName(LpText(1092));
    listLabel->setBuddy(Differences);
    Differences->setUniformItemSizes(true);
    Differences->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Differences->setModel(m_model);
    // A current first row gives the keyboard a starting item.
    if (m_model->rowCount() > 0)
        Differences->setCurrentIndex(m_model->index(0));

    auto* buttons = new QDialogButtonBox(this);
    Export = buttons->addButton(LpText(1100), QDialogButtonBox::ActionRole);
    Export->setObjectName(QStringLiteral("Export"));
    // Not auto-default, so Enter reaches the Close or Replace default button even when Export has
    // focus.
    Export->setAutoDefault(false);
    connect(Export, &QPushButton::clicked, this, &DifferencesDialog::exportClick);
    if (mode == Mode::Rescan) {
        QPushButton* replace = buttons->addButton(LpText(1091), QDialogButtonBox::AcceptRole);
        replace->setObjectName(QStringLiteral("Replace"));
        replace->setDefault(true);
        QPushButton* cancel = buttons->addButton(LpText(2032), QDialogButtonBox::RejectRole);
        cancel->setObjectName(QStringLiteral("Cancel"));
    } else {
        QPushButton* close = buttons->addButton(LpText(2035), QDialogButtonBox::RejectRole);
        close->setObjectName(QStringLiteral("Close"));
        close->setDefault(true);
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(counts);
    layout->addWidget(listLabel);
    layout->addWidget(Differences, 1);
    if (!note.isEmpty()) {
        auto* noteLabel = new QLabel(note, this);
        noteLabel->setObjectName(QStringLiteral("Descriptions"));
        noteLabel->setWordWrap(true);
        layout->addWidget(noteLabel);
    }
    layout->addWidget(buttons);
    Differences->setFocus();
}

DifferencesDialog::~DifferencesDialog() = default;

QString DifferencesDialog::text() const
{
    QString out;
    // rowCount includes the summary row, so the export ends with it, then the counts line.
    const std::size_t rows = static_cast<std::size_t>(m_model->rowCount());
    for (std::size_t row = 0; row < rows; ++row) {
        out += m_model->line(row);
        out += QLatin1Char('\n');
    }
    out += m_counts;
    out += QLatin1Char('\n');
    return out;
}

bool DifferencesDialog::exportTo(const QString& file)
{
    // The text is written as the UTF-8 bytes toStdString produces.
    const FileResult written = replaceFile(ss(file), text().toStdString());
    if (written.ok())
        return true;
    KodalMessageBox::show(this, windowTitle(), qs(written.message), QMessageBox::Warning);
    return false;
}

void DifferencesDialog::exportClick()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString file =
        KodalFileDialog::saveFile(this, LpText(1100), folder, LpText(1101), QStringLiteral("txt"));
    // An empty name means the user cancelled.
    if (!file.isEmpty())
        exportTo(file);
}
