// The rows of the borrowers and reminder windows as a model over the lending
// entries they list: the borrowers window shows five columns (image,
// borrower, lent, return date, remind), the reminder window three (image,
// borrower, lent). Dates are the date part in the short date format.
#pragma once

#include "core/lending/lendingstore.h"

#include <QAbstractTableModel>
#include <QDate>
#include <vector>

class LendingRowsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // Column captions by string number (15020 ... or 15070 ...).
    LendingRowsModel(std::vector<int> captionTags, QObject* parent = nullptr);

    // Reads the listed entries again.
    void reload();
    void removeEntry(int row);
    const LendingEntry* entry(int row) const;
    // The captions after a language change.
    void retranslate();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<int> m_captionTags;
    std::vector<LendingEntry> m_rows;
};

// A date-time (days since 1899-12-30, local) as its date.
QDate DateOfDateTime(double dateTime);
// The date part in the system's short date format.
QString ShortDateText(double dateTime);
