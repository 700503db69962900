/*
 * Builds and runs the program's main window: the constructor creates the menus, the toolbar and a
 * two-pane splitter layout, then FormCreate loads configuration, icon style and language pack and
 * fills the images tree from the ImagesTree model. Widgets carry object names and an integer "tag"
 * property, and FormCreate scans that property to reveal the tag-1 debug entries. The tree widget
 * is rebuilt whole from the model by fillTree, and each item stores its node's index so a
 * selection can be mapped back to a node after any rebuild. ApplicationStartup applies the saved
 * window settings and shows the window; closeEvent asks the images whether closing may go on,
 * saves WindowState and quits the application. Most menu and toolbar handlers open a modal dialog
 * held in a global pointer and do nothing while that pointer is null.
 */
#include "ui/main/mainwindow.h"

#include "base/globals.h"
#include "base/logs.h"
#include "base/switches.h"
#include "catalog/registry.h"
#include "config/lang.h"
#include "config/lp_upload.h"
#include "config/settingsdialog.h"
#include "config/translate.h"
#include "create/createdialog.h"
#include "lending/borrowerswindow.h"
#include "lending/lendingstore.h"
#include "lending/reminderwindow.h"
#include "search/searchwindow.h"
#include "ui/main/imageproperties.h"
#include "ui/main/imagestree.h"
#include "ui/small/aboutwindow.h"
#include "ui/small/driveletterdialog.h"
#include "ui/small/helpwindow.h"
#include "ui/small/msgbox.h"
#include "wizard/wizardwindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <QVBoxLayout>
#include <array>
#include <unordered_map>

// The single main window pointer. The constructor sets it, and the destructor clears it only while
// it still points at that window.
TForm3* Form3 = nullptr;

namespace {

// Converts through fromStdString, so the bytes are read as UTF-8.
QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}

// name is matched exactly against the stored style name in UpdateStyle; button is the square size
// in pixels given to every toolbar button; separator is the separator size paired with it.
struct StyleSizes
{
    const char* name;
    int button;
    int separator;
};

// Icon styles: button and separator sizes (their pictures come with the styles).
constexpr std::array<StyleSizes, 6> Styles = {{
    {"Blue", 32, 6},
    {"Blue (big)", 38, 12},
    {"Light Blue", 32, 6},
    {"Light Blue (big)", 38, 12},
    {"WinXP (big)", 38, 12},
    {"WinXP", 32, 6},
}};

} // namespace

// FormCreate runs last because UpdateStyle resizes toolbar buttons and the debug pass scans every
// menu and action, so all widgets must already exist.
TForm3::TForm3(QWidget* parent) : QMainWindow(parent)
{
    // Creation steps reach the window through Form3 (LP_Upload3, the Ui), so
    // it is set before they run.
    Form3 = this;
    setObjectName(QStringLiteral("Form3"));
    buildMenus();
    buildToolBar();
    buildPanes();
    FormCreate();
}

TForm3::~TForm3()
{
    // FormDestroy: the open language pack is released with the window.
    LP_Close();
    // The check keeps a pointer that another window has since taken over from being cleared.
    if (Form3 == this)
        Form3 = nullptr;
}

// The action is parented to the menu, so the menu owns and deletes it. A tag of 0 sets no
// property, and reading property("tag").toInt() then gives 0, so such actions never match the
// tag-1 debug scan. A null text leaves the caption empty.
QAction* TForm3::addMenuAction(QMenu* menu, const char* name, int tag, const char* text)
{
    auto* action = new QAction(menu);
    action->setObjectName(QLatin1String(name));
    if (tag != 0)
        action->setProperty("tag", tag);
    if (text)
        action->setText(QLatin1String(text));
    menu->addAction(action);
    return action;
}

// The submenu is attached as a menu bar entry or as a nested menu depending on the parent's real
// type; any other parent only owns it and nothing shows it. Unlike actions, the tag is always set,
// even when it is 0.
QMenu* TForm3::addSubMenu(QWidget* parent, const char* name, int tag)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QLatin1String(name));
    menu->setProperty("tag", tag);
    // qobject_cast returns null on a type mismatch, which is what chooses between the two
    // branches.
    if (auto* bar = qobject_cast<QMenuBar*>(parent))
        bar->addMenu(menu);
    else if (auto* owner = qobject_cast<QMenu*>(parent))
        owner->addMenu(menu);
    return menu;
}

