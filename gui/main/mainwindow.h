// The main window: menus, toolbar, images tree, content list, information
// pane and status bar. Its creation runs the start-up steps of the program
// (settings, language, lending store, tree); its close asks about unsaved
// images and saves the settings. Its code is spread over files named after
// what each holds: mainwindow.cpp (frame, menus, start, close),
// mainwindow_tree.cpp (images tree), mainwindow_content.cpp (content list and
// information pane), mainwindow_file.cpp (File menu), mainwindow_objects.cpp
// (the Object menu and its actions), mainwindow_chrome.cpp (icon style, eject
// button, hints, tips, help menu). The work without Qt is in core/browse/.
#pragma once

#include "core/browse/contentpanel.h"
#include "core/browse/objectactions.h"
#include "core/settings/settings.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>

class ContentList;
struct RescanPlan;
class QAction;
class QActionGroup;
class QComboBox;
class QDropEvent;
class QKeyEvent;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QTableWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class ScanProgressView;
struct TreeNode;

class TForm3 : public QMainWindow
{
    Q_OBJECT

public:
    explicit TForm3(QWidget* parent = nullptr);
    ~TForm3() override;

    // True when creation found another running Kodal (asked to show itself);
    // the program then ends without creating further windows.
    bool AnotherInstance() const { return m_anotherInstance; }
    // Set by the program before the window is created: claims the single
    // running Kodal for this start (and routes later starts' show requests to
    // the window); false when another Kodal runs. Without one, this start is
    // the only one.
    using InstanceClaim = std::function<bool(TForm3&)>;
    static void setInstanceClaim(InstanceClaim claim);

    void ApplicationStartup();
    void ConfApply(bool later);
    // The state ConfSave writes.
    MainWindowState WindowState() const;
    // The help file from "paths/Help path"; help commands follow its presence.
    void UpdateHelpFile();
    // The icon style of "Main/StyleName" (the settings dialog applies it too).
    void UpdateStyle();
    // After the language pack's texts were set (LP_Upload3): the names of the
    // programs really found, mnemonics, the help menu's entries.
    void LanguageApplied();
    // Brings the window (or the modal window in front of it) to the front.
    void ShowFromAnotherStart();
    // Loads and shows image files given on the command line (this start's or
    // a later one's); waits while a dialog, a scan or a load of all is open.
    void OpenGivenImages(const QStringList& files);

    // The steps other windows and the engine (through the Ui) refresh it by.
    // ChangePanel: a loaded slot becomes the shown image (the list is refilled
    // by UpdatePanel); anything else is ignored.
    void ChangePanel(int32_t slot);
    void UpdatePanel();
    void UpdateImagesCombo();
    void RefreshPanels();
    // RefreshPanels, then the tree reloaded at its selected node.
    void GlobalUpdate();
    // After an unload: the current slot stays a loaded one (slot 0, or none);
    // full adds GlobalUpdate.
    void CheckCurrentPanel(bool full);
    // Selects the tree node of the image loaded in slot, when it has one,
    // and runs the double-click action for it.
    void SelectPanelNode(int32_t slot);
    // The column captions with the sort marks, and the Sort-by menu's check.
    void UpdateSortMarks();
    // Rebuilds the tree from the Images folder.
    void load_tree();
    // ReloadTree: the tree built again, the node at node's former place selected.
    void ReloadTree(const TreeNode* node);
    // The model node of the selected tree item; null when none.
    const TreeNode* selectedTreeNode() const;
    // A rescan's progress (the engine's Ui, target Rescan).
    void ShowRescanProgress(const QString& text, bool stage);
    void ShowRescanCounts(int64_t folders, int64_t files);
    // Scans the shown image's disc again, shows what changed and, when the
    // user accepts, puts the new scan in the image's place.
    void rescanCurrentImage();

    // Menus (MainMenu2).
    QMenu* File1;
    QAction* Createnewimage1;
    QAction* Openimage1;
    QAction* Saveimage1;
    QAction* Saveimageas1;
    QAction* Loadall1;
    QAction* Importcatalogue1;
    QAction* Exit1;
    QMenu* Image1;
    QAction* ImageProperties1;
    QAction* ImageRescan1;
    QAction* ImageCompareDisc1;
    QAction* ImageCompareImage1;
    QAction* ImageSearch1;
    QAction* ImageExport1;
    QMenu* Object1;
    QMenu* v0menu; // the content list's popup
    QMenu* Commands1;
    QMenu* Wizard1;
    QAction* Search1;
    QAction* Duplicates1;
    QAction* Borrowers1;
    QAction* Changedriveletter1;
    QAction* GlobalUpdate1;
    QMenu* DEBi1;
    QAction* Console1;
    QAction* MenuItem8;
    QMenu* Options1;
    QMenu* View1;
    QAction* List1;
    QAction* Report1;
    QAction* SmallIcon1;
    QAction* Icon1;
    QMenu* Sortby1;
    QAction* none1;
    QAction* Name1;
    QAction* Name2;
    QAction* Size1;
    QAction* Size2;
    QAction* L1MI;
    QAction* L2MI;
    QAction* Changesettings1;
    QMenu* Help1;
    QAction* Help2;
    QAction* ShowNextTip1;
    QAction* Logsfolder1;
    QAction* About1;
    QMenu* WizardButtonMenu;

