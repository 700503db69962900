/*
 * Builds the main window and runs its start and close. The constructor sets Form3, builds the
 * menus, tool bar, panes, object menus and chrome in that order, and then calls FormCreate.
 * FormCreate checks the single-instance claim, loads the settings and opens the language pack.
 * ApplicationStartup applies the stored settings, shows the window and runs the first dialogs.
 * closeEvent asks CloseQueryImages before FormClose saves the window state and the event loop ends
 * with ExitStatus. Most entries open a dialog held in a global pointer and do nothing while that
 * pointer is null.
 */
#include "gui/main/mainwindow.h"

#include "base/globals.h"
#include "base/logs.h"
#include "base/switches.h"
#include "core/browse/imagestree.h"
#include "core/catalog/registry.h"
#include "core/lending/lendingstore.h"
#include "core/settings/lang.h"
#include "gui/create/createdialog.h"
#include "gui/lending/borrowerswindow.h"
#include "gui/lending/reminderwindow.h"
#include "gui/lp_upload.h"
#include "gui/main/contentlist.h"
#include "gui/main/driveletterdialog.h"
#include "gui/main/icons.h"
#include "gui/main/imageproperties.h"
#include "gui/search/duplicateswindow.h"
#include "gui/search/searchwindow.h"
#include "gui/settings/settingsdialog.h"
#include "gui/translate.h"
#include "gui/widgets/aboutwindow.h"
#include "gui/widgets/controls.h"
#include "gui/widgets/helpwindow.h"
#include "gui/widgets/msgbox.h"
#include "gui/wizard/wizardwindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

// Set in the constructor and cleared in the destructor. Other windows, such as TForm9, use it to
// refresh the panels.
QPointer<TForm3> Form3;

namespace {} // namespace

TForm3::TForm3(QWidget* parent) : QMainWindow(parent)
{
    // Creation steps reach the window through Form3 (LP_Upload3, the Ui), so
    // it is set before they run.
    Form3 = this;
    setObjectName(QStringLiteral("Form3"));
    // The build steps create every widget FormCreate then fills with settings and language texts,
    // so they run first.
    buildMenus();
    buildToolBar();
    buildPanes();
    buildObjectMenus();
    buildChrome();
    FormCreate();
}

TForm3::~TForm3()
{
    // The application-wide hook goes first: the children destroyed after this
    // body still send events, which must not reach a half-destroyed window.
    delete m_hintHook;
    // FormDestroy: the open language pack is released with the window.
    LP_Close();
    // Cleared only while it still points here, so a newer window stays registered.
    if (Form3 == this)
        Form3 = nullptr;
}

QAction* TForm3::addMenuAction(QMenu* menu, const char* name, int tag, const char* text)
{
    // The action is owned by its menu. A tag of 0 sets no tag, and a null text leaves the text
    // unset. The text is read as Latin-1.
    auto* action = new QAction(menu);
    action->setObjectName(QLatin1String(name));
    if (tag != 0)
        tagged(action, tag);
    if (text)
        action->setText(QLatin1String(text));
    menu->addAction(action);
    return action;
}

