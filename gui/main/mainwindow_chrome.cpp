// The main window's chrome: the icon style, the eject button and its drive
// menu cdmenu, the hints of the list and the tree, the tips ticker beside the
// toolbar, the help menu's pages and links, F1 for the window in front, and
// the mnemonics of the menus.
#include "auxkit/auxkit.h"
#include "base/globals.h"
#include "base/logs.h"
#include "core/browse/chrome.h"
#include "core/browse/imagestree.h"
#include "core/catalog/fsi.h"
#include "core/catalog/registry.h"
#include "core/lending/lendingstore.h"
#include "core/settings/lang.h"
#include "core/settings/settings.h"
#include "gui/main/contentgrid.h"
#include "gui/main/contentlist.h"
#include "gui/main/mainwindow.h"
#include "gui/translate.h"
#include "gui/widgets/aboutwindow.h"
#include "gui/widgets/controls.h"
#include "gui/widgets/helpwindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

namespace {

// Converts a stored date-time to year, month, day and time with DateTimeToCivil, then formats it
// in the user's locale. withTime picks the date-and-time form; the list hints use it, while the
// tree hints pass false and get only the date.
QString dateTimeText(double dateTime, QLocale::FormatType format, bool withTime)
{
    const CivilTime t = DateTimeToCivil(dateTime);
    const QDate date(t.year, t.month, t.day);
    return withTime ? QLocale().toString(QDateTime(date, QTime(t.hour, t.minute, t.second)), format)
                    : QLocale().toString(date, format);
}

} // namespace

// The application-wide hook: mouse and key events of every window reach the
// hint logic, F1 the help of the window in front.
class HintHook : public QObject
{
public:
    // Parented to the window, so Qt deletes it with the window; that keeps m_window valid for as
    // long as the filter is installed.
    explicit HintHook(TForm3* window) : QObject(window), m_window(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // True only when hintHook consumed the event (the F1 case), which stops its delivery;
        // every other event goes on as usual.
        return m_window->hintHook(watched, event) || QObject::eventFilter(watched, event);
    }

private:
    TForm3* m_window;
};

// Needs the toolbar, Help1's submenus, Image3, ListV0 and Tree to exist already, since it connects
// to and dereferences all of them.
void TForm3::buildChrome()
{
    // The shared hint window: list and tree hints and the ticker.
    m_hint = new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint);
    m_hint->setObjectName(QStringLiteral("HintWindow"));
    m_hint->setWordWrap(true);
    m_hint->setMargin(4);
    m_hint->setFrameShape(QFrame::Box);
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setAutoFillBackground(true);
    m_hint->setForegroundRole(QPalette::ToolTipText);
    m_hint->setBackgroundRole(QPalette::ToolTipBase);
    // Single-shot: it holds back the first hint for HintInterval after the mouse comes to rest.
    GlobalHintTimer = new QTimer(this);
    GlobalHintTimer->setObjectName(QStringLiteral("GlobalHintTimer"));
    GlobalHintTimer->setSingleShot(true);
    connect(GlobalHintTimer, &QTimer::timeout, this, &TForm3::GlobalHintTimerTimer);
    // The repeating ticker timer; its interval doubles as its state. 2000 means the next tick
    // shows a tip, and any other value means a tip is on screen and the next tick removes it.
    GHTimer2 = new QTimer(this);
    GHTimer2->setObjectName(QStringLiteral("GHTimer2"));
    connect(GHTimer2, &QTimer::timeout, this, &TForm3::GHTimer2Timer);
    m_hintHook = new HintHook(this);
    // Installed on the application, so mouse and key events of every window, dialogs included,
    // pass through hintHook.
    qApp->installEventFilter(m_hintHook);

    cdmenu = new QMenu(this);
    cdmenu->setObjectName(QStringLiteral("cdmenu"));
    SpeedButton18->setContextMenuPolicy(Qt::CustomContextMenu);
    // The drive menu is rebuilt just before each popup, so drives and the default mark are
    // current.
    connect(SpeedButton18, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        cdmenuPopup();
        cdmenu->popup(SpeedButton18->mapToGlobal(at));
    });
    connect(SpeedButton18, &QToolButton::clicked, this, &TForm3::SpeedButton18Click);
    connect(ShowNextTip1, &QAction::triggered, this, &TForm3::ShowNextTip1Click);
    // The local-page tags; LanguageApplied shows or hides the same four tags, so both lists must
    // change together.
    for (const int tag : {3060, 3049, 3061, 3050})
        if (QAction* item = actionOfTag(tag))
            connect(item, &QAction::triggered, this, [this, tag] { LocalPageClick(tag); });
    for (const int tag : WebLinkTags())
        if (QAction* item = actionOfTag(tag))
            connect(item, &QAction::triggered, this, [this, tag] { N4Click(tag); });
    // Image3's events also reach this window's eventFilter.
    Image3->installEventFilter(this);
    Image3->setCursor(Qt::PointingHandCursor);
    // Hints follow the mouse over the list and the tree.
    for (QWidget* viewport :
         {ListV0->listView()->viewport(), ListV0->reportView()->viewport(), Tree->viewport()})
        viewport->setMouseTracking(true);
}