// Each command the window later enables, checks or connects is kept in a member; entries only
// built and disabled here are not kept.
void TForm3::buildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu2"));

    File1 = addSubMenu(bar, "File1", 3000);
    Createnewimage1 = addMenuAction(File1, "Createnewimage1", 3001);
    Openimage1 = addMenuAction(File1, "Openimage1", 3002);
    Saveimage1 = addMenuAction(File1, "Saveimage1", 3003);
    Saveimageas1 = addMenuAction(File1, "Saveimageas1", 3004);
    Loadall1 = addMenuAction(File1, "Loadall1", 3012);
    File1->addSeparator();
    Exit1 = addMenuAction(File1, "Exit1", 3006);

    Image1 = addSubMenu(bar, "Image1", 3010);
    ImageProperties1 = addMenuAction(Image1, "ImageProperties1", 3011);
    ImageProperties1->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Return));
    ImageSearch1 = addMenuAction(Image1, "ImageSearch1", 3186);
    ImageSearch1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    ImageExport1 = addMenuAction(Image1, "ImageExport1", 3187);
    ImageExport1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));

    Object1 = addSubMenu(bar, "Object1", 3013);
    addMenuAction(Object1, "Open2", 3301);
    addMenuAction(Object1, "ShowinExplorer1", 3302);
    QMenu* winamp = addSubMenu(Object1, "Winamp1", 3308);
    addMenuAction(winamp, "WinampSelected1", 3309);
    addMenuAction(winamp, "WinampFolder1", 3310);
    addMenuAction(winamp, "WinampImage1", 3311);
    QMenu* totalCommander = addSubMenu(Object1, "otalCommander2", 3317);
    addMenuAction(totalCommander, "Open5", 3318);
    addMenuAction(totalCommander, "OpenThisFolder1", 3319);
    QMenu* far = addSubMenu(Object1, "FAR2", 3303);
    addMenuAction(far, "FAROpen1", 3304);
    addMenuAction(far, "FARView1", 3305);
    addMenuAction(far, "FAREdit1", 3306);
    addMenuAction(far, "FAROpenFolder1", 3307);
    QMenu* ext = addSubMenu(Object1, "ext2", 3312);
    addMenuAction(ext, "Addtoclipboard2", 3313);
    addMenuAction(ext, "Copytoclipboard2", 3314);
    addMenuAction(Object1, "Deleteitems2", 3315);
    addMenuAction(Object1, "Information1", 3316);
    // The object actions come with the content list.
    for (QAction* action : Object1->findChildren<QAction*>())
        if (action != Object1->menuAction())
            action->setEnabled(false);

    Commands1 = addSubMenu(bar, "Commands1", 3020);
    Wizard1 = addSubMenu(Commands1, "Wizard1", 3022);
    // The same five names and tags are repeated for the wizard button's menu in buildToolBar, and
    // both lists connect to WizardClick.
    for (const auto& [name, tag] : {std::pair{"WizardMenu1", 3065},
                                    {"WizardQuick1", 3066},
                                    {"WizardCreate1", 3067},
                                    {"WizardExport1", 3069},
                                    {"WizardSearch1", 3068}}) {
        QAction* item = addMenuAction(Wizard1, name, tag);
        if (tag == 3068)
            item->setEnabled(false); // the wizard's search flow is switched off
        else
            connect(item, &QAction::triggered, this, &TForm3::WizardClick);
    }
    Search1 = addMenuAction(Commands1, "Search1", 3021);
    Borrowers1 = addMenuAction(Commands1, "Borrowers1", 3024);
    Changedriveletter1 = addMenuAction(Commands1, "Changedriveletter1", 3025);
    GlobalUpdate1 = addMenuAction(Commands1, "GlobalUpdate1", 3023);
    // The DEBi submenu and its two items carry tag 1 and start hidden. FormCreate makes every
    // tag-1 action and menu visible only when DebugInfoMode is set. Their texts are fixed English
    // strings.
    DEBi1 = addSubMenu(Commands1, "DEBi1", 1);
    DEBi1->setTitle(QStringLiteral("DEBi"));
    DEBi1->menuAction()->setVisible(false);
    Console1 = addMenuAction(DEBi1, "Console1", 1, "Console");
    MenuItem8 = addMenuAction(DEBi1, "MenuItem8", 1, "Gen original en lp");

    Options1 = addSubMenu(bar, "Options1", 3030);
    View1 = addSubMenu(Options1, "View1", 3031);
    // A QActionGroup is exclusive by default, so exactly one view style stays checked, and
    // ViewStyleClick receives whichever action was triggered.
    m_viewStyles = new QActionGroup(this);
    List1 = addMenuAction(View1, "List1", 3032);
    Report1 = addMenuAction(View1, "Report1", 3033);
    SmallIcon1 = addMenuAction(View1, "SmallIcon1", 3034);
    Icon1 = addMenuAction(View1, "Icon1", 3035);
    for (QAction* item : {List1, Report1, SmallIcon1, Icon1}) {
        item->setCheckable(true);
        m_viewStyles->addAction(item);
    }
    Sortby1 = addSubMenu(Options1, "Sortby1", 3070);
    for (const auto& [name, tag] : {std::pair{"none1", 3071},
                                    {"Name1", 3072},
                                    {"Name2", 3073},
                                    {"Size1", 3074},
                                    {"Size2", 3075}})
        addMenuAction(Sortby1, name, tag)->setEnabled(false); // sorting comes with the list
    // L1MI and L2MI toggle the visibility of VLE and Comm. L1MIClick and L2MIClick write the state
    // at once, and ConfApply restores it at start.
    L1MI = addMenuAction(Options1, "L1MI", 3037);
    L1MI->setCheckable(true);
    L2MI = addMenuAction(Options1, "L2MI", 3038);
    L2MI->setCheckable(true);
    Options1->addSeparator();
    Changesettings1 = addMenuAction(Options1, "Changesettings1", 3036);

    Help1 = addSubMenu(bar, "Help1", 3040);
    Help2 = addMenuAction(Help1, "Help2", 3044);
    Help2->setShortcut(QKeySequence(Qt::Key_F1));
    // Tag 0 sets no tag property. FormCreate decides its visibility from DebugInfoMode and
    // PreviewMode.
    ShowNextTip1 = addMenuAction(Help1, "ShowNextTip1", 0, "Show next tip");
    ShowNextTip1->setVisible(false);
    QMenu* additional = addSubMenu(Help1, "Additional1", 3048);
    addMenuAction(additional, "Whatsnew1", 3060);
    addMenuAction(additional, "License1", 3049);
    addMenuAction(additional, "N8", 3061);
    addMenuAction(additional, "Projects1", 3050);
    Logsfolder1 = addMenuAction(Help1, "Logsfolder1", 3062);
    QMenu* online = addSubMenu(Help1, "Kodalonline1", 3042);
    for (const auto& [name, tag] : {std::pair{"Checkupgrade1", 3045},
                                    {"Website1", 3056},
                                    {"Email1", 3043},
                                    {"Forum1", 3057},
                                    {"BugReport1", 3058},
                                    {"BugReport2", 3059}})
        addMenuAction(online, name, tag);
    QMenu* maker = addSubMenu(Help1, "Makeronline1", 3046);
    for (const auto& [name, tag] : {std::pair{"MakerSite1", 3051},
                                    {"MakerEmail1", 3047},
                                    {"MakerGroup1", 3052},
                                    {"MakerProjects1", 3053},
                                    {"MakerForum1", 3054},
                                    {"MakerNews1", 3055}})
        addMenuAction(maker, name, tag);
    // Local pages and web links come with the help menu's own work.
    for (QMenu* menu : {additional, online, maker})
        for (QAction* action : menu->actions())
            action->setEnabled(false);
    Help1->addSeparator();
    About1 = addMenuAction(Help1, "About1", 3041);

    // Commands whose units are still to come.
    for (QAction* action : {Openimage1, Saveimage1, Saveimageas1, Loadall1, ImageSearch1,
                            ImageExport1, Console1})
        action->setEnabled(false);

    connect(Createnewimage1, &QAction::triggered, this, &TForm3::Createnewimage1Click);
    // Exit goes through close(), so it passes through closeEvent and its close query exactly like
    // the title bar button does.
    connect(Exit1, &QAction::triggered, this, &QWidget::close);
    // The enabled state of Image properties is refreshed each time the menu opens. The Alt+Return
    // shortcut can fire without the menu ever opening, which is why ImageProperties1Click repeats
    // the CurrentImage check.
    connect(Image1, &QMenu::aboutToShow, this, &TForm3::Image1Popup);
    connect(ImageProperties1, &QAction::triggered, this, &TForm3::ImageProperties1Click);
    connect(Search1, &QAction::triggered, this, &TForm3::Search1Click);
    connect(Borrowers1, &QAction::triggered, this, &TForm3::Borrowers1Click);
    connect(Changedriveletter1, &QAction::triggered, this, &TForm3::Changedriveletter1Click);
    connect(GlobalUpdate1, &QAction::triggered, this, &TForm3::GlobalUpdate);
    connect(MenuItem8, &QAction::triggered, this, &TForm3::MenuItem8Click);
    connect(m_viewStyles, &QActionGroup::triggered, this, &TForm3::ViewStyleClick);
    connect(L1MI, &QAction::triggered, this, &TForm3::L1MIClick);
    connect(L2MI, &QAction::triggered, this, &TForm3::L2MIClick);
    connect(Changesettings1, &QAction::triggered, this, &TForm3::Changesettings1Click);
    connect(Help2, &QAction::triggered, this, &TForm3::Help2Click);
    connect(Logsfolder1, &QAction::triggered, this, &TForm3::Logsfolder1Click);
    connect(About1, &QAction::triggered, this, &TForm3::About1Click);
}

