// The main window's images tree: the widget mirroring the tree model, its
// clicks and keys, the popup menu treemenu, renaming in place, drag and drop,
// and the commands handed to the create, lend, search and export windows.
#include "base/globals.h"
#include "base/logs.h"
#include "base/ui.h"
#include "core/browse/imagestree.h"
#include "core/browse/treecommands.h"
#include "core/browse/treefiles.h"
#include "core/catalog/fsi.h"
#include "core/catalog/registry.h"
#include "core/lending/lendingstore.h"
#include "core/settings/lang.h"
#include "gui/create/createdialog.h"
#include "gui/lending/lenddialog.h"
#include "gui/main/icons.h"
#include "gui/main/imageproperties.h"
#include "gui/main/mainwindow.h"
#include "gui/search/searchwindow.h"
#include "gui/translate.h"
#include "gui/widgets/controls.h"
#include "gui/widgets/msgbox.h"
#include "gui/wizard/wizardwindow.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QDate>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <unordered_map>

namespace {

bool sortByName()
{
    // The setting is read at each call, so a change applies at the next load, reload, move or new
    // category. It is true when unset.
    return ConfReadBool("windows/main/SortTree", true);
}

// A disc icon with a coloured mark: lent disks in blue, overdue ones in red.
QIcon markedIcon(const QIcon& base, const QColor& mark)
{
    // The base icon is drawn at 20×20. A 9-pixel filled circle with a white outline is placed in
    // the bottom-right corner, spanning 10.5 to 19.5 on both axes.
    QPixmap pixmap = base.pixmap(20, 20);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::white);
    painter.setBrush(mark);
    painter.drawEllipse(QRectF(10.5, 10.5, 9, 9));
    return QIcon(pixmap);
}

QIcon treeIcon(int32_t icon, const std::vector<std::string>& customIcons)
{
    // Fixed icon kinds map to theme icons. Numbers from TREE_ICON_CUSTOM_FIRST on index
    // customIcons: for example, TREE_ICON_CUSTOM_FIRST + 2 uses customIcons[2].
    const QIcon disc = KodalIcon("media-optical", "disc");
    switch (icon) {
    case TREE_ICON_ROOT:
        return KodalIcon("computer", "computer");
    case TREE_ICON_IMAGE:
        return disc;
    case TREE_ICON_IMAGE_LENT:
        return markedIcon(disc, QColor(0x2f, 0x6f, 0xd6));
    case TREE_ICON_IMAGE_EXPIRED:
        return markedIcon(disc, QColor(0xd6, 0x3a, 0x2f));
    default:
        break;
    }
    // For an icon number below TREE_ICON_CUSTOM_FIRST this cast wraps to a huge value. The icon >=
    // test in the condition rules that case out.
    const auto custom = static_cast<std::size_t>(icon - TREE_ICON_CUSTOM_FIRST);
    if (icon >= TREE_ICON_CUSTOM_FIRST && custom < customIcons.size()) {
        QIcon own(QString::fromStdString(customIcons[custom]));
        if (!own.isNull())
            return own;
    }
    // An index out of range, or an icon file that loads as null, falls back to the folder icon.
    return KodalIcon("folder", "folder");
}

// Branch lines and expand buttons as the tree options ask.
class TreeBranchStyle : public QProxyStyle
{
public:
    // Set by applyTreeOptions. It decides whether dotted branch lines are drawn.
    bool lines = true;
    // Set by applyTreeOptions. It decides whether expand buttons are drawn.
    bool buttons = true;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        // Only branch indicators are drawn here; every other element is left to the base style.
        if (element != PE_IndicatorBranch) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const QRect r = option->rect;
        // Lines are drawn dotted in the palette's Mid colour. The vertical line runs to the bottom
        // when a sibling follows and stops at the middle for the last child. An item also gets a
        // horizontal line from the centre to the right edge.
        if (lines) {
            painter->save();
            painter->setPen(QPen(option->palette.color(QPalette::Mid), 1, Qt::DotLine));
            const int x = r.center().x(), y = r.center().y();
            if (option->state & (State_Item | State_Sibling))
                painter->drawLine(x, r.top(), x, (option->state & State_Sibling) ? r.bottom() : y);
            if (option->state & State_Item)
                painter->drawLine(x, y, r.right(), y);
            painter->restore();
        }
        // The option is copied, so clearing State_Children affects this one draw only. Without
        // that flag no expand button is drawn.
        QStyleOption own(*option);
        if (!buttons)
            own.state &= ~State_Children;
        if (own.state & State_Children)
            QProxyStyle::drawPrimitive(element, &own, painter, widget);
    }
};