QMenu* TForm3::addSubMenu(QWidget* parent, const char* name, int tag)
{
    // Only a menu bar or a menu parent gets an entry for the new menu. Any other parent just owns
    // it.
    auto* menu = new QMenu(parent);
    menu->setObjectName(QLatin1String(name));
    tagged(menu, tag);
    if (auto* bar = qobject_cast<QMenuBar*>(parent))
        bar->addMenu(menu);
    else if (auto* owner = qobject_cast<QMenu*>(parent))
        owner->addMenu(menu);
    return menu;
}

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
    Importcatalogue1 = addMenuAction(File1, "Importcatalogue1", 3007);
    File1->addSeparator();
    Exit1 = addMenuAction(File1, "Exit1", 3006);

    Image1 = addSubMenu(bar, "Image1", 3010);
    ImageProperties1 = addMenuAction(Image1, "ImageProperties1", 3011);
    ImageProperties1->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Return));
    ImageSearch1 = addMenuAction(Image1, "ImageSearch1", 3186);
    ImageSearch1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    ImageExport1 = addMenuAction(Image1, "ImageExport1", 3187);
    ImageExport1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    Image1->addSeparator();
    ImageRescan1 = addMenuAction(Image1, "ImageRescan1", 3016);
    ImageCompareDisc1 = addMenuAction(Image1, "ImageCompareDisc1", 3017);
    ImageCompareImage1 = addMenuAction(Image1, "ImageCompareImage1", 3018);

    // Its entries come with the content list (mainwindow_objects.cpp).
    Object1 = addSubMenu(bar, "Object1", 3013);

    Commands1 = addSubMenu(bar, "Commands1", 3020);
    Wizard1 = addSubMenu(Commands1, "Wizard1", 3022);
    // Each wizard entry opens the wizard at the page WizardEntryPage gives for the entry's tag.
    // The search entry (tag 3068) stays disabled.
    for (const auto& [name, tag] : {std::pair{"WizardMenu1", 3065},
                                    {"WizardQuick1", 3066},
                                    {"WizardCreate1", 3067},
                                    {"WizardExport1", 3069},
                                    {"WizardSearch1", 3068}}) {
        QAction* item = addMenuAction(Wizard1, name, tag);
        if (tag == 3068)
            item->setEnabled(false); // the wizard's search flow is switched off
        else
            connect(item, &QAction::triggered, this, [t = tag] {
                if (WizardForm)
                    WizardForm->ShowAtPage(WizardEntryPage(t));
            });
    }
    Search1 = addMenuAction(Commands1, "Search1", 3021);
    Duplicates1 = addMenuAction(Commands1, "Duplicates1", 3026);
    Borrowers1 = addMenuAction(Commands1, "Borrowers1", 3024);
    Changedriveletter1 = addMenuAction(Commands1, "Changedriveletter1", 3025);
    GlobalUpdate1 = addMenuAction(Commands1, "GlobalUpdate1", 3023);
    // Entries tagged 1 start hidden. FormCreate shows every action and menu tagged 1 when
    // DebugInfoMode is on.
    DEBi1 = addSubMenu(Commands1, "DEBi1", 1);
    DEBi1->setTitle(QStringLiteral("DEBi"));
    DEBi1->menuAction()->setVisible(false);
    Console1 = addMenuAction(DEBi1, "Console1", 1, "Console");
    MenuItem8 = addMenuAction(DEBi1, "MenuItem8", 1, "Gen original en lp");

    Options1 = addSubMenu(bar, "Options1", 3030);
    View1 = addSubMenu(Options1, "View1", 3031);
    // A QActionGroup is exclusive by default, so one view style and one sort item are checked at a
    // time. ConfApply checks the stored ones.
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
    m_sortItems = new QActionGroup(this);
    none1 = addMenuAction(Sortby1, "none1", 3071);
    Name1 = addMenuAction(Sortby1, "Name1", 3072);
    Name2 = addMenuAction(Sortby1, "Name2", 3073);
    Size1 = addMenuAction(Sortby1, "Size1", 3074);
    Size2 = addMenuAction(Sortby1, "Size2", 3075);
    for (QAction* item : {none1, Name1, Name2, Size1, Size2}) {
        item->setCheckable(true);
        m_sortItems->addAction(item);
    }
    // Both start checked, and ConfApply sets them from the stored l1State and l2State.
    L1MI = addMenuAction(Options1, "L1MI", 3037);
    L1MI->setCheckable(true);
    L1MI->setChecked(true);
    L2MI = addMenuAction(Options1, "L2MI", 3038);
    L2MI->setCheckable(true);
    L2MI->setChecked(true);
    Options1->addSeparator();
    Changesettings1 = addMenuAction(Options1, "Changesettings1", 3036);

    Help1 = addSubMenu(bar, "Help1", 3040);
    Help2 = addMenuAction(Help1, "Help2", 3044);
    Help2->setShortcut(QKeySequence(Qt::Key_F1));
    // Hidden here. FormCreate shows it in debug or preview mode.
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
    // Local pages and web links show only where they have a file or an
    // address (LanguageApplied).
    Help1->addSeparator();
    About1 = addMenuAction(Help1, "About1", 3041);

    // The developer console has no action.
    Console1->setEnabled(false);

    connect(File1, &QMenu::aboutToShow, this, &TForm3::File1Popup);
    connect(Createnewimage1, &QAction::triggered, this, &TForm3::Createnewimage1Click);
    connect(Openimage1, &QAction::triggered, this, &TForm3::Openimage1Click);
    connect(Saveimage1, &QAction::triggered, this, &TForm3::Saveimage1Click);
    connect(Saveimageas1, &QAction::triggered, this, &TForm3::Saveimageas1Click);
    connect(Loadall1, &QAction::triggered, this, &TForm3::Loadall1Click);
    connect(Importcatalogue1, &QAction::triggered, this, &TForm3::Importcatalogue1Click);
    connect(Exit1, &QAction::triggered, this, &QWidget::close);
    connect(Image1, &QMenu::aboutToShow, this, &TForm3::Image1Popup);
    // The menu greys what it cannot do while it is open; its shortcuts stay
    // alive after it closes, and their handlers check for themselves.
    connect(Image1, &QMenu::aboutToHide, this, [this] {
        for (QAction* a : {ImageProperties1, ImageSearch1, ImageExport1, ImageRescan1,
                           ImageCompareDisc1, ImageCompareImage1})
            a->setEnabled(true);
    });
    connect(ImageProperties1, &QAction::triggered, this, &TForm3::ImageProperties1Click);
    connect(ImageRescan1, &QAction::triggered, this, &TForm3::rescanCurrentImage);
    connect(ImageCompareDisc1, &QAction::triggered, this, &TForm3::compareCurrentImageWithDisc);
    connect(ImageCompareImage1, &QAction::triggered, this, &TForm3::compareCurrentImageWithImage);
    // Their shortcuts reach them with the menu closed: the rule of the menu
    // (a current image) holds there too.
    connect(ImageSearch1, &QAction::triggered, this, [this] {
        if (CurrentImage >= 0)
            N7Click();
    });
    connect(ImageExport1, &QAction::triggered, this, [this] {
        if (CurrentImage >= 0)
            N12Click();
    });
    connect(Search1, &QAction::triggered, this, &TForm3::Search1Click);
    connect(Duplicates1, &QAction::triggered, this, &TForm3::Duplicates1Click);
    connect(Borrowers1, &QAction::triggered, this, &TForm3::Borrowers1Click);
    connect(Changedriveletter1, &QAction::triggered, this, &TForm3::Changedriveletter1Click);
    connect(GlobalUpdate1, &QAction::triggered, this, &TForm3::GlobalUpdate);
    connect(MenuItem8, &QAction::triggered, this, &TForm3::MenuItem8Click);
    // One handler serves the whole group and receives the item that was triggered.
    connect(m_viewStyles, &QActionGroup::triggered, this, &TForm3::ViewStyleClick);
    // Every sort item, not just none1, goes to none1Click, which receives the item chosen.
    connect(m_sortItems, &QActionGroup::triggered, this, &TForm3::none1Click);
    connect(L1MI, &QAction::triggered, this, &TForm3::L1MIClick);
    connect(L2MI, &QAction::triggered, this, &TForm3::L2MIClick);
    connect(Changesettings1, &QAction::triggered, this, &TForm3::Changesettings1Click);
    connect(Help2, &QAction::triggered, this, &TForm3::Help2Click);
    connect(Logsfolder1, &QAction::triggered, this, &TForm3::Logsfolder1Click);
    connect(About1, &QAction::triggered, this, &TForm3::About1Click);
}

