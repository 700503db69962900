#include "core/import/import.h"
#include "core/lending/lendingstore.h"

int32_t RecordImportLoans(const ImportReport& report)
{
    int32_t lent = 0;
    for (const ImportedImage& image : report.Images) {
        if (image.Borrower.empty() || image.File.empty())
            continue;
        // The lending list names a disc by its image's place below the
        // Images folder, backslashes between the names.
        std::string disk = report.Category + "/" + image.Name;
        for (char& c : disk)
            if (c == '/')
                c = '\\';
        Lending.Current = LendingEntry{disk, image.Borrower, LendingNow(), 0.0, false};
        Borrow(BORROW_ADD);
        AddHistoryName(image.Borrower);
        ++lent;
    }
    return lent;
}