QDate dateOf(double dateTime)
{
    // Turns the stored date-time number into a calendar date; the time of day is dropped.
    const CivilTime t = DateTimeToCivil(dateTime);
    return QDate(t.year, t.month, t.day);
}

} // namespace

// Sets up the Tree widget and creates treemenu with its actions. fillTree and treemenuPopup use
// these action pointers, so this must run first. The window is installed as event filter on both
// the tree and its viewport.
void TForm3::buildTreeMenu()
{
    // Tree control settings: right click selects, the selection stays visible,
    // indent 23, the background colour 0xF0CBA6 (a TColor, BGR), height 60.
    auto* branches = new TreeBranchStyle;
    branches->setParent(Tree);
    Tree->setStyle(branches);
    QPalette palette = Tree->palette();
    // 0xF0CBA6 in BGR order, read back as RGB, gives red 0xA6, green 0xCB and blue 0xF0.
    palette.setColor(QPalette::Base, QColor(0xA6, 0xCB, 0xF0));
    Tree->setPalette(palette);
    Tree->setAccessibleName(LpText(5030));
    // With no edit triggers, no click or keystroke opens the editor. Renaming starts only through
    // Rename1Click, which makes the item editable and calls editItem.
    Tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Tree->setContextMenuPolicy(Qt::CustomContextMenu);
    Tree->setDragEnabled(true);
    Tree->setAcceptDrops(true);
    Tree->setDragDropMode(QAbstractItemView::DragDrop);
    // Drags are offered as moves by default; treeDrag decides what each drop actually does.
    Tree->setDefaultDropAction(Qt::MoveAction);
    Tree->installEventFilter(this);
    Tree->viewport()->installEventFilter(this);

    treemenu = new QMenu(this);
    treemenu->setObjectName(QStringLiteral("treemenu"));
    // Adds a named, tagged action to treemenu and gives it its key. Load1 and Borrow1 take tag 0,
    // and treemenuPopup sets their texts.
    const auto item = [this](const char* name, int tag, QKeySequence shortcut) {
        QAction* a = addMenuAction(treemenu, name, tag);
        a->setShortcut(shortcut);
        return a;
    };
    Load1 = item("Load1", 0, {});
    treemenu->addSeparator();
    Cut1 = item("Cut1", 3172, QKeySequence(Qt::CTRL | Qt::Key_X));
    Copy1 = item("Copy1", 3173, QKeySequence(Qt::CTRL | Qt::Key_C));
    Paste1 = item("Paste1", 3174, QKeySequence(Qt::CTRL | Qt::Key_V));
    Delte1 = item("Delte1", 3175, QKeySequence(Qt::CTRL | Qt::Key_Delete));
    Rename1 = item("Rename1", 3176, QKeySequence(Qt::Key_F2));
    treemenu->addSeparator();
    Image2 = item("Image2", 3178, QKeySequence(Qt::CTRL | Qt::Key_Insert));
    Folder1 = item("Folder1", 3179, QKeySequence(Qt::ALT | Qt::Key_Insert));
    treemenu->addSeparator();
    Borrow1 = item("Borrow1", 0, QKeySequence(Qt::CTRL | Qt::Key_B));
    Borrow1->setCheckable(true);
    N19 = item("N19", 3188, QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_B));
    treemenu->addSeparator();
    N7 = item("N7", 3186, QKeySequence(Qt::CTRL | Qt::Key_F));
    N12 = item("N12", 3187, QKeySequence(Qt::CTRL | Qt::Key_E));
    Properties1 = item("Properties1", 3184, QKeySequence(Qt::ALT | Qt::Key_Return));
    Rescan1 = item("Rescan1", 3016, {});
    // The popup's keys work while the tree has focus; Ctrl+F, Ctrl+E and
    // Alt+Enter are the Image menu's, which act on the tree's selection too.
    for (QAction* a :
         {Load1, Cut1, Copy1, Paste1, Delte1, Rename1, Image2, Folder1, Borrow1, N19}) {
        // These keys fire only while the tree itself has focus. The Ctrl+F, Ctrl+E and Alt+Enter
        // entries are not added here; treeKey handles those keys instead.
        a->setShortcutContext(Qt::WidgetShortcut);
        Tree->addAction(a);
    }

    connect(treemenu, &QMenu::aboutToShow, this, &TForm3::treemenuPopup);
    connect(Load1, &QAction::triggered, this, &TForm3::Load1Click);
    connect(Cut1, &QAction::triggered, this, &TForm3::Cut1Click);
    connect(Copy1, &QAction::triggered, this, &TForm3::Copy1Click);
    connect(Paste1, &QAction::triggered, this, &TForm3::Paste1Click);
    connect(Delte1, &QAction::triggered, this, &TForm3::Delete1Click);
    connect(Rename1, &QAction::triggered, this, &TForm3::Rename1Click);
    connect(Image2, &QAction::triggered, this, &TForm3::Image2Click);
    connect(Folder1, &QAction::triggered, this, &TForm3::Folder1Click);
    connect(Borrow1, &QAction::triggered, this, &TForm3::Borrow1Click);
    connect(N19, &QAction::triggered, this, &TForm3::N19Click);
    connect(N7, &QAction::triggered, this, &TForm3::N7Click);
    connect(N12, &QAction::triggered, this, &TForm3::N12Click);
    connect(Properties1, &QAction::triggered, this, &TForm3::Properties1Click);
    // Rescan1 has no key and appears only in the popup.
    connect(Rescan1, &QAction::triggered, this, [this] {
        // The tree's image is shown first, then rescanned.
        TreeDblClick();
        rescanCurrentImage();
    });

    connect(Tree, &QTreeWidget::itemClicked, this, [this] { TreeClick(); });
    connect(Tree, &QTreeWidget::itemDoubleClicked, this, [this] { TreeDblClick(); });
    connect(Tree, &QWidget::customContextMenuRequested, this, &TForm3::TreeContextPopup);
    // The popup's keys follow the selection.
    connect(Tree, &QTreeWidget::currentItemChanged, this, [this] { treemenuPopup(); });
    // itemChanged also fires when flags or texts change from code. It is acted on only while a
    // name is being edited, and only for the current item.
    connect(Tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* changed) {
        if (m_editing && changed == Tree->currentItem())
            TreeEdited(changed->text(0));
    });
    // closeEditor fires whether the edit was kept or cancelled, so the shortcuts come back in both
    // cases.
    connect(Tree->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this] { TreeEditEnded(); });
}

