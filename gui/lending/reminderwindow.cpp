/*
 * Builds the lending reminder dialog: a warning heading above a three-column list of the listed
 * lending entries, and a side panel with the choice of when to remind next and the link labels.
 * Each deliberate showing reloads the list and resets the choice to its first item. done passes
 * the chosen index to ApplyReminderChoice however the dialog closes. The Borrowers link only sets
 * Lending.BorrowersRequest and accepts. ShowStartupReminder opens the borrowers window after the
 * reminder's exec returns, then clears the flag.
 */
#include "gui/lending/reminderwindow.h"

#include "base/logs.h"
#include "core/lending/lendingflows.h"
#include "gui/lending/borrowerswindow.h"
#include "gui/lending/lendingrowsmodel.h"
#include "gui/translate.h"
#include "gui/widgets/controls.h"
#include "gui/widgets/helpwindow.h"
#include "gui/widgets/linklabel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QShowEvent>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

// Global handle to the reminder. ShowStartupReminder and LP_Upload test it before use.
QPointer<TBS_Q> BS_Q;

TBS_Q::TBS_Q(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BS_Q"));
    setDialogFrame(this, FrameClose);

    auto* mark = new QLabel(this);
    mark->setObjectName(QStringLiteral("Image1"));
    mark->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    tagged(Label2, 15063);
    QFont heading = Label2->font();
    heading.setBold(true);
    heading.setPointSize(heading.pointSize() + 1);
    Label2->setFont(heading);

    // Three caption tags give three columns, and the three widths below match them.
    Rows = new LendingRowsModel({15070, 15071, 15072}, this);
    ListView1 = new QTreeView(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setModel(Rows);
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    int column = 0;
    for (int width : {100, 90, 120})
        ListView1->setColumnWidth(column++, width);
    ListView1->setMinimumSize(330, 160);
    // The heading is the list's buddy, and ApplyLanguage also gives its text to the list as the
    // accessible name.
    Label2->setBuddy(ListView1);

    auto* side = new QWidget(this);
    side->setObjectName(QStringLiteral("Panel1"));
    side->setAutoFillBackground(true);
    side->setStyleSheet(QStringLiteral("#Panel1 { background: white; }"));
    auto* remind = new QLabel(side);
    remind->setObjectName(QStringLiteral("Label1"));
    tagged(remind, 15061);
    ComboBox1 = new QComboBox(side);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    remind->setBuddy(ComboBox1);
    auto link = [side](const char* name, int tag) {
        auto* l = new LinkLabel(QString(), side);
        l->setObjectName(QLatin1String(name));
        tagged(l, tag);
        return l;
    };
    helpbutton = link("helpbutton", 2030);
    StaticText2 = link("StaticText2", 15062);
    StaticText3 = link("StaticText3", 2041);
    QFont bold = StaticText3->font();
    bold.setBold(true);
    StaticText3->setFont(bold);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(10, 10, 10, 10);
    sideLayout->addWidget(remind);
    sideLayout->addWidget(ComboBox1);
    sideLayout->addStretch(1);
    sideLayout->addWidget(helpbutton);
    sideLayout->addWidget(StaticText2);
    sideLayout->addWidget(StaticText3);

    auto* top = new QHBoxLayout;
    top->addWidget(mark);
    top->addWidget(Label2, 1);
    auto* left = new QVBoxLayout;
    left->setContentsMargins(8, 8, 0, 8);
    left->addLayout(top);
    left->addWidget(ListView1, 1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(left, 1);
    layout->addWidget(side);

    connect(StaticText3, &LinkLabel::clicked, this, &TBS_Q::StaticText3Click);
    connect(StaticText2, &LinkLabel::clicked, this, &TBS_Q::StaticText2Click);
    connect(helpbutton, &LinkLabel::clicked, this, &TBS_Q::helpbuttonClick);

    ApplyLanguage();
}

void TBS_Q::ApplyLanguage()
{
    TranslateForm(this, 1000, 20000);
    setWindowTitle(LpText(15060));
    Rows->retranslate();
    // This is read after TranslateForm, so the name follows the heading's current text.
    ListView1->setAccessibleName(Label2->text());
    fillChoices();
}

void TBS_Q::fillChoices()
{
    // clear drops the current index, so the index is saved and set again after the choice texts
    // are refilled.
    const int chosen = ComboBox1->currentIndex();
    ComboBox1->clear();
    for (const std::string& text : ReminderChoiceTexts())
        ComboBox1->addItem(QString::fromStdString(text));
    ComboBox1->setCurrentIndex(chosen);
}

void TBS_Q::showEvent(QShowEvent* event)
{
    // A restore after a minimise (the system's own show and hide) is no new
    // showing: the window keeps its page and the edits not yet applied.
    if (event->spontaneous()) {
        QDialog::showEvent(event);
        return;
    }
    // Only deliberate showings reload, so the list reflects the store at the moment the reminder
    // opens.
    Rows->reload();
    ListView1->setColumnWidth(
        0, std::max(100, static_cast<QAbstractItemView*>(ListView1)->sizeHintForColumn(0)));
    // Each showing starts at the first choice, not the one left from an earlier showing.
    ComboBox1->setCurrentIndex(0);
    helpbutton->setEnabled(HelpFileExists());
    QDialog::showEvent(event);
    // Focus moves to the choice after the base show, so keys change when to remind next.
    ComboBox1->setFocus();
}

void TBS_Q::StaticText3Click()
{
    ApplyReminderChoice(ComboBox1->currentIndex());
    accept();
}

void TBS_Q::StaticText2Click()
{
    // Only the flag is set here. The borrowers window opens from ShowStartupReminder after this
    // exec has returned, so the two dialogs never run at the same time.
    Lending.BorrowersRequest = true;
    accept();
}

void TBS_Q::helpbuttonClick()
{
    ShowHelpTopic(this, QStringLiteral("BSStartUpJump"));
}

void TBS_Q::done(int result)
{
    // FormClose: however the window goes, the choice is the next reminder.
    ApplyReminderChoice(ComboBox1->currentIndex());
    // The choice is applied before the base class ends the dialog, for accept, reject and window
    // close alike.
    QDialog::done(result);
}

void ShowStartupReminder()
{
    // The reminder runs only when BS_showquick is true and the dialog exists. exec blocks until it
    // closes, so the flag checked next reflects what was clicked there.
    if (BS_showquick() && BS_Q) {
        LogLine("[INFO] A lending reminder is due");
        BS_Q->exec();
    }
    if (Lending.BorrowersRequest) {
        if (Bform)
            Bform->exec();
        // The flag is cleared even if no borrowers window exists, so a request never carries past
        // this step.
        Lending.BorrowersRequest = false;
    }
}
