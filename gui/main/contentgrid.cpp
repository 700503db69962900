/*
 * Lays out the rows of the model's root as equal cells, placed only by arithmetic on each row
 * number. perLine gives the number of cells in a line from the viewport size, cellRect and rowAt
 * convert between a row and content coordinates, and the scroll bar values are the offsets that
 * turn content coordinates into viewport ones. updateGeometries sizes the scroll bars from the row
 * count, and visibleRows limits painting and selection regions to the rows on screen. moveCursor
 * and setSelection turn keys and rubber-band rectangles into rows. Changes to the model's rows,
 * the current row and the selection are passed on to the accessibility layer.
 */
#include "gui/main/contentgrid.h"

#include "gui/main/contentaccess.h"

#include <QAccessible>
#include <QCursor>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

ContentGrid::ContentGrid(QWidget* parent) : QAbstractItemView(parent)
{
    // With per-pixel scrolling, the scroll bar values are pixel offsets, which horizontalOffset
    // and verticalOffset return unchanged.
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerPixel);
}

void ContentGrid::setModel(QAbstractItemModel* model)
{
    // Every connection from the old model to this view is dropped, so a model no longer shown
    // cannot clear this grid's accessible items.
    if (QAbstractItemModel* old = this->model())
        disconnect(old, nullptr, this, nullptr);
    QAbstractItemView::setModel(model);
    if (!model)
        return;
    // These four signals can change which row has which number, so cached accessible items are
    // dropped. dataChanged is not connected, because rows keep their numbers then.
    const auto forget = [this] { ForgetContentItems(this); };
    connect(model, &QAbstractItemModel::modelReset, this, forget);
    connect(model, &QAbstractItemModel::layoutChanged, this, forget);
    connect(model, &QAbstractItemModel::rowsInserted, this, forget);
    connect(model, &QAbstractItemModel::rowsRemoved, this, forget);
}

void ContentGrid::setGrid(Flow flow, QSize cell, bool iconsAbove)
{
    m_flow = flow;
    // Each side is at least 1 pixel, because perLine, visibleLines, rowAt and visibleRows divide
    // by it.
    m_cell = QSize(std::max(cell.width(), 1), std::max(cell.height(), 1));
    m_iconsAbove = iconsAbove;
    // The old offsets belong to the previous cell size and flow, so scrolling restarts at the
    // beginning.
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    updateGeometries();
    viewport()->update();
}

int ContentGrid::count() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int ContentGrid::perLine() const
{
    // For example, in the Rows flow a viewport 750 pixels wide with cells 100 wide gives 7. A
    // viewport narrower than one cell still gives 1.
    const int across = m_flow == Flow::Rows ? viewport()->width() / m_cell.width()
                                            : viewport()->height() / m_cell.height();
    return std::max(across, 1);
}

int ContentGrid::visibleLines() const
{
    const int lines = m_flow == Flow::Rows ? viewport()->height() / m_cell.height()
                                           : viewport()->width() / m_cell.width();
    return std::max(lines, 1);
}

QRect ContentGrid::cellRect(int row) const
{
    const int n = perLine();
    const int line = row / n;
    const int place = row % n;
    if (m_flow == Flow::Rows)
        return {place * m_cell.width(), line * m_cell.height(), m_cell.width(), m_cell.height()};
    return {line * m_cell.width(), place * m_cell.height(), m_cell.width(), m_cell.height()};
}

int ContentGrid::rowAt(QPoint content, bool clamp) const
{
    const int total = count();
    if (total == 0)
        return -1;
    const int n = perLine();
    const int lines = (total + n - 1) / n;
    // Negative coordinates become -1 explicitly, because integer division would truncate -50/100
    // to 0 and wrongly hit the first cell.
    int x = content.x() < 0 ? -1 : content.x() / m_cell.width();
    int y = content.y() < 0 ? -1 : content.y() / m_cell.height();
    int line = m_flow == Flow::Rows ? y : x;
    int place = m_flow == Flow::Rows ? x : y;
    if (clamp) {
        line = std::clamp(line, 0, lines - 1);
        place = std::clamp(place, 0, n - 1);
    } else if (line < 0 || line >= lines || place < 0 || place >= n) {
        return -1;
    }
    // This is computed in 64 bits before being compared with the row count.
    const long long row = static_cast<long long>(line) * n + place;
    if (row >= total)
        return clamp ? total - 1 : -1;
    return static_cast<int>(row);
}