void TForm3::applyTreeOptions(bool showRoot, bool showLines, bool showButtons)
{
    Tree->setRootIsDecorated(showRoot);
    // When the tree's style is not a TreeBranchStyle, the line and button choices are ignored.
    if (auto* branches = dynamic_cast<TreeBranchStyle*>(Tree->style())) {
        branches->lines = showLines;
        branches->buttons = showButtons;
    }
    // Hidden buttons only hide them: categories still open by double click
    // and the keyboard.
    Tree->setItemsExpandable(true);
    Tree->viewport()->update();
}

// ---- The tree as a widget -------------------------------------------------------

void TForm3::load_tree()
{
    // The model is reloaded with the translated root caption and the current sort setting, then
    // mirrored into the widget.
    imagesTree().load(LP_String(3168), sortByName());
    fillTree();
}

void TForm3::ReloadTree(const TreeNode* node)
{
    // reload returns the node that matches the given one after the reload, and that node is
    // selected once the widget is refilled.
    const TreeNode* again = imagesTree().reload(node, LP_String(3168), sortByName());
    fillTree();
    selectTreeNode(again);
}

void TForm3::fillTree()
{
    const ImagesTree& model = imagesTree();
    // The widget mirrors the model node for node; each item keeps its node's
    // absolute index so handlers can find the node again after a rebuild.
    const QSignalBlocker quiet(Tree);
    Tree->clear();
    // A rebuilt tree may put another node where the hinted one was.
    m_treeHintNode = nullptr;
    // items.at needs each parent to come earlier in displayOrder than its children; a parent not
    // yet seen makes at throw std::out_of_range.
    const std::vector<TreeNode*> order = model.displayOrder();
    std::unordered_map<const TreeNode*, QTreeWidgetItem*> items;
    items.reserve(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const TreeNode* node = order[i];
        QTreeWidgetItem* item =
            node->Parent ? new QTreeWidgetItem(items.at(node->Parent)) : new QTreeWidgetItem(Tree);
        item->setText(0, qs(node->Caption));
        item->setIcon(0, treeIcon(node->Icon, model.customIcons()));
        // The index i in displayOrder is stored on the item. nodeOfItem hands it to nodeAt, so
        // both must count nodes the same way.
        item->setData(0, Qt::UserRole, static_cast<int>(i));
        items.emplace(node, item);
    }
    // Expansion is applied once every item exists, from each node's Expanded flag.
    for (const auto& [node, item] : items)
        item->setExpanded(node->Expanded);
    // With signals blocked, currentItemChanged does not run treemenuPopup, so it is called
    // explicitly below.
    if (Tree->topLevelItemCount() > 0)
        Tree->setCurrentItem(Tree->topLevelItem(0));
    treemenuPopup();
}

