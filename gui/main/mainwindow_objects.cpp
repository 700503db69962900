// The main window's object actions: the Object menu and the list's popup
// v0menu with their enabling and default marks, the dispatcher Open1Click,
// and the host that starts the desktop's opener, the file manager and the
// outside programs (argument lists, never a shell, never waiting), shows the
// retry boxes and holds the clipboard.
#include "base/globals.h"
#include "base/logs.h"
#include "core/catalog/registry.h"
#include "core/settings/settings.h"
#include "gui/main/contentgrid.h"
#include "gui/main/contentlist.h"
#include "gui/main/mainwindow.h"
#include "gui/main/objectproperties.h"
#include "gui/translate.h"
#include "gui/widgets/controls.h"
#include "gui/widgets/msgbox.h"

#include <QAbstractItemView>
#include <QAction>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QListView>
#include <QMenu>
#include <QMimeDatabase>
#include <QProcess>
#include <QTableView>
#include <QToolButton>
#include <QUrl>

namespace {

// The bus name also serves as the interface name in showInFileManager's call. Any file manager
// that owns this name, or that the bus can start under it, receives ShowItems requests.
const QString FileManagerService = QStringLiteral("org.freedesktop.FileManager1");

} // namespace

// The desktop's opener on a file or folder: xdg-open when it is on PATH
// (given the plain path), else Qt's own way to the desktop. A type the
// desktop has no program for is refused before anything starts.
int32_t TForm3::openWithDesktop(const QString& path)
{
    // Qt's MIME database picks the type from the file name and contents. Its ancestors are added
    // to the list, so a program registered only for a parent type still counts as a handler.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    std::vector<std::string> types{type.name().toStdString()};
    for (const QString& parent : type.allAncestors())
        types.push_back(parent.toStdString());
    // Only a definite No refuses the request. Any other answer from DesktopHandlerFor goes on to
    // start the opener.
    if (DesktopHandlerFor(types) == HandlerKnown::No)
        return SHELL_NO_ASSOCIATION;
    // xdg-open is started detached with the path as its only argument, so no shell parses the
    // path. A failed start is reported as a missing association, not as a missing file.
    const std::string opener = FindOnPath("xdg-open");
    if (!opener.empty())
        return QProcess::startDetached(QString::fromStdString(opener), {path})
                   ? SHELL_STARTED
                   : SHELL_NO_ASSOCIATION;
    // This fallback runs when xdg-open is not on PATH. The path is turned into a file URL for
    // QDesktopServices.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path)) ? SHELL_STARTED
                                                                : SHELL_NO_ASSOCIATION;
}

namespace {

// The file manager showing the item, asked over D-Bus; false when no file
// manager offers that on the session bus.
bool showInFileManager(const QString& path)
{
    // With no session bus, or no bus interface, the function returns false. The caller then opens
    // the containing folder instead.
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface* names = bus.isConnected() ? bus.interface() : nullptr;
    if (!names)
        return false;
    // A file manager counts whether it already runs under the name or can be started for it. Both
    // checks wait for the bus's reply.
    if (!names->isServiceRegistered(FileManagerService).value() &&
        !names->activatableServiceNames().value().contains(FileManagerService))
        return false;
    // ShowItems takes a list of item URIs and a second string argument, which is left empty here.
    QDBusMessage call = QDBusMessage::createMethodCall(
        FileManagerService, QStringLiteral("/org/freedesktop/FileManager1"), FileManagerService,
        QStringLiteral("ShowItems"));
    // The path is sent as a file URL, so spaces and other special characters are percent-encoded.
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // Sent without waiting for the answer.
    return bus.send(call);
}

// Answers the requests that RunObjectAction makes while runObjectAction runs: starting programs,
// asking retry questions and reading or writing the clipboard. One host lives on the stack for
// each action. Its message boxes are parented to m_owner.
class WindowActionHost : public ObjectActionHost
{
public:
    explicit WindowActionHost(QWidget* owner) : m_owner(owner) {}

