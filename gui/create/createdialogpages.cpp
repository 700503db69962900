// The create-image dialog's controls: side panel, the three pages, the case menu.
#include "gui/create/createdialog.h"
#include "gui/widgets/casemenu.h"
#include "gui/widgets/controls.h"
#include "gui/widgets/linklabel.h"
#include "gui/widgets/plaintextedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Makes a label for a control and makes that control its buddy, so a mnemonic in the label's text
// moves focus to the control. No text is set here.
QLabel* labelFor(QWidget* parent, const char* name, int tag, QWidget* buddy)
{
    auto* label = named(new QLabel(parent), name, tag);
    label->setBuddy(buddy);
    return label;
}

// The sign is a fixed Latin-1 text and is not passed through any translation. hintTag is handed to
// named as its tag. The minimum width of 28 keeps one-character buttons from shrinking to their
// glyph.
QToolButton* signButton(QWidget* parent, const char* name, int hintTag, const char* sign)
{
    auto* b = named(new QToolButton(parent), name, hintTag);
    b->setText(QLatin1String(sign));
    b->setMinimumWidth(28);
    return b;
}

QCheckBox* checkBox(QWidget* parent, const char* name, int tag)
{
    return named(new QCheckBox(parent), name, tag);
}

// Qt keeps the value inside low..high. Accelerated stepping speeds up while an arrow is held,
// which matters for SpinEdit1's step of 1000.
QSpinBox* spinBox(QWidget* parent, const char* name, int low, int high, int step)
{
    auto* s = named(new QSpinBox(parent), name);
    s->setRange(low, high);
    s->setSingleStep(step);
    s->setAccelerated(true);
    return s;
}

} // namespace

void TForm1::buildSidePanel()
{
    auto* side = named(new QWidget(this), "Panel1");
    side->setAutoFillBackground(true);
    // The ID selector matches only the widget whose object name is Panel1, so the links and labels
    // inside it keep their own styling.
    side->setStyleSheet(QStringLiteral("#Panel1 { background: white; }"));
    side->setMinimumWidth(170);
    Label1 = named(new QLabel(side), "Label1", 1001);
    QFont bold = Label1->font();
    bold.setBold(true);
    // The title is bold and 3 points above the inherited size, for example 9 pt becomes 12 pt.
    bold.setPointSize(bold.pointSize() + 3);
    Label1->setFont(bold);
    Label1->setWordWrap(true);
    // Every link is created with empty text and is parented to the side panel.
    auto link = [side](const char* name, int tag) {
        return named(new LinkLabel(QString(), side), name, tag);
    };
    Label2 = link("Label2", 1002);
    // The start link gets a bold copy of its own font, so it stands out from the plain links below
    // it.
    QFont strong = Label2->font();
    strong.setBold(true);
    Label2->setFont(strong);
    Label5 = link("Label5", 0);
    Label9 = link("Label9", 0);
    Label18 = link("Label18", 0);
    Label10 = link("Label10", 0);
    // These three lower links wrap, so longer texts grow in height instead of widening the panel
    // beyond its 170-pixel minimum.
    for (LinkLabel* l : {Label9, Label18, Label10})
        l->setWordWrap(true);
    helpbutton = link("helpbutton", 2040);

    // The order from top to bottom is: title; then start and stop/close after a gap of 12; then
    // eject, open and quick creation after a gap of 18. The stretch pushes the help link to the
    // bottom.
    auto* layout = new QVBoxLayout(side);
    layout->addWidget(Label1);
    layout->addSpacing(12);
    layout->addWidget(Label2);
    layout->addWidget(Label5);
    layout->addSpacing(18);
    layout->addWidget(Label9);
    layout->addWidget(Label18);
    layout->addWidget(Label10);
    layout->addStretch(1);
    layout->addWidget(helpbutton);
}

