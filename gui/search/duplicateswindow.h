// The duplicates window (Commands › Duplicates...): files that are likely the
// same across the images of a place, by name and size or by size and content
// checksum, biggest wasted space first, each group opening into its copies
// with the image each is on; Go to shows a copy in the main window.
#pragma once

#include "core/search/duplicates.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTreeView;
class DuplicatesModel;

class DuplicatesWindow : public QDialog
{
    Q_OBJECT

public:
    explicit DuplicatesWindow(QWidget* parent);
    ~DuplicatesWindow() override;

    // Loads the images of the chosen place that are not loaded yet (they stay
    // loaded, as after a search) and lists the groups.
    void find();
    // Shows the selected copy (or a group's first copy) in the main window
    // and closes; false when no copy is selected.
    bool goToSelected();
    const Duplicates& found() const;

    QComboBox* Where;
    QSpinBox* MinSize; // KB
    QComboBox* AlikeBy;
    QPushButton* Find;
    QTreeView* Groups;
    QPushButton* GoTo;
    QLabel* Status;

private:
    DuplicatesModel* m_model;
};