// The icon size set here is only the starting value; UpdateStyle later resizes the buttons and
// icons from the chosen style.
void TForm3::buildToolBar()
{
    ToolBar1 = addToolBar(QString());
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setIconSize(QSize(32, 32));

    // Each button gets a standard style icon, is parented to the toolbar and is added to it in
    // call order, which fixes the button order on the bar.
    auto button = [this](const char* name, int tag, QStyle::StandardPixmap icon) {
        auto* b = new QToolButton(ToolBar1);
        b->setObjectName(QLatin1String(name));
        b->setProperty("tag", tag);
        b->setAutoRaise(true);
        b->setIcon(style()->standardIcon(icon));
        ToolBar1->addWidget(b);
        return b;
    };
    SpeedButton2 = button("SpeedButton2", 3130, QStyle::SP_FileDialogNewFolder);
    SpeedButton12 = button("SpeedButton12", 3131, QStyle::SP_DialogOpenButton);
    SpeedButton11 = button("SpeedButton11", 3132, QStyle::SP_DirOpenIcon);
    // The separators are disabled so they take no interaction; they only space the button groups.
    x2 = ToolBar1->addSeparator();
    x2->setObjectName(QStringLiteral("x2"));
    x2->setEnabled(false);
    SpeedButton1 = button("SpeedButton1", 3142, QStyle::SP_FileDialogDetailedView);
    SpeedButton4 = button("SpeedButton4", 3136, QStyle::SP_FileDialogContentsView);
    SpeedButton7 = button("SpeedButton7", 3143, QStyle::SP_DirLinkIcon);
    SpeedButton3 = button("SpeedButton3", 3137, QStyle::SP_DialogHelpButton);
    x3 = ToolBar1->addSeparator();
    x3->setObjectName(QStringLiteral("x3"));
    x3->setEnabled(false);
    SpeedButton5 = button("SpeedButton5", 3135, QStyle::SP_DirIcon);
    SpeedButton9 = button("SpeedButton9", 3134, QStyle::SP_MediaPlay);
    SpeedButton18 = button("SpeedButton18", 3150, QStyle::SP_DriveCDIcon);

    // The wizard button's right-button menu repeats the wizard entries.
    WizardButtonMenu = new QMenu(this);
    WizardButtonMenu->setObjectName(QStringLiteral("WizardButtonMenu"));
    for (const auto& [name, tag] : {std::pair{"WizardMenu2", 3065},
                                    {"WizardQuick2", 3066},
                                    {"WizardCreate2", 3067},
                                    {"WizardExport2", 3069},
                                    {"WizardSearch2", 3068}}) {
        QAction* item = addMenuAction(WizardButtonMenu, name, tag);
        if (tag == 3068)
            item->setEnabled(false);
        else
            connect(item, &QAction::triggered, this, &TForm3::WizardClick);
    }
    // A left click on SpeedButton1 runs WizardClick. A right click pops up WizardButtonMenu at the
    // click point, mapped from button coordinates to screen coordinates.
    SpeedButton1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(SpeedButton1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { WizardButtonMenu->popup(SpeedButton1->mapToGlobal(at)); });

    for (QToolButton* b : {SpeedButton12, SpeedButton11, SpeedButton5, SpeedButton9, SpeedButton18})
        b->setEnabled(false); // their commands are still to come
    connect(SpeedButton2, &QToolButton::clicked, this, &TForm3::Createnewimage1Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm3::WizardClick);
    connect(SpeedButton4, &QToolButton::clicked, this, &TForm3::Search1Click);
    connect(SpeedButton7, &QToolButton::clicked, this, &TForm3::Borrowers1Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TForm3::Help2Click);
}