void TForm1::buildScanPage()
{
    TabSheet1 = named(new QWidget(PageControl1), "TabSheet1", 1005);
    cbSource = named(new QComboBox(TabSheet1), "cbSource");
    cbSource->setEditable(true);
    // NoInsert keeps text typed into the editable combo from being added to its list when Enter is
    // pressed.
    cbSource->setInsertPolicy(QComboBox::NoInsert);
    cbSource->setMinimumContentsLength(28);
    Button7 = signButton(TabSheet1, "Button7", 1010, "...");
    Edit3 = named(new QLineEdit(TabSheet1), "Edit3");
    Button3 = signButton(TabSheet1, "Button3", 1042, "<");
    Button5 = signButton(TabSheet1, "Button5", 1046, "A");
    MoveCombo = named(new QComboBox(TabSheet1), "MoveCombo");
    MoveCombo->setEditable(true);
    MoveCombo->setInsertPolicy(QComboBox::NoInsert);
    Edit1 = named(new QLineEdit(TabSheet1), "Edit1");
    CheckBox9 = checkBox(TabSheet1, "CheckBox9", 1023);
    // The checkbox gets the tag 1023 through named plus a separate "hintTag" property. The hidden
    // CheckBox10 is given the same tag 1023.
    CheckBox9->setProperty("hintTag", 1024);
    CheckBox10 = checkBox(TabSheet1, "CheckBox10", 1023);
    CheckBox10->setVisible(false);
    Memo1 = named(new PlainTextEdit(TabSheet1), "Memo1");
    // Tab moves focus out of the description instead of inserting a tab character, so keyboard
    // users can leave the field.
    Memo1->setTabChangesFocus(true);
    GroupBox1 = named(new QGroupBox(TabSheet1), "GroupBox1", 1022);
    CheckBox11 = checkBox(GroupBox1, "CheckBox11", 1040);
    CheckBox5 = checkBox(GroupBox1, "CheckBox5", 1021);
    CheckBox8 = checkBox(GroupBox1, "CheckBox8", 1048);
    CheckBox8->setProperty("hintTag", 1025);
    auto* after = new QHBoxLayout(GroupBox1);
    after->addWidget(CheckBox11);
    after->addWidget(CheckBox5);
    after->addWidget(CheckBox8);
    after->addStretch(1);

    // Column 0 holds the labels, column 1 the fields and column 2 the buttons. The description
    // spans columns 1 and 2, and the group box spans all three. Column 1 takes the extra width and
    // row 4, the description, takes the extra height.
    auto* grid = new QGridLayout(TabSheet1);
    grid->addWidget(labelFor(TabSheet1, "Label3", 1006, cbSource), 0, 0);
    grid->addWidget(cbSource, 0, 1);
    grid->addWidget(Button7, 0, 2);
    grid->addWidget(labelFor(TabSheet1, "Label4", 1007, Edit3), 1, 0);
    grid->addWidget(Edit3, 1, 1);
    // The "<" and "A" buttons share one grid cell with a tight spacing of 2.
    auto* nameButtons = new QHBoxLayout;
    nameButtons->setSpacing(2);
    nameButtons->addWidget(Button3);
    nameButtons->addWidget(Button5);
    grid->addLayout(nameButtons, 1, 2);
    grid->addWidget(labelFor(TabSheet1, "Label6", 1008, MoveCombo), 2, 0);
    grid->addWidget(MoveCombo, 2, 1);
    grid->addWidget(labelFor(TabSheet1, "Label7", 1009, Edit1), 3, 0);
    grid->addWidget(Edit1, 3, 1);
    grid->addWidget(CheckBox9, 3, 2);
    // The label is top-aligned so it stays level with the first line of the multi-line
    // description.
    grid->addWidget(labelFor(TabSheet1, "Label8", 1013, Memo1), 4, 0, Qt::AlignTop);
    grid->addWidget(Memo1, 4, 1, 1, 2);
    grid->addWidget(GroupBox1, 5, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);
    PageControl1->addTab(TabSheet1, QString());
}

void TForm1::buildDescriptionPage()
{
    TabSheet3 = named(new QWidget(PageControl1), "TabSheet3", 1016);
    // CheckBox2 sits at the top. The four boxes after it go into a layout indented by 20, which
    // sets them visually under CheckBox2.
    CheckBox2 = checkBox(TabSheet3, "CheckBox2", 1017);
    CheckBox3 = checkBox(TabSheet3, "CheckBox3", 1018);
    CheckBox6 = checkBox(TabSheet3, "CheckBox6", 1082);
    CheckBox7 = checkBox(TabSheet3, "CheckBox7", 1083);
    CheckBox12 = checkBox(TabSheet3, "CheckBox12", 1070);
    Panel3 = named(new QWidget(TabSheet3), "Panel3");
    ListBox1 = named(new QListWidget(Panel3), "ListBox1");
    Button2 = signButton(Panel3, "Button2", 1071, "+");
    Button4 = signButton(Panel3, "Button4", 1072, "-");
    Button8 = signButton(Panel3, "Button8", 1073, "*");
    Button6 = named(new QPushButton(Panel3), "Button6", 1074);
    // Push buttons in a QDialog are auto-default, so this one would take Enter while focused.
    // Turning that off keeps Enter from resetting the masks.
    Button6->setAutoDefault(false);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(Button2);
    buttons->addWidget(Button4);
    buttons->addWidget(Button8);
    buttons->addStretch(1);
    buttons->addWidget(Button6);
    // The mask label spans both columns of row 0, and row 1 holds the list beside the column of
    // buttons. The left margin of 20 matches the indent of the boxes above.
    auto* panel = new QGridLayout(Panel3);
    panel->setContentsMargins(20, 0, 0, 0);
    panel->addWidget(labelFor(Panel3, "Label15", 1084, ListBox1), 0, 0, 1, 2);
    panel->addWidget(ListBox1, 1, 0);
    panel->addLayout(buttons, 1, 1);

    auto* layout = new QVBoxLayout(TabSheet3);
    layout->addWidget(CheckBox2);
    auto* inner = new QVBoxLayout;
    inner->setContentsMargins(20, 0, 0, 0);
    inner->addWidget(CheckBox3);
    inner->addWidget(CheckBox6);
    inner->addWidget(CheckBox7);
    inner->addWidget(CheckBox12);
    layout->addLayout(inner);
    // A stretch factor of 1 gives the mask list the page's leftover height.
    layout->addWidget(Panel3, 1);
    PageControl1->addTab(TabSheet3, QString());
}