TreeNode* TForm3::nodeOfItem(const QTreeWidgetItem* item) const
{
    // A null item gives a null node; otherwise the node is looked up by the stored index.
    return item ? imagesTree().nodeAt(item->data(0, Qt::UserRole).toInt()) : nullptr;
}

TreeNode* TForm3::selectedNode() const
{
    return nodeOfItem(Tree->currentItem());
}

const TreeNode* TForm3::selectedTreeNode() const
{
    return selectedNode();
}

void TForm3::selectTreeNode(const TreeNode* node)
{
    // A node unknown to the model gives a negative index and leaves the selection as it was.
    const int32_t index = imagesTree().absoluteIndex(node);
    if (index < 0)
        return;
    // A linear search for the item that carries the index. The found item is also expanded, so a
    // category shows its contents.
    for (QTreeWidgetItemIterator it(Tree); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toInt() == index) {
            Tree->setCurrentItem(*it);
            (*it)->setExpanded(true);
            return;
        }
    }
}

void TForm3::SelectPanelNode(int32_t slot)
{
    // After the image's node is selected, TreeDblClick returns at once when that image is already
    // the current one.
    const TreeNode* node = FindPanelNode(imagesTree(), slot);
    if (node == nullptr)
        return;
    selectTreeNode(node);
    // Nothing happens when the node's image is the current one already.
    TreeDblClick();
}

// ---- Selecting and loading ------------------------------------------------------

void TForm3::TreeClick()
{
    // A single click on an image node switches the panel to every slot that holds that file, but
    // only when it is not already current. The current image's information is refreshed in every
    // case.
    const TreeNode* node = selectedNode();
    if (IsImageNode(node)) {
        const std::string path = NodeAbsolutePath(node);
        const bool current = IsSlotLoaded(CurrentImage) && Slots[CurrentImage].ImageFile == path;
        const std::vector<int32_t> held = current ? std::vector<int32_t>() : SlotsOfImage(path);
        for (const int32_t slot : held)
            ChangePanel(slot);
        if (!held.empty())
            UpdatePanel();
    }
    ShowImageInfo(CurrentImage);
}

void TForm3::TreeDblClick()
{
    const TreeNode* node = selectedNode();
    if (!IsImageNode(node))
        return;
    const std::string path = NodeAbsolutePath(node);
    // A double click on the image already shown does nothing.
    if (IsSlotLoaded(CurrentImage) && Slots[CurrentImage].ImageFile == path)
        return;
    const std::vector<int32_t> held = SlotsOfImage(path);
    if (!held.empty()) {
        for (const int32_t slot : held)
            ChangePanel(slot);
        UpdateImagesCombo();
    } else {
        // When no slot holds the file, it is loaded into a slot, and the panel changes to that
        // slot.
        const int32_t slot = LoadTreeImage(path);
        UpdateImagesCombo();
        ChangePanel(slot);
    }
    UpdatePanel();
    ui().progressShow(false);
}