    // Toolbar.
    QToolBar* ToolBar1;
    QToolButton* SpeedButton2;
    QToolButton* SpeedButton12;
    QToolButton* SpeedButton11;
    QToolButton* SpeedButton1;
    QToolButton* SpeedButton4;
    QToolButton* SpeedButton7;
    QToolButton* SpeedButton3;
    QToolButton* SpeedButton5;
    QToolButton* SpeedButton9;
    QToolButton* SpeedButton18;
    QAction* x2;
    QAction* x3;
    QMenu* cdmenu;           // the eject button's drive menu
    QTimer* GlobalHintTimer; // the hint delay
    QTimer* GHTimer2;        // the tips ticker

    // Tree side.
    QSplitter* Splitter1;
    QLabel* Image3;
    QSplitter* Splitter2; // the tree over the information pane
    QTreeWidget* Tree;
    QMenu* treemenu;
    QAction* Load1;
    QAction* Cut1;
    QAction* Copy1;
    QAction* Paste1;
    QAction* Delte1;
    QAction* Rename1;
    QAction* Image2;
    QAction* Folder1;
    QAction* Borrow1;
    QAction* N19;
    QAction* N7;
    QAction* N12;
    QAction* Properties1;
    QAction* Rescan1;
    QWidget* P1;
    QWidget* P11;
    QLabel* Label1;
    QTableWidget* VLE;
    QWidget* P12;
    QLabel* Label2;
    QPlainTextEdit* Comm;

    // Content side.
    QWidget* Panel2;
    QToolButton* SpeedButton15;
    QToolButton* SpeedButton13;
    QToolButton* SpeedButton14;
    QComboBox* Combo0;
    QLabel* Path0;
    ContentList* ListV0;

    // State applied by ConfApply and written by ConfSave.
    int ViewStyle = 0;
    int SortMode = -1;
    bool SortDescending = false;
    int InfoPaneMode = INFO_NONE;
    int DoubleClickAction = 11;
    bool BlockAutoRunCreate = true;
    bool BlockAutoRunMain = false;
    int HintInterval = 500;
    std::string HelpFileName;

    // Outside programs found at start.
    OutsidePrograms Programs;
    std::string Var_Intgr_FARLocation;
    std::string Var_Intgr_WinAmpLocation;
    std::string Var_Intgr_TCFileName;

    // The application-wide hook of the hints and of F1 (mainwindow_chrome.cpp).
    bool hintHook(QObject* watched, QEvent* event);
    // The desktop's opener on a file or folder; a shell result code.
    static int32_t openWithDesktop(const QString& path);

signals:
    // Another start asked for this window and it was brought to the front.
    void shownFromAnotherStart();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void buildToolBar();
    void buildPanes();
    QAction* addToolSeparator(const char* name);
    QAction* addMenuAction(QMenu* menu, const char* name, int tag, const char* text = nullptr);
    QMenu* addSubMenu(QWidget* parent, const char* name, int tag);

    void FormCreate();
    bool FormCloseQuery();
    void FormClose();

    void LookUpOutsidePrograms();
    void StartBS();
    void BS_showquick();

    // Chrome (mainwindow_chrome.cpp).
    void buildChrome();
    QAction* actionOfTag(int tag) const;
    void addMnemonics(const QList<QAction*>& actions);
    void RebuildCdMenu();
    void cdmenuPopup();
    void SpeedButton18Click();
    void Eject_cd(QAction* item);
    void SetDefaultDrive(QAction* item);
    void TrackHint(QWidget* over, const QPoint& at, bool immediate);
    void GlobalHintTimerTimer();
    void ShowHintAt(const QString& text, const QPoint& at, int width);
    void HideHint();
    std::string ListHintTextAt(const QPoint& at) const;
    std::string TreeHintTextAt(const QPoint& at);
    void startTicker();
    void ShowNextTip1Click();
    void GHTimer2Timer();
    void LocalPageClick(int tag);
    void N4Click(int tag);

    void Createnewimage1Click();
    void Image1Popup();
    void ImageProperties1Click();
    // The image properties of the current image.
    void showImageProperties();
    void compareCurrentImageWithDisc();
    void compareCurrentImageWithImage();
    bool scanCurrentImageAgain(int promptText, RescanPlan& plan, int32_t& newSlot,
                               std::string& source);
    // Frees a slot loaded only for a rescan or a comparison, unsaved.
    void dropScratchSlot(int32_t slot);
    void WizardClick();
    void Search1Click();
    void Duplicates1Click();
    void Borrowers1Click();
    void Changedriveletter1Click();
    void Changesettings1Click();
    void Help2Click();
    void Logsfolder1Click();
    void About1Click();
    void MenuItem8Click();

