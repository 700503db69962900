// The search window's result list as a model over the engine's rows: no item
// per row, so a million hits show and scroll at once. Rows arrive in
// insertion order while a search runs (showNew), and are put in display
// order by the engine's sort afterwards.
#pragma once

#include "core/search/results.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QStyledItemDelegate>
#include <cstddef>
#include <string>
#include <vector>

class SearchResultsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // rows: the window's result list, which the search fills.
    explicit SearchResultsModel(SearchResults& rows, QObject* parent = nullptr);

    // Row count 0 (a new search); the engine's rows are cleared too.
    void clear();
    // Rows the search added since the last call join the list.
    void showNew();
    // Display order by the sort state; selection and focus follow their rows.
    void sortRows(const SearchSortState& state);

    // The engine's row at a list row; nullptr outside the list.
    const SearchRow* row(int listRow) const;
    // The engine's row index (the row's data value) at a list row; -1 outside.
    int64_t dataIndex(int listRow) const;

    void setCaptions(const QStringList& captions);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    // The separator shown for a slot's paths (index slot + 1; 0: categories).
    const std::string& slashOf(int32_t slot) const;

    SearchResults& m_rows;
    mutable std::vector<std::string> m_slashes;
    std::vector<std::size_t> m_order; // display order; empty: insertion order
    int m_shown = 0;
    QStringList m_captions;
};

// Indents the Path cell of rows grouped under their image.
class SearchIndentDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