// Builds the central splitter with the tree side on the left and the content side on the right,
// then sets the starting window and pane sizes. ConfApply may override these later.
void TForm3::buildPanes()
{
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    // Panes cannot be dragged down to zero width.
    Splitter1->setChildrenCollapsible(false);

    // Tree side: logo, images tree, information pane.
    auto* panel1 = new QWidget(Splitter1);
    panel1->setObjectName(QStringLiteral("Panel1"));
    auto* left = new QVBoxLayout(panel1);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(2);
    Image3 = new QLabel(QStringLiteral("Kodal"), panel1);
    Image3->setObjectName(QStringLiteral("Image3"));
    Image3->setAlignment(Qt::AlignCenter);
    Image3->setFixedHeight(34);
    Image3->setStyleSheet(
        QStringLiteral("color: white; font-weight: bold; font-size: 15pt; background: "
                       "qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #1f3b66, stop:1 #3d6fb0);"));
    Tree = new QTreeWidget(panel1);
    Tree->setObjectName(QStringLiteral("Tree"));
    Tree->setHeaderHidden(true);
    Tree->setIndentation(23);
    Tree->setMinimumHeight(60);

    // P1 stacks P11 (Label1 over the two-column VLE table) and P12 (Label2 over the Comm text
    // editor); P12 gets the spare height in P1.
    P1 = new QWidget(panel1);
    P1->setObjectName(QStringLiteral("P1"));
    auto* p1Layout = new QVBoxLayout(P1);
    p1Layout->setContentsMargins(0, 0, 0, 0);
    p1Layout->setSpacing(0);
    P11 = new QWidget(P1);
    P11->setObjectName(QStringLiteral("P11"));
    auto* p11Layout = new QVBoxLayout(P11);
    p11Layout->setContentsMargins(0, 0, 0, 0);
    Label1 = new QLabel(P11);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setStyleSheet(QStringLiteral("background: palette(mid); color: white;"));
    // VLE starts with no rows. Column 0 is 44 px and the last column stretches, and the fixed 55
    // px height shows about three 16 px rows.
    VLE = new QTableWidget(0, 2, P11);
    VLE->setObjectName(QStringLiteral("VLE"));
    VLE->horizontalHeader()->hide();
    VLE->verticalHeader()->hide();
    VLE->horizontalHeader()->setStretchLastSection(true);
    VLE->setColumnWidth(0, 44);
    VLE->verticalHeader()->setDefaultSectionSize(16);
    VLE->setFixedHeight(55);
    p11Layout->addWidget(Label1);
    p11Layout->addWidget(VLE);
    P12 = new QWidget(P1);
    P12->setObjectName(QStringLiteral("P12"));
    auto* p12Layout = new QVBoxLayout(P12);
    p12Layout->setContentsMargins(0, 0, 0, 0);
    Label2 = new QLabel(P12);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setStyleSheet(QStringLiteral("background: palette(mid); color: white;"));
    Comm = new QPlainTextEdit(P12);
    Comm->setObjectName(QStringLiteral("Comm"));
    p12Layout->addWidget(Label2);
    p12Layout->addWidget(Comm, 1);
    p1Layout->addWidget(P11);
    p1Layout->addWidget(P12, 1);

    left->addWidget(Image3);
    left->addWidget(Tree, 1);
    left->addWidget(P1);

    // Content side: navigation bar, path, content list.
    auto* right = new QWidget(Splitter1);
    right->setObjectName(QStringLiteral("Panel3"));
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(2);
    Panel2 = new QWidget(right);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* nav = new QHBoxLayout(Panel2);
    nav->setContentsMargins(0, 0, 0, 0);
    nav->setSpacing(0);
    // Unlike the toolbar lambda, this one does not add the button to a layout; the nav layout
    // receives them in order below.
    auto navButton = [this](const char* name, int tag, QStyle::StandardPixmap icon) {
        auto* b = new QToolButton(Panel2);
        b->setObjectName(QLatin1String(name));
        b->setProperty("tag", tag);
        b->setAutoRaise(true);
        b->setFixedSize(28, 28);
        b->setIcon(style()->standardIcon(icon));
        b->setEnabled(false); // navigation comes with the content list
        return b;
    };
    SpeedButton15 = navButton("SpeedButton15", 3139, QStyle::SP_FileDialogInfoView);
    SpeedButton13 = navButton("SpeedButton13", 3140, QStyle::SP_FileDialogListView);
    SpeedButton14 = navButton("SpeedButton14", 3141, QStyle::SP_FileDialogToParent);
    Combo0 = new QComboBox(Panel2);
    Combo0->setObjectName(QStringLiteral("Combo0"));
    nav->addWidget(SpeedButton15);
    nav->addWidget(SpeedButton13);
    nav->addWidget(SpeedButton14);
    nav->addSpacing(2);
    nav->addWidget(Combo0, 1);
    Path0 = new QLabel(right);
    Path0->setObjectName(QStringLiteral("Path0"));
    QFont bold = Path0->font();
    bold.setBold(true);
    Path0->setFont(bold);

    // The content list is a three-column tree without root decoration, so it shows as a flat list.
    // Selection may span many rows, and items cannot be edited in place.
    ListV0 = new QTreeWidget(right);
    ListV0->setObjectName(QStringLiteral("ListV0"));
    ListV0->setColumnCount(3);
    ListV0->setRootIsDecorated(false);
    ListV0->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListV0->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListV0->header()->setMinimumSectionSize(5);
    ListV0->header()->setStretchLastSection(false);
    ListV0->setColumnWidth(0, 180);
    ListV0->setColumnWidth(1, 64);
    ListV0->setColumnWidth(2, 335);
    ListV0->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);

    rightLayout->addWidget(Panel2);
    rightLayout->addWidget(Path0);
    rightLayout->addWidget(ListV0, 1);

    Splitter1->addWidget(panel1);
    Splitter1->addWidget(right);
    // Stretch factor 1 on index 1 gives any extra width to the content side, so resizing the
    // window keeps the tree side's width.
    Splitter1->setStretchFactor(1, 1);
    setCentralWidget(Splitter1);

    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    resize(818, 579);
    // The sizes add up to the window width: 203 + 615 = 818, the width given by resize just above.
    Splitter1->setSizes({203, 615});
    P1->setFixedHeight(170);
    P12->setFixedHeight(88);
}