void TForm3::buildToolBar()
{
    ToolBar1 = addToolBar(QString());
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setIconSize(QSize(32, 32));

    // Each button is auto-raised, tagged and appended, so the order of the calls below is the
    // order on the bar.
    auto button = [this](const char* name, int tag, const QIcon& icon) {
        auto* b = new QToolButton(ToolBar1);
        b->setObjectName(QLatin1String(name));
        tagged(b, tag);
        b->setAutoRaise(true);
        b->setIcon(icon);
        ToolBar1->addWidget(b);
        return b;
    };
    SpeedButton2 = button("SpeedButton2", 3130, KodalIcon("media-optical", "image-new"));
    SpeedButton12 = button("SpeedButton12", 3131, KodalIcon("document-open", "image-open"));
    SpeedButton11 = button("SpeedButton11", 3132, KodalIcon("view-refresh", "images-load-all"));
    x2 = addToolSeparator("x2");
    SpeedButton1 = button("SpeedButton1", 3142, KodalIcon("tools-wizard", "wizard"));
    SpeedButton4 = button("SpeedButton4", 3136, KodalIcon("edit-find", "search"));
    SpeedButton7 = button("SpeedButton7", 3143, KodalIcon("x-office-address-book", "borrowers"));
    SpeedButton3 = button("SpeedButton3", 3137, KodalIcon("help-contents", "help"));
    x3 = addToolSeparator("x3");
    SpeedButton5 = button("SpeedButton5", 3135, KodalIcon("system-file-manager", "folder-current"));
    SpeedButton9 = button("SpeedButton9", 3134, KodalIcon("media-playback-start", "play"));
    SpeedButton18 = button("SpeedButton18", 3150, KodalIcon("media-eject", "eject"));

    // The wizard button's right-button menu repeats the wizard entries.
    WizardButtonMenu = new QMenu(this);
    WizardButtonMenu->setObjectName(QStringLiteral("WizardButtonMenu"));
    // Same tags and handling as the Commands menu's wizard entries. The search entry stays
    // disabled here too.
    for (const auto& [name, tag] : {std::pair{"WizardMenu2", 3065},
                                    {"WizardQuick2", 3066},
                                    {"WizardCreate2", 3067},
                                    {"WizardExport2", 3069},
                                    {"WizardSearch2", 3068}}) {
        QAction* item = addMenuAction(WizardButtonMenu, name, tag);
        if (tag == 3068)
            item->setEnabled(false);
        else
            connect(item, &QAction::triggered, this, [t = tag] {
                if (WizardForm)
                    WizardForm->ShowAtPage(WizardEntryPage(t));
            });
    }
    SpeedButton1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu position arrives in button coordinates and is mapped to the screen before popup.
    connect(SpeedButton1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { WizardButtonMenu->popup(SpeedButton1->mapToGlobal(at)); });

    connect(SpeedButton2, &QToolButton::clicked, this, &TForm3::Createnewimage1Click);
    connect(SpeedButton12, &QToolButton::clicked, this, &TForm3::Openimage1Click);
    connect(SpeedButton11, &QToolButton::clicked, this, &TForm3::Loadall1Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm3::WizardClick);
    connect(SpeedButton4, &QToolButton::clicked, this, &TForm3::Search1Click);
    connect(SpeedButton7, &QToolButton::clicked, this, &TForm3::Borrowers1Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TForm3::Help2Click);
}