    int32_t execute(const ShellRequest& request) override
    {
        // The first argument is the target path for the Open, ShowItem and OpenFolder kinds. An
        // empty argument list gives an empty path.
        const QString path =
            request.arguments.empty() ? QString() : QString::fromStdString(request.arguments[0]);
        switch (request.kind) {
        case ShellKind::Open:
            return TForm3::openWithDesktop(path);
        case ShellKind::ShowItem:
            if (showInFileManager(path))
                return SHELL_STARTED;
            // When no file manager answers, the containing folder is opened instead. For example,
            // "/media/disc/a/b.txt" opens "/media/disc/a", without the item being highlighted.
            return TForm3::openWithDesktop(QFileInfo(path).absolutePath());
        case ShellKind::OpenFolder:
            return TForm3::openWithDesktop(path);
        case ShellKind::Program:
            // Only the Program kind leaves the switch and reaches the launch code below.
            break;
        }
        QString program = QString::fromStdString(request.program);
        // A bare name such as "player" is looked up on PATH. A name containing a slash, such as
        // "./player" or "/usr/bin/player", is used as given.
        if (!program.contains(QLatin1Char('/'))) {
            program = QString::fromStdString(FindOnPath(request.program));
            if (program.isEmpty())
                return SHELL_FILE_NOT_FOUND;
        }
        const QFileInfo file(program);
        // Checking before starting keeps two failures apart. A missing file gives
        // SHELL_FILE_NOT_FOUND; a file that exists but cannot be executed gives
        // SHELL_ACCESS_DENIED.
        if (!file.exists())
            return SHELL_FILE_NOT_FOUND;
        if (!file.isExecutable())
            return SHELL_ACCESS_DENIED;
        QStringList arguments;
        for (const std::string& a : request.arguments)
            arguments << QString::fromStdString(a);
        // The program starts detached in request.directory, and each argument is passed as its own
        // string. Nothing waits for the program, and a failed start is reported as file not found.
        return QProcess::startDetached(program, arguments,
                                       QString::fromStdString(request.directory))
                   ? SHELL_STARTED
                   : SHELL_FILE_NOT_FOUND;
    }

    RetryAnswer askRetry(std::string_view caption, std::string_view text, bool withIgnore) override
    {
        // With withIgnore the box offers Abort, Retry and Ignore; without it, Retry and Cancel.
        // Retry is the default button in both cases.
        const auto buttons = withIgnore
                                 ? QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore
                                 : QMessageBox::Retry | QMessageBox::Cancel;
        switch (KodalMessageBox::show(m_owner, shownText(caption), shownText(text),
                                      QMessageBox::Critical, buttons, QMessageBox::Retry)) {
        case QMessageBox::Retry:
            return RetryAnswer::Retry;
        case QMessageBox::Ignore:
            return RetryAnswer::Ignore;
        // Abort, Cancel and closing the box all end here as RetryAnswer::Cancel.
        default:
            return RetryAnswer::Cancel;
        }
    }