bool TForm3::treeKey(QKeyEvent* event)
{
    const int key = event->key();
    // The keypad modifier is masked off, so keypad Enter counts as plain Enter and opens the
    // image.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Ctrl+F, Ctrl+E and Alt+Enter are the Image menu's too; in the tree they
    // act on the tree's selection, with or without an image shown.
    const bool search = key == Qt::Key_F && mods == Qt::ControlModifier;
    const bool exporting = key == Qt::Key_E && mods == Qt::ControlModifier;
    const bool properties = enter && mods == Qt::AltModifier;
    // While a name is being edited, every key goes to the edit box.
    if (m_editing)
        return false;
    // Accepting ShortcutOverride makes Qt deliver these keys to the tree as KeyPress instead of
    // firing the Image menu's shortcuts. Returning false lets the event go on.
    if (event->type() == QEvent::ShortcutOverride) {
        if (search || exporting || properties)
            event->accept();
        return false;
    }
    if (event->type() == QEvent::KeyPress && (search || exporting || properties)) {
        if (search)
            N7Click();
        else if (exporting)
            N12Click();
        else if (Properties1->isEnabled())
            Properties1Click();
        return true;
    }
    if (event->type() == QEvent::KeyPress && enter && mods == Qt::NoModifier) {
        TreeDblClick();
        return true;
    }
    // Up and Down are handled on release, once the current item has already moved to the next row.
    if (event->type() == QEvent::KeyRelease && (key == Qt::Key_Up || key == Qt::Key_Down) &&
        IsImageNode(selectedNode()))
        TreeClick();
    return false;
}

void TForm3::TreeContextPopup(const QPoint& at)
{
    // Right-clicking an item makes it current before aboutToShow runs treemenuPopup. Clicking
    // empty space keeps the previous selection.
    if (QTreeWidgetItem* item = Tree->itemAt(at))
        Tree->setCurrentItem(item);
    treemenu->popup(Tree->viewport()->mapToGlobal(at));
}

void TForm3::treemenuPopup()
{
    const TreeNode* node = selectedNode();
    // Runs when the popup opens, when the selection changes and after each refill, so the
    // widget-bound shortcuts always match the selected node.
    const TreeMenuState s = TreeMenuStateOf(node, m_pasteEnabled);
    Load1->setText(LpText(s.image ? 3170 : 3169));
    Load1->setEnabled(node != nullptr);
    Properties1->setEnabled(s.properties);
    Rescan1->setEnabled(s.image && !ScanRunning);
    for (QAction* a : {Cut1, Copy1, Rename1, Delte1})
        a->setEnabled(s.cutCopyRename);
    Paste1->setEnabled(s.paste);
    Borrow1->setEnabled(s.borrow);
    Borrow1->setChecked(s.borrowChecked);
    // When the disc is lent, the entry shows the borrower and the return date in the locale's
    // short format.
    Borrow1->setText(s.borrowChecked
                         ? LpText(3123) + QLatin1Char(' ') + qs(s.borrower) + QStringLiteral(" (") +
                               QLocale().toString(dateOf(s.returnTime), QLocale::ShortFormat) +
                               QLatin1Char(')')
                         : LpText(3124));
    N19->setEnabled(s.editBorrow);
    for (QAction* a : {Image2, Folder1, N7, N12})
        a->setEnabled(node != nullptr);
}

void TForm3::Load1Click()
{
    const TreeNode* node = selectedNode();
    if (node == nullptr)
        return;
    // An image is loaded. A category loads every image under its folder through loadAllUnder.
    if (IsImageNode(node))
        TreeDblClick();
    else
        loadAllUnder(NodeAbsolutePath(node));
}

void TForm3::Properties1Click()
{
    // The tree's own Properties: its selected image is shown, then its properties.
    TreeDblClick();
    showImageProperties();
}

// ---- Clipboard, renaming, moving, deleting --------------------------------------

namespace {

// The node of NodePath path of the given kind (an image and a category may
// share a path).
TreeNode* findNode(const std::string& path, bool image)
{
    // The root, which has no parent, is skipped. The first node of the right kind with that path
    // wins.
    for (TreeNode* node : imagesTree().displayOrder())
        if (node->Parent != nullptr && IsImageNode(node) == image && NodePath(node) == path)
            return node;
    return nullptr;
}

} // namespace

void TForm3::Cut1Click()
{
    const TreeNode* node = selectedNode();
    if (node == nullptr || node->Parent == nullptr)
        return;
    // The prefix "i:" or "c:" records the kind of node: an image at path P is stored as "i:"
    // followed by P. The path is kept rather than the node, because the tree may be rebuilt before
    // pasting.
    m_movedPath = (IsImageNode(node) ? "i:" : "c:") + NodePath(node);
    m_cut = true;
    m_pasteEnabled = true;
    treemenuPopup();
}

