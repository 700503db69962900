/*
 * Shows a folder's rows, held in a three-column table model, through two views stacked in one
 * widget: the ContentGrid for the icon, small-icon and list styles, and a table for the report
 * style. Both views share the model and the report's selection model, so a change of style keeps
 * the selection and the current row. setViewStyle chooses which view is on top, and currentView
 * names it for the rest of the class and for the accessibility layer. data() reads cells from
 * m_rows by row number on each call, refill resets the model, and sortRows carries persistent
 * indexes to their new rows. Clicks, header clicks and keys from both views become this widget's
 * signals and its key callback.
 */
#include "gui/main/contentlist.h"

#include "core/settings/lang.h"
#include "gui/main/contentaccess.h"
#include "gui/main/contentgrid.h"
#include "gui/main/icons.h"
#include "gui/widgets/controls.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>

namespace {

// The report style: Home and End go to the first and last row, as in a file
// manager, not to the first and last column.
class ReportView : public QTableView
{
public:
    explicit ReportView(QWidget* parent) : QTableView(parent) {}

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        // QTableView goes to the first or last row when Ctrl is held, so Ctrl is added before the
        // base class is called.
        if (action == MoveHome || action == MoveEnd)
            modifiers |= Qt::ControlModifier;
        return QTableView::moveCursor(action, modifiers);
    }
};

} // namespace

// ---- Model ------------------------------------------------------------------------

ContentModel::ContentModel(QObject* parent) : QAbstractTableModel(parent) {}

int ContentModel::rowCount(const QModelIndex& parent) const
{
    // The model is a flat table: any valid parent has no rows.
    return parent.isValid() ? 0 : m_rows.count();
}

int ContentModel::columnCount(const QModelIndex& parent) const
{
    // Every model has three columns. data() treats the name and size columns specially and answers
    // every other column with the description.
    return parent.isValid() ? 0 : 3;
}

QVariant ContentModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int column = index.column();
    // Sizes line up on the right; names follow the view (centred under icons).
    if (role == Qt::TextAlignmentRole)
        return column == LV_COLUMN_SIZE ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    // Only display, decoration and accessible text are served; every other role is empty, and only
    // the name column has an icon.
    if (role != Qt::DisplayRole && role != Qt::DecorationRole && role != Qt::AccessibleTextRole)
        return {};
    if (role == Qt::DecorationRole && column != LV_COLUMN_NAME)
        return {};
    ListCells cells;
    // Each call, for any role, reads the whole row's cells from m_rows.
    m_rows.cells(index.row(), cells);
    if (role == Qt::DecorationRole)
        return fileTypeIcon(cells.icon);
    switch (column) {
    case LV_COLUMN_NAME:
        // An archive's row says it can be entered, to the eye and to a screen reader.
        if (cells.archive)
            return role == Qt::AccessibleTextRole ? qs(LP_Format(1062, {cells.name}))
                                                  : qs(cells.name + " ›");
        return qs(cells.name);
    case LV_COLUMN_SIZE:
        return qs(cells.size);
    default:
        return qs(cells.description);
    }
}

QVariant ContentModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    // A section with no caption gets an empty value.
    if (role == Qt::DisplayRole)
        return m_captions.value(section);
    if (role == Qt::TextAlignmentRole && section == LV_COLUMN_SIZE)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

void ContentModel::setCaptions(const QStringList& captions)
{
    m_captions = captions;
    // All three column sections are announced as changed, whichever captions actually differ.
    emit headerDataChanged(Qt::Horizontal, 0, 2);
}

void ContentModel::refill(int32_t slot)
{
    // The reset makes both views drop every index. It also makes ContentGrid drop its cached
    // accessible items.
    beginResetModel();
    m_rows.fill(slot);
    endResetModel();
}