    std::string clipboardText() override
    {
        return QGuiApplication::clipboard()->text().toStdString();
    }
    void setClipboardText(std::string_view text) override
    {
        // The string_view need not end in a null byte, so its size is passed explicitly. The bytes
        // are decoded as UTF-8.
        QGuiApplication::clipboard()->setText(
            QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }

private:
    // Parent of the message boxes. The host does not own it.
    QWidget* m_owner;
};

} // namespace

// Fills the given QMenu with one copy of the object entries and returns their actions grouped in
// an ObjectMenu, which enableObjectMenu uses to switch them on and off. addMenuAction gives each
// action an object name and a tag. Open1Click later maps that tag to an action number through
// ActionOfTag.
TForm3::ObjectMenu TForm3::buildObjectMenu(QMenu* menu, bool popup)
{
    // The popup and the main menu carry the same entries under their own names.
    auto name = [popup](const char* inPopup, const char* inMain) {
        // The main-menu copy and the popup copy take different object names, so their actions
        // never share one.
        return popup ? inPopup : inMain;
    };
    ObjectMenu m;
    m.menu = menu;
    m.open = addMenuAction(menu, name("Open1", "Open2"), 3301);
    m.show = addMenuAction(menu, name("ExplorerShow", "ShowinExplorer1"), 3302);
    m.player = addSubMenu(menu, name("Winamp", "Winamp1"), 3308);
    m.play = addMenuAction(m.player, name("WinampSelected", "WinampSelected1"), 3309);
    m.playFolder = addMenuAction(m.player, name("WinampFolder", "WinampFolder1"), 3310);
    m.playImage = addMenuAction(m.player, name("WinampImage", "WinampImage1"), 3311);
    m.commander = addSubMenu(menu, name("TotalCommander1", "otalCommander2"), 3317);
    m.commanderOpen = addMenuAction(m.commander, name("Open4", "Open5"), 3318);
    m.commanderFolder =
        addMenuAction(m.commander, name("OpenThisFolder2", "OpenThisFolder1"), 3319);
    m.far = addSubMenu(menu, name("FAR1", "FAR2"), 3303);
    m.farOpen = addMenuAction(m.far, name("FAROpen", "FAROpen1"), 3304);
    m.farView = addMenuAction(m.far, name("FARView", "FARView1"), 3305);
    m.farEdit = addMenuAction(m.far, name("FAREdit", "FAREdit1"), 3306);
    m.farFolder = addMenuAction(m.far, name("FAROpenFolder", "FAROpenFolder1"), 3307);
    m.text = addSubMenu(menu, name("ext1", "ext2"), 3312);
    m.add = addMenuAction(m.text, name("Addtoclipboard1", "Addtoclipboard2"), 3313);
    m.copy = addMenuAction(m.text, name("Copytoclipboard1", "Copytoclipboard2"), 3314);
    menu->addSeparator();
    m.remove = addMenuAction(menu, name("Deleteitems1", "Deleteitems2"), 3315);
    m.properties = addMenuAction(menu, name("Properties2", "Information1"), 3316);
    // Every launching and clipboard entry, in both copies, goes through Open1Click, which reads
    // the tag of the action that sent the signal.
    for (QAction* item :
         {m.open, m.show, m.play, m.playFolder, m.playImage, m.commanderOpen, m.commanderFolder,
          m.farOpen, m.farView, m.farEdit, m.farFolder, m.add, m.copy})
        connect(item, &QAction::triggered, this, &TForm3::Open1Click);
    // In the popup, Delete and Properties also go through their tags, so RunObjectAction decides
    // and answers DeleteEntries or Properties. The main menu connects them straight to their
    // handlers.
    if (popup) {
        connect(m.remove, &QAction::triggered, this, &TForm3::Open1Click);
        connect(m.properties, &QAction::triggered, this, &TForm3::Open1Click);
    } else {
        connect(m.remove, &QAction::triggered, this, &TForm3::Deleteitems1Click);
        connect(m.properties, &QAction::triggered, this, &TForm3::Properties2Click);
    }
    return m;
}

void TForm3::buildObjectMenus()
{
    m_objectMenu = buildObjectMenu(Object1, false);
    // The main menu's enabling is recomputed each time the menu is about to open.
    connect(Object1, &QMenu::aboutToShow, this, &TForm3::Object1Click);
    v0menu = new QMenu(this);
    v0menu->setObjectName(QStringLiteral("v0menu"));
    m_listMenu = buildObjectMenu(v0menu, true);
    // The list's icon view and its report view open the same popup. v0menuPopup computes the
    // enabling first, then the click point is mapped from the view's viewport to screen
    // coordinates.
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(ListV0->listView()),
                                    static_cast<QAbstractItemView*>(ListV0->reportView())}) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) {
            v0menuPopup();
            v0menu->popup(view->viewport()->mapToGlobal(at));
        });
    }
    // The buttons run their actions themselves: the popup's items are enabled
    // only while the popup is open.
    connect(SpeedButton5, &QToolButton::clicked, this,
            [this] { runObjectAction(ActionOfTag(3301)); });
    // ActionOfTag gives each button the same action number that the menu entry with that tag would
    // produce.
    connect(SpeedButton9, &QToolButton::clicked, this,
            [this] { runObjectAction(ActionOfTag(3311)); });
}

