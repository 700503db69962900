// The differences between an image and a new scan of its disc, or another
// image: the counts, the list of folders and files added (+), removed (-) and
// changed (~), and [Export as text...]. After a rescan the window also says
// what happens to descriptions and offers [Replace the image] (accept) beside
// Cancel; after a comparison it has Close only.
#pragma once

#include "core/catalog/imagediff.h"

#include <QDialog>
#include <QString>

class QListView;
class QPushButton;
class DifferencesModel;

class DifferencesDialog : public QDialog
{
    Q_OBJECT

public:
    enum class Mode
    {
        Rescan,
        Compare,
    };
    // note: under the list (what happens to descriptions); empty for none.
    DifferencesDialog(QWidget* parent, Mode mode, const QString& title, ImageDiff diff,
                      const QString& note);
    ~DifferencesDialog() override;

    // Every line the list shows and the counts, as the export writes them.
    QString text() const;
    // Writes text() to file (temporary file, rename); false, with the user
    // told why, when it could not be written.
    bool exportTo(const QString& file);

    QListView* Differences;
    QPushButton* Export;

private:
    void exportClick();

    DifferencesModel* m_model;
    QString m_counts;
};
