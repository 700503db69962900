/*
 * Finds duplicate files across catalogue images and lists them as groups with their copies below.
 * find resolves the chosen place to image files and loads any image not yet loaded into a free
 * slot. It then runs FindDuplicates over the loaded slots with the minimum size and the chosen
 * key, and hands the result to DuplicatesModel, which owns it and builds the texts on request.
 * goToSelected maps the current row back to a copy, asks SearchGoTo where to show it, moves the
 * main window's list there and closes the dialog.
 */
#include "gui/search/duplicateswindow.h"

#include "base/globals.h"
#include "base/paths.h"
#include "base/ui.h"
#include "core/catalog/objtext.h"
#include "core/catalog/registry.h"
#include "core/search/imagesearch.h"
#include "core/search/results.h"
#include "core/settings/lang.h"
#include "core/settings/settings.h"
#include "gui/main/contentlist.h"
#include "gui/main/mainwindow.h"
#include "gui/translate.h"
#include "gui/widgets/controls.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The column order must match kHeaderTexts and the switch cases in data.
enum Column
{
    ColName,
    ColImage,
    ColSize,
    ColCopies,
    ColWasted,
    ColumnCount
};

// Language-pack text ids for the headers, indexed by Column.
constexpr int kHeaderTexts[ColumnCount] = {1113, 1114, 1115, 1116, 1117};

// The image as the tree names it: its place below the Images folder without
// the ending.
QString imageText(int32_t slot)
{
    // An unloaded slot gives an empty image cell.
    if (!IsSlotLoaded(slot))
        return {};
    std::string rel = RelativeToImages(Slots[slot].ImageFile);
    rel = ExcludeLeadingSeparators(rel, SepBoth);
    // For example, "Backups/disk1.fsi.kvs" becomes "Backups/disk1", while a name that is only the
    // ending stays as it is.
    constexpr std::string_view ending = ".fsi.kvs";
    if (rel.size() > ending.size() && rel.ends_with(ending))
        rel.resize(rel.size() - ending.size());
    return qs(rel);
}

} // namespace

// Groups as top rows, their copies below them; texts made when painted, so
// a hundred thousand groups list at once. A copy row's internal id is its
// group's index + 1; a group row's is 0.
class DuplicatesModel : public QAbstractItemModel
{
public:
    explicit DuplicatesModel(QObject* parent) : QAbstractItemModel(parent) {}

    void setGroups(Duplicates groups)
    {
        // Rows removed and inserted rather than a reset: screen readers are
        // told of the new rows that way.
        if (!m_found.Groups.empty()) {
            // rowCount is read before the groups are cleared, so the removed range covers all the
            // old rows.
            beginRemoveRows({}, 0, rowCount() - 1);
            m_found = Duplicates();
            endRemoveRows();
        }
        // An empty result leaves the model empty after the removal.
        if (groups.Groups.empty())
            return;
        // The inserted range is capped like rowCount, since Qt rows are int; the groups are moved
        // in between begin and end, as Qt requires when the row count changes.
        beginInsertRows(
            {}, 0, static_cast<int>(std::min<std::size_t>(groups.Groups.size(), INT32_MAX)) - 1);
        m_found = std::move(groups);
        endInsertRows();
    }
    const Duplicates& found() const { return m_found; }

    // The group and copy of a row (copy -1 for a group row).
    std::pair<int, int> place(const QModelIndex& index) const
    {
        if (!index.isValid())
            return {-1, -1};
        // Group rows carry id 0, so their row is the group index; a copy row's id minus one is its
        // group, and its row is the copy index. For example, id 5 at row 2 is copy 2 of group 4.
        if (index.internalId() == 0)
            return {index.row(), -1};
        return {static_cast<int>(index.internalId() - 1), index.row()};
    }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override
    {
        if (row < 0 || column < 0 || column >= ColumnCount)
            return {};
        if (!parent.isValid())
            return row < static_cast<int>(m_found.Groups.size())
                       ? createIndex(row, column, quintptr{0})
                       : QModelIndex();
        // Copies have no children, so only group rows act as parents.
        if (parent.internalId() != 0)
            return {};
        // A group's copy count bounds its child rows.
        const uint32_t count = m_found.Groups[static_cast<std::size_t>(parent.row())].Count;
        return row < static_cast<int>(count)
                   ? createIndex(row, column, static_cast<quintptr>(parent.row()) + 1)
                   : QModelIndex();
    }