QAction* TForm3::addToolSeparator(const char* name)
{
    // A line of its own, so the style can set the separator's width.
    auto* line = new QFrame(ToolBar1);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    // The frame is 12 pixels wide, which gives the line room on both sides in the bar.
    line->setFixedWidth(12);
    QAction* separator = ToolBar1->addWidget(line);
    separator->setObjectName(QLatin1String(name));
    separator->setEnabled(false);
    return separator;
}

void TForm3::buildPanes()
{
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    // No pane can be dragged down to nothing.
    Splitter1->setChildrenCollapsible(false);

    // Tree side: logo, then the images tree over the information pane.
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
    Splitter2 = new QSplitter(Qt::Vertical, panel1);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setChildrenCollapsible(false);
    Tree = new QTreeWidget(Splitter2);
    Tree->setObjectName(QStringLiteral("Tree"));
    Tree->setHeaderHidden(true);
    Tree->setIndentation(23);
    Tree->setMinimumHeight(60);
    Splitter2->addWidget(Tree);
    // buildInfoPane creates P1, which the next line adds, so it must run first.
    buildInfoPane(Splitter2);
    Splitter2->addWidget(P1);
    // Extra height goes to the tree, and the information pane keeps its size.
    Splitter2->setStretchFactor(0, 1);
    Splitter2->setStretchFactor(1, 0);
    left->addWidget(Image3);
    left->addWidget(Splitter2, 1);

    // Content side: navigation bar, path, content list.
    auto* right = new QWidget(Splitter1);
    right->setObjectName(QStringLiteral("Panel3"));
    buildContentPane(right);

    Splitter1->addWidget(panel1);
    Splitter1->addWidget(right);
    Splitter1->setStretchFactor(1, 1);
    setCentralWidget(Splitter1);

    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    resize(818, 579);
    // The two widths add up to the 818-pixel window width set just above.
    Splitter1->setSizes({203, 615});
    // These steps need the tree, the information pane and the content list, so they run after the
    // panes are built.
    applyPaneStates();
    buildTreeMenu();
    connectContentPane();
}

