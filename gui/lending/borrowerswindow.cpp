/*
 * Builds the borrowers dialog. It has a five-column list of lending entries fed by
 * LendingRowsModel, a white side panel with the next reminder date and link labels, a status line
 * with the entry count, and a popup menu. Every Change action (link, popup item, double click,
 * Enter) opens the lend dialog BS_Add for the selected entry's disk and then reloads everything
 * through Get_info. Delete returns the disk and drops just that row. updateEnableStates keeps
 * Change and Delete enabled only while a row is selected, and it runs after each reload or
 * removal.
 */
#include "gui/lending/borrowerswindow.h"

#include "base/logs.h"
#include "base/ui.h"
#include "core/lending/lendingflows.h"
#include "core/settings/lang.h"
#include "gui/lending/lenddialog.h"
#include "gui/lending/lendingrowsmodel.h"
#include "gui/translate.h"
#include "gui/widgets/controls.h"
#include "gui/widgets/helpwindow.h"
#include "gui/widgets/linklabel.h"
#include "gui/widgets/windowplace.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

// Global handle to the borrowers window. QPointer clears itself when the dialog is destroyed, so
// LP_Upload and ShowStartupReminder test it before use.
QPointer<TBform> Bform;

TBform::TBform(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Bform"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setSizeGripEnabled(false);

    // The five caption tags set the model's column count, and the five widths set below follow the
    // same order.
    Rows = new LendingRowsModel({15020, 15021, 15022, 15023, 15024}, this);
    ListView1 = new QTreeView(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setModel(Rows);
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With CustomContextMenu the view emits customContextMenuRequested, and the lambda connected
    // below turns that into the popup menu at the click point.
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    ListView1->header()->setSectionsMovable(false);
    ListView1->header()->setSortIndicatorShown(false);
    int column = 0;
    for (int width : {100, 100, 125, 125, 75})
        ListView1->setColumnWidth(column++, width);
    // The filter lets eventFilter take Enter on the list before the view handles it.
    ListView1->installEventFilter(this);

    auto* side = new QWidget(this);
    side->setObjectName(QStringLiteral("Panel1"));
    side->setFixedWidth(130);
    side->setAutoFillBackground(true);
    // The object-name selector limits the white background to the panel itself, so its child
    // labels and links keep their own styles.
    side->setStyleSheet(QStringLiteral("#Panel1 { background: white; }"));
    Label1 = new QLabel(side);
    Label1->setObjectName(QStringLiteral("Label1"));
    tagged(Label1, 15004);
    Label1->setWordWrap(true);
    QFont title = Label1->font();
    title.setBold(true);
    title.setPointSize(title.pointSize() + 3);
    Label1->setFont(title);
    auto* picture = new QLabel(side);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setAlignment(Qt::AlignCenter);
    picture->setPixmap(style()->standardIcon(QStyle::SP_DriveCDIcon).pixmap(48, 48));
    ch_bool = new QLabel(side);
    ch_bool->setObjectName(QStringLiteral("ch_bool"));
    tagged(ch_bool, 15011);
    ch_time = new QLabel(side);
    ch_time->setObjectName(QStringLiteral("ch_time"));
    QFont bold = ch_time->font();
    bold.setBold(true);
    ch_time->setFont(bold);
    // The buddy ties the reminder caption to the date label it describes.
    ch_bool->setBuddy(ch_time);
    // Builds an empty, named link label on the side panel and gives it its string number.
    auto link = [side](const char* name, int tag) {
        auto* l = new LinkLabel(QString(), side);
        l->setObjectName(QLatin1String(name));
        tagged(l, tag);
        return l;
    };
    helpbutton = link("helpbutton", 2040);
    StaticText6 = link("StaticText6", 15009);
    StaticText2 = link("StaticText2", 15006);
    StaticText3 = link("StaticText3", 15008);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(10, 10, 8, 10);
    sideLayout->setSpacing(6);
    sideLayout->addWidget(Label1);
    sideLayout->addWidget(picture);
    sideLayout->addSpacing(8);
    sideLayout->addWidget(ch_bool);
    sideLayout->addWidget(ch_time);
    sideLayout->addStretch(1);
    for (LinkLabel* l : {helpbutton, StaticText6, StaticText2, StaticText3})
        sideLayout->addWidget(l);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    // The size grip sits on the status bar, because the dialog's own grip is switched off above.
    StatusBar1->setSizeGripEnabled(true);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N1 = PopupMenu1->addAction(QString());
    N1->setObjectName(QStringLiteral("N1"));
    tagged(N1, 15012);
    N2 = PopupMenu1->addAction(QString());
    N2->setObjectName(QStringLiteral("N2"));
    tagged(N2, 15013);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(ListView1, 1);
    body->addWidget(side);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(body, 1);
    layout->addWidget(StatusBar1);

    connect(StaticText6, &LinkLabel::clicked, this, &TBform::StaticText6Click);
    connect(StaticText2, &LinkLabel::clicked, this, &TBform::StaticText2Click);
    connect(StaticText3, &LinkLabel::clicked, this, &TBform::StaticText3Click);
    connect(helpbutton, &LinkLabel::clicked, this, &TBform::helpbuttonClick);
    // The popup items and a double click reuse the link slots, so every way to change or delete an
    // entry goes through one method.
    connect(N1, &QAction::triggered, this, &TBform::StaticText6Click);
    connect(N2, &QAction::triggered, this, &TBform::StaticText2Click);
    connect(ListView1, &QTreeView::doubleClicked, this, &TBform::StaticText6Click);
    // Any selection change re-runs the enable rule, so Change and Delete are off whenever no row
    // is selected.
    connect(ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TBform::updateEnableStates);
    connect(ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PopupMenu1->popup(ListView1->viewport()->mapToGlobal(at));
    });

    // FormCreate: the design size, then the kept place.
    resize(679, 334);
    // This runs after the design size, so a kept place overrides it. done saves under the same
    // "bsystem" key.
    RestoreWindowPlace(this, "bsystem", true);
    // Texts come in before the first enable pass. The model is still empty here, so Change and
    // Delete start disabled.
    ApplyLanguage();
    updateEnableStates();
}