void TForm3::LookUpOutsidePrograms()
{
    // The search result is kept in Programs, and the paths are copied into the Var_Intgr_ globals.
    // For the player only the folder is kept, with a trailing slash: "/opt/p/bin/player" becomes
    // "/opt/p/bin/". An empty path stays empty rather than becoming "/".
    Programs = FindOutsidePrograms();
    Var_Intgr_FARLocation = Programs.far.path;
    const std::string player = Programs.player.path;
    Var_Intgr_WinAmpLocation =
        player.empty() ? std::string()
                       : QFileInfo(shownText(player)).absolutePath().toStdString() + "/";
    Var_Intgr_TCFileName = Programs.commander.path;
    LogLine("Var_Intgr_FARLocation = " + Var_Intgr_FARLocation);
    LogLine("Var_Intgr_WinAmpLocation = " + Var_Intgr_WinAmpLocation);
    LogLine("Var_Intgr_TCFileName = " + Var_Intgr_TCFileName);
}

void TForm3::applyProgramNames()
{
    // The menus name the program that really starts: the texts carry the
    // preferred one, an alternative found instead shows its own name.
    const struct
    {
        // The roles hold references into Programs. This assumes Programs has been filled
        // beforehand, as LookUpOutsidePrograms does.
        const OutsideProgram& program;
        QMenu* menus[2];
    } roles[] = {
        {Programs.far, {m_objectMenu.far, m_listMenu.far}},
        {Programs.player, {m_objectMenu.player, m_listMenu.player}},
        {Programs.commander, {m_objectMenu.commander, m_listMenu.commander}},
    };
    // A preferred program keeps the translated submenu titles. Otherwise both copies of its
    // submenu are retitled with the name of the program actually found.
    for (const auto& role : roles)
        if (!role.program.preferred)
            for (QMenu* menu : role.menus)
                menu->setTitle(shownText(role.program.name));
    if (!Programs.player.preferred) {
        // When the player found is not the preferred one, the button's translated text gets the
        // found program's name in parentheses. The result becomes both the tooltip and the
        // accessible name.
        const QString hint =
            LpText(3311) + QStringLiteral(" (") + shownText(Programs.player.name) + ')';
        SpeedButton9->setToolTip(hint);
        SpeedButton9->setAccessibleName(hint);
    }
}

void TForm3::applyDefaultMarks()
{
    // The double-click action's item, and its submenu, are drawn bold.
    for (QAction* action : findChildren<QAction*>()) {
        // Walks every QAction the window owns, not only the object menus. An action without a tag
        // property reads as 0.
        const QVariant tag = action->property("tag");
        const QMenu* sub = action->menu();
        // An action that opens a submenu takes the submenu's tag. This lets a submenu turn bold
        // when it holds the double-click action.
        const int number = sub ? sub->property("tag").toInt() : tag.toInt();
        QFont font = action->font();
        // Boldness is also set to false explicitly, so running this again after the setting
        // changes clears the old mark.
        font.setBold(IsDefaultActionTag(number, DoubleClickAction));
        action->setFont(font);
    }
}