void ContentModel::sortRows(ListSort sort)
{
    // Without a sort mode, or with fewer than two rows, the order cannot change, so no layout
    // signals are sent.
    if (sort.mode == LV_SORT_NONE || m_rows.count() < 2)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int32_t> moved;
    m_rows.sort(sort, &moved);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& i : before) {
        const auto old = static_cast<std::size_t>(i.row());
        // moved maps each old row number to its new one. For example, with moved {2, 0, 1}, a
        // selected row 0 becomes row 2. Persistent indexes beyond the map are turned invalid.
        after.append(old < moved.size() ? index(moved[old], i.column()) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ContentModel::rowChanged(int row)
{
    // Row numbers outside the model are ignored; a valid row is redrawn across all three columns.
    if (row >= 0 && row < m_rows.count())
        emit dataChanged(index(row, 0), index(row, 2));
}

// ---- Views ------------------------------------------------------------------------

ContentList::ContentList(QWidget* parent)
    : QStackedWidget(parent), m_model(new ContentModel(this)), m_list(new ContentGrid(this)),
      m_report(new ReportView(this))
{
    setObjectName(QStringLiteral("ListV0"));
    // This runs before either view exists, so both get their interfaces from the factory.
    InstallContentAccessibles();

    // Fixed row heights and a grid of equal cells: the views show a million
    // rows without asking each for its size or keeping a place for it.
    m_list->setObjectName(QStringLiteral("ListV0Icons"));
    m_list->setModel(m_model);
    m_list->setTextElideMode(Qt::ElideRight);

    m_report->setObjectName(QStringLiteral("ListV0Report"));
    m_report->setModel(m_model);
    // The report's selection model exists only after its setModel call above. Handing the same
    // selection model to the grid makes selection and the current row one state for both views.
    m_list->setSelectionModel(m_report->selectionModel());
    m_report->setShowGrid(false);
    m_report->setWordWrap(false);
    m_report->setCornerButtonEnabled(false);
    m_report->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_report->verticalHeader()->hide();
    m_report->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // With a fixed row height, the table never asks the rows for their sizes.
    m_report->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    QHeaderView* header = m_report->horizontalHeader();
    header->setMinimumSectionSize(5);
    header->setStretchLastSection(false);
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_report->setColumnWidth(0, 180);
    m_report->setColumnWidth(1, 64);
    m_report->setColumnWidth(2, 335);

    // Both views get the same settings: extended selection of whole rows, no editing, Tab leaves
    // the list, and this widget filters their keys.
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(m_list), static_cast<QAbstractItemView*>(m_report)}) {
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setTabKeyNavigation(false);
        view->installEventFilter(this);
        addWidget(view);
        connect(view, &QAbstractItemView::doubleClicked, this,
                [this](const QModelIndex& i) { emit rowActivated(i.row()); });
        connect(view, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) {
            emit rowClicked(i.row());
            // With hot tracking on, a single click also activates the row.
            if (m_hotTrack)
                emit rowActivated(i.row());
        });
    }
    connect(header, &QHeaderView::sectionClicked, this, &ContentList::columnClicked);
    // One connection covers both views, because they share this selection model.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ContentList::selectionChanged);
    setViewStyle(VIEW_ICONS);
}

QItemSelectionModel* ContentList::selectionModel() const
{
    return m_report->selectionModel();
}

QAbstractItemView* ContentList::currentView() const
{
    return m_style == VIEW_REPORT ? static_cast<QAbstractItemView*>(m_report)
                                  : static_cast<QAbstractItemView*>(m_list);
}

void ContentList::setViewStyle(int32_t style)
{
    // This is read before m_style changes, so it refers to the view that was on top.
    const bool hadFocus = currentView()->hasFocus();
    m_style = std::clamp(style, VIEW_ICONS, VIEW_REPORT);
    const int line = fontMetrics().height();
    switch (m_style) {
    case VIEW_ICONS:
        m_list->setIconSize(QSize(32, 32));
        // For example, with a 16-pixel font line this gives 112×76 cells for icons, 192×22 for
        // small icons and 224×20 for the list style. The report style leaves the grid untouched.
        m_list->setGrid(ContentGrid::Flow::Rows, QSize(line * 7, 32 + line * 2 + 12), true);
        break;
    case VIEW_SMALL_ICONS:
        m_list->setIconSize(QSize(16, 16));
        m_list->setGrid(ContentGrid::Flow::Rows, QSize(line * 12, std::max(line, 16) + 6), false);
        break;
    case VIEW_LIST:
        m_list->setIconSize(QSize(16, 16));
        m_list->setGrid(ContentGrid::Flow::Columns, QSize(line * 14, std::max(line, 16) + 4),
                        false);
        break;
    default:
        break;
    }
    m_report->setIconSize(QSize(16, 16));
    setCurrentWidget(currentView());
    if (hadFocus)
        currentView()->setFocus();
    // The current row, which both views share, is brought into view in the new style.
    const QModelIndex current = selectionModel()->currentIndex();
    if (current.isValid())
        currentView()->scrollTo(current);
}

