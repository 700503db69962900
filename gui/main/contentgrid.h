// The content list's icon, small-icon and list styles: a grid of equal cells
// whose places are computed from the row number, so a folder of a million
// files costs the view nothing per row (QListView keeps a position for every
// item and lays them all out again after each sort).
#pragma once

#include <QAbstractItemView>
#include <utility>

class ContentGrid : public QAbstractItemView
{
    Q_OBJECT

public:
    // Rows: cells run left to right and wrap into lines that scroll down (the
    // icon styles). Columns: cells run down and wrap into columns that scroll
    // across (the list style).
    enum class Flow
    {
        Rows,
        Columns
    };

    explicit ContentGrid(QWidget* parent = nullptr);

    void setGrid(Flow flow, QSize cell, bool iconsAbove);
    Flow flow() const { return m_flow; }
    QSize cellSize() const { return m_cell; }

    void setModel(QAbstractItemModel* model) override;
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void paintEvent(QPaintEvent* event) override;
    void initViewItemOption(QStyleOptionViewItem* option) const override;
    // A screen reader is told which row has the focus and which rows were
    // selected or unselected.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

private:
    int count() const;
    // Cells in one line (a row of the Rows flow, a column of the Columns flow).
    int perLine() const;
    // Lines wholly visible at once (at least one).
    int visibleLines() const;
    // A cell's rectangle in content coordinates (before scrolling).
    QRect cellRect(int row) const;
    // The row of the cell under a content point, clamped into the grid when
    // clamp is set; -1 otherwise when no cell is there.
    int rowAt(QPoint content, bool clamp) const;
    // First and last row with a cell in the viewport (first > last: none).
    std::pair<int, int> visibleRows() const;

    Flow m_flow = Flow::Rows;
    QSize m_cell{100, 60};
    bool m_iconsAbove = true;
};
