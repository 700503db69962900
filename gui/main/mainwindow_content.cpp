// The main window's content side and information pane: the navigation bar,
// the images list, the path label and the content list ListV0 with its
// sorting, view styles, folder navigation and idle folder sizes; the object
// information and the comment memo under the tree.
#include "base/globals.h"
#include "base/logs.h"
#include "base/text.h"
#include "core/browse/filecommands.h"
#include "core/catalog/fsi.h"
#include "core/catalog/objects.h"
#include "core/catalog/registry.h"
#include "core/settings/lang.h"
#include "gui/main/contentgrid.h"
#include "gui/main/contentlist.h"
#include "gui/main/icons.h"
#include "gui/main/mainwindow.h"
#include "gui/search/searchwindow.h"
#include "gui/translate.h"
#include "gui/widgets/controls.h"
#include "gui/widgets/msgbox.h"
#include "gui/widgets/plaintextedit.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {} // namespace

// Builds the information pane P1 as two stacked parts: P11 is the Label1 heading over the VLE key
// and value table, and P12 is the Label2 heading over the Comm memo. In P1, only P12 has stretch
// 1, so spare height goes to the comment part while P11 keeps the height that applyPaneStates
// fixes for it.
void TForm3::buildInfoPane(QWidget* parent)
{
    P1 = new QWidget(parent);
    P1->setObjectName(QStringLiteral("P1"));
    auto* p1Layout = new QVBoxLayout(P1);
    p1Layout->setContentsMargins(0, 0, 0, 0);
    p1Layout->setSpacing(0);
    P11 = new QWidget(P1);
    P11->setObjectName(QStringLiteral("P11"));
    auto* p11Layout = new QVBoxLayout(P11);
    p11Layout->setContentsMargins(0, 0, 0, 0);
    p11Layout->setSpacing(0);
    // The two headings are clickable: each shows or hides its part.
    Label1 = new QLabel(P11);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setStyleSheet(QStringLiteral("background: palette(mid); color: white; padding: 1px;"));
    Label1->setCursor(Qt::PointingHandCursor);
    VLE = new QTableWidget(0, 2, P11);
    VLE->setObjectName(QStringLiteral("VLE"));
    VLE->horizontalHeader()->hide();
    VLE->verticalHeader()->hide();
    VLE->horizontalHeader()->setStretchLastSection(true);
    // The key column starts at 44 pixels. showPane widens it to the longest key but never makes it
    // narrower than this.
    VLE->setColumnWidth(0, 44);
    // Rows of 16 pixels, or the font's height where that is taller; room for
    // the three lines of a file.
    const int row = std::max(16, VLE->fontMetrics().height() + 2);
    VLE->verticalHeader()->setMinimumSectionSize(row);
    VLE->verticalHeader()->setDefaultSectionSize(row);
    VLE->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    VLE->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The table's height is three rows plus its top and bottom frame, and never less than 55. For
    // example, a font height of 18 gives rows of 20 and, with a frame width of 1, a height of 62.
    VLE->setFixedHeight(std::max(55, 3 * row + 2 * VLE->frameWidth()));
    Label1->setBuddy(VLE);
    p11Layout->addWidget(Label1);
    p11Layout->addWidget(VLE);
    P12 = new QWidget(P1);
    P12->setObjectName(QStringLiteral("P12"));
    auto* p12Layout = new QVBoxLayout(P12);
    p12Layout->setContentsMargins(0, 0, 0, 0);
    p12Layout->setSpacing(0);
    Label2 = new QLabel(P12);
    Label2->setObjectName(QStringLiteral("Label2"));
    // Label2 copies Label1's style sheet so the two headings look the same.
    Label2->setStyleSheet(Label1->styleSheet());
    Label2->setCursor(Qt::PointingHandCursor);
    Comm = new PlainTextEdit(P12);
    Comm->setObjectName(QStringLiteral("Comm"));
    Comm->setTabChangesFocus(true);
    Label2->setBuddy(Comm);
    p12Layout->addWidget(Label2);
    // The memo takes all of P12's spare height, so the comment part grows and shrinks with the
    // splitter.
    p12Layout->addWidget(Comm, 1);
    p1Layout->addWidget(P11);
    p1Layout->addWidget(P12, 1);
    // Both headings and the memo send their events to this window's event filter.
    for (QWidget* w : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label2),
                       static_cast<QWidget*>(Comm)})
        w->installEventFilter(this);
}