// Searches only the submenus of Help1, not Help1's own direct actions, and returns the first
// action whose "tag" property matches. Callers skip the tag when this returns null.
QAction* TForm3::actionOfTag(int tag) const
{
    for (QMenu* menu : Help1->findChildren<QMenu*>())
        for (QAction* action : menu->actions())
            if (action->property("tag").toInt() == tag)
                return action;
    return nullptr;
}

void TForm3::UpdateStyle()
{
    LogLine("UpdateStyle()");
    const IconStyle style = CurrentIconStyle();
    for (QToolButton* b : {SpeedButton2, SpeedButton12, SpeedButton11, SpeedButton1, SpeedButton4,
                           SpeedButton7, SpeedButton3, SpeedButton5, SpeedButton9, SpeedButton18})
        b->setFixedSize(style.button, style.button);
    ToolBar1->setIconSize(QSize(style.glyph, style.glyph));
    // widgetForAction can return null; that separator then keeps its width.
    for (QAction* separator : {x2, x3})
        if (QWidget* line = ToolBar1->widgetForAction(separator))
            line->setFixedWidth(style.separator);
    // The navigation buttons side by side, the images list 2 pixels after them.
    for (QToolButton* b : {SpeedButton15, SpeedButton13, SpeedButton14}) {
        // These sizes are fixed and do not follow the icon style.
        b->setFixedSize(28, 28);
        b->setIconSize(QSize(20, 20));
    }
    LogLine("UpdateStyle() end");
}

void TForm3::LanguageApplied()
{
    applyProgramNames();
    // Web links only where an address is set; pages only where they are.
    const std::string lang = WebsiteLang();
    for (const int tag : WebLinkTags())
        if (QAction* item = actionOfTag(tag))
            item->setVisible(!WebLinkAddress(tag, lang).empty());
    for (const int tag : {3060, 3049, 3061, 3050})
        if (QAction* item = actionOfTag(tag))
            item->setVisible(!LocalPageFiles(tag, RootFolder, lang).empty());
    // Runs after the visibility passes above, so a submenu is hidden exactly when every entry in
    // it is hidden.
    for (QMenu* menu : Help1->findChildren<QMenu*>()) {
        bool any = false;
        for (QAction* action : menu->actions())
            any = any || action->isVisible();
        menu->menuAction()->setVisible(any);
    }
    // Comes last, because mnemonics are worked out from the captions the language pack has just
    // set. This covers the menu bar, then every QMenu child, including popups.
    addMnemonics(menuBar()->actions());
    for (QMenu* menu : findChildren<QMenu*>())
        addMnemonics(menu->actions());
}

void TForm3::addMnemonics(const QList<QAction*>& actions)
{
    // captions and items are filled in step, skipping separators and empty texts. That way
    // marked[i] is written back to the action that supplied caption i.
    std::vector<std::string> captions;
    QList<QAction*> items;
    for (QAction* action : actions)
        if (!action->isSeparator() && !action->text().isEmpty()) {
            items << action;
            captions.push_back(action->text().toStdString());
        }
    const std::vector<std::string> marked = WithMnemonics(captions);
    for (qsizetype i = 0; i < items.size(); ++i)
        items[i]->setText(QString::fromStdString(marked[static_cast<std::size_t>(i)]));
}

// ---- Eject button -----------------------------------------------------------