namespace {

TForm3::InstanceClaim& instanceClaim()
{
    // A function-local static, empty until setInstanceClaim fills it.
    static TForm3::InstanceClaim claim;
    return claim;
}

} // namespace

void TForm3::setInstanceClaim(InstanceClaim claim)
{
    instanceClaim() = std::move(claim);
}

void TForm3::FormCreate()
{
    LogLine("TForm3.FormCreate()");

    // An empty claim skips the check. A claim that returns false makes this window a stub: it gets
    // the title "null" and m_anotherInstance, and it gets no timer, settings or language pack.
    if (instanceClaim() && !instanceClaim()(*this)) {
        setWindowTitle(QStringLiteral("null"));
        m_anotherInstance = true;
        return;
    }
    // The exception handler is the application's own (KodalApplication); the
    // hint tracking comes with the hints. Idle time computes folder sizes: a
    // zero timer runs while the list has folders to measure.
    m_idle = new QTimer(this);
    // With a zero interval the timer fires on every pass of the event loop while it is running.
    m_idle->setInterval(0);
    connect(m_idle, &QTimer::timeout, this, &TForm3::IdleDirSize);

    CurrentImage = -1;
    ApplyDebugSwitches();
    LookUpOutsidePrograms();

    LogLine(" >ConfLoad()");
    // Settings are loaded before the style and the language startup, which follow them.
    ConfLoad();
    StatAdd("STA", 1);
    LogLine(" >UpdateStyle()");
    UpdateStyle();
    LogLine(" >LP_start()");
    LP_start();
    LogLine(" >t1vis");
    if (DebugInfoMode) {
        // Actions and menus show their tag through the "tag" property; every entry tagged 1 is
        // revealed.
        for (QAction* action : findChildren<QAction*>())
            if (action->property("tag").toInt() == 1)
                action->setVisible(true);
        for (QMenu* menu : findChildren<QMenu*>())
            if (menu->property("tag").toInt() == 1)
                menu->menuAction()->setVisible(true);
    }
    m_baseTitle = PreviewMode ? QStringLiteral("Kodal 0.93 - Так!") : QStringLiteral("Kodal 0.93");
    setWindowTitle(m_baseTitle);
    ShowNextTip1->setVisible(DebugInfoMode || PreviewMode);

    LogLine(" >LP_Select()");
    // The language-line override wins over the setting. With neither set, the pack "Default" opens
    // LanguageFolder + "/Default.ini".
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

// The :: prefix calls the free StartBS and not this member, which would call itself without end.
void TForm3::StartBS()
{
    ::StartBS();
}

void TForm3::BS_showquick()
{
    ShowStartupReminder();
}

void TForm3::ConfApply(bool later)
{
    ConfApplyValues current;
    // The window's current column widths and sort go to ConfApplyRead together with later.
    for (int i = 0; i < 3; ++i)
        current.columns[i] = ListV0->columnWidth(i);
    current.sortMode = SortMode;
    current.sortDescending = SortDescending;
    const ConfApplyValues v = ConfApplyRead(later, current);

    BlockAutoRunCreate = v.blockAutoRunCreate;
    BlockAutoRunMain = v.blockAutoRunMain;
    // Geometry, panes and column widths are applied only when the read values carry start values.
    if (v.startValues) {
        resize(v.width, v.height);
        move(v.left, v.top);
        if (v.maximized)
            setWindowState(windowState() | Qt::WindowMaximized);
        L1MI->setChecked(v.l1State == 1);
        L2MI->setChecked(v.l2State == 1);
        // P1 holds P11 and the comment part P12.
        m_p12 = std::max(0, v.p12);
        applyPaneStates();
        // The right pane gets at least 100 pixels: width 818 with panel 203 gives 203 and 615, and
        // width 250 gives a total of 303, so 203 and 100.
        const int total = std::max(v.width, v.panel1Width + 100);
        Splitter1->setSizes({v.panel1Width, total - v.panel1Width});
        for (int i = 0; i < 3; ++i)
            ListV0->setColumnWidth(i, v.columns[i]);
    }
    applyTreeOptions(v.treeShowRoot, v.treeShowLines, v.treeShowButtons);
    ListV0->setHotTrack(v.hotTrack);
    SortMode = v.sortMode;
    SortDescending = v.sortDescending;
    ListV0->setRowSelect(v.rowSelect);
    ListV0->setGridLines(v.gridLines);
    DoubleClickAction = v.doubleClickAction;
    applyDefaultMarks();
    HintInterval = v.hintIntervalMs;
    HelpFileName = v.helpFile;
    // Out-of-range styles are clamped to the VIEW_ICONS..VIEW_REPORT range before the menu item is
    // chosen.
    ViewStyle = std::clamp(v.viewStyle, VIEW_ICONS, VIEW_REPORT);
    // VIEW_ICONS, and any value other than the three named, checks Icon1.
    QAction* styleItem = ViewStyle == VIEW_SMALL_ICONS ? SmallIcon1
                         : ViewStyle == VIEW_LIST      ? List1
                         : ViewStyle == VIEW_REPORT    ? Report1
                                                       : Icon1;
    styleItem->setChecked(true);
    ListV0->setViewStyle(ViewStyle);
    LogLine(ConfApplyEndLine);
    // Only the first apply, from ApplicationStartup, refreshes the panels and shows the current
    // image.
    if (!later) {
        // The images loaded at start are shown.
        RefreshPanels();
        if (CurrentImage >= 0)
            ChangePanel(CurrentImage);
    }
}

MainWindowState TForm3::WindowState() const
{
    MainWindowState s;
    s.maximized = isMaximized();
    s.height = height();
    s.width = width();
    s.left = x();
    s.top = y();
    // If the splitter reports no sizes, 203 is saved.
    s.panel1Width = Splitter1->sizes().value(0, 203);
    s.p1 = P1->height();
    s.p12 = P12->height();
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
    // The help file is looked for under RootFolder/Help.
    SetHelpFile(qs(RootFolder + "/Help/" + HelpFileName));
    const bool present = HelpFileExists();
    Help2->setEnabled(present);
    SpeedButton3->setEnabled(present);
    // The other windows' help buttons and links follow too.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window == this)
            continue;
        for (QWidget* w : window->findChildren<QWidget*>())
            if ((qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w)) &&
                (w->property("helpButton").toBool() ||
                 w->objectName().contains(QLatin1String("help"), Qt::CaseInsensitive)))
                w->setEnabled(present);
    }
}

