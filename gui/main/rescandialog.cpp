/*
 * Shows what a rescan would change before the image is replaced: a counts line, a list with one
 * line per difference entry, and a line on the descriptions kept and lost, above Replace and
 * Cancel. entryLine prefixes each entry by its kind and adds the old and new size for a changed
 * entry, with pathLine joining the names into one cleaned line. Replace accepts and Cancel
 * rejects; nothing in this dialog applies the plan.
 */
#include "gui/main/rescandialog.h"

#include "core/catalog/objtext.h"
#include "core/create/rescan.h"
#include "core/settings/lang.h"
#include "gui/translate.h"
#include "gui/widgets/controls.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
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
        out += qs(e.Names[i]);
    }
    // Control characters (below 0x20, and DEL) become spaces, so a name cannot break or disturb
    // its single list line; for example, a tab inside a name shows as a blank.
    for (QChar& c : out)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    // Folders get a trailing slash, added after the cleaning pass.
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
    case DiffKind::Changed:
        // A changed entry reads like "~ docs/a.txt  (old → new)", with both sizes as size texts.
        return QStringLiteral("~ ") + pathLine(e) + QStringLiteral("  (") +
               qs(SizeToText(e.OldSize)) + QStringLiteral(" \u2192 ") + qs(SizeToText(e.NewSize)) +
               QLatin1Char(')');
    case DiffKind::KindChanged:
        // A change of kind shows no sizes.
        return QStringLiteral("~ ") + pathLine(e);
    }
    // This is reached only for a Kind value outside the listed cases, and it yields an empty line.
    return {};
}

} // namespace

RescanDialog::RescanDialog(QWidget* parent, const QString& imageName, const RescanPlan& plan)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("RescanDialog"));
    setDialogFrame(this, FrameClose);
    setWindowTitle(qs(LP_Format(1093, {imageName.toStdString()})));
    resize(560, 420);

    const ImageDiff& diff = plan.Diff;
    auto* counts = new QLabel(
        diff.same() ? LpText(1094) : qs(LP_Format(1069, {diff.Added, diff.Removed, diff.Changed})),
        this);
    counts->setObjectName(QStringLiteral("Counts"));
    counts->setWordWrap(true);

    auto* listLabel = new QLabel(LpText(1092), this);
    Differences = new QListWidget(this);
    Differences->setObjectName(QStringLiteral("Differences"));
    Differences->setAccessibleName(LpText(1092));
    listLabel->setBuddy(Differences);
    Differences->setUniformItemSizes(true);
    for (const DiffEntry& e : diff.Entries)
        Differences->addItem(entryLine(e));
    // The entry list can be shorter than the counted differences, and the rest is summed up in one
    // extra line; for example, 10 added, 2 removed and 0 changed with 8 entries adds a line for 4
    // more.
    const int64_t total = diff.Added + diff.Removed + diff.Changed;
    if (total > static_cast<int64_t>(diff.Entries.size()))
        Differences->addItem(
            qs(LP_Format(1095, {total - static_cast<int64_t>(diff.Entries.size())})));
    // Selecting the first row gives keyboard focus a current item to start from.
    if (Differences->count() > 0)
        Differences->setCurrentRow(0);

    auto* descriptions =
        new QLabel(qs(LP_Format(1090, {plan.DescriptionsKept, plan.DescriptionsLost})), this);
    descriptions->setObjectName(QStringLiteral("Descriptions"));
    descriptions->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* replace = buttons->addButton(LpText(1091), QDialogButtonBox::AcceptRole);
    replace->setObjectName(QStringLiteral("Replace"));
    replace->setDefault(true);
    QPushButton* cancel = buttons->addButton(LpText(2032), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(counts);
    layout->addWidget(listLabel);
    layout->addWidget(Differences, 1);
    layout->addWidget(descriptions);
    layout->addWidget(buttons);
    // Focus starts on the list, so the arrow keys scroll it at once.
    Differences->setFocus();
}