std::pair<int, int> ContentGrid::visibleRows() const
{
    const int total = count();
    if (total == 0)
        return {0, -1};
    const int n = perLine();
    const int offset = m_flow == Flow::Rows ? verticalOffset() : horizontalOffset();
    const int step = m_flow == Flow::Rows ? m_cell.height() : m_cell.width();
    const int extent = m_flow == Flow::Rows ? viewport()->height() : viewport()->width();
    const long long firstLine = offset / step;
    const long long lastLine = (offset + extent) / step;
    const long long first = firstLine * n;
    const long long last = std::min<long long>((lastLine + 1) * n - 1, total - 1);
    // Capping first at total makes first greater than last when nothing is on screen, so the
    // callers' loops run zero times.
    return {static_cast<int>(std::min<long long>(first, total)), static_cast<int>(last)};
}

QRect ContentGrid::visualRect(const QModelIndex& index) const
{
    // Only column 0 under the root has a cell; the report's other columns, and rows past the end,
    // get an empty rectangle.
    if (!index.isValid() || index.column() != 0 || index.parent() != rootIndex() ||
        index.row() >= count())
        return {};
    return cellRect(index.row()).translated(-horizontalOffset(), -verticalOffset());
}

void ContentGrid::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid() || index.row() >= count())
        return;
    const QRect cell = cellRect(index.row());
    const bool rows = m_flow == Flow::Rows;
    // Only the scroll bar along the flow moves; the cross bar is left where it is.
    QScrollBar* bar = rows ? verticalScrollBar() : horizontalScrollBar();
    const int start = rows ? cell.top() : cell.left();
    const int length = rows ? cell.height() : cell.width();
    const int extent = rows ? viewport()->height() : viewport()->width();
    int value = bar->value();
    switch (hint) {
    case PositionAtTop:
        value = start;
        break;
    case PositionAtBottom:
        value = start + length - extent;
        break;
    case PositionAtCenter:
        value = start - (extent - length) / 2;
        break;
    case EnsureVisible:
        // For example, a cell at 300 with height 60, the bar at 100 and an extent of 200 ends
        // below 300, so the value becomes 160, which puts the cell's bottom edge at the viewport's
        // bottom.
        if (start < value)
            value = start;
        else if (start + length > value + extent)
            value = start + length - extent;
        break;
    }
    // The scroll bar clamps any value outside its range, for example PositionAtTop on the last
    // line.
    bar->setValue(value);
}

QModelIndex ContentGrid::indexAt(const QPoint& point) const
{
    // The point is converted to content coordinates without clamping, so blank space yields an
    // invalid index.
    const int row = rowAt(point + QPoint(horizontalOffset(), verticalOffset()), false);
    return row < 0 ? QModelIndex() : model()->index(row, 0, rootIndex());
}