    QModelIndex parent(const QModelIndex& child) const override
    {
        if (!child.isValid() || child.internalId() == 0)
            return {};
        // A copy's parent is its group row in column 0, rebuilt from the id.
        return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr{0});
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        if (!parent.isValid())
            return static_cast<int>(std::min<std::size_t>(m_found.Groups.size(), INT32_MAX));
        // Only column 0 of a group has children, so each group shows one expandable cell.
        if (parent.internalId() != 0 || parent.column() != 0)
            return 0;
        return static_cast<int>(m_found.Groups[static_cast<std::size_t>(parent.row())].Count);
    }

    int columnCount(const QModelIndex& = {}) const override { return ColumnCount; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
            section >= ColumnCount)
            return {};
        return LpText(kHeaderTexts[section]);
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // The accessible text role gets the same text as the display role, for screen readers.
        if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
            return {};
        const auto [g, c] = place(index);
        if (g < 0 || g >= static_cast<int>(m_found.Groups.size()))
            return {};
        const DuplicateGroup& group = m_found.Groups[static_cast<std::size_t>(g)];
        // Group rows fill the name, size, copies and wasted columns, and leave the image column
        // empty.
        if (c < 0) {
            switch (index.column()) {
            case ColName:
                return oneLineText(m_found.name(group));
            case ColSize:
                return qs(SizeToText(group.Size));
            case ColCopies:
                return QString::number(group.Count);
            case ColWasted:
                return qs(SizeToText(group.wasted()));
            default:
                return {};
            }
        }
        // Copy rows fill only the name and image columns.
        const DuplicateCopy& copy = m_found.copies(group)[static_cast<std::size_t>(c)];
        switch (index.column()) {
        case ColName:
            return oneLineText(m_found.path(copy));
        case ColImage:
            return imageText(copy.Slot);
        default:
            return {};
        }
    }

private:
    Duplicates m_found;
};

DuplicatesWindow::DuplicatesWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DuplicatesWindow"));
    setDialogFrame(this, FrameClose);
    setWindowTitle(LpText(1104));
    resize(720, 480);

    auto* whereLabel = new QLabel(LpText(1105), this);
    Where = new QComboBox(this);
    Where->setObjectName(QStringLiteral("Where"));
    Where->setAccessibleName(LpText(1105));
    whereLabel->setBuddy(Where);
    // The Where list shows each path with the shown slash, but keeps the logical entry as item
    // data, which find reads back.
    const std::string slash = ShownSlash();
    for (const std::string& entry : BuildWhereList(ImagesFolder))
        Where->addItem(qs(ShownPath(entry, slash)), qs(entry));

    auto* sizeLabel = new QLabel(LpText(1106), this);
    MinSize = new QSpinBox(this);
    MinSize->setObjectName(QStringLiteral("MinSize"));
    MinSize->setAccessibleName(LpText(1106));
    // The value is in KiB, and the upper bound keeps value × 1024 far inside int64.
    MinSize->setRange(0, 1 << 30);
    // The last minimum size is restored, with 1 KiB as the default passed to the read.
    MinSize->setValue(ConfReadInt("windows/duplicates/minkb", 1));
    sizeLabel->setBuddy(MinSize);

    auto* byLabel = new QLabel(LpText(1107), this);
    AlikeBy = new QComboBox(this);
    AlikeBy->setObjectName(QStringLiteral("AlikeBy"));
    AlikeBy->setAccessibleName(LpText(1107));
    // Item order matters: index 1 selects size and checksum in find, and any other index selects
    // name and size.
    AlikeBy->addItem(LpText(1108));
    AlikeBy->addItem(LpText(1109));
    byLabel->setBuddy(AlikeBy);

    Find = new QPushButton(LpText(1110), this);
    Find->setObjectName(QStringLiteral("Find"));
    Find->setDefault(true);
    connect(Find, &QPushButton::clicked, this, &DuplicatesWindow::find);

    m_model = new DuplicatesModel(this);
    auto* listLabel = new QLabel(LpText(1112), this);
    Groups = new QTreeView(this);
    Groups->setObjectName(QStringLiteral("Groups"));
    Groups->setAccessibleName(LpText(1112));
    listLabel->setBuddy(Groups);
    Groups->setModel(m_model);
    Groups->setUniformRowHeights(true);
    Groups->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Groups->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Only the name column stretches; the others keep their width.
    Groups->header()->setStretchLastSection(false);
    Groups->header()->setSectionResizeMode(ColName, QHeaderView::Stretch);
    // Enter or a double click on a copy goes to it; on a group it opens.
    connect(Groups, &QTreeView::activated, this, [this](const QModelIndex& index) {
        // The second member of place is the copy index, which is -1 on group rows.
        if (m_model->place(index).second >= 0)
            goToSelected();
    });

    Status = new QLabel(this);
    Status->setObjectName(QStringLiteral("Status"));
    Status->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(this);
    GoTo = buttons->addButton(LpText(1111), QDialogButtonBox::ActionRole);
    GoTo->setObjectName(QStringLiteral("GoTo"));
    // Neither button is auto-default, so Enter keeps going to Find, the default button.
    GoTo->setAutoDefault(false);
    connect(GoTo, &QPushButton::clicked, this, &DuplicatesWindow::goToSelected);
    QPushButton* close = buttons->addButton(LpText(2035), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("Close"));
    close->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* grid = new QGridLayout;
    grid->addWidget(whereLabel, 0, 0);
    grid->addWidget(Where, 0, 1, 1, 3);
    grid->addWidget(sizeLabel, 1, 0);
    grid->addWidget(MinSize, 1, 1);
    grid->addWidget(byLabel, 1, 2);
    grid->addWidget(AlikeBy, 1, 3);
    grid->addWidget(Find, 1, 4);
    grid->setColumnStretch(3, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(listLabel);
    layout->addWidget(Groups, 1);
    layout->addWidget(Status);
    layout->addWidget(buttons);
    Where->setFocus();
}