void TForm3::buildContentPane(QWidget* right)
{
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(2);
    Panel2 = new QWidget(right);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* nav = new QHBoxLayout(Panel2);
    nav->setContentsMargins(0, 0, 0, 0);
    nav->setSpacing(0);
    // Each navigation button is auto-raised, 28 by 28 pixels with a 20-pixel icon, and gets its
    // tag through tagged.
    auto navButton = [this](const char* name, int tag, const QIcon& icon) {
        auto* b = new QToolButton(Panel2);
        b->setObjectName(QLatin1String(name));
        tagged(b, tag);
        b->setAutoRaise(true);
        b->setFixedSize(28, 28);
        b->setIconSize(QSize(20, 20));
        b->setIcon(icon);
        return b;
    };
    SpeedButton15 =
        navButton("SpeedButton15", 3139, KodalIcon("document-properties", "properties"));
    SpeedButton13 = navButton("SpeedButton13", 3140, KodalIcon("view-list-icons", "view-mode"));
    SpeedButton14 = navButton("SpeedButton14", 3141, KodalIcon("go-up", "go-up"));
    Combo0 = new QComboBox(Panel2);
    Combo0->setObjectName(QStringLiteral("Combo0"));
    // The images list is wide enough for ten characters plus an icon, and its stretch of 1 gives
    // it the rest of the bar's width.
    Combo0->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    Combo0->setMinimumContentsLength(10);
    nav->addWidget(SpeedButton15);
    nav->addWidget(SpeedButton13);
    nav->addWidget(SpeedButton14);
    nav->addSpacing(2);
    nav->addWidget(Combo0, 1);
    Path0 = new QLabel(right);
    Path0->setObjectName(QStringLiteral("Path0"));
    Path0->setProperty("nameTag", 14018);
    Path0->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The path label uses a bold copy of its own font.
    QFont bold = Path0->font();
    bold.setBold(true);
    Path0->setFont(bold);

    ListV0 = new ContentList(right);
    // Names for screen readers: the list by its settings group's caption,
    // the images list by "Image".
    ListV0->listView()->setAccessibleName(LpText(5031));
    ListV0->reportView()->setAccessibleName(LpText(5031));
    Combo0->setAccessibleName(LpText(3203));
    rightLayout->addWidget(Panel2);
    rightLayout->addWidget(Path0);
    rightLayout->addWidget(ListV0, 1);
}

// Wires the widgets made by buildContentPane and buildInfoPane, so it must run after both and
// after Splitter2 and L2MI exist. The final UpdateSortMarks sets the first column captions and
// checks the sort menu item that matches the current sort.
void TForm3::connectContentPane()
{
    // The list passes its key presses to ListV0KeyDown. A true result means the key was handled
    // here.
    ListV0->setKeyHandler([this](QKeyEvent* event) { return ListV0KeyDown(event); });
    connect(ListV0, &ContentList::rowActivated, this, [this] { List0DblClick(); });
    connect(ListV0, &ContentList::columnClicked, this, &TForm3::ListV0ColumnClick);
    // Both a selection change and a move of the current row refresh the information pane and
    // status, so the pane follows the focused row even when the selection stays the same.
    connect(ListV0, &ContentList::selectionChanged, this, &TForm3::ListV0SelectItem);
    connect(ListV0->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TForm3::ListV0SelectItem);
    connect(Combo0, &QComboBox::activated, this, &TForm3::Combo0Select);
    connect(SpeedButton15, &QToolButton::clicked, this, &TForm3::ImageProperties1Click);
    connect(SpeedButton13, &QToolButton::clicked, this, &TForm3::SpeedButton13Click);
    // The go-up button does the same as Backspace in the list.
    connect(SpeedButton14, &QToolButton::clicked, this, &TForm3::SpeedButton8Click);
    // The memo's height goes into m_p12 only while the comment part is shown, so the collapsed
    // height never becomes the height that applyPaneStates restores. Both part heights are saved
    // on every move.
    connect(Splitter2, &QSplitter::splitterMoved, this, [this] {
        if (L2MI->isChecked())
            m_p12 = P12->height();
        ConfWriteInt("windows/main/P1", P1->height());
        ConfWriteInt("windows/main/P12", P12->height());
    });
    UpdateSortMarks();
}

// ---- The steps other windows call ------------------------------------------------

