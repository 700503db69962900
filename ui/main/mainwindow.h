// The main window: menus, toolbar, images tree, content list, information
// pane and status bar. Its creation runs the start-up steps of the program
// (settings, language, lending store, tree); its close asks about unsaved
// images and saves the settings. The tree, the list and the chrome fill in
// their parts with their own work.
#pragma once

#ifndef Q_MOC_RUN
#include "config/settings.h"
#endif

#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <string>

class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QTableWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;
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
    // Brings the window (or the modal window in front of it) to the front.
    void ShowFromAnotherStart();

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
    // Selects the tree node of the image loaded in slot, when it has one.
    void SelectPanelNode(int32_t slot);

    // Menus (MainMenu2).
    QMenu* File1;
    QAction* Createnewimage1;
    QAction* Openimage1;
    QAction* Saveimage1;
    QAction* Saveimageas1;
    QAction* Loadall1;
    QAction* Exit1;
    QMenu* Image1;
    QAction* ImageProperties1;
    QAction* ImageSearch1;
    QAction* ImageExport1;
    QMenu* Object1;
    QMenu* Commands1;
    QMenu* Wizard1;
    QAction* Search1;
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

    // Tree side.
    QSplitter* Splitter1;
    QLabel* Image3;
    QTreeWidget* Tree;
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
    QTreeWidget* ListV0;

    // State applied by ConfApply and written by ConfSave.
    int ViewStyle = 0;
    int SortMode = -1;
    bool SortDescending = false;
    int DoubleClickAction = 11;
    bool BlockAutoRunCreate = true;
    bool BlockAutoRunMain = false;
    int HintInterval = 500;
    std::string HelpFileName;

    // Outside programs found at start.
    std::string Var_Intgr_FARLocation;
    std::string Var_Intgr_WinAmpLocation;
    std::string Var_Intgr_TCFileName;

signals:
    // Another start asked for this window and it was brought to the front.
    void shownFromAnotherStart();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildToolBar();
    void buildPanes();
    QAction* addMenuAction(QMenu* menu, const char* name, int tag, const char* text = nullptr);
    QMenu* addSubMenu(QWidget* parent, const char* name, int tag);

    void FormCreate();
    bool FormCloseQuery();
    void FormClose();

    // Stand-ins for steps whose units are still to come; each logs its lines.
    void LookUpOutsidePrograms();
    void StartBS();
    void load_tree();
    // ReloadTree: the tree built again, the node at node's former place selected.
    void ReloadTree(const TreeNode* node);
    // The widget built from the tree model, the root selected.
    void fillTree();
    const TreeNode* selectedTreeNode() const;
    void selectTreeNode(const TreeNode* node);
    void RebuildCdMenu();
    void BS_showquick();
    void CommExit();

    void Createnewimage1Click();
    void Image1Popup();
    void ImageProperties1Click();
    void WizardClick();
    void Search1Click();
    void Borrowers1Click();
    void Changedriveletter1Click();
    void ViewStyleClick(QAction* item);
    void L1MIClick();
    void L2MIClick();
    void Changesettings1Click();
    void Help2Click();
    void Logsfolder1Click();
    void About1Click();
    void MenuItem8Click();

    bool m_anotherInstance = false;
    QActionGroup* m_viewStyles = nullptr;
};

extern TForm3* Form3;