void TForm3::enableObjectMenu(const ObjectMenu& m)
{
    const bool current = IsSlotLoaded(CurrentImage);
    // The rules live in ObjectMenuStateOf; this function only copies its flags onto the actions.
    // The inputs are: whether an image is loaded, whether the list has rows, whether anything is
    // selected, and which programs were found.
    const ObjectMenuState s =
        ObjectMenuStateOf(current, ListV0->rows().count() > 0, ListV0->hasSelection(), Programs);
    m.open->setEnabled(s.open);
    m.show->setEnabled(s.show);
    m.player->setEnabled(s.player);
    m.play->setEnabled(s.play);
    m.playFolder->setEnabled(s.playFolder);
    m.playImage->setEnabled(s.playImage);
    m.commander->setEnabled(s.commander);
    m.commanderOpen->setEnabled(s.commanderOpen);
    m.commanderFolder->setEnabled(s.commanderFolder);
    m.far->setEnabled(s.far);
    // The three entries for opening, viewing and editing share one flag.
    for (QAction* item : {m.farOpen, m.farView, m.farEdit})
        item->setEnabled(s.farItems);
    m.farFolder->setEnabled(s.farFolder);
    m.text->setEnabled(s.text);
    m.remove->setEnabled(s.remove);
    m.properties->setEnabled(s.properties);
}

void TForm3::v0menuPopup()
{
    // Hides any hint first, so it does not stay over the popup.
    HideHint();
    enableObjectMenu(m_listMenu);
}

void TForm3::Object1Click()
{
    enableObjectMenu(m_objectMenu);
}

void TForm3::Open1Click()
{
    const auto* item = qobject_cast<QAction*>(sender());
    // When Open1Click is called directly rather than from an action, sender is not an action and
    // ACTION_NONE runs.
    runObjectAction(item ? ActionOfTag(item->property("tag").toInt()) : ACTION_NONE);
}

void TForm3::runObjectDoubleClick()
{
    // The setting is read at each double click. It is 11 when unset.
    runObjectAction(ConfReadInt("windows/main/V0/DoubleClickAction", 11));
}

void TForm3::runObjectAction(int32_t action)
{
    std::vector<int32_t> selected;
    // Selected rows arrive as inclusive ranges. For example, {2,4} and {7,7} give rows 2, 3, 4 and
    // 7, and each row is mapped to its object through rows().object.
    for (const auto& [first, last] : ListV0->selectedRanges())
        for (int32_t row = first; row <= last; ++row)
            selected.push_back(ListV0->rows().object(row));
    WindowActionHost host(this);
    // The Modified flag is taken before the action runs, so the title below is refreshed only when
    // the action changed it.
    const bool wasModified = IsSlotLoaded(CurrentImage) && Slots[CurrentImage].Modified;
    // The host lives until this function ends. The DeleteEntries and Properties outcomes are
    // passed on to the window's own handlers.
    switch (RunObjectAction(action, CurrentImage, selected, Programs, host)) {
    case ActionOutcome::DeleteEntries:
        Deleteitems1Click();
        break;
    case ActionOutcome::Properties:
        Properties2Click();
        break;
    case ActionOutcome::Done:
        break;
    }
    // A root chosen for the image changes it.
    if (IsSlotLoaded(CurrentImage) && Slots[CurrentImage].Modified != wasModified)
        updateWindowTitle();
}

void TForm3::Properties2Click()
{
    // Nothing happens without a selection or without the properties dialog Form11.
    if (!ListV0->hasSelection() || !Form11)
        return;
    // The focused row is remembered before the modal dialog runs, so the focus or current index
    // can be put back afterwards.
    const int32_t focused = ListV0->focusedRow();
    Form11->Source = 0;
    Form11->exec();
    // "Ok" refills the list: the row comes back focused and selected.
    if (focused >= 0 && !ListV0->hasSelection())
        ListV0->focusRow(focused);
    else if (focused >= 0)
        ListV0->selectionModel()->setCurrentIndex(ListV0->model()->index(focused, 0),
                                                  QItemSelectionModel::NoUpdate);
}