void TForm3::ChangePanel(int32_t slot)
{
    // A slot that is not loaded is ignored. This method does not refill the list; Combo0Select
    // calls UpdatePanel after it.
    if (!IsSlotLoaded(slot))
        return;
    LogLine("ChangePanel()");
    CurrentImage = slot;
    // The combo may hold fewer entries than there are slots, so it is only moved when the slot has
    // an entry.
    if (slot < Combo0->count())
        Combo0->setCurrentIndex(slot);
    ShowImageInfo(slot);
    SelectPanelNode(slot);
    updateWindowTitle();
    LogLine("ChangePanel() end");
}

void TForm3::UpdatePanel()
{
    SetStatus("");
    LogLine("U.P.()");
    StartStopwatch();
    // The idle timer is stopped first, so no folder-size step runs while the rows are rebuilt. It
    // is started again at the end only when CalcDirSize is on.
    m_idle->stop();
    // With no loaded image, refill(-1) empties the list, the path is cleared and the up button is
    // disabled. The idle timer stays stopped.
    if (!IsSlotLoaded(CurrentImage)) {
        ListV0->model()->refill(-1);
        Path0->clear();
        Path0->setToolTip(QString());
        SpeedButton14->setEnabled(false);
        updateWindowTitle();
        return;
    }
    // Freezing drawing keeps the list from showing a half-built state.
    const bool freeze = ConfReadBool("windows/main/TurnVisible", true);
    if (freeze)
        ListV0->setUpdatesEnabled(false);
    ListV0->model()->refill(CurrentImage);
    const QString path = qs(PathLabelText(CurrentImage));
    Path0->setText(path);
    Path0->setToolTip(path);
    // The refilled rows are sorted only when a sort mode is set. LV_SORT_NONE keeps the order
    // refill gave them.
    if (SortMode != LV_SORT_NONE)
        ListV0->model()->sortRows({SortMode, SortDescending});
    if (freeze)
        ListV0->setUpdatesEnabled(true);
    // Going up is possible only inside a folder, that is, at a navigation depth above zero.
    SpeedButton14->setEnabled(Slots[CurrentImage].DB.NavDepth > 0);
    updateWindowTitle();

    const double seconds = StopwatchSeconds();
    // Only slow updates are logged, with the time rounded to milliseconds and the row count. For
    // example, 1.23456 seconds becomes 1235 / 1000 = 1.235.
    if (seconds >= 1.0)
        LogArgs({"UpdatePanel() huge update time ", std::round(seconds * 1000) / 1000,
                 static_cast<int64_t>(ListV0->rows().count())});
    // Folder sizes come one per idle call.
    m_calcDirSize = ConfReadBool("windows/main/CalcDirSize", true);
    // resetIdle makes the folder-size steps start over on the new rows.
    ListV0->rows().resetIdle();
    if (m_calcDirSize)
        m_idle->start();
    LogLine("U.P.() end");
}

void TForm3::UpdateImagesCombo()
{
    const int kept = Combo0->currentIndex();
    Combo0->clear();
    for (const std::string& line : ImagesComboLines())
        Combo0->addItem(qs(line));
    // The previous index is kept only if it is still valid. For example, index 3 with only two
    // lines left, or -1 from an empty combo, falls back to 0.
    Combo0->setCurrentIndex(kept >= 0 && kept < Combo0->count() ? kept : 0);
}

void TForm3::RefreshPanels()
{
    UpdateInfoPane();
    UpdateImagesCombo();
    UpdatePanel();
    UpdateSortMarks();
}

void TForm3::GlobalUpdate()
{
    // After the panels, the tree is reloaded with its selected node kept.
    RefreshPanels();
    ReloadTree(selectedTreeNode());
}

void TForm3::CheckCurrentPanel(bool full)
{
    // Once the current image has been checked, every panel state tied to it is dropped.
    CheckCurrentImage();
    // The rows and the memo may belong to a slot that is gone.
    InfoPaneMode = INFO_NONE;
    m_infoObject = 0;
    m_idle->stop();
    ListV0->model()->refill(-1);
    if (full)
        GlobalUpdate();
}

// ---- The list ---------------------------------------------------------------------

void TForm3::List0DblClick()
{
    const int32_t row = ListV0->focusedRow();
    // A focused row, a selection and a loaded image are all required.
    if (row < 0 || !ListV0->hasSelection() || !IsSlotLoaded(CurrentImage))
        return;
    const int32_t object = ListV0->rows().object(row);
    // Plain objects run the object double-click action. Only folders and archives are entered.
    if (!ListV0->rows().isFolder(row) && !ListV0->rows().isArchive(row)) {
        runObjectDoubleClick();
        return;
    }
    // A pending memo edit is written before the listing changes. If EnterFolder fails, the list is
    // left as it was.
    CommExit();
    if (EnterFolder(object) != ENTER_OK)
        return;
    UpdatePanel();
    // Inside the new folder, focus goes to the first row.
    ListV0->focusRow(0);
}