void TForm3::Copy1Click()
{
    // Copy stores the same path as Cut, then clears m_cut, so the paste copies instead of moving.
    Cut1Click();
    m_cut = false;
}

void TForm3::Paste1Click()
{
    TreeNode* selected = selectedNode();
    if (!m_pasteEnabled || selected == nullptr)
        return;
    // substr(2) strips the prefix. Pasting works once: m_pasteEnabled is cleared whatever the
    // result.
    TreeNode* moved = findNode(m_movedPath.substr(2), m_movedPath.starts_with("i:"));
    m_pasteEnabled = false;
    const PasteResult result = moved != nullptr
                                   ? PasteTreeNode(imagesTree(), moved, selected, m_cut)
                                   : PasteResult{false, false, {}, {}, "nothing to paste"};
    if (result.reload) {
        load_tree();
        // The first child of the target category, as the copy arrived there.
        if (TreeNode* target = findNode(result.target, false);
            target != nullptr && ("\\" + result.target).size() > 3 && !target->Children.empty())
            selectTreeNode(target->Children.front().get());
    } else {
        fillTree();
    }
    // A message appears only for a failure that carries an error text.
    if (!result.ok && !result.error.empty())
        KodalMessageBox::show(this, QStringLiteral("Kodal"), qs(LP_Format(3102, {result.error})),
                              QMessageBox::Warning);
    SelectPanelNode(CurrentImage);
    LogLine(std::string(PasteEndLine));
}

void TForm3::Delete1Click()
{
    TreeNode* node = selectedNode();
    if (node == nullptr || node->Parent == nullptr)
        return;
    // An image or a category (with everything in it) goes to the trash: Kodal asks first.
    const int question = IsImageNode(node) ? 3127 : 3126;
    if (KodalMessageBox::show(this, QStringLiteral("Kodal"),
                              qs(LP_Format(question, {NodePath(node)})), QMessageBox::Question,
                              QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) != QMessageBox::Yes)
        return;
    // The parent is kept before the node is deleted, and ReloadTree then selects it.
    TreeNode* parent = node->Parent;
    if (DeleteTreeNode(imagesTree(), node))
        ReloadTree(parent);
    SelectPanelNode(CurrentImage);
    LogLine(std::string(DeleteEndLine));
}

void TForm3::Rename1Click()
{
    QTreeWidgetItem* item = Tree->currentItem();
    const TreeNode* node = nodeOfItem(item);
    if (node == nullptr || node->Parent == nullptr)
        return;
    // Flags first: changing them reports the item as changed.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    // TreeEditing runs after setFlags. The itemChanged caused by the flag change therefore arrives
    // while m_editing is still false, and is ignored.
    TreeEditing();
    Tree->editItem(item);
}

void TForm3::TreeEditing()
{
    // The edit box takes these keys while a name is typed.
    m_editing = true;
    // Ctrl+X, Ctrl+C, Ctrl+V and Ctrl+Insert are cleared so they reach the edit box. TreeEditEnded
    // restores the same four.
    for (QAction* a : {Cut1, Copy1, Paste1, Image2})
        a->setShortcut({});
}

void TForm3::TreeEditEnded()
{
    m_editing = false;
    Cut1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    Copy1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    Paste1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    Image2->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Insert));
}

void TForm3::TreeEdited(const QString& text)
{
    // The node's index is captured rather than a pointer, and nodeAt looks it up again once the
    // deferred call runs.
    const int32_t index = imagesTree().absoluteIndex(selectedNode());
    const std::string name = text.toStdString();
    // The item is rebuilt once the edit box has let go of it.
    QTimer::singleShot(0, this, [this, index, name] {
        TreeNode* node = imagesTree().nodeAt(index);
        // An unchanged name, or the root, only rebuilds the widget.
        if (node == nullptr || node->Parent == nullptr || name == node->Caption) {
            fillTree();
            selectTreeNode(node);
            return;
        }
        // A name containing "/" or "\" is refused with a warning, for example "a/b". The reload
        // then shows the old name again.
        if (name.find_first_of("/\\") != std::string::npos) {
            KodalMessageBox::show(this, QStringLiteral("Kodal"), qs(LP_Format(3125, {name})),
                                  QMessageBox::Warning);
            ReloadTree(node);
            return;
        }
        // When renaming fails, the reload shows the name as it stands.
        if (!RenameTreeNode(node, name)) {
            ReloadTree(node);
            return;
        }
        fillTree();
        selectTreeNode(node);
    });
}

