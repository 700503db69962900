/*
 * Shows a copy of the listed lending entries as a flat table, with one column per caption tag
 * passed in. reload replaces the whole copy under a model reset, which clears the selections in
 * attached views. removeEntry drops one row with the matching remove signals. Texts are built on
 * each data call, so retranslate only has to signal that headers and cells changed. DateOfDateTime
 * and ShortDateText turn the stored day counts into local short dates.
 */
#include "gui/lending/lendingrowsmodel.h"

#include "base/paths.h"
#include "core/lending/lendingflows.h"
#include "core/settings/settings.h"
#include "gui/translate.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QStyle>
#include <cmath>

LendingRowsModel::LendingRowsModel(std::vector<int> captionTags, QObject* parent)
    : QAbstractTableModel(parent), m_captionTags(std::move(captionTags))
{}

void LendingRowsModel::reload()
{
    beginResetModel();
    m_rows = ListedBorrowEntries();
    endResetModel();
}

void LendingRowsModel::removeEntry(int row)
{
    // An out-of-range row, including -1 for no selection, is ignored.
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}

const LendingEntry* LendingRowsModel::entry(int row) const
{
    // Any row outside the copy gives nullptr, and callers treat that as "no entry".
    return row >= 0 && row < rowCount() ? &m_rows[static_cast<std::size_t>(row)] : nullptr;
}

void LendingRowsModel::retranslate()
{
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    // With no rows there is no valid index range, so dataChanged is sent only when rows exist.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int LendingRowsModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int LendingRowsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_captionTags.size());
}

QVariant LendingRowsModel::data(const QModelIndex& index, int role) const
{
    const LendingEntry* e = entry(index.row());
    if (!e)
        return {};
    if (role == Qt::DecorationRole && index.column() == 0)
        return QApplication::style()->standardIcon(QStyle::SP_DriveCDIcon);
    // The tooltip repeats the display text, so values cut off by the column width can still be
    // read.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case 0:
        // Keys are catalogue paths ("Music\disc"): shown with "/" on Linux.
        return QString::fromStdString(ShownPath(e->Disk, ShownSlash()));
    case 1:
        return QString::fromStdString(e->Name);
    case 2:
        return ShortDateText(e->Time1);
    case 3:
        return ShortDateText(e->Time2);
    case 4:
        return LpText(e->Remind ? 15080 : 15081);
    default:
        return {};
    }
}

QVariant LendingRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= columnCount())
        return {};
    return LpText(m_captionTags[static_cast<std::size_t>(section)]);
}

QDate DateOfDateTime(double dateTime)
{
    // Non-finite values, or values beyond 3.0e6 either way, give an invalid QDate. ShortDateText
    // then formats it as an empty string.
    if (!std::isfinite(dateTime) || std::fabs(dateTime) > 3.0e6)
        return {};
    // floor keeps the correct day for negative values: 1.75 gives day 1, 1899-12-31, and -0.5
    // gives day -1, 1899-12-29.
    return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(dateTime)));
}

QString ShortDateText(double dateTime)
{
    return QLocale().toString(DateOfDateTime(dateTime), QLocale::ShortFormat);
}