namespace {

// A function-local static: it is built on first use, and it stays empty until setInstanceClaim
// stores a callable.
TForm3::InstanceClaim& instanceClaim()
{
    static TForm3::InstanceClaim claim;
    return claim;
}

} // namespace

// FormCreate reads the claim from inside the constructor, so it takes effect only if it is set
// before the window is constructed.
void TForm3::setInstanceClaim(InstanceClaim claim)
{
    instanceClaim() = std::move(claim);
}

void TForm3::FormCreate()
{
    LogLine("TForm3.FormCreate()");

    // When a claim is set and returns false, the window is titled "null", marked as another
    // instance and left without configuration, language pack or tree. With no claim set, setup
    // always goes on.
    if (instanceClaim() && !instanceClaim()(*this)) {
        setWindowTitle(QStringLiteral("null"));
        m_anotherInstance = true;
        return;
    }
    // The exception handler is the application's own (KodalApplication); the
    // idle folder sizes and the hint tracking come with the list and the hints.

    CurrentImage = -1;
    ApplyDebugSwitches();
    LookUpOutsidePrograms();

    LogLine(" >ConfLoad()");
    // Configuration is loaded before UpdateStyle and before the language pack is chosen, since
    // both read configuration values.
    ConfLoad();
    StatAdd("STA", 1);
    LogLine(" >UpdateStyle()");
    UpdateStyle();
    LogLine(" >LP_start()");
    LP_start();
    LogLine(" >t1vis");
    // Reveals every action and menu whose tag property is 1; for a menu, it is the menuAction that
    // gets shown.
    if (DebugInfoMode) {
        for (QAction* action : findChildren<QAction*>())
            if (action->property("tag").toInt() == 1)
                action->setVisible(true);
        for (QMenu* menu : findChildren<QMenu*>())
            if (menu->property("tag").toInt() == 1)
                menu->menuAction()->setVisible(true);
    }
    setWindowTitle(PreviewMode ? QStringLiteral("Kodal 0.93 - Так!")
                               : QStringLiteral("Kodal 0.93"));
    ShowNextTip1->setVisible(DebugInfoMode || PreviewMode);

    LogLine(" >LP_Select()");
    // A non-empty LanguageOverride wins over the stored pack name, whose default is "Default". The
    // file opened is LanguageFolder/<name>.ini. MenuItem8Click repeats this choice.
    const std::string pack =
        LanguageOverride.empty() ? ConfReadText("main/language pack", "Default") : LanguageOverride;
    LP_Open(LanguageFolder + "/" + pack + ".ini");
    LogLine(" >LP_Upload3()");
    LP_Upload3();
    // The shared hint window comes with the hints; Linux desktops send no
    // AutoPlay query, so there is no message to register.

    LogLine(" >StartBS()");
    StartBS();
    LogLine(" >load_tree()");
    load_tree();
    LogLine("TForm3.FormCreate() end");
}

// findExecutable searches PATH and returns an empty string when nothing is found, so each location
// stays empty for a missing program.
void TForm3::LookUpOutsidePrograms()
{
    // The outside programs a user would open objects with on Linux.
    Var_Intgr_FARLocation = QStandardPaths::findExecutable(QStringLiteral("far2l")).toStdString();
    const QString player = QStandardPaths::findExecutable(QStringLiteral("audacious"));
    // For the player, the folder with a trailing slash is stored rather than the executable path.
    // An empty result stays empty, so no lone "/" is stored.
    Var_Intgr_WinAmpLocation =
        player.isEmpty() ? std::string() : QFileInfo(player).absolutePath().toStdString() + "/";
    Var_Intgr_TCFileName =
        QStandardPaths::findExecutable(QStringLiteral("doublecmd")).toStdString();
    LogLine("Var_Intgr_FARLocation = " + Var_Intgr_FARLocation);
    LogLine("Var_Intgr_WinAmpLocation = " + Var_Intgr_WinAmpLocation);
    LogLine("Var_Intgr_TCFileName = " + Var_Intgr_TCFileName);
}