void TForm3::RebuildCdMenu()
{
    cdmenu->clear();
    auto* radios = new QActionGroup(cdmenu);
    QMenu* into = cdmenu;
    // The stored default drive, with CarrierDrive as the fallback when none is stored.
    const std::string defaultDrive = ConfReadText("main/Default drive", CarrierDrive);
    for (const CdMenuEntry& entry : CdMenuEntries(OpticalDrives(), defaultDrive)) {
        switch (entry.kind) {
        case CdMenuEntry::Separator:
            into->addSeparator();
            break;
        // Entries go into this submenu until SubmenuEnd. Because it is always added to cdmenu,
        // submenus are only one level deep.
        case CdMenuEntry::SubmenuStart:
            into = cdmenu->addMenu(shownText(entry.caption));
            into->setObjectName(QStringLiteral("cdmenuDefault"));
            break;
        case CdMenuEntry::SubmenuEnd:
            into = cdmenu;
            break;
        // All radio items share one exclusive QActionGroup, so only one default drive shows as
        // checked.
        case CdMenuEntry::Radio: {
            QAction* item = into->addAction(shownText(entry.caption));
            item->setCheckable(true);
            item->setChecked(entry.checked);
            item->setData(QString::fromStdString(entry.drive));
            radios->addAction(item);
            connect(item, &QAction::triggered, this, [this, item] { SetDefaultDrive(item); });
            break;
        }
        case CdMenuEntry::Insert:
        case CdMenuEntry::Eject: {
            QAction* item = into->addAction(shownText(entry.caption));
            item->setData(QString::fromStdString(entry.drive));
            // Eject_cd reads "close": Insert items call CDD with 1, Eject items with 0.
            item->setProperty("close", entry.kind == CdMenuEntry::Insert);
            connect(item, &QAction::triggered, this, [this, item] { Eject_cd(item); });
            break;
        }
        }
    }
    // The captions are new on every rebuild, so they need their mnemonics again.
    addMnemonics(cdmenu->actions());
}

void TForm3::cdmenuPopup()
{
    RebuildCdMenu();
    // The current carrier's items work only for an image of an optical disc.
    const bool optical = CarrierIsOptical(CurrentImage);
    for (QAction* item : cdmenu->actions())
        if (item->data().toString() == QLatin1String(CarrierDrive.data()))
            item->setEnabled(optical);
}

void TForm3::SpeedButton18Click()
{
    // ResolveDrive turns the stored choice into a real drive using the current image. An empty
    // result means there is nothing to eject, and the click does nothing.
    const std::string drive =
        ResolveDrive(ConfReadText("main/Default drive", CarrierDrive), CurrentImage);
    if (!drive.empty())
        CDD(drive, 0);
}

void TForm3::Eject_cd(QAction* item)
{
    const std::string drive = ResolveDrive(item->data().toString().toStdString(), CurrentImage);
    if (!drive.empty())
        CDD(drive, item->property("close").toBool() ? 1 : 0);
}

void TForm3::SetDefaultDrive(QAction* item)
{
    // The choice persists at once, so the next rebuild and the eject button use it.
    ConfWriteText("main/Default drive", item->data().toString().toStdString());
    item->setChecked(true);
}

// ---- Hints ------------------------------------------------------------------