bool TForm3::treeDrag(QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    // The node being dragged is the current item.
    auto* drop = static_cast<QDropEvent*>(event);
    const TreeNode* dragged = selectedNode();
    const QPoint at = drop->position().toPoint();
    // Only the tree's own items move, never the root, and only inside the tree.
    const bool acceptable =
        dragged != nullptr && dragged->Parent != nullptr && Tree->viewport()->rect().contains(at) &&
        drop->mimeData()->hasFormat(QStringLiteral("application/x-qabstractitemmodeldatalist"));
    if (!acceptable) {
        drop->ignore();
        return true;
    }
    if (type != QEvent::Drop) {
        drop->setDropAction(Qt::MoveAction);
        drop->accept();
        return true;
    }
    drop->setDropAction(Qt::IgnoreAction); // the tree does not move items itself
    drop->accept();
    // A drop on empty space, where there is no item, does nothing.
    TreeNode* target = nodeOfItem(Tree->itemAt(at));
    if (target != nullptr)
        TreeDragDrop(target);
    return true;
}

void TForm3::TreeDragDrop(TreeNode* dropNode)
{
    TreeNode* dragged = selectedNode();
    if (dragged == nullptr)
        return;
    // A drag sets the moved path and the cut flag just as Cut1Click does.
    m_movedPath = (IsImageNode(dragged) ? "i:" : "c:") + NodePath(dragged);
    m_cut = true;
    // On failure the tree is still refilled, and a general move error is shown.
    const bool moved = MoveTreeNode(imagesTree(), dragged, dropNode, sortByName());
    fillTree();
    if (moved)
        selectTreeNode(dragged);
    else
        KodalMessageBox::show(this, QStringLiteral("Kodal"),
                              qs(LP_Format(3102, {"sysutils.RenameFile error"})),
                              QMessageBox::Warning);
}

// ---- Creating, lending, search and export ---------------------------------------

void TForm3::Image2Click()
{
    const TreeNode* node = selectedNode();
    // The preset for the create dialog comes from the selected node.
    if (node != nullptr && Form1)
        Form1->ShowWithPreset(CreatePreset(node));
}

void TForm3::Folder1Click()
{
    TreeNode* node = selectedNode();
    if (node == nullptr)
        return;
    QString name;
    if (!KodalInputBox::getText(this, LpText(3104), LpText(3105), name))
        return;
    // CreateCategory returns null on failure. On success the parent is selected and expanded, so
    // the new category shows.
    const TreeNode* made = CreateCategory(imagesTree(), node, name.toStdString(), sortByName());
    if (made == nullptr) {
        KodalMessageBox::show(this, QStringLiteral("Kodal"), LpText(3103), QMessageBox::Warning);
        return;
    }
    fillTree();
    selectTreeNode(made->Parent);
}

void TForm3::Borrow1Click()
{
    const TreeNode* node = selectedNode();
    if (!IsImageNode(node))
        return;
    // A plain image icon means the disc is not lent, so the lending dialog opens. A lent or
    // overdue icon returns the disc instead. The tree is reloaded afterwards either way.
    if (node->Icon == TREE_ICON_IMAGE) {
        // The dialog takes the disk from the tree's selection.
        if (BS_Add)
            BS_Add->ShowForKey(std::string(BorrowNotFound));
    } else {
        ReturnDisk(node);
    }
    ReloadTree(node);
}

void TForm3::N19Click()
{
    const TreeNode* node = selectedNode();
    if (!IsImageNode(node) || !BS_Add)
        return;
    // The lending record is compared before and after the dialog, and the tree is reloaded only
    // when it changed.
    const auto before = LendingOf(node);
    BS_Add->ShowForKey(NodePath(node));
    if (LendingOf(node) != before)
        ReloadTree(node);
}

void TForm3::N7Click()
{
    const TreeNode* node = selectedNode();
    // The search scope is derived from the selected node, which may be null.
    if (asform)
        asform->ShowWithScope(SearchScope(node));
}

void TForm3::N12Click()
{
    // The export scope and entry come from the selected node, which may be null.
    const ExportPreset preset = ExportPresetOf(selectedNode());
    if (WizardForm)
        WizardForm->ShowExportPage(static_cast<int>(preset.scope), preset.entry);
}