// Unknown style names are replaced by "WinXP (big)" and written back, and Styles[4] is that entry.
// For example, "Blue (big)" gives 38x38 buttons and 30x30 icons, 8 px smaller than the button.
void TForm3::UpdateStyle()
{
    LogLine("UpdateStyle()");
    std::string name = ConfReadText("Main/StyleName", "WinXP (big)");
    const StyleSizes* chosen = nullptr;
    for (const StyleSizes& s : Styles)
        if (name == s.name)
            chosen = &s;
    if (!chosen) {
        name = "WinXP (big)";
        ConfWriteText("Main/StyleName", name);
        chosen = &Styles[4];
    }
    for (QToolButton* b : {SpeedButton2, SpeedButton12, SpeedButton11, SpeedButton1, SpeedButton4,
                           SpeedButton7, SpeedButton3, SpeedButton5, SpeedButton9, SpeedButton18})
        b->setFixedSize(chosen->button, chosen->button);
    ToolBar1->setIconSize(QSize(chosen->button - 8, chosen->button - 8));
    LogLine("UpdateStyle() end");
}

void TForm3::StartBS()
{
    ::StartBS();
}

namespace {

// A disc icon with a coloured mark: lent disks in blue, overdue ones in red.
QIcon markedIcon(const QIcon& base, const QColor& mark)
{
    // The mark is a 9x9 circle with a white outline in the bottom-right corner of a 20x20 copy of
    // the base icon.
    QPixmap pixmap = base.pixmap(20, 20);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::white);
    painter.setBrush(mark);
    painter.drawEllipse(QRectF(10.5, 10.5, 9, 9));
    return QIcon(pixmap);
}

// Fixed kinds map to standard style icons. Values from TREE_ICON_CUSTOM_FIRST up index
// customIcons, whose entries are file paths given to QIcon.
QIcon treeIcon(int32_t icon, const std::vector<std::string>& customIcons, const QStyle* style)
{
    switch (icon) {
    case TREE_ICON_ROOT:
        return style->standardIcon(QStyle::SP_ComputerIcon);
    case TREE_ICON_CATEGORY:
    case TREE_ICON_CATEGORY_LOADED:
        return style->standardIcon(QStyle::SP_DirIcon);
    case TREE_ICON_IMAGE:
        return style->standardIcon(QStyle::SP_DriveCDIcon);
    case TREE_ICON_IMAGE_LENT:
        return markedIcon(style->standardIcon(QStyle::SP_DriveCDIcon), QColor(0x2f, 0x6f, 0xd6));
    case TREE_ICON_IMAGE_EXPIRED:
        return markedIcon(style->standardIcon(QStyle::SP_DriveCDIcon), QColor(0xd6, 0x3a, 0x2f));
    default:
        break;
    }
    // A negative offset wraps to a huge size_t, but the icon >= TREE_ICON_CUSTOM_FIRST test
    // rejects that case first. For example, offset 2 with two custom icons is out of range and
    // falls back to the folder icon, as does a file that fails to load.
    const auto custom = static_cast<std::size_t>(icon - TREE_ICON_CUSTOM_FIRST);
    if (icon >= TREE_ICON_CUSTOM_FIRST && custom < customIcons.size()) {
        QIcon own(QString::fromStdString(customIcons[custom]));
        if (!own.isNull())
            return own;
    }
    return style->standardIcon(QStyle::SP_DirIcon);
}

} // namespace

void TForm3::load_tree()
{
    // Hands language-pack string 3168 and the SortTree setting (default true) to the model, then
    // mirrors the model into the widget.
    imagesTree().load(LP_String(3168), ConfReadBool("windows/main/SortTree", true));
    fillTree();
}

void TForm3::ReloadTree(const TreeNode* node)
{
    // reload returns the node to select after the rebuild. When selectTreeNode cannot find it, the
    // top item that fillTree selected stays current.
    const TreeNode* again =
        imagesTree().reload(node, LP_String(3168), ConfReadBool("windows/main/SortTree", true));
    fillTree();
    selectTreeNode(again);
}

void TForm3::fillTree()
{
    const ImagesTree& model = imagesTree();
    // The widget mirrors the model node for node; each item keeps its node's
    // absolute index so handlers can find the node again after a rebuild.
    Tree->clear();
    // displayOrder must list each parent before its children, because items.at(node->Parent)
    // throws std::out_of_range for a parent that has no item yet.
    const std::vector<TreeNode*> order = model.displayOrder();
    std::unordered_map<const TreeNode*, QTreeWidgetItem*> items;
    items.reserve(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const TreeNode* node = order[i];
        QTreeWidgetItem* item = node->Parent ? new QTreeWidgetItem(items.at(node->Parent))
                                             : new QTreeWidgetItem(Tree);
        item->setText(0, QString::fromStdString(node->Caption));
        item->setIcon(0, treeIcon(node->Icon, model.customIcons(), style()));
        // The stored value is the position in displayOrder, so nodeAt and absoluteIndex must use
        // the same numbering for selectedTreeNode and selectTreeNode to find the right node.
        item->setData(0, Qt::UserRole, static_cast<int>(i));
        items.emplace(node, item);
    }
    // Expansion is applied in a second pass, once every item is in the tree; the unordered map's
    // iteration order does not matter for this.
    for (const auto& [node, item] : items)
        item->setExpanded(node->Expanded);
    // An empty model leaves no current item, and selectedTreeNode then returns null.
    if (Tree->topLevelItemCount() > 0)
        Tree->setCurrentItem(Tree->topLevelItem(0));
}

const TreeNode* TForm3::selectedTreeNode() const
{
    const QTreeWidgetItem* item = Tree->currentItem();
    return item ? imagesTree().nodeAt(item->data(0, Qt::UserRole).toInt()) : nullptr;
}