void TBform::ApplyLanguage()
{
    // This is re-run on a language change. The captions and the Remind column read LpText on every
    // data call, so retranslate only has to make the view redraw, and showCount rebuilds the
    // status text in the new language.
    TranslateForm(this, 1000, 20000);
    setWindowTitle(LpText(15000));
    Rows->retranslate();
    ListView1->setAccessibleName(LpText(15000));
    showCount();
}

void TBform::Get_info()
{
    LogLine("Get_info");
    // The reload resets the model, which drops the view's selection. The first row is selected
    // again at the end.
    Rows->reload();
    // Long image paths widen their column rather than being cut.
    ListView1->setColumnWidth(
        0, std::max(100, static_cast<QAbstractItemView*>(ListView1)->sizeHintForColumn(0)));
    showCount();
    // When reminders are off, the caption and the date are both greyed out, but the date is still
    // shown.
    const NextReminder next = NextReminderDate();
    ch_time->setText(ShortDateText(next.checkTime));
    ch_bool->setEnabled(next.enabled);
    ch_time->setEnabled(next.enabled);
    // The row the list shows as current is the one selected, so what looks
    // chosen can be changed or deleted at once.
    if (Rows->rowCount() > 0)
        ListView1->selectionModel()->setCurrentIndex(
            Rows->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // This runs after the selection is set so the enable state matches it. With no rows nothing is
    // selected, and Change and Delete are disabled.
    updateEnableStates();
}

int TBform::selectedRow() const
{
    // Single selection gives at most one selected row. With none the result is -1, which entry()
    // turns into nullptr.
    const QModelIndexList rows = ListView1->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

void TBform::updateEnableStates()
{
    const bool selected = selectedRow() >= 0;
    for (LinkLabel* l : {StaticText6, StaticText2})
        l->setEnabled(selected);
    N1->setEnabled(selected);
    N2->setEnabled(selected);
}

void TBform::showCount()
{
    // The count string is filled with the current row count. For example, four listed entries pass
    // the argument 4.
    StatusBar1->showMessage(
        QString::fromStdString(LP_Format(15010, {static_cast<int32_t>(Rows->rowCount())})));
}

void TBform::StaticText6Click()
{
    // The row is read before Get_info because the reload moves the selection to the first row.
    // Afterwards the same row number is selected again if it still exists: editing row 2 of 4
    // keeps row 2, but if the reload leaves only 2 rows, row 0 stays selected.
    const int row = selectedRow();
    bool changed = false;
    // With no selection or no lend dialog nothing is shown, but the list is still reloaded below.
    if (const LendingEntry* e = Rows->entry(row); e && BS_Add)
        changed = BS_Add->ShowForKey(e->Disk) == QDialog::Accepted;
    Get_info();
    if (row >= 0 && row < Rows->rowCount())
        ListView1->selectionModel()->setCurrentIndex(
            Rows->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Only an accepted dialog has written the lending file, so the rest of the interface is
    // refreshed only then.
    if (changed)
        ui().globalUpdate(); // the tree's lending icons
}

void TBform::StaticText2Click()
{
    // Delete does no reload. ReturnDisk updates the store and removeEntry drops only this row, so
    // the other rows keep their order.
    const int row = selectedRow();
    const LendingEntry* e = Rows->entry(row);
    // With no selected row nothing is returned and nothing changes.
    if (!e)
        return;
    ReturnDisk(e->Disk);
    Rows->removeEntry(row);
    ui().globalUpdate();
    showCount();
    // The removed row took the selection with it, so the enable rule runs again.
    updateEnableStates();
}

void TBform::StaticText3Click()
{
    close();
}

void TBform::helpbuttonClick()
{
    ShowHelpTopic(this, QStringLiteral("BSJump"));
}

void TBform::showEvent(QShowEvent* event)
{
    // A restore after a minimise (the system's own show and hide) is no new
    // showing: the window keeps its page and the edits not yet applied.
    if (event->spontaneous()) {
        QDialog::showEvent(event);
        return;
    }
    // Help is enabled only while the help file exists. This is checked at each deliberate showing.
    helpbutton->setEnabled(HelpFileExists());
    // Each deliberate showing reloads the list, so entries changed while the window was hidden
    // appear.
    Get_info();
    QDialog::showEvent(event);
}

void TBform::done(int result)
{
    // Accept, reject, Escape and closing the window all pass through done, so the place is saved
    // however the window goes.
    SaveWindowPlace(this, "bsystem", true);
    QDialog::done(result);
}

bool TBform::eventFilter(QObject* watched, QEvent* event)
{
    // Enter on a row changes it, as a double click does.
    if (watched == ListView1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            StaticText6Click();
            // The key is consumed, so the view does not also act on it.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
