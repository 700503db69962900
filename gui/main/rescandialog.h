// What a rescan found, before anything is written: the counts, the list of
// folders and files added (+), removed (-) and changed (~), and what happens
// to descriptions. [Replace the image] accepts, Cancel or Escape drops the
// new scan.
#pragma once

#include <QDialog>

struct RescanPlan;
class QListWidget;

class RescanDialog : public QDialog
{
    Q_OBJECT

public:
    RescanDialog(QWidget* parent, const QString& imageName, const RescanPlan& plan);

    QListWidget* Differences;
};