bool TForm3::hintHook(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove: {
        // A move not taken by a widget goes on to its parent: only the widget
        // under the mouse counts.
        auto* widget = qobject_cast<QWidget*>(watched);
        const auto* move = static_cast<QMouseEvent*>(event);
        // An unhandled move is passed to parent widgets too. Comparing with the widget under the
        // cursor makes only the innermost widget start tracking.
        if (widget && QApplication::widgetAt(move->globalPosition().toPoint()) == widget)
            TrackHint(widget, move->position().toPoint(), false);
        return false;
    }
    // Clicks and the wheel hide a hover hint but leave a showing tip alone. The event is never
    // consumed.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        if (!m_tickerShowing)
            HideHint();
        return false;
    case QEvent::KeyPress: {
        if (!m_tickerShowing)
            HideHint();
        const auto* key = static_cast<QKeyEvent*>(event);
        QWidget* front = QApplication::activeModalWidget();
        // F1 is handled only when it reaches this target (the modal window's focus widget, or the
        // window itself). Its propagation to parents therefore cannot open help twice.
        QWidget* target = front && front->focusWidget() ? front->focusWidget() : front;
        // Windows with a help link of their own have it clicked (InstallHelpKey).
        const bool ownLink = front && front->findChild<QWidget*>(QStringLiteral("helpbutton"));
        // Only a plain F1, only while a modal window other than the main one is in front, and only
        // when that window has no "helpbutton" of its own.
        if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier && front &&
            front != this && !ownLink && watched == target) {
            ShowHelpTopic(front, shownText(HelpTopicOf(front->objectName().toStdString())));
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

void TForm3::TrackHint(QWidget* over, const QPoint& at, bool immediate)
{
    // While a tip is on screen it owns the hint window, so hover hints are ignored.
    if (m_tickerShowing)
        return;
    m_hintOver = over;
    m_hintAt = at;
    // Marks when the rest started; GlobalHintTimerTimer compares its elapsed time with
    // HintInterval.
    m_hintClock.start();
    GlobalHintTimer->stop();
    const bool delay = ConfReadBool("windows/main/Hint.Delay", true);
    // The first hint waits for the timer, unless it is immediate or the delay setting is off. Once
    // a hint is visible, later moves update it at once.
    if (!m_hint->isVisible() && !immediate && delay) {
        GlobalHintTimer->start(HintInterval);
        return;
    }
    QString text;
    const bool overList =
        over == ListV0->listView()->viewport() || over == ListV0->reportView()->viewport();
    if (overList && ConfReadBool("windows/main/V0/Hint", true))
        text = shownText(ListHintTextAt(at));
    else if (over == Tree->viewport() && ConfReadBool("windows/main/Tree/Hint", true))
        text = shownText(TreeHintTextAt(at));
    else if (!overList && over != Tree->viewport()) {
        // Over any other widget the hint is hidden, except over Combo0 or its children, where the
        // hint stays as it is.
        if (!Combo0->isAncestorOf(over) && over != static_cast<QWidget*>(Combo0))
            HideHint();
        return;
    }
    if (text.isEmpty() || QApplication::applicationState() != Qt::ApplicationActive) {
        HideHint();
        return;
    }
    // Redrawn only when the text changed, when "follow" is on, or when the hint is hidden;
    // otherwise it stays where it first appeared, 16 px below and to the right of the pointer.
    if (text != m_hint->text() || ConfReadBool("windows/main/Hint.Follow", false) ||
        !m_hint->isVisible())
        ShowHintAt(text, over->mapToGlobal(at) + QPoint(16, 16), 0);
}

void TForm3::GlobalHintTimerTimer()
{
    // Fires the hint only if the mouse stayed still for at least 90% of the interval. With
    // HintInterval 500 that needs 450 ms or more. A null m_hintOver (the widget is gone) shows
    // nothing.
    if (m_hintOver && HintInterval > 0 &&
        static_cast<double>(m_hintClock.elapsed()) / HintInterval >= 0.9)
        TrackHint(m_hintOver, m_hintAt, true);
    GlobalHintTimer->stop();
}

void TForm3::ShowHintAt(const QString& text, const QPoint& at, int width)
{
    // A width of 0 means the default: the list's first column width, but at least 196. A 150 px
    // column gives 196.
    if (width == 0)
        width = std::max(196, ListV0->columnWidth(0));
    m_hint->setText(text);
    m_hint->setFixedWidth(width);
    m_hint->adjustSize();
    QPoint place = at;
    // Kept on the screen it is shown on.
    if (const QScreen* screen = QApplication::screenAt(at)) {
        const QRect area = screen->availableGeometry();
        // Keeps the hint inside the screen's free area. With right edge 1919, width 300 and x
        // 1800, x becomes 1619.
        place.setX(std::clamp(place.x(), area.left(), area.right() - m_hint->width()));
        place.setY(std::clamp(place.y(), area.top(), area.bottom() - m_hint->height()));
    }
    m_hint->move(place);
    m_hint->show();
    m_hint->raise();
}

void TForm3::HideHint()
{
    // Clearing the text makes TrackHint's text comparison see a change, so the same hint shows
    // again later.
    m_hint->setText(QString());
    m_hint->hide();
}

std::string TForm3::ListHintTextAt(const QPoint& at) const
{
    const QAbstractItemView* view = ListV0->currentView();
    const QModelIndex index = view->indexAt(at);
    // No hint without a row under the pointer or a loaded current image.
    if (!index.isValid() || !IsSlotLoaded(CurrentImage))
        return {};
    // The size is taken as the text of column 1, exactly as the list displays it.
    const QString size = ListV0->model()->index(index.row(), 1).data().toString();
    return ListHintText(
        CurrentImage, ListV0->rows().object(index.row()), size.toStdString(),
        [](double t) { return dateTimeText(t, QLocale::ShortFormat, true).toStdString(); });
}

std::string TForm3::TreeHintTextAt(const QPoint& at)
{
    QTreeWidgetItem* item = Tree->itemAt(at);
    if (!item)
        return {};
    const TreeNode* node = imagesTree().nodeAt(item->data(0, Qt::UserRole).toInt());
    // The text is built once per node and reused while the pointer stays on that node; a null node
    // is never taken from the cache.
    if (node == m_treeHintNode && node != nullptr)
        return m_treeHintText;
    m_treeHintNode = node;
    m_treeHintText = TreeHintText(
        node, [](double t) { return dateTimeText(t, QLocale::ShortFormat, false).toStdString(); });
    return m_treeHintText;
}

// ---- Tips ticker -------------------------------------------------------------

void TForm3::startTicker()
{
    // NoTipsMode turns tips off. In debug or preview mode, the "startup/t" setting must also allow
    // them.
    bool on = !NoTipsMode;
    if (DebugInfoMode || PreviewMode)
        on = on && ConfReadBool("startup/t", true);
    if (!on)
        return;
    // 2000 is the state "show a tip on the next tick".
    GHTimer2->setInterval(2000);
    GHTimer2->start();
}

void TForm3::ShowNextTip1Click()
{
    HideHint();
    // Resets to the show state, so a new tip appears after 2 s even if one is up now.
    GHTimer2->setInterval(2000);
    GHTimer2->start();
}

void TForm3::GHTimer2Timer()
{
    // A tip is on screen: hide it, restore the default palette and stop. Tips resume only when the
    // interval is set back to 2000.
    if (GHTimer2->interval() != 2000) {
        m_tickerShowing = false;
        HideHint();
        m_hint->setPalette(QPalette());
        GHTimer2->stop();
        return;
    }
    const int32_t lent = LentCount();
    const int32_t due = DueCount();
    // TickerTurn picks which message kind has its turn from the exception-log, lent and due
    // counts. TickerMessageOf gets a random source that returns 0 to n-1.
    const int32_t winner = TickerTurn(CountExceptionLogs(LogsFolder), lent, due);
    const TickerMessage message = TickerMessageOf(winner, lent, due, [](int32_t n) {
        return static_cast<int32_t>(QRandomGenerator::global()->bounded(n));
    });
    QPalette palette;
    // The colour packs red in the low byte, then green and blue: 0x0000FF gives pure red. A
    // message with hintColour set keeps the default tooltip colours.
    if (!message.hintColour)
        palette.setColor(QPalette::ToolTipBase,
                         QColor(static_cast<int>(message.colour & 0xFF),
                                static_cast<int>((message.colour >> 8) & 0xFF),
                                static_cast<int>((message.colour >> 16) & 0xFF)));
    m_hint->setPalette(palette);
    const QPoint bar = ToolBar1->mapToGlobal(QPoint(0, 0));
    const int left = SpeedButton18->x();
    // The tip sits 20 px to the right of the eject button and 5 px below the toolbar's top, with
    // its width given by TickerWidth.
    const int width = TickerWidth(ToolBar1->width(), left, SpeedButton18->width());
    ShowHintAt(shownText(message.text),
               QPoint(bar.x() + left + SpeedButton18->width() + 20, bar.y() + 5), width);
    m_tickerShowing = true;
    // Any interval other than 2000 makes the next tick remove this tip.
    GHTimer2->setInterval(TickerShowInterval(message.displayMs));
}

// ---- Help menu --------------------------------------------------------------

void TForm3::Help2Click()
{
    // An empty topic is passed, so no particular topic is asked for.
    ShowHelpTopic(this, QString());
}

void TForm3::LocalPageClick(int tag)
{
    // A page the desktop cannot open is shown in Kodal's own help window.
    for (const std::string& file : LocalPageFiles(tag, RootFolder, WebsiteLang()))
        if (openWithDesktop(QString::fromStdString(file)) <= 32)
            ShowHelpPage(this, QString::fromStdString(file));
}

void TForm3::N4Click(int tag)
{
    // Tags without an address for the website language do nothing.
    const std::string address = WebLinkAddress(tag, WebsiteLang());
    if (!address.empty())
        QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
}

void TForm3::Logsfolder1Click()
{
    // The shell result is ignored, so a failure to open the folder is not reported.
    openWithDesktop(QString::fromStdString(LogsFolder));
}
