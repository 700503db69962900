/*
 * Builds the lend dialog and runs it for one lending key. ShowForKey asks OpenLendDialog for a
 * view of the disk: its label, its full path, earlier borrower names, the current name and the
 * remind index. It fills the controls from that view and runs the dialog modally. If there is no
 * disk it returns Rejected at once. Ok, or Enter in the dialog or the Who box, passes the remind
 * index and the typed name to ConfirmLend and accepts. Cancel and Escape reject without writing
 * anything.
 */
#include "gui/lending/lenddialog.h"

#include "base/paths.h"
#include "core/browse/imagestree.h"
#include "core/lending/lendingflows.h"
#include "core/settings/settings.h"
#include "gui/main/mainwindow.h"
#include "gui/translate.h"
#include "gui/widgets/controls.h"
#include "gui/widgets/helpwindow.h"
#include "gui/widgets/linklabel.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

// Global handle to the lend dialog. The borrowers window opens it only while this is non-null.
QPointer<TBS_Add> BS_Add;

namespace {

// The NodePath of the image selected in the main window's tree (each tree
// item keeps its node's absolute index); empty when no image is selected.
std::string selectedImagePath()
{
    // With no main window, no current tree item or no node at the stored index, the result is
    // empty.
    const QTreeWidgetItem* item = Form3 ? Form3->Tree->currentItem() : nullptr;
    const TreeNode* node =
        item ? imagesTree().nodeAt(item->data(0, Qt::UserRole).toInt()) : nullptr;
    // Only nodes whose icon lies from TREE_ICON_IMAGE to TREE_ICON_IMAGE_EXPIRED count as images.
    // Any other node gives an empty path.
    if (!node || node->Icon < TREE_ICON_IMAGE || node->Icon > TREE_ICON_IMAGE_EXPIRED)
        return {};
    return NodePath(node);
}

} // namespace