void TForm3::selectTreeNode(const TreeNode* node)
{
    // A negative index means the model does not know the node, and the current selection is kept.
    const int32_t index = imagesTree().absoluteIndex(node);
    if (index < 0)
        return;
    // A linear walk over every item, including collapsed ones, until the first item with a
    // matching index.
    for (QTreeWidgetItemIterator it(Tree); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toInt() == index) {
            Tree->setCurrentItem(*it);
            return;
        }
    }
}

void TForm3::SelectPanelNode(int32_t slot)
{
    selectTreeNode(FindPanelNode(imagesTree(), slot));
}

// A slot that is not loaded is ignored, and CurrentImage keeps its value. The combo is moved only
// when the slot is within its count, which treats combo rows and slot numbers as the same
// numbering.
void TForm3::ChangePanel(int32_t slot)
{
    if (!IsSlotLoaded(slot))
        return;
    LogLine("ChangePanel()");
    CurrentImage = slot;
    if (slot < Combo0->count())
        Combo0->setCurrentIndex(slot);
    // The information pane shows the image once the content list is built.
    SelectPanelNode(slot);
    LogLine("ChangePanel() end");
}

void TForm3::UpdatePanel()
{
    // The content list fills itself from the current slot here.
}

void TForm3::UpdateImagesCombo()
{
    // The previous row is kept if it still exists, else row 0 is chosen. For example, row 3 with a
    // new list of two lines becomes row 0, and an empty combo reads -1, which also becomes 0.
    const int kept = Combo0->currentIndex();
    Combo0->clear();
    for (const std::string& line : ImagesComboLines())
        Combo0->addItem(qs(line));
    Combo0->setCurrentIndex(kept >= 0 && kept < Combo0->count() ? kept : 0);
}

void TForm3::RefreshPanels()
{
    // The information pane and the sort marks come with the content list.
    UpdateImagesCombo();
    UpdatePanel();
}

void TForm3::GlobalUpdate()
{
    RefreshPanels();
    // The selected node is read before ReloadTree rebuilds the widget; fillTree resets the
    // selection to the top item, and ReloadTree then selects that node's counterpart again.
    ReloadTree(selectedTreeNode());
}

void TForm3::CheckCurrentPanel(bool full)
{
    // The tree and panels are refreshed only for a full check; otherwise only CheckCurrentImage
    // runs.
    CheckCurrentImage();
    if (full)
        GlobalUpdate();
}

void TForm3::RebuildCdMenu()
{
    // The eject button's drive menu comes with the drive door commands.
}

void TForm3::BS_showquick()
{
    ShowStartupReminder();
}

void TForm3::CommExit()
{
    // The comment being edited is committed here once comments exist.
}

void TForm3::ConfApply(bool later)
{
    // The current column widths and sort settings go into ConfApplyRead together with later, and
    // the returned values are applied below. Window geometry, pane states and column widths are
    // applied only when startValues is set.
    ConfApplyValues current;
    for (int i = 0; i < 3; ++i)
        current.columns[i] = ListV0->columnWidth(i);
    current.sortMode = SortMode;
    current.sortDescending = SortDescending;
    const ConfApplyValues v = ConfApplyRead(later, current);

    BlockAutoRunCreate = v.blockAutoRunCreate;
    BlockAutoRunMain = v.blockAutoRunMain;
    if (v.startValues) {
        resize(v.width, v.height);
        move(v.left, v.top);
        if (v.maximized)
            setWindowState(windowState() | Qt::WindowMaximized);
        VLE->setVisible(v.l1State == 1);
        L1MI->setChecked(v.l1State == 1);
        Comm->setVisible(v.l2State == 1);
        L2MI->setChecked(v.l2State == 1);
        // Negative stored heights are clamped to 0, since setFixedHeight takes the value as given.
        P1->setFixedHeight(std::max(0, v.p1));
        P12->setFixedHeight(std::max(0, v.p12));
        // The content side always gets at least 100 px. Width 818 and panel 203 give sizes 203 and
        // 615; width 150 and panel 203 give a total of 303 and sizes 203 and 100.
        const int total = std::max(v.width, v.panel1Width + 100);
        Splitter1->setSizes({v.panel1Width, total - v.panel1Width});
        for (int i = 0; i < 3; ++i)
            ListV0->setColumnWidth(i, v.columns[i]);
    }
    Tree->setRootIsDecorated(v.treeShowRoot);
    ListV0->setMouseTracking(v.hotTrack);
    SortMode = v.sortMode;
    SortDescending = v.sortDescending;
    ListV0->setSelectionBehavior(v.rowSelect ? QAbstractItemView::SelectRows
                                             : QAbstractItemView::SelectItems);
    DoubleClickAction = v.doubleClickAction;
    HintInterval = v.hintIntervalMs;
    HelpFileName = v.helpFile;
    ViewStyle = v.viewStyle;
    // 1 checks SmallIcon1, 2 checks List1, 3 checks Report1, and any other value checks Icon1.
    // ViewStyleClick maps back the other way, with 0 for Icon1.
    QAction* styleItem = ViewStyle == 1   ? SmallIcon1
                         : ViewStyle == 2 ? List1
                         : ViewStyle == 3 ? Report1
                                          : Icon1;
    styleItem->setChecked(true);
    LogLine(ConfApplyEndLine);
}

