// The content list ListV0: one table model over the engine's rows (read on
// demand, no item per row) shown by two views that share its selection: a
// grid for the icon, small-icon and list styles and a table for the
// report style.
#pragma once

#include "core/browse/contentpanel.h"

#include <QAbstractTableModel>
#include <QStackedWidget>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

class QAbstractItemView;
class QItemSelectionModel;
class QKeyEvent;
class ContentGrid;
class QTableView;

class ContentModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit ContentModel(QObject* parent = nullptr);

    ContentRows& rows() { return m_rows; }
    const ContentRows& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Header captions (with their sort marks).
    void setCaptions(const QStringList& captions);
    QString caption(int column) const { return m_captions.value(column); }

    // The rows of slot's current folder (-1: none).
    void refill(int32_t slot);
    // Sorts; selection and focus follow their rows.
    void sortRows(ListSort sort);
    // A row whose cells changed (folder size, comment).
    void rowChanged(int row);

private:
    ContentRows m_rows;
    QStringList m_captions;
};

class ContentList : public QStackedWidget
{
    Q_OBJECT

public:
    explicit ContentList(QWidget* parent = nullptr);

    ContentModel* model() const { return m_model; }
    ContentRows& rows() { return m_model->rows(); }
    QItemSelectionModel* selectionModel() const;
    QAbstractItemView* currentView() const;
    ContentGrid* listView() const { return m_list; }
    QTableView* reportView() const { return m_report; }

    void setViewStyle(int32_t style);
    int32_t viewStyle() const { return m_style; }
    int columnWidth(int column) const;
    void setColumnWidth(int column, int width);
    void setGridLines(bool on);
    void setRowSelect(bool on);
    void setHotTrack(bool on);

    bool hasSelection() const;
    // Selected rows as [first, last] ranges, in row order.
    std::vector<std::pair<int32_t, int32_t>> selectedRanges() const;
    // The focused row; -1 when none.
    int32_t focusedRow() const;
    // Focuses row, selects it alone, and scrolls it near the top.
    void focusRow(int32_t row);
    void selectAllRows();

    // Keys the window handles itself (Enter, Backspace, Delete, Ctrl+A,
    // Ctrl+F, Alt+Enter); true when taken.
    using KeyHandler = std::function<bool(QKeyEvent*)>;
    void setKeyHandler(KeyHandler handler) { m_keys = std::move(handler); }

signals:
    void rowActivated(int row); // double click (or one click with hot tracking)
    void rowClicked(int row);
    void columnClicked(int column);
    void selectionChanged();
    void leftByFocus(); // focus went to another widget

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ContentModel* m_model;
    ContentGrid* m_list;
    QTableView* m_report;
    KeyHandler m_keys;
    int32_t m_style = VIEW_ICONS;
    bool m_hotTrack = false;
};