QModelIndex ContentGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    const int total = count();
    if (total == 0)
        return {};
    const int row = currentIndex().isValid() ? currentIndex().row() : -1;
    // With no current row, any key starts at the first row.
    if (row < 0)
        return model()->index(0, 0, rootIndex());
    const long long n = perLine();
    // A page is every wholly visible cell: cells per line times lines on screen.
    const long long page = n * visibleLines();
    // Along the flow the cursor steps one cell, across it one line.
    const long long along = 1;
    const long long across = n;
    const bool rows = m_flow == Flow::Rows;
    long long next = row;
    switch (action) {
    case MoveLeft:
        next -= rows ? along : across;
        break;
    case MoveRight:
        next += rows ? along : across;
        break;
    case MoveUp:
        next -= rows ? across : along;
        break;
    case MoveDown:
        next += rows ? across : along;
        break;
    case MovePrevious:
        next -= 1;
        break;
    case MoveNext:
        next += 1;
        break;
    case MovePageUp:
        next -= page;
        break;
    case MovePageDown:
        next += page;
        break;
    case MoveHome:
        next = 0;
        break;
    case MoveEnd:
        next = total - 1;
        break;
    }
    // A step across into a line that does not exist stays put; pages and the
    // last partial line stop at the ends.
    if ((action == MoveLeft || action == MoveRight || action == MoveUp || action == MoveDown) &&
        (next < 0 || (next >= total && next / n == row / n)))
        return currentIndex();
    next = std::clamp<long long>(next, 0, total - 1);
    return model()->index(static_cast<int>(next), 0, rootIndex());
}

int ContentGrid::horizontalOffset() const
{
    return horizontalScrollBar()->value();
}

int ContentGrid::verticalOffset() const
{
    return verticalScrollBar()->value();
}

bool ContentGrid::isIndexHidden(const QModelIndex& index) const
{
    // Only column 0 is drawn, so the other columns count as hidden to the base view.
    return index.column() != 0;
}

void ContentGrid::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    if (!selectionModel() || !model())
        return;
    // The rectangle runs from the anchor (a press, or the cell a Shift+click
    // started from) to the pointer: everything between the two in list order
    // is selected, as in a file manager's list.
    const QPoint offset(horizontalOffset(), verticalOffset());
    const QPoint from = rect.topLeft() + offset;
    const QPoint to = rect.bottomRight() + offset;
    // Equal corners mean a click rather than a drag. A click is not clamped, so clicking empty
    // space gives -1, and the command then acts on an empty selection; ClearAndSelect, for
    // example, clears it. Both ends of a drag are clamped, so dragging past the grid reaches the
    // nearest row.
    const bool point = rect.topLeft() == rect.bottomRight();
    const int a = rowAt(from, !point);
    const int b = point ? a : rowAt(to, true);
    if (selectionBehavior() == SelectRows)
        command |= QItemSelectionModel::Rows;
    if (a < 0 || b < 0) {
        selectionModel()->select(QItemSelection(), command);
        return;
    }
    const QModelIndex first = model()->index(std::min(a, b), 0, rootIndex());
    const QModelIndex last = model()->index(std::max(a, b), 0, rootIndex());
    selectionModel()->select(QItemSelection(first, last), command);
}

QRegion ContentGrid::visualRegionForSelection(const QItemSelection& selection) const
{
    // Only cells on screen matter: a selection of a million rows costs a page.
    const auto [first, last] = visibleRows();
    QRegion region;
    for (const QItemSelectionRange& range : selection) {
        // Ranges of other parents, and ranges that start right of column 0, have no cells here.
        if (range.parent() != rootIndex() || range.left() > 0)
            continue;
        const int top = std::max(range.top(), first);
        const int bottom = std::min(range.bottom(), last);
        for (int row = top; row <= bottom; ++row)
            region += visualRect(model()->index(row, 0, rootIndex()));
    }
    return region;
}