void TForm3::SpeedButton8Click()
{
    // At the top level there is nothing to leave.
    if (!IsSlotLoaded(CurrentImage) || Slots[CurrentImage].DB.NavDepth <= 0)
        return;
    // LeaveFolder calls the callback, which writes any pending comment, and returns the object of
    // the folder that was left. Its row in the parent listing then gets the focus.
    const int32_t left = LeaveFolder([this] { CommExit(); });
    UpdatePanel();
    ListV0->currentView()->setFocus();
    ListV0->focusRow(ListV0->rows().rowOf(left));
}

bool TForm3::ListV0KeyDown(QKeyEvent* event)
{
    // The keypad modifier is removed so that the keypad Enter counts the same as the main Enter
    // key.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (enter && mods == Qt::NoModifier)
        List0DblClick();
    else if (key == Qt::Key_Backspace && mods == Qt::NoModifier)
        SpeedButton8Click();
    else if (key == Qt::Key_Delete && mods == Qt::NoModifier)
        Deleteitems1Click();
    else if (key == Qt::Key_A && mods == Qt::ControlModifier)
        ListV0->selectAllRows();
    else if (key == Qt::Key_F && mods == Qt::ControlModifier)
        Search1Click();
    else if (enter && mods == Qt::AltModifier)
        ImageProperties1Click();
    else
        return false;
    return true;
}

void TForm3::ListV0SelectItem()
{
    // Nothing is updated once ExitAfterException is set.
    if (ExitAfterException)
        return;
    UpdateInfoPane();
    SelectionSummary();
}

void TForm3::Combo0Select(int index)
{
    // The combo index is taken as the slot number.
    ChangePanel(index);
    UpdatePanel();
}

void TForm3::Deleteitems1Click()
{
    if (!IsSlotLoaded(CurrentImage) || ListV0->rows().count() == 0 || !ListV0->hasSelection())
        return;
    // The question defaults to No, and any answer other than Yes cancels.
    if (KodalMessageBox::show(this, QStringLiteral("Kodal"), LpText(3118), QMessageBox::Question,
                              QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) != QMessageBox::Yes)
        return;
    std::vector<int32_t> objects;
    const auto ranges = ListV0->selectedRanges();
    // Objects are collected from the last range to the first and from the bottom row up within
    // each range. For example, ranges (1,2) and (5,5) give rows 5, 2 and 1.
    for (auto r = ranges.rbegin(); r != ranges.rend(); ++r)
        for (int32_t row = r->second; row >= r->first; --row)
            objects.push_back(ListV0->rows().object(row));
    // INFO_NONE makes a later CommExit write nothing for the pane's object, which may be among
    // those deleted.
    InfoPaneMode = INFO_NONE;
    DeleteObjects(CurrentImage, objects);
    UpdatePanel();
}

// ---- Sorting and view styles ------------------------------------------------------

void TForm3::sortList()
{
    ListV0->model()->sortRows({SortMode, SortDescending});
    // Sorting moves the rows, so the folder-size steps start over.
    ListV0->rows().resetIdle();
}

void TForm3::ListV0ColumnClick(int column)
{
    // SortAfterColumnClick turns the current sort and the clicked column into the new mode and
    // direction. When the result is LV_SORT_NONE, the rows keep their present order, but the marks
    // are still updated.
    const ListSort sort = SortAfterColumnClick({SortMode, SortDescending}, column);
    SortMode = sort.mode;
    SortDescending = sort.reverse;
    if (SortMode != LV_SORT_NONE)
        sortList();
    UpdateSortMarks();
}

void TForm3::none1Click(QAction* item)
{
    // A menu item's position in this list of five is the index passed to SortOfMenuItem.
    const QList<QAction*> items{none1, Name1, Name2, Size1, Size2};
    const ListSort sort = SortOfMenuItem(static_cast<int32_t>(items.indexOf(item)));
    SortMode = sort.mode;
    SortDescending = sort.reverse;
    if (SortMode != LV_SORT_NONE)
        sortList();
    UpdateSortMarks();
}

