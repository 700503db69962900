/*
 * Shows the search engine's result rows as a five-column table without copying them: the model
 * keeps a reference to the rows and maps each list row to a data index, either directly or through
 * an optional order vector. While a search runs, showNew announces the rows appended since the
 * last call. sortRows then asks the engine for a display order and moves the persistent indexes so
 * that selection and focus stay on their rows. data formats each cell from the engine row, using
 * per-slot path separators cached by slashOf, and the delegate indents the first cell of rows with
 * a positive indent.
 */
#include "gui/search/resultsmodel.h"

#include "base/paths.h"
#include "core/catalog/registry.h"
#include "core/settings/settings.h"
#include "gui/main/icons.h"
#include "gui/widgets/controls.h"

#include <QIcon>
#include <QPainter>
#include <array>

namespace {

constexpr int kColumns = 5;
// The indent of a row, for the delegate.
constexpr int kIndentRole = Qt::UserRole + 1;

// Builds each icon once and keeps it in a function-local array of 14. A number outside 0..13 uses
// entry 8. SEARCH_ICON_IMAGE gets the disc icon, and every other entry comes from fileTypeIcon.
const QIcon& iconOf(int32_t number)
{
    static std::array<QIcon, 14> icons;
    const std::size_t i = number >= 0 && number < 14 ? static_cast<std::size_t>(number) : 8;
    if (icons[i].isNull())
        icons[i] = i == SEARCH_ICON_IMAGE ? KodalIcon("media-optical", "disc")
                                          : fileTypeIcon(static_cast<int32_t>(i));
    return icons[i];
}

} // namespace

SearchResultsModel::SearchResultsModel(SearchResults& rows, QObject* parent)
    : QAbstractTableModel(parent), m_rows(rows)
{}

// The slot must lie in -1..SLOT_COUNT-1, because the entry index is slot + 1, so slot -1 reads
// entry 0. Each entry is looked up once and then served from the cache. An empty SlashOf answer
// falls back to ShownSlash.
const std::string& SearchResultsModel::slashOf(int32_t slot) const
{
    // Read once a search: the rows in view ask for it at every paint.
    if (m_slashes.empty())
        m_slashes.resize(SLOT_COUNT + 1);
    std::string& slash = m_slashes[static_cast<std::size_t>(slot + 1)];
    if (slash.empty())
        slash = slot < 0 ? ShownSlash() : SlashOf(slot);
    if (slash.empty())
        slash = ShownSlash();
    return slash;
}

void SearchResultsModel::clear()
{
    // The separator cache is dropped so that the next search reads the separators afresh.
    m_slashes.clear();
    beginResetModel();
    m_rows.clear();
    m_order.clear();
    m_shown = 0;
    endResetModel();
}

// m_shown is the number of rows the view knows about. For example, with m_shown 3 and 7 engine
// rows, list rows 3..6 are inserted.
void SearchResultsModel::showNew()
{
    const int total = static_cast<int>(m_rows.rows.size());
    if (total <= m_shown)
        return;
    // While an order exists, the new data indices are appended so that m_order keeps one entry per
    // shown row. With no order, list row and data index stay equal.
    beginInsertRows({}, m_shown, total - 1);
    // Rows that arrive after a sort come at the end.
    if (!m_order.empty())
        for (int i = m_shown; i < total; ++i)
            m_order.push_back(static_cast<std::size_t>(i));
    m_shown = total;
    endInsertRows();
}

void SearchResultsModel::sortRows(const SearchSortState& state)
{
    // Showing every row first makes the current order and the new one the same length, so they can
    // be compared entry by entry.
    showNew();
    std::vector<std::size_t> order = SortedSearchOrder(m_rows.rows, state);
    // An empty m_order counts as the identity. For example, no order yet and a new order {0,1,2}
    // means nothing moves and no layout signal is sent.
    bool same = m_order.empty() || m_order.size() == order.size();
    for (std::size_t i = 0; same && i < order.size(); ++i)
        same = order[i] == (m_order.empty() ? i : m_order[i]);
    // The rows often stay where they are (hits in the order found): the
    // view need not lay them out again.
    if (same)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Each persistent index is remembered by its data index before the order changes. A list row
    // outside the list gives -1.
    const QModelIndexList before = persistentIndexList();
    std::vector<int64_t> held;
    held.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& index : before)
        held.push_back(dataIndex(index.row()));
    m_order = std::move(order);
    // Inverts the order. For example, m_order {2,0,1} gives listRowOf {1,2,0}: data row 0 now sits
    // at list row 1.
    std::vector<int> listRowOf(m_order.size());
    for (std::size_t i = 0; i < m_order.size(); ++i)
        listRowOf[m_order[i]] = static_cast<int>(i);
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const int64_t d = held[static_cast<std::size_t>(i)];
        // An index that had no data row becomes invalid, and every other index keeps its column on
        // its row's new list row.
        after << (d < 0 ? QModelIndex()
                        : index(listRowOf[static_cast<std::size_t>(d)], before[i].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int64_t SearchResultsModel::dataIndex(int listRow) const
{
    // Rows past m_shown have not been announced yet, so they count as outside even when the engine
    // already holds them.
    if (listRow < 0 || listRow >= m_shown)
        return -1;
    return m_order.empty() ? listRow
                           : static_cast<int64_t>(m_order[static_cast<std::size_t>(listRow)]);
}

const SearchRow* SearchResultsModel::row(int listRow) const
{
    const int64_t d = dataIndex(listRow);
    return d < 0 ? nullptr : &m_rows.rows[static_cast<std::size_t>(d)];
}

void SearchResultsModel::setCaptions(const QStringList& captions)
{
    m_captions = captions;
    // All five headers are told to redraw, since any caption may have changed.
    emit headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
}

int SearchResultsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_shown;
}

int SearchResultsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant SearchResultsModel::data(const QModelIndex& index, int role) const
{
    const SearchRow* r = row(index.row());
    if (!r)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        switch (index.column()) {
        case 0:
            // The tooltip repeats the display text, so a cell cut off by its column width can
            // still be read in full. The image column uses entry 0, the separator for categories.
            return qs(ShownPath(r->caption, slashOf(r->ref.slot)));
        case 1:
            return qs(ShownPath(m_rows.imageOf(*r), slashOf(-1)));
        case 2:
            return qs(SearchRowSizeText(*r));
        case 3:
            return qs(SearchRowTimeText(*r));
        case 4:
            return qs(r->comment);
        default:
            return {};
        }
    case Qt::DecorationRole:
        if (index.column() == 0)
            return iconOf(r->icon);
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == 2)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::UserRole:
        // UserRole gives the row's own index field as a qlonglong, not the list row.
        return QVariant::fromValue<qlonglong>(static_cast<qlonglong>(r->index));
    case kIndentRole:
        return r->indent;
    default:
        return {};
    }
}

QVariant SearchResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::ToolTipRole))
        return m_captions.value(section);
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole && section == 2)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// Only the first column of a row with a positive indent moves 16 pixels to the right; every other
// cell is painted as given.
void SearchIndentDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    QStyleOptionViewItem shifted(option);
    if (index.column() == 0 && index.data(kIndentRole).toInt() > 0)
        shifted.rect.adjust(16, 0, 0, 0);
    QStyledItemDelegate::paint(painter, shifted, index);
}