int ContentList::columnWidth(int column) const
{
    return m_report->columnWidth(column);
}

void ContentList::setColumnWidth(int column, int width)
{
    m_report->setColumnWidth(column, width);
}

void ContentList::setGridLines(bool on)
{
    m_report->setShowGrid(on);
}

void ContentList::setRowSelect(bool on)
{
    // This affects only the report view; the grid always selects whole rows.
    m_report->setSelectionBehavior(on ? QAbstractItemView::SelectRows
                                      : QAbstractItemView::SelectItems);
}

void ContentList::setHotTrack(bool on)
{
    m_hotTrack = on;
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(m_list), static_cast<QAbstractItemView*>(m_report)}) {
        // Mouse tracking and hover let ContentGrid::paintEvent mark the row under the pointer.
        view->setMouseTracking(on);
        view->viewport()->setAttribute(Qt::WA_Hover, on);
    }
}

bool ContentList::hasSelection() const
{
    return selectionModel()->hasSelection();
}

std::vector<std::pair<int32_t, int32_t>> ContentList::selectedRanges() const
{
    std::vector<std::pair<int32_t, int32_t>> ranges;
    for (const QItemSelectionRange& r : selectionModel()->selection())
        ranges.emplace_back(r.top(), r.bottom());
    // Ranges of single cells (no row select) may repeat rows: merge them.
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<int32_t, int32_t>> merged;
    for (const auto& r : ranges) {
        if (!merged.empty() && r.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, r.second);
        else
            merged.push_back(r);
    }
    return merged;
}

int32_t ContentList::focusedRow() const
{
    const QModelIndex current = selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void ContentList::focusRow(int32_t row)
{
    // Rows outside the model are ignored, and the selection is left as it was.
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QModelIndex index = m_model->index(row, 0);
    // The row becomes current and the only selected row.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
    if (m_style == VIEW_REPORT) {
        // The row 24 pixels below the top, the columns from the left.
        QScrollBar* bar = m_report->verticalScrollBar();
        // rowViewportPosition is measured from the viewport's top, so adding it to the current
        // value gives the row's content position. For example, with the value at 300 and the row
        // shown at 120, the bar moves to 396.
        bar->setValue(bar->value() + m_report->rowViewportPosition(row) - 24);
        m_report->horizontalScrollBar()->setValue(0);
    } else {
        m_list->scrollTo(index, QAbstractItemView::PositionAtTop);
    }
}

void ContentList::selectAllRows()
{
    // The selection model is shared, so selecting everything in the view on top selects it for
    // both.
    currentView()->selectAll();
}

bool ContentList::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Keys the window's menus also hold go to the list while it has focus.
        if (event->type() == QEvent::ShortcutOverride) {
            const bool own = key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace ||
                             (key->modifiers() == Qt::ControlModifier &&
                              (key->key() == Qt::Key_F || key->key() == Qt::Key_A)) ||
                             (key->modifiers() == Qt::AltModifier &&
                              (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter));
            // Accepting the ShortcutOverride makes Qt deliver the key to the list as a KeyPress
            // instead of firing the menu shortcut. Returning false lets the event continue to the
            // view.
            if (own)
                event->accept();
            return false;
        }
        // The key callback, when set, can take a key press and stop the view from handling it.
        if (m_keys && m_keys(key))
            return true;
    }
    return QStackedWidget::eventFilter(watched, event);
}