void TForm3::UpdateSortMarks()
{
    const ListSort sort{SortMode, SortDescending};
    QStringList captions;
    for (int column = 0; column < 3; ++column)
        captions << qs(SortMarkedCaption(LpText(3090 + column).toStdString(), column, sort));
    ListV0->model()->setCaptions(captions);
    const QList<QAction*> items{none1, Name1, Name2, Size1, Size2};
    // An index outside the list falls back to checking none1.
    items.value(MenuItemOfSort(sort), none1)->setChecked(true);
}

void TForm3::ViewStyleClick(QAction* item)
{
    // Any action other than the three named ones chooses VIEW_ICONS.
    applyViewStyle(item == SmallIcon1 ? VIEW_SMALL_ICONS
                   : item == List1    ? VIEW_LIST
                   : item == Report1  ? VIEW_REPORT
                                      : VIEW_ICONS);
}

void TForm3::SpeedButton13Click()
{
    // NextViewStyle gives the style that follows the current one.
    applyViewStyle(NextViewStyle(ViewStyle));
}

void TForm3::applyViewStyle(int style)
{
    // A pending memo edit is written first, because UpdatePanel refills the list under the new
    // style. A style with no matching action checks Icon1.
    CommExit();
    ViewStyle = style;
    QAction* item = style == VIEW_SMALL_ICONS ? SmallIcon1
                    : style == VIEW_LIST      ? List1
                    : style == VIEW_REPORT    ? Report1
                                              : Icon1;
    item->setChecked(true);
    ConfWriteInt("windows/main/viewstyle", style);
    ListV0->setViewStyle(style);
    UpdatePanel();
}

void TForm3::IdleDirSize()
{
    // The timer stops when folder sizes are turned off or no image is loaded.
    if (!m_calcDirSize || !IsSlotLoaded(CurrentImage)) {
        m_idle->stop();
        return;
    }
    bool more = false;
    // Each timer tick does one step. A row of -1 means there is nothing to repaint, and more is
    // false when no steps remain, which stops the timer.
    const int32_t row = ListV0->rows().idleStep(more);
    if (row >= 0)
        ListV0->model()->rowChanged(row);
    if (!more)
        m_idle->stop();
}

// ---- Information pane -------------------------------------------------------------

void TForm3::UpdateInfoPane()
{
    const int32_t row = ListV0->focusedRow();
    // Without a selection or a focused row, the pane shows the image itself.
    if (!ListV0->hasSelection() || row < 0)
        ShowImageInfo(CurrentImage);
    else
        ShowObjectInfo(CurrentImage, ListV0->rows().object(row));
}