    // Images tree (mainwindow_tree.cpp).
    void buildTreeMenu();
    void applyTreeOptions(bool showRoot, bool showLines, bool showButtons);
    // The widget built from the tree model, the root selected.
    void fillTree();
    void selectTreeNode(const TreeNode* node);
    TreeNode* nodeOfItem(const QTreeWidgetItem* item) const;
    TreeNode* selectedNode() const;
    bool treeKey(QKeyEvent* event);
    bool treeDrag(QEvent* event);
    void TreeClick();
    void TreeDblClick();
    void TreeContextPopup(const QPoint& at);
    void TreeEditing();
    void TreeEdited(const QString& text);
    void TreeEditEnded();
    void TreeDragDrop(TreeNode* dropNode);
    void treemenuPopup();
    void Load1Click();
    void Cut1Click();
    void Copy1Click();
    void Paste1Click();
    void Delete1Click();
    void Rename1Click();
    void Image2Click();
    void Folder1Click();
    void Borrow1Click();
    void N19Click();
    void N7Click();
    void N12Click();
    void Properties1Click();

    // Content list and information pane (mainwindow_content.cpp).
    void buildContentPane(QWidget* right);
    void buildInfoPane(QWidget* panel1);
    void connectContentPane();
    void List0DblClick();
    bool ListV0KeyDown(QKeyEvent* event);
    void ListV0SelectItem();
    void ListV0ColumnClick(int column);
    void Combo0Select(int index);
    void SpeedButton8Click();
    void SpeedButton13Click();
    void ViewStyleClick(QAction* item);
    void applyViewStyle(int style);
    void none1Click(QAction* item);
    void sortList();
    void UpdateInfoPane();
    void ShowImageInfo(int32_t slot);
    void ShowObjectInfo(int32_t slot, int32_t object);
    void SelectionSummary();
    void IdleDirSize();
    void Deleteitems1Click();
    void Label1Click();
    void Label2Click();
    void L1MIClick();
    void L2MIClick();
    // Heights and visibility of the information pane's two parts.
    void applyPaneStates();
    void CommExit();

    // Object actions (mainwindow_objects.cpp).
    struct ObjectMenu
    {
        QMenu* menu = nullptr;
        QAction *open = nullptr, *show = nullptr;
        QMenu* player = nullptr;
        QAction *play = nullptr, *playFolder = nullptr, *playImage = nullptr;
        QMenu* commander = nullptr;
        QAction *commanderOpen = nullptr, *commanderFolder = nullptr;
        QMenu* far = nullptr;
        QAction *farOpen = nullptr, *farView = nullptr, *farEdit = nullptr, *farFolder = nullptr;
        QMenu* text = nullptr;
        QAction *add = nullptr, *copy = nullptr;
        QAction *remove = nullptr, *properties = nullptr;
    };
    ObjectMenu buildObjectMenu(QMenu* menu, bool popup);
    void buildObjectMenus();
    void applyProgramNames();
    void applyDefaultMarks();
    void enableObjectMenu(const ObjectMenu& menu);
    void v0menuPopup();
    void Object1Click();
    void Open1Click();
    // The double-click action on a file row.
    void runObjectDoubleClick();
    void runObjectAction(int32_t action);
    void Properties2Click();

    // File menu (mainwindow_file.cpp).
    void File1Popup();
    void Openimage1Click();
    void Saveimage1Click();
    void Saveimageas1Click();
    void Loadall1Click();
    void Importcatalogue1Click();
    void loadAllUnder(const std::string& folder);
    void updateWindowTitle();

    bool m_anotherInstance = false;
    // The progress of the rescan running, while one runs.
    ScanProgressView* m_rescanProgress = nullptr;
    QActionGroup* m_viewStyles = nullptr;
    QActionGroup* m_sortItems = nullptr;
    QTimer* m_idle = nullptr;
    QString m_baseTitle;
    bool m_loadingAll = false;

    // Tree clipboard: the node cut, copied or dragged (by its NodePath, as
    // rebuilds renew the nodes), the cut flag, and whether paste is offered.
    std::string m_movedPath;
    bool m_cut = false;
    bool m_pasteEnabled = false;
    bool m_editing = false;

    // What the comment memo belongs to (InfoPaneMode says which kind).
    int32_t m_infoSlot = -1;
    int32_t m_infoObject = 0;
    std::string m_infoComment; // as the image holds it (its line breaks kept when written)
    int m_p12 = 88;            // the comment part's height while shown
    bool m_calcDirSize = true;
    ObjectMenu m_objectMenu;
    ObjectMenu m_listMenu;

    // Hints and the ticker share one hint window.
    QLabel* m_hint = nullptr;
    QPointer<QObject> m_hintHook; // the application-wide event filter
    // The widget under the mouse when the hint delay started; it may be a
    // message box's button that is gone when the delay ends.
    QPointer<QWidget> m_hintOver;
    QPoint m_hintAt;
    QElapsedTimer m_hintClock;
    bool m_tickerShowing = false;
    const TreeNode* m_treeHintNode = nullptr;
    std::string m_treeHintText;
    bool m_shown = false;
};

// Null once the window is gone.
extern QPointer<TForm3> Form3;
