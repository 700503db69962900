// The lending reminder, shown at start when a lent disk is due: the disks
// still lent and when to remind next. However it closes, the choice becomes
// the next reminder; "[Borrowers...]" asks for the borrowers window after it.
#pragma once

#include <QDialog>
#include <QPointer>

class QComboBox;
class QLabel;
class QTreeView;
class LendingRowsModel;
class LinkLabel;

class TBS_Q : public QDialog
{
    Q_OBJECT

public:
    explicit TBS_Q(QWidget* parent = nullptr);

    // Texts from the language pack (at creation and from LP_Upload).
    void ApplyLanguage();

    void StaticText3Click(); // "[Ok]"
    void StaticText2Click(); // "[Borrowers...]"
    void helpbuttonClick();

    QLabel* Label2; // heading above the list
    QTreeView* ListView1;
    LendingRowsModel* Rows;
    QComboBox* ComboBox1; // when to remind next
    LinkLabel* helpbutton;
    LinkLabel* StaticText2;
    LinkLabel* StaticText3;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void fillChoices();
};

// Null once the window is gone.
extern QPointer<TBS_Q> BS_Q;

// The start-up step: the reminder window when the lending store says one is
// due, then the borrowers window when the reminder asked for it.
void ShowStartupReminder();