DuplicatesWindow::~DuplicatesWindow() = default;

const Duplicates& DuplicatesWindow::found() const
{
    return m_model->found();
}

void DuplicatesWindow::find()
{
    // The value is saved before searching, so it is kept even when nothing is found.
    ConfWriteInt("windows/duplicates/minkb", MinSize->value());
    Status->setText(LpText(1119));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString whereData = Where->currentData().toString();
    // An entry without item data falls back to its shown text, converted back to a logical path.
    const std::string where = whereData.isEmpty()
                                  ? LogicalFromShown(ss(Where->currentText()), ShownSlash())
                                  : ss(whereData);
    std::vector<int32_t> chosen;
    int32_t failed = 0;
    for (const std::string& file : SearchPlaceFiles(where)) {
        // Images already in a slot are reused, and the others load into the first free slot;
        // LOADFSI_ALREADY also counts as success, with found giving the slot.
        int32_t slot = FindLoadedImage(file);
        if (slot < 0) {
            const int32_t free = FirstFreeSlot();
            int32_t found = -1;
            // With no free slot the file counts as failed and no load is tried.
            const int32_t loaded = free >= 0 ? LoadFSI(file, free, &found) : LOADFSI_NO_SLOT;
            if (loaded == LOADFSI_OK || loaded == LOADFSI_ALREADY)
                slot = found;
        }
        // Every file left without a loaded slot adds to failed, which the status line reports.
        if (IsSlotLoaded(slot))
            chosen.push_back(slot);
        else
            ++failed;
    }
    // The images loaded here join the main window's list.
    ui().updateImagesCombo();
    const DuplicateKey key =
        AlikeBy->currentIndex() == 1 ? DuplicateKey::SizeAndChecksum : DuplicateKey::NameAndSize;
    // MinSize is in KiB and is widened to int64 before the multiplication, so a value of 1 gives
    // 1024 bytes.
    Duplicates found = FindDuplicates(chosen, static_cast<int64_t>(MinSize->value()) * 1024, key);
    int64_t wasted = 0;
    // The total wasted space is summed before the result is moved into the model.
    for (const DuplicateGroup& g : found.Groups)
        wasted += g.wasted();
    const std::size_t count = found.Groups.size();
    m_model->setGroups(std::move(found));
    // The status gives the group count and the total wasted size, plus a failure count when some
    // images could not be loaded.
    QString status = qs(LP_Format(1118, {static_cast<int64_t>(count), SizeToText(wasted)}));
    if (failed > 0)
        status += QLatin1Char(' ') + qs(LP_Format(1120, {failed}));
    Status->setText(status);
    // With any group found, the first one is made current and the tree is focused, ready for the
    // keyboard.
    if (m_model->rowCount() > 0) {
        Groups->setCurrentIndex(m_model->index(0, 0));
        Groups->setFocus();
    }
    // This pairs with the override at the start; nothing in between returns early.
    QApplication::restoreOverrideCursor();
}

bool DuplicatesWindow::goToSelected()
{
    auto [g, c] = m_model->place(Groups->currentIndex());
    if (g < 0)
        return false;
    const Duplicates& found = m_model->found();
    const DuplicateCopy& copy = found.copies(
        found.Groups[static_cast<std::size_t>(g)])[static_cast<std::size_t>(c < 0 ? 0 : c)];
    // The caption is the copy's path with a leading backslash and every '/' turned into a
    // backslash, so "a/b.txt" gives "\a\b.txt".
    std::string caption = "\\" + found.path(copy);
    for (char& ch : caption)
        if (ch == '/')
            ch = '\\';
    const SearchGoToTarget target =
        SearchGoTo(ResultRef{static_cast<uint16_t>(copy.Slot), copy.Object}, caption);
    // When the target can't be resolved or the main list is gone, false is returned and the dialog
    // stays open.
    if (!target.ok || !Form3)
        return false;
    // The panel changes only when the target is in another image, and it is refreshed either way.
    if (CurrentImage != target.slot)
        ui().changePanel(target.slot);
    ui().updatePanel();
    // Only a positive select value is looked up, and a negative row from rowOf leaves the list's
    // focus where it is.
    if (target.select > 0) {
        const int32_t row = Form3->ListV0->rows().rowOf(target.select);
        if (row >= 0)
            Form3->ListV0->focusRow(row);
    }
    // Focus moves to the list view before the dialog closes.
    Form3->ListV0->currentView()->setFocus();
    accept();
    return true;
}