void ContentGrid::updateGeometries()
{
    const int total = count();
    const int n = perLine();
    // For example, 1,000,000 rows at 7 per line make 142,858 lines, which at 60 pixels is
    // 8,571,480 pixels. That length is computed in 64 bits, and the range is clamped into int.
    const long long lines = (static_cast<long long>(total) + n - 1) / n;
    const bool rows = m_flow == Flow::Rows;
    const long long length = lines * (rows ? m_cell.height() : m_cell.width());
    const int across = rows ? m_cell.width() : m_cell.height();
    QScrollBar* along = rows ? verticalScrollBar() : horizontalScrollBar();
    QScrollBar* side = rows ? horizontalScrollBar() : verticalScrollBar();
    const int extent = rows ? viewport()->height() : viewport()->width();
    const int sideExtent = rows ? viewport()->width() : viewport()->height();
    along->setRange(0, static_cast<int>(std::clamp<long long>(length - extent, 0, INT32_MAX)));
    along->setPageStep(extent);
    along->setSingleStep(rows ? m_cell.height() : m_cell.width());
    // The cross bar scrolls only when one cell is wider or taller than the viewport across the
    // flow.
    side->setRange(0, std::max(across - sideExtent, 0));
    side->setPageStep(sideExtent);
    side->setSingleStep(std::max(across / 4, 1));
    // The base class is called last, after this grid's own bars are set.
    QAbstractItemView::updateGeometries();
}

void ContentGrid::initViewItemOption(QStyleOptionViewItem* option) const
{
    QAbstractItemView::initViewItemOption(option);
    option->decorationSize = iconSize();
    option->textElideMode = textElideMode();
    // Icons-above cells centre the name under the icon and let it wrap; the other styles put the
    // icon at the left of one line.
    if (m_iconsAbove) {
        option->decorationPosition = QStyleOptionViewItem::Top;
        option->displayAlignment = Qt::AlignHCenter | Qt::AlignTop;
        option->features |= QStyleOptionViewItem::WrapText;
    } else {
        option->decorationPosition = QStyleOptionViewItem::Left;
        option->displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    }
}

void ContentGrid::paintEvent(QPaintEvent* event)
{
    if (!model())
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const bool focus = hasFocus() || viewport()->hasFocus();
    const QModelIndex current = currentIndex();
    QModelIndex hover;
    // The hover row is looked up only when hovering is turned on (ContentList::setHotTrack) and
    // the pointer is over the viewport.
    if (viewport()->testAttribute(Qt::WA_Hover) && viewport()->underMouse())
        hover = indexAt(viewport()->mapFromGlobal(QCursor::pos()));
    const auto [first, last] = visibleRows();
    const QStyle::State base = option.state;
    // Only rows on screen are visited, and each cell outside the damaged area is skipped.
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        // A small gap between cells keeps neighbouring selections apart.
        option.rect = visualRect(index).adjusted(1, 1, -1, -1);
        if (!option.rect.intersects(event->rect()))
            continue;
        option.state = base;
        if (selectionModel() && selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (focus && index == current)
            option.state |= QStyle::State_HasFocus;
        if (index == hover)
            option.state |= QStyle::State_MouseOver;
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

void ContentGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QAbstractItemView::currentChanged(current, previous);
    // The event's child number is the row, the same number GridAccessible::child uses for its
    // items.
    if (QAccessible::isActive() && current.isValid() && hasFocus()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(current.row());
        QAccessible::updateAccessibility(&event);
    }
}

void ContentGrid::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QAbstractItemView::selectionChanged(selected, deselected);
    if (!QAccessible::isActive())
        return;
    // Row by row for a few rows; a big change (select all) is told as one.
    constexpr int kRowsTold = 64;
    int rows = 0;
    for (const QItemSelection* part : {&selected, &deselected})
        for (const QItemSelectionRange& range : *part)
            rows += range.height();
    // For example, selecting all of 1,000 rows sends one SelectionWithin event instead of 1,000
    // SelectionAdd events.
    if (rows > kRowsTold) {
        QAccessibleEvent event(this, QAccessible::SelectionWithin);
        QAccessible::updateAccessibility(&event);
        return;
    }
    const auto tell = [this](const QItemSelection& part, QAccessible::Event kind) {
        for (const QItemSelectionRange& range : part)
            for (int row = range.top(); row <= range.bottom(); ++row) {
                QAccessibleEvent event(this, kind);
                event.setChild(row);
                QAccessible::updateAccessibility(&event);
            }
    };
    tell(selected, QAccessible::SelectionAdd);
    tell(deselected, QAccessible::SelectionRemove);
}