void TForm1::buildOptionsPage()
{
    TabSheet2 = named(new QWidget(PageControl1), "TabSheet2", 1012);
    Edit2 = named(new QLineEdit(TabSheet2), "Edit2");
    Edit2->setProperty("hintTag", 1015);
    CheckBox4 = checkBox(TabSheet2, "CheckBox4", 1020);
    CheckBox14 = checkBox(TabSheet2, "CheckBox14", 1060);
    CheckBox15 = checkBox(TabSheet2, "CheckBox15", 1096);
    Edit4 = named(new QLineEdit(TabSheet2), "Edit4");
    Edit4->setProperty("hintTag", 1064);
    Button9 = named(new QPushButton(TabSheet2), "Button9", 1065);
    GroupBox2 = named(new QGroupBox(TabSheet2), "GroupBox2", 1075);
    CheckBox13 = checkBox(GroupBox2, "CheckBox13", 1076);
    // The ranges come from the settings' limit constants. The bytes spin box steps by 1000 and the
    // lines spin box by 10, and both limit checkboxes get the same tag.
    SpinEdit1 = spinBox(GroupBox2, "SpinEdit1", LimitBytesMin, LimitBytesMax, 1000);
    Label13 = named(new QLabel(GroupBox2), "Label13", 1077);
    CheckBox1 = checkBox(GroupBox2, "CheckBox1", 1076);
    SpinEdit2 = spinBox(GroupBox2, "SpinEdit2", LimitLinesMin, LimitLinesMax, 10);
    Label14 = named(new QLabel(GroupBox2), "Label14", 1078);
    // The unit labels are buddies of their spin boxes, so their mnemonics focus the number fields.
    Label13->setBuddy(SpinEdit1);
    Label14->setBuddy(SpinEdit2);
    auto* limits = new QGridLayout(GroupBox2);
    limits->addWidget(CheckBox13, 0, 0);
    limits->addWidget(SpinEdit1, 0, 1);
    limits->addWidget(Label13, 0, 2);
    limits->addWidget(CheckBox1, 1, 0);
    limits->addWidget(SpinEdit2, 1, 1);
    limits->addWidget(Label14, 1, 2);
    // The empty stretching column 3 keeps the checkbox, number and unit columns at their natural
    // width.
    limits->setColumnStretch(3, 1);

    GroupBox3 = named(new QGroupBox(TabSheet2), "GroupBox3", 1085);
    AngMask = named(new QLineEdit(GroupBox3), "AngMask");
    AngMask->setProperty("hintTag", 1088);
    // The spin box is limited to AngCharsMinLow..AngCharsMinHigh in steps of 1.
    AngChars = spinBox(GroupBox3, "AngChars", AngCharsMinLow, AngCharsMinHigh, 1);
    auto* naming = new QGridLayout(GroupBox3);
    naming->addWidget(labelFor(GroupBox3, "Label16", 1086, AngMask), 0, 0);
    naming->addWidget(AngMask, 0, 1);
    naming->addWidget(labelFor(GroupBox3, "Label17", 1087, AngChars), 1, 0);
    naming->addWidget(AngChars, 1, 1);
    // Label19 has no buddy and spans all three columns of row 2.
    naming->addWidget(named(new QLabel(GroupBox3), "Label19", 1089), 2, 0, 1, 3);
    naming->setColumnStretch(2, 1);

    auto* creator = new QHBoxLayout;
    creator->addWidget(labelFor(TabSheet2, "Label11", 1014, Edit2));
    creator->addWidget(Edit2, 1);
    auto* layout = new QVBoxLayout(TabSheet2);
    layout->addLayout(creator);
    layout->addWidget(CheckBox4);
    layout->addWidget(CheckBox14);
    layout->addWidget(CheckBox15);
    auto* skip = new QHBoxLayout;
    skip->addWidget(labelFor(TabSheet2, "Label20", 1063, Edit4));
    skip->addWidget(Edit4, 1);
    skip->addWidget(Button9);
    layout->addLayout(skip);
    layout->addWidget(GroupBox2);
    layout->addWidget(GroupBox3);
    // The final stretch keeps the options packed at the top when the page is taller than they
    // need.
    layout->addStretch(1);
    PageControl1->addTab(TabSheet2, QString());
}

void TForm1::buildCaseMenu()
{
    // The menu is parented to the dialog, and both connections use this as their context, so they
    // end when the dialog is destroyed. Each signal's CaseSender is cast to int for the click
    // handlers.
    PopupMenu1 = new CaseMenu(this);
    connect(PopupMenu1, &CaseMenu::oneShot, this,
            [this](CaseSender s) { N2Click(static_cast<int>(s)); });
    connect(PopupMenu1, &CaseMenu::automatic, this,
            [this](CaseSender s) { N13Click(static_cast<int>(s)); });
}