namespace {

void showPane(QTableWidget* vle, QPlainTextEdit* memo, const InfoPane& pane)
{
    // setRowCount drops the old rows, and the table takes ownership of each new item.
    vle->setRowCount(static_cast<int>(pane.lines.size()));
    for (int i = 0; i < vle->rowCount(); ++i) {
        const auto& [key, value] = pane.lines[static_cast<std::size_t>(i)];
        vle->setItem(i, 0, new QTableWidgetItem(qs(key)));
        vle->setItem(i, 1, new QTableWidgetItem(qs(value)));
    }
    // The key column is 44 pixels, or as wide as its longest key.
    vle->resizeColumnToContents(0);
    // For example, a longest key of 60 pixels keeps 60, while one of 30 is widened to 44.
    vle->setColumnWidth(0, std::max(44, vle->columnWidth(0)));
    // Descriptions made on Windows break lines with CR LF.
    memo->setPlainText(qs(pane.comment).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    // Clearing the modified flag means CommExit only writes text the user has changed since.
    memo->document()->setModified(false);
}

} // namespace

void TForm3::ShowImageInfo(int32_t slot)
{
    // Records what the pane now shows, which CommExit needs: the slot, no object, and the comment
    // as first shown for KeepLineBreaks.
    const InfoPane pane = ImageInfo(slot);
    InfoPaneMode = pane.mode;
    m_infoSlot = slot;
    m_infoObject = 0;
    m_infoComment = pane.comment;
    showPane(VLE, Comm, pane);
}

void TForm3::ShowObjectInfo(int32_t slot, int32_t object)
{
    InfoPane pane = ObjectInfo(slot, object);
    // A time of zero adds no line. Otherwise the time is appended as one more line, caption 3202,
    // in the locale's short format.
    if (pane.time != 0) {
        const CivilTime t = DateTimeToCivil(pane.time);
        const QDateTime when(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
        pane.lines.emplace_back(LP_String(3202),
                                QLocale().toString(when, QLocale::ShortFormat).toStdString());
    }
    InfoPaneMode = pane.mode;
    m_infoSlot = slot;
    // An object is remembered only in INFO_OBJECT mode, and is 0 otherwise.
    m_infoObject = pane.mode == INFO_OBJECT ? object : 0;
    m_infoComment = pane.comment;
    showPane(VLE, Comm, pane);
}

void TForm3::SelectionSummary()
{
    // With no loaded image, the status is cleared.
    SetStatus(IsSlotLoaded(CurrentImage) ? ListV0->rows().selectionSummary(ListV0->selectedRanges())
                                         : std::string());
}

void TForm3::CommExit()
{
    LogLine("CommExit()");
    // Only what the user typed is written: a text shown and left alone stays
    // as the image holds it.
    if (Comm->document()->isModified() && InfoPaneMode != INFO_NONE) {
        // KeepLineBreaks gets the typed text together with the comment as it was first shown.
        const std::string text = KeepLineBreaks(Comm->toPlainText().toStdString(), m_infoComment);
        // The memo holds what the pane shows: in image mode the image's
        // comment, even with a row still selected (a click in the tree shows
        // the image and leaves the list as it was).
        const bool written =
            CommitComment(InfoPaneMode, m_infoSlot, m_infoObject, text, /*rowSelected=*/false);
        if (written)
            m_infoComment = text;
        // The flag is cleared whether or not the write succeeded, so the same text is not written
        // again on the next exit.
        Comm->document()->setModified(false);
        // After writing an object's comment, its row is repainted, but only when the list shows
        // that object's slot.
        if (written && InfoPaneMode == INFO_OBJECT && m_infoSlot == ListV0->rows().slot())
            ListV0->model()->rowChanged(ListV0->rows().rowOf(m_infoObject));
        updateWindowTitle();
    }
    LogLine("CommExit() end");
}

void TForm3::Label1Click()
{
    // The heading toggles its menu item and then acts as a menu click, so the heading and the menu
    // stay in step.
    L1MI->setChecked(!L1MI->isChecked());
    L1MIClick();
}

void TForm3::Label2Click()
{
    L2MI->setChecked(!L2MI->isChecked());
    L2MIClick();
}

void TForm3::L1MIClick()
{
    // The state is saved as 1 or 0.
    ConfWriteInt("windows/main/L1.State", L1MI->isChecked() ? 1 : 0);
    applyPaneStates();
}

void TForm3::L2MIClick()
{
    // Like L1MIClick, it saves the state and then lays out both parts again.
    ConfWriteInt("windows/main/L2.State", L2MI->isChecked() ? 1 : 0);
    applyPaneStates();
}

void TForm3::applyPaneStates()
{
    // A hidden part takes no room: P1 is P11 and P12, each as tall as what
    // it shows.
    const bool info = L1MI->isChecked();
    const bool comment = L2MI->isChecked();
    VLE->setVisible(info);
    Comm->setVisible(comment);
    // For example, with a heading 18 pixels tall and the table 62 pixels tall, P11 is 80. With the
    // table hidden, P11 is 18.
    const int label = Label1->sizeHint().height();
    const int p11 = label + (info ? VLE->height() : 0);
    P11->setFixedHeight(p11);
    // When shown, the comment part is at least its heading plus 24 pixels and grows with no upper
    // limit, starting at the remembered m_p12. When hidden, it is fixed at its heading plus 2
    // pixels.
    const int p12 = comment ? std::max(m_p12, Label2->sizeHint().height() + 24)
                            : Label2->sizeHint().height() + 2;
    P12->setMinimumHeight(comment ? Label2->sizeHint().height() + 24 : p12);
    P12->setMaximumHeight(comment ? QWIDGETSIZE_MAX : p12);
    P1->setMinimumHeight(p11 + P12->minimumHeight());
    P1->setMaximumHeight(comment ? QWIDGETSIZE_MAX : p11 + p12);
    const QList<int> sizes = Splitter2->sizes();
    // The total is at least the pane plus 60 pixels, and the pane below gets exactly its height.
    // For example, sizes of 300 and 200 with a pane of 230 give 270 and 230.
    const int total = std::max(sizes.value(0) + sizes.value(1), p11 + p12 + 60);
    Splitter2->setSizes({total - (p11 + p12), p11 + p12});
}