void TForm3::ApplicationStartup()
{
    LogLine("ApplicationStartup()");
    // Pending events are handled before the settings are applied and the window is shown.
    QApplication::processEvents();
    ConfApply(false);
    LogLine(" - create_menu");
    RebuildCdMenu();
    LogLine(" - Form3.Show");
    show();
    // The wizard opens unless "startup/wizard" is 0, and a missing setting counts as -1. exec is
    // modal, so the reminder waits until the wizard closes.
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
    // If a modal dialog is open, that dialog is brought forward and not the main window.
    QWidget* front = QApplication::activeModalWidget();
    if (!front)
        front = this;
    // A minimised main window is restored first, because raise and activateWindow alone would not
    // bring it back.
    if (front == this && isMinimized())
        showNormal();
    front->show();
    front->raise();
    front->activateWindow();
    emit shownFromAnotherStart();
}

void TForm3::showEvent(QShowEvent* event)
{
    // A restore after a minimise (the system's own show and hide) is no new
    // showing: the window keeps its page and the edits not yet applied.
    if (event->spontaneous()) {
        QMainWindow::showEvent(event);
        return;
    }
    QMainWindow::showEvent(event);
    // FormShow: the ticker starts with the first show.
    if (!m_shown) {
        m_shown = true;
        startTicker();
    }
}

