// The borrowers window: every lent disk with its borrower and dates. An entry
// can be changed (through the lend dialog) or deleted (the disk is back); the
// tree's lending icons follow. Its place is kept under "windows/bsystem/".
#pragma once

#include <QDialog>
#include <QPointer>

class QAction;
class QLabel;
class QMenu;
class QStatusBar;
class QTreeView;
class LendingRowsModel;
class LinkLabel;

class TBform : public QDialog
{
    Q_OBJECT

public:
    explicit TBform(QWidget* parent = nullptr);

    // Texts from the language pack (at creation and from LP_Upload).
    void ApplyLanguage();
    // Fills the list, the status line and the reminder date.
    void Get_info();

    void StaticText6Click(); // "[Change]", double click, popup "Change"
    void StaticText2Click(); // "[Delete]", popup "Delete"
    void StaticText3Click(); // "[Close]"
    void helpbuttonClick();

    QTreeView* ListView1;
    LendingRowsModel* Rows;
    QLabel* Label1; // side title
    QLabel* ch_bool;
    QLabel* ch_time;
    LinkLabel* helpbutton;
    LinkLabel* StaticText6;
    LinkLabel* StaticText2;
    LinkLabel* StaticText3;
    QStatusBar* StatusBar1;
    QMenu* PopupMenu1;
    QAction* N1;
    QAction* N2;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int selectedRow() const;
    void updateEnableStates();
    void showCount();
};

// Null once the window is gone.
extern QPointer<TBform> Bform;