TBS_Add::TBS_Add(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BS_Add"));
    setDialogFrame(this, FrameClose);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    tagged(GroupBox1, 15041);
    auto label = [this](const char* name, int tag) {
        auto* l = new QLabel(GroupBox1);
        l->setObjectName(QLatin1String(name));
        tagged(l, tag);
        return l;
    };
    QLabel* disc = label("Label1", 15042);
    Label2 = new QLabel(GroupBox1);
    Label2->setObjectName(QStringLiteral("Label2"));
    QFont bold = Label2->font();
    bold.setBold(true);
    Label2->setFont(bold);
    // The disk text can be selected and copied but not edited.
    Label2->setTextInteractionFlags(Qt::TextSelectableByMouse);
    disc->setBuddy(Label2);
    QLabel* who = label("Label3", 15043);
    ComboBox1 = new QComboBox(GroupBox1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    // NoInsert keeps a typed name out of the list. The typed text is read back with currentText
    // when confirming.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setMinimumWidth(220);
    // Both the combo box and its line edit are filtered, because the line edit receives the key
    // presses while the user types.
    ComboBox1->installEventFilter(this);
    ComboBox1->lineEdit()->installEventFilter(this);
    who->setBuddy(ComboBox1);
    QLabel* remind = label("Label4", 15044);
    ComboBox2 = new QComboBox(GroupBox1);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    remind->setBuddy(ComboBox2);
    auto* form = new QFormLayout(GroupBox1);
    form->addRow(disc, Label2);
    form->addRow(who, ComboBox1);
    form->addRow(remind, ComboBox2);

    auto* side = new QWidget(this);
    side->setObjectName(QStringLiteral("Panel1"));
    side->setAutoFillBackground(true);
    side->setStyleSheet(QStringLiteral("#Panel1 { background: white; }"));
    side->setMinimumWidth(90);
    auto link = [side](const char* name, int tag) {
        auto* l = new LinkLabel(QString(), side);
        l->setObjectName(QLatin1String(name));
        tagged(l, tag);
        return l;
    };
    helpbutton = link("helpbutton", 2040);
    StaticText1 = link("StaticText1", 2041);
    StaticText2 = link("StaticText2", 2042);
    QFont boldLink = StaticText1->font();
    boldLink.setBold(true);
    StaticText1->setFont(boldLink);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(10, 10, 10, 10);
    sideLayout->addWidget(helpbutton);
    sideLayout->addStretch(1);
    sideLayout->addWidget(StaticText1);
    sideLayout->addWidget(StaticText2);

    auto* group = new QVBoxLayout;
    group->setContentsMargins(8, 6, 0, 8);
    group->addWidget(GroupBox1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(group, 1);
    layout->addWidget(side);
    // SetFixedSize holds the dialog at its layout's size hint. It grows with longer captions but
    // cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(StaticText1, &LinkLabel::clicked, this, &TBS_Add::StaticText1Click);
    connect(StaticText2, &LinkLabel::clicked, this, &TBS_Add::StaticText2Click);
    connect(helpbutton, &LinkLabel::clicked, this, &TBS_Add::helpbuttonClick);

    ApplyLanguage();
}

void TBS_Add::ApplyLanguage()
{
    TranslateForm(this, 1000, 20000);
    setWindowTitle(LpText(15040));
    // The remind texts come from the language pack, so the list is rebuilt on each language
    // change.
    fillChoices();
}

void TBS_Add::fillChoices()
{
    // clear drops the current index, so the index is saved first and set again after the refill.
    // This keeps the choice across a language change.
    const int chosen = ComboBox2->currentIndex();
    ComboBox2->clear();
    for (const std::string& text : LendChoiceTexts())
        ComboBox2->addItem(QString::fromStdString(text));
    ComboBox2->setCurrentIndex(chosen);
}

int TBS_Add::ShowForKey(const std::string& key, const std::string& treeSelection)
{
    // The main window's tree is consulted only for the not-found key when no selection is passed
    // in. Otherwise treeSelection goes through unchanged.
    const bool fromTree = key == BorrowNotFound && treeSelection.empty();
    const LendDialogView view = OpenLendDialog(key, fromTree ? selectedImagePath() : treeSelection);
    // An empty disk means there is nothing to lend or change, and the dialog is never shown.
    if (view.disk.empty())
        return QDialog::Rejected;
    // The label shows the disk label, and the tooltip holds the full disk path. Both use the
    // separator from ShownSlash.
    Label2->setText(QString::fromStdString(ShownPath(view.diskLabel, ShownSlash())));
    Label2->setToolTip(QString::fromStdString(ShownPath(view.disk, ShownSlash())));
    ComboBox1->clear();
    for (const std::string& name : view.history)
        ComboBox1->addItem(QString::fromStdString(name));
    // This is set after the items are added, so the entry's name replaces the first history item
    // that the combo box would otherwise show.
    ComboBox1->setEditText(QString::fromStdString(view.name));
    // A remind index the choice list lacks shows no choice rather than the wrong one.
    ComboBox2->setCurrentIndex(view.remindIndex < ComboBox2->count() ? view.remindIndex : -1);
    helpbutton->setEnabled(HelpFileExists());
    ComboBox1->setFocus();
    // exec blocks until accept or reject. Accepted comes from StaticText1Click, which calls
    // ConfirmLend first.
    return exec();
}

void TBS_Add::StaticText1Click()
{
    // The index is -1 when no choice is selected. The name is passed exactly as typed.
    ConfirmLend(ComboBox2->currentIndex(), ComboBox1->currentText().toStdString());
    accept();
}

void TBS_Add::StaticText2Click()
{
    reject();
}

void TBS_Add::helpbuttonClick()
{
    ShowHelpTopic(this, QStringLiteral("BSAddJump"));
}

void TBS_Add::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter anywhere in the dialog confirms, the same as the Ok link.
        StaticText1Click();
        return;
    }
    QDialog::keyPressEvent(event); // Escape: reject, nothing written
}

bool TBS_Add::eventFilter(QObject* watched, QEvent* event)
{
    // The Who box would keep Enter and Escape for itself.
    if ((watched == ComboBox1 || watched == ComboBox1->lineEdit()) &&
        event->type() == QEvent::KeyPress && !ComboBox1->view()->isVisible()) {
        // Keys are caught only while the drop-down list is closed, so Enter and Escape in an open
        // list still pick an item or close the list.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            StaticText1Click();
            // The key is consumed so the combo box does not handle it as well.
            return true;
        }
        if (key == Qt::Key_Escape) {
            StaticText2Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