void TForm3::closeEvent(QCloseEvent* event)
{
    // Loading every image lets events run; the close waits for its end.
    if (m_loadingAll || !FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
    // The event loop ends with ExitStatus as its return code.
    QCoreApplication::exit(ExitStatus);
}

bool TForm3::eventFilter(QObject* watched, QEvent* event)
{
    // The tree's key events go to treeKey, and its return value decides whether each event is
    // consumed.
    if (watched == Tree &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease ||
         event->type() == QEvent::ShortcutOverride))
        return treeKey(static_cast<QKeyEvent*>(event));
    // Every event of the tree's viewport goes to treeDrag, and treeDrag's answer is returned as it
    // is.
    if (watched == Tree->viewport())
        return treeDrag(event);
    // The label clicks act on release, and the event still goes on to its widget.
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == Label1)
            Label1Click();
        else if (watched == Label2)
            Label2Click();
    }
    // Leaving the comment field calls CommExit.
    if (watched == Comm && event->type() == QEvent::FocusOut)
        CommExit();
    // The logo opens the about box.
    if (watched == Image3 && (event->type() == QEvent::MouseButtonRelease ||
                              event->type() == QEvent::MouseButtonDblClick)) {
        About1Click();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TForm3::FormCloseQuery()
{
    return CloseQueryImages();
}

void TForm3::FormClose()
{
    LogLine("FormClose()");
    // CommExit runs on a normal close, and after an exception only in ClearMode.
    if (!ExitAfterException || ClearMode)
        CommExit();
    ListV0->selectionModel()->clearSelection();
    // After an exception the window state is not saved.
    if (!ExitAfterException)
        ConfSave(WindowState());
}

void TForm3::Createnewimage1Click()
{
    if (Form1)
        Form1->exec();
}

void TForm3::Image1Popup()
{
    const bool current = CurrentImage >= 0;
    ImageProperties1->setEnabled(current);
    ImageSearch1->setEnabled(current);
    ImageExport1->setEnabled(current);
    // Rescan and both compares also wait until no scan is running.
    ImageRescan1->setEnabled(current && !ScanRunning);
    ImageCompareDisc1->setEnabled(current && !ScanRunning);
    ImageCompareImage1->setEnabled(current && !ScanRunning);
}

void TForm3::ImageProperties1Click()
{
    // The image shown, wherever the focus is: Alt+Enter in the tree is the
    // tree's own key (treeKey).
    showImageProperties();
}

void TForm3::showImageProperties()
{
    CommExit();
    // CommExit runs first. No image or a slot that is not loaded leaves the dialog closed.
    if (!Form9 || !IsSlotLoaded(CurrentImage))
        return;
    Form9->Slot = CurrentImage;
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

void TForm3::Duplicates1Click()
{
    CommExit();
    if (m_loadingAll || ScanRunning)
        return;
    // The window lives on the stack and is destroyed when exec returns. Loading all images or a
    // running scan blocks it.
    DuplicatesWindow window(this);
    window.exec();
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

void TForm3::Changesettings1Click()
{
    if (Form5)
        Form5->exec();
}

void TForm3::About1Click()
{
    StatAdd("ABT.S", 1);
    if (aboutform)
        aboutform->exec();
}

void TForm3::MenuItem8Click()
{
    // A warning is shown on failure, and the chosen pack is reopened either way.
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