MainWindowState TForm3::WindowState() const
{
    MainWindowState s;
    s.maximized = isMaximized();
    s.height = height();
    s.width = width();
    s.left = x();
    s.top = y();
    // Falls back to 203, the starting tree width, when the splitter reports no sizes.
    s.panel1Width = Splitter1->sizes().value(0, 203);
    s.p1 = P1->height();
    s.p12 = P12->height();
    // The pane states come from the menu check marks, the same values L1MIClick and L2MIClick
    // write.
    s.l1State = L1MI->isChecked() ? 1 : 0;
    s.l2State = L2MI->isChecked() ? 1 : 0;
    s.helpFile = HelpFileName;
    for (int i = 0; i < 3; ++i)
        s.columns[i] = ListV0->columnWidth(i);
    s.viewStyle = ViewStyle;
    s.sortMode = SortMode;
    s.sortDescending = SortDescending;
    return s;
}

void TForm3::UpdateHelpFile()
{
    // The path is RootFolder/Help/HelpFileName, so this must run after ConfApply has set
    // HelpFileName, as ApplicationStartup does.
    SetHelpFile(qs(RootFolder + "/Help/" + HelpFileName));
    const bool present = HelpFileExists();
    // The Help menu entry and the toolbar help button are enabled only while the help file exists.
    Help2->setEnabled(present);
    SpeedButton3->setEnabled(present);
}

void TForm3::ApplicationStartup()
{
    LogLine("ApplicationStartup()");
    QApplication::processEvents();
    // Saved geometry and pane states are applied before show, so the window first appears at its
    // restored size.
    ConfApply(false);
    LogLine(" - create_menu");
    RebuildCdMenu();
    LogLine(" - Form3.Show");
    show();
    // A missing startup/wizard key reads as -1, so the wizard shows unless the value is 0. exec
    // blocks until the wizard closes, and only then does the startup reminder run.
    if (ConfReadInt("startup/wizard", -1) != 0 && WizardForm)
        WizardForm->exec();
    LogLine(" - BS_showquick");
    BS_showquick();
    LogLine(" >hf");
    UpdateHelpFile();
    LogLine("ApplicationStartup() end");
    Image3->setToolTip(QStringLiteral("Kodal\nMade in Ukraine"));
}

void TForm3::ShowFromAnotherStart()
{
    LogLine("[INFO] Another start asked for the main window");
    // While a modal dialog is open the main window is blocked, so that dialog is brought forward
    // instead. Only the main window itself is restored from minimized.
    QWidget* front = QApplication::activeModalWidget();
    if (!front)
        front = this;
    if (front == this && isMinimized())
        showNormal();
    front->show();
    front->raise();
    front->activateWindow();
    emit shownFromAnotherStart();
}

void TForm3::closeEvent(QCloseEvent* event)
{
    // When the images refuse, the event is ignored and the window stays open with nothing saved.
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
    // Accepting alone would only hide the window; quit ends the event loop.
    QCoreApplication::quit();
}

bool TForm3::FormCloseQuery()
{
    return CloseQueryImages();
}

void TForm3::FormClose()
{
    LogLine("FormClose()");
    // After an exception, CommExit runs only in ClearMode, and the window state is not saved.
    if (!ExitAfterException || ClearMode)
        CommExit();
    ListV0->clearSelection();
    if (!ExitAfterException)
        ConfSave(WindowState());
}

void TForm3::Createnewimage1Click()
{
    // The dialog globals may be null; each handler then does nothing rather than dereference them.
    if (Form1)
        Form1->exec();
}

void TForm3::Image1Popup()
{
    const bool current = CurrentImage >= 0;
    ImageProperties1->setEnabled(current);
}

void TForm3::ImageProperties1Click()
{
    if (Form9 && CurrentImage >= 0)
        Form9->exec();
}

void TForm3::WizardClick()
{
    if (WizardForm)
        WizardForm->exec();
}

void TForm3::Search1Click()
{
    if (asform)
        asform->exec();
}

void TForm3::Borrowers1Click()
{
    if (Bform)
        Bform->exec();
}

void TForm3::Changedriveletter1Click()
{
    if (Form10)
        Form10->exec();
}

void TForm3::ViewStyleClick(QAction* item)
{
    // Only the value is stored here; ConfApply and WindowState read it.
    ViewStyle = item == SmallIcon1 ? 1 : item == List1 ? 2 : item == Report1 ? 3 : 0;
}

void TForm3::L1MIClick()
{
    VLE->setVisible(L1MI->isChecked());
    // The state is written at once, so it survives a later exit in which ConfSave is skipped.
    ConfWriteInt("windows/main/L1.State", L1MI->isChecked() ? 1 : 0);
}

void TForm3::L2MIClick()
{
    Comm->setVisible(L2MI->isChecked());
    ConfWriteInt("windows/main/L2.State", L2MI->isChecked() ? 1 : 0);
}

void TForm3::Changesettings1Click()
{
    if (Form5)
        Form5->exec();
}

void TForm3::Help2Click()
{
    ShowHelpTopic(this, QString());
}

void TForm3::Logsfolder1Click()
{
    // The logs folder is handed to the desktop as a local file URL, which opens it in the file
    // manager.
    QDesktopServices::openUrl(QUrl::fromLocalFile(qs(LogsFolder)));
}

void TForm3::About1Click()
{
    // The statistic is counted on every About click, even while aboutform is null.
    StatAdd("ABT.S", 1);
    if (aboutform)
        aboutform->exec();
}

void TForm3::MenuItem8Click()
{
    // A failed generation shows a warning naming LanguageFolder, but the chosen pack is reopened
    // either way.
    if (!GenerateEnglishPack())
        KodalMessageBox::show(this, QStringLiteral("Kodal"),
                              QStringLiteral("The English language pack could not be written to ") +
                                  qs(LanguageFolder),
                              QMessageBox::Warning);
    // Generating leaves no pack open: reopen the chosen one.
    const std::string pack =
        LanguageOverride.empty() ? ConfReadText("main/language pack", "Default") : LanguageOverride;
    LP_Open(LanguageFolder + "/" + pack + ".ini");
}
