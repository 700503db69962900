/*
 * Builds the program's options dialog: six tab pages and a white side panel of link commands. The
 * constructor builds the controls, connects them, translates the texts and then loads the stored
 * settings; this order lets TranslateOptions size the window before any values are in place.
 * LoadConf copies stored values into the controls and controlValues reads them back. ApplyConf
 * writes them, together with the create dialog's skip patterns. Each showing that is not a restore
 * from minimise reloads the stored values, so edits that were never applied are lost. Ok and Apply
 * both apply and refresh the main window, but only Ok closes.
 */
#include "gui/settings/settingsdialog.h"

#include "base/globals.h"
#include "base/logs.h"
#include "core/create/createsettings.h"
#include "core/lending/lendingstore.h"
#include "core/settings/lang.h"
#include "core/settings/settings.h"
#include "core/settings/settingsvalues.h"
#include "gui/lp_upload.h"
#include "gui/main/mainwindow.h"
#include "gui/translate.h"
#include "gui/widgets/controls.h"
#include "gui/widgets/helpwindow.h"
#include "gui/widgets/linklabel.h"
#include "gui/widgets/msgbox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

// Global handle to the dialog; as a QPointer it becomes null once the dialog is destroyed.
QPointer<TForm5> Form5;

namespace {

// Engine texts for Qt: CR LF line breaks become "\n".

QCheckBox* checkBox(QWidget* parent, QLayout* layout, const char* name, int tag)
{
    // Creates a check box under the parent, passes it through named with its name and tag, and
    // adds it to the given layout. The box is returned so the caller can store it in its member.
    auto* box = named(new QCheckBox(parent), name, tag);
    layout->addWidget(box);
    return box;
}

QGroupBox* groupBox(QWidget* parent, int tag)
{
    // Only the tag is set here; the callers also pass the box through named, with the same tag, to
    // give it its object name.
    auto* group = new QGroupBox(parent);
    tagged(group, tag);
    return group;
}

// A page with its controls at the top.
QVBoxLayout* pageLayout(QWidget* page)
{
    // Every page uses the same 6 px margins and spacing, and the caller adds a stretch at the end
    // so the groups sit at the top.
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);
    return layout;
}

QVBoxLayout* groupLayout(QGroupBox* group)
{
    // Tighter 2 px spacing inside a group keeps long lists of check boxes compact.
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(8, 4, 8, 6);
    layout->setSpacing(2);
    return layout;
}

} // namespace

TForm5::TForm5(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form5"));
    // The frame has only Close and Minimise; minimising is why showEvent has to tell a restore
    // apart from a real showing.
    setDialogFrame(this, FrameClose | FrameMinimize);

    // The tab order fixes the page indexes (Main 0, Tree 1, List 2, Interface 3, Language 4,
    // Another 5); setCurrentIndex(0) below opens on Main.
    Ops = new QTabWidget(this);
    Ops->setObjectName(QStringLiteral("Ops"));
    Ops->addTab(buildMainPage(), QString());
    Ops->addTab(buildTreePage(), QString());
    Ops->addTab(buildListPage(), QString());
    Ops->addTab(buildInterfacePage(), QString());
    Ops->addTab(buildLanguagePage(), QString());
    Ops->addTab(buildAnotherPage(), QString());
    // Every page's tab shows; the window grows to fit them.
    Ops->setUsesScrollButtons(false);
    Ops->setMinimumSize(353, 280);
    // The side panel must exist before the layout below, which reaches it only through Label4's
    // parent because the panel is not kept in a member.
    buildSidePanel();

    auto* pages = new QVBoxLayout;
    pages->setContentsMargins(6, 6, 0, 6);
    pages->addWidget(Ops);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addLayout(pages, 1);
    layout->addWidget(Label4->parentWidget());

    // Label3 is Ok, which applies and then closes. Label10 is Apply, which applies and leaves the
    // dialog open.
    connect(Label3, &LinkLabel::clicked, this, [this] { Label3Click(false); });
    connect(Label10, &LinkLabel::clicked, this, [this] { Label3Click(true); });
    connect(Label1, &LinkLabel::clicked, this, &TForm5::Label1Click);
    // Label7 reloads the stored settings into the controls and drops every unapplied edit.
    connect(Label7, &LinkLabel::clicked, this, &TForm5::LoadConf);
    connect(helpbutton, &LinkLabel::clicked, this, &TForm5::helpbuttonClick);
    connect(LPcombo, &QComboBox::currentIndexChanged, this, &TForm5::LPcomboChange);
    // Both combos call LPcomboChange, which reads only LPcombo. A change of help file therefore
    // refreshes the language pack info text again.
    connect(HelpLPcombo, &QComboBox::currentIndexChanged, this, &TForm5::LPcomboChange);
    connect(TrackBar1, &QSlider::valueChanged, this, &TForm5::TrackBar1Change);
    connect(Button1, &QPushButton::clicked, this, &TForm5::Button1Click);
    connect(StaticText2, &LinkLabel::clicked, this, &TForm5::StaticText2Click);
    connect(ChooseBStype, &QCheckBox::toggled, this, &TForm5::ChooseBStypeClick);
    // These links keep the dependent controls' enabled state in step with their box. LoadConf also
    // sets these states directly, because setChecked with an unchanged value emits no toggled.
    connect(CheckBox14, &QCheckBox::toggled, TrackBar1, &QWidget::setEnabled);
    connect(CheckBox15, &QCheckBox::toggled, CheckBox17, &QWidget::setEnabled);

    // FormCreate.
    CheckBox21->setVisible(DebugInfoMode || PreviewMode);
    Ops->setCurrentIndex(0);
    // TranslateOptions fills the double-click list and fixes the window size before LoadConf picks
    // rows. At this point Label11 still shows "(   )", so the delay label is filled by LoadConf.
    TranslateOptions();
    LoadConf();
}

void TForm5::buildSidePanel()
{
    auto* side = new QWidget(this);
    side->setObjectName(QStringLiteral("Panel1"));
    side->setMinimumWidth(117);
    side->setAutoFillBackground(true);
    // The selector names Panel1 alone, so the white background does not pass down to the labels
    // and links inside it.
    side->setStyleSheet(QStringLiteral("#Panel1 { background: white; }"));
    Label4 = named(new QLabel(side), "Label4", 5000);
    QFont title = Label4->font();
    title.setBold(true);
    title.setPointSize(title.pointSize() + 2);
    Label4->setFont(title);
    Label4->setWordWrap(true);
    auto* picture = new QLabel(side);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setAlignment(Qt::AlignCenter);
    // The theme's icon is used when it has one; otherwise the style's own icon fills in.
    const QIcon icon = QIcon::fromTheme(QStringLiteral("preferences-system"),
                                        style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    picture->setPixmap(icon.pixmap(48, 48));

    auto link = [side](const char* name, int tag) {
        return named(new LinkLabel(QString(), side), name, tag);
    };
    helpbutton = link("helpbutton", 2040);
    Label7 = link("Label7", 5003);
    Label3 = link("Label3", 2041);
    Label10 = link("Label10", 2045);
    Label1 = link("Label1", 2042);
    // The two links that apply settings, Ok and Apply, are shown in bold.
    for (LinkLabel* bold : {Label3, Label10}) {
        QFont f = bold->font();
        f.setBold(true);
        bold->setFont(f);
    }
    Label7->setWordWrap(true);

    // The title and picture sit at the top. The stretch pushes the five links to the bottom, in
    // the order help, reload, Ok, Apply, Cancel.
    auto* layout = new QVBoxLayout(side);
    layout->setContentsMargins(10, 10, 8, 10);
    layout->setSpacing(6);
    layout->addWidget(Label4);
    layout->addWidget(picture);
    layout->addStretch(1);
    for (LinkLabel* l : {helpbutton, Label7, Label3, Label10, Label1})
        layout->addWidget(l);
}

QWidget* TForm5::buildMainPage()
{
    TabSheet1 = named(new QWidget, "TabSheet1", 5004);
    QVBoxLayout* page = pageLayout(TabSheet1);
    auto* startup = named(groupBox(TabSheet1, 5016), "GroupBox3", 5016);
    QVBoxLayout* box = groupLayout(startup);
    CheckBox1 = checkBox(startup, box, "CheckBox1", 5009);
    CheckBox3 = checkBox(startup, box, "CheckBox3", 5025);
    CheckBox10 = checkBox(startup, box, "CheckBox10", 5028);
    CheckBox21 = checkBox(startup, box, "CheckBox21", 5038);
    page->addWidget(startup);

    // The radio group's caption and items are set by TranslateOptions (no tag).
    RadioGroup1 = new QGroupBox(TabSheet1);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    QVBoxLayout* radios = groupLayout(RadioGroup1);
    // The button ids 0 to 2 are the stored onExit value. LoadConf checks a button by id, and
    // controlValues reads checkedId back.
    m_onExit = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        RadioItems[i] = new QRadioButton(RadioGroup1);
        RadioItems[i]->setObjectName(QStringLiteral("RadioGroup1Item%1").arg(i));
        m_onExit->addButton(RadioItems[i], i);
        radios->addWidget(RadioItems[i]);
    }
    page->addWidget(RadioGroup1);
    page->addStretch(1);
    return TabSheet1;
}

QWidget* TForm5::buildTreePage()
{
    Tree = named(new QWidget, "Tree", 5030);
    QVBoxLayout* page = pageLayout(Tree);
    auto* group = named(groupBox(Tree, 5030), "GroupBox4", 5030);
    QVBoxLayout* box = groupLayout(group);
    CheckBox4 = checkBox(group, box, "CheckBox4", 5026);
    CheckBox6 = checkBox(group, box, "CheckBox6", 5032);
    CheckBox7 = checkBox(group, box, "CheckBox7", 5033);
    CheckBox8 = checkBox(group, box, "CheckBox8", 5034);
    CheckBox16 = checkBox(group, box, "CheckBox16", 5047);
    page->addWidget(group);
    page->addStretch(1);
    return Tree;
}

QWidget* TForm5::buildListPage()
{
    V0 = named(new QWidget, "V0", 5031);
    QVBoxLayout* page = pageLayout(V0);
    auto* group = named(groupBox(V0, 5031), "GroupBox5", 5031);
    QVBoxLayout* box = groupLayout(group);
    CheckBox2 = checkBox(group, box, "CheckBox2", 5013);
    CheckBox9 = checkBox(group, box, "CheckBox9", 5035);
    CheckBox11 = checkBox(group, box, "CheckBox11", 5045);
    CheckBox12 = checkBox(group, box, "CheckBox12", 5046);
    CheckBox15 = checkBox(group, box, "CheckBox15", 5047);
    // This box is not built with checkBox because it sits indented 18 px under CheckBox15, which
    // enables it.
    CheckBox17 = named(new QCheckBox(group), "CheckBox17", 5048);
    auto* indented = new QHBoxLayout;
    indented->addSpacing(18);
    indented->addWidget(CheckBox17);
    box->addLayout(indented);
    CheckBox20 = checkBox(group, box, "CheckBox20", 5049);
    page->addWidget(group);

    GroupBox9 = named(groupBox(V0, 5050), "GroupBox9", 5050);
    QVBoxLayout* action = groupLayout(GroupBox9);
    ComboBox2 = named(new QComboBox(GroupBox9), "ComboBox2", 0);
    // At most 15 rows are shown before the drop-down list scrolls.
    ComboBox2->setMaxVisibleItems(15);
    action->addWidget(ComboBox2);
    page->addWidget(GroupBox9);
    page->addStretch(1);
    return V0;
}

QWidget* TForm5::buildInterfacePage()
{
    TabSheet4 = named(new QWidget, "TabSheet4", 5005);
    QVBoxLayout* page = pageLayout(TabSheet4);
    auto* styleGroup = named(groupBox(TabSheet4, 5042), "GroupBox6", 5042);
    auto* styleRow = new QHBoxLayout(styleGroup);
    auto* icons = named(new QLabel(styleGroup), "Label5", 5029);
    ComboBox1 = named(new QComboBox(styleGroup), "ComboBox1", 0);
    // The list holds every IconStyleNames entry in order. It is saved by its text and restored
    // through IconStyleIndexOf.
    for (std::string_view name : IconStyleNames)
        ComboBox1->addItem(QString::fromUtf8(name.data(), static_cast<int>(name.size())));
    icons->setBuddy(ComboBox1);
    styleRow->addWidget(icons);
    styleRow->addWidget(ComboBox1, 1);
    page->addWidget(styleGroup);

    auto* hintGroup = named(groupBox(TabSheet4, 5056), "GroupBox7", 5056);
    QVBoxLayout* box = groupLayout(hintGroup);
    CheckBox13 = checkBox(hintGroup, box, "CheckBox13", 5057);
    CheckBox14 = checkBox(hintGroup, box, "CheckBox14", 5058);
    TrackBar1 = new QSlider(Qt::Horizontal, hintGroup);
    TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    // Positions are tenths of a second: 1 to 15 shows as 0.1 to 1.5 seconds in Label11.
    TrackBar1->setRange(1, 15);
    TrackBar1->setPageStep(1);
    TrackBar1->setTickPosition(QSlider::TicksBelow);
    TrackBar1->setTickInterval(1);
    // "(   )" is a placeholder, and TranslateOptions checks for it to tell whether the delay has
    // been shown yet.
    Label11 = new QLabel(QStringLiteral("(   )"), hintGroup);
    Label11->setObjectName(QStringLiteral("Label11"));
    Label11->setMinimumWidth(60);
    auto* delay = new QHBoxLayout;
    delay->addSpacing(18);
    delay->addWidget(TrackBar1, 1);
    delay->addWidget(Label11);
    box->addLayout(delay);
    page->addWidget(hintGroup);
    page->addStretch(1);
    return TabSheet4;
}

QWidget* TForm5::buildLanguagePage()
{
    TabSheet2 = named(new QWidget, "TabSheet2", 5007);
    QVBoxLayout* page = pageLayout(TabSheet2);
    auto* group = named(groupBox(TabSheet2, 5010), "GroupBox2", 5010);
    auto* form = new QFormLayout(group);
    LPcombo = named(new QComboBox(group), "LPcombo", 0);
    auto* packLabel = named(new QLabel(group), "Label2", 5011);
    packLabel->setBuddy(LPcombo);
    form->addRow(packLabel, LPcombo);
    StaticText1 = named(new QLabel(group), "StaticText1", 0);
    StaticText1->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    StaticText1->setTextInteractionFlags(Qt::TextSelectableByMouse);
    StaticText1->setWordWrap(true);
    // The info box is kept at least five text lines high, plus 8 px for the frame.
    StaticText1->setMinimumHeight(StaticText1->fontMetrics().lineSpacing() * 5 + 8);
    form->addRow(StaticText1);
    HelpLPcombo = named(new QComboBox(group), "HelpLPcombo", 0);
    auto* helpLabel = named(new QLabel(group), "Label6", 5037);
    helpLabel->setBuddy(HelpLPcombo);
    form->addRow(helpLabel, HelpLPcombo);
    page->addWidget(group);
    page->addStretch(1);
    return TabSheet2;
}

QWidget* TForm5::buildAnotherPage()
{
    TabSheet5 = named(new QWidget, "TabSheet5", 5044);
    QVBoxLayout* page = pageLayout(TabSheet5);
    auto* folders = named(groupBox(TabSheet5, 5006), "GroupBox1", 5006);
    auto* grid = new QFormLayout(folders);
    Edit1 = named(new QLineEdit(folders), "Edit1", 0);
    // The root folder is only shown, never edited; controlValues does not read it back.
    Edit1->setEnabled(false);
    auto* rootLabel = named(new QLabel(folders), "Label8", 5014);
    rootLabel->setBuddy(Edit1);
    grid->addRow(rootLabel, Edit1);
    Edit2 = named(new QLineEdit(folders), "Edit2", 0);
    Button1 = named(new QPushButton(QStringLiteral("..."), folders), "Button1", 0);
    Button1->setAutoDefault(false);
    // The button is as wide as its "..." text plus 16 px.
    Button1->setFixedWidth(Button1->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 16);
    auto* imagesRow = new QHBoxLayout;
    imagesRow->addWidget(Edit2, 1);
    imagesRow->addWidget(Button1);
    auto* imagesLabel = named(new QLabel(folders), "Label9", 5015);
    imagesLabel->setBuddy(Edit2);
    grid->addRow(imagesLabel, imagesRow);
    StaticText2 = named(new LinkLabel(QString(), folders), "StaticText2", 5041);
    grid->addRow(QString(), StaticText2);
    page->addWidget(folders);

    auto* other = named(groupBox(TabSheet5, 5044), "GroupBox8", 5044);
    QVBoxLayout* box = groupLayout(other);
    CheckBox5 = checkBox(other, box, "CheckBox5", 5053);
    CheckBox18 = checkBox(other, box, "CheckBox18", 5052);
    CheckBox19 = checkBox(other, box, "CheckBox19", 5051);
    // A check box cannot wrap its text: the caption is a label beside it that
    // ticks the box when clicked.
    ChooseBStype = named(new QCheckBox(other), "ChooseBStype", 0);
    ChooseBStypeText = named(new QLabel(other), "ChooseBStypeText", 5036);
    ChooseBStypeText->setWordWrap(true);
    // The filter lets a click on the wrapping caption tick the box.
    ChooseBStypeText->installEventFilter(this);
    auto* bsRow = new QHBoxLayout;
    bsRow->addWidget(ChooseBStype, 0, Qt::AlignTop);
    bsRow->addWidget(ChooseBStypeText, 1);
    box->addLayout(bsRow);
    // The names scans skip, also set on the create dialog's Options page.
    SkipNames = named(new QLineEdit(other), "SkipNames", 0);
    auto* skipLabel = named(new QLabel(other), "SkipNamesLabel", 1063);
    skipLabel->setBuddy(SkipNames);
    auto* junk = named(new QPushButton(other), "CommonJunk", 1065);
    junk->setAutoDefault(false);
    connect(junk, &QPushButton::clicked, this,
            [this] { SkipNames->setText(qs(WithSuggestedExclusions(ss(SkipNames->text())))); });
    auto* skipRow = new QHBoxLayout;
    skipRow->addWidget(skipLabel);
    skipRow->addWidget(SkipNames, 1);
    skipRow->addWidget(junk);
    box->addLayout(skipRow);
    page->addWidget(other);
    page->addStretch(1);
    return TabSheet5;
}

void TForm5::TranslateOptions()
{
    // Sets the texts of the tagged controls from the language pack. The lines after it cover texts
    // that carry no tag.
    TranslateForm(this, 1000, 20000);
    setWindowTitle(LpText(5001));
    SkipNames->setToolTip(LpText(1064));
    RadioGroup1->setTitle(LpText(5054));
    // The three radio texts come from one pack text, one per line. Missing lines give empty texts:
    // a two-line text leaves the third button blank.
    const QStringList items = LpText(5055).split(QLatin1Char('\n'));
    for (int i = 0; i < 3; ++i)
        RadioItems[i]->setText(items.value(i));
    // The double-click rows are captions too.
    const int row = ComboBox2->currentIndex();
    ComboBox2->clear();
    for (const std::string& caption : DoubleClickCaptions())
        ComboBox2->addItem(qs(caption));
    ComboBox2->setCurrentIndex(row);

    ComboBox2->setAccessibleName(GroupBox9->title().trimmed());
    TrackBar1->setAccessibleName(CheckBox14->text());
    Button1->setAccessibleName(LpText(5039));
    Button1->setToolTip(LpText(5039));
    ChooseBStype->setAccessibleName(ChooseBStypeText->text());
    // A fixed size that fits the texts of every page in this language, at
    // least 482 x 292.
    layout()->activate();
    setFixedSize(layout()->totalSizeHint().expandedTo(QSize(482, 292)));
    // The delay label is redrawn in the new language only once it holds a value, not while it
    // still shows the placeholder.
    if (Label11->text() != QLatin1String("(   )"))
        TrackBar1Change(TrackBar1->value());
}

void TForm5::LoadConf()
{
    // All stored settings are read once; the create dialog's skip patterns are kept separately and
    // read on their own.
    const SettingsValues v = ReadSettingsValues();
    SkipNames->setText(qs(ExclusionsText(LoadCreateDialogSettings().ExcludePatterns)));
    CheckBox21->setChecked(v.showTip);
    CheckBox1->setChecked(v.loadAllImages);
    CheckBox3->setChecked(v.showWizard);
    // A stored onExit outside 0 to 2 has no button, so the first item is checked instead.
    if (QAbstractButton* item = m_onExit->button(v.onExit))
        item->setChecked(true);
    else
        RadioItems[0]->setChecked(true);
    CheckBox2->setChecked(v.turnVisible);
    CheckBox9->setChecked(v.hotTrack);
    CheckBox11->setChecked(v.rowSelect);
    CheckBox12->setChecked(v.gridLines);
    CheckBox15->setChecked(v.listHint);
    CheckBox17->setChecked(v.hintOnlyComment);
    // Enabled is set directly because the toggled link fires only when the check state changes.
    CheckBox17->setEnabled(v.listHint);
    CheckBox20->setChecked(v.calcDirSize);

    ComboBox2->clear();
    for (const std::string& caption : DoubleClickCaptions())
        ComboBox2->addItem(qs(caption));
    // DoubleClickRowOf maps the stored action to its row in the freshly filled list.
    ComboBox2->setCurrentIndex(DoubleClickRowOf(v.doubleClickAction));

    CheckBox4->setChecked(v.sortTree);
    CheckBox6->setChecked(v.treeShowRoot);
    CheckBox7->setChecked(v.treeShowLines);
    CheckBox8->setChecked(v.treeShowButtons);
    CheckBox10->setChecked(v.showBorrowers);
    CheckBox16->setChecked(v.treeHint);

    {
        // Signals are blocked so clearing and refilling does not call LPcomboChange for each item.
        // FormShow calls it once afterwards.
        const QSignalBlocker quiet(LPcombo);
        LPcombo->clear();
        const std::vector<std::string> packs = LanguagePackEntries(LanguageFolder);
        for (const std::string& pack : packs)
            LPcombo->addItem(qs(pack));
        // EntryIndexOf picks the row whose entry matches the stored name.
        LPcombo->setCurrentIndex(EntryIndexOf(packs, v.languagePack));
    }
    {
        const QSignalBlocker quiet(HelpLPcombo);
        HelpLPcombo->clear();
        const std::vector<std::string> helps = HelpFileEntries(RootFolder + "/Help");
        for (const std::string& help : helps)
            HelpLPcombo->addItem(qs(help));
        HelpLPcombo->setCurrentIndex(EntryIndexOf(helps, v.helpFile));
    }

    ComboBox1->setCurrentIndex(IconStyleIndexOf(v.styleName));
    CheckBox13->setChecked(v.hintFollow);
    CheckBox14->setChecked(v.hintDelay);
    TrackBar1->setEnabled(v.hintDelay);
    TrackBar1->setValue(v.hintDelayValue);
    // This is called directly because setValue emits valueChanged only when the value changes;
    // with an unchanged value the label would go stale.
    TrackBar1Change(TrackBar1->value());

    Edit1->setText(qs(RootFolder));
    Edit2->setText(qs(v.imagesFolder));
    CheckBox5->setChecked(v.forwardSlashes);
    ChooseBStype->setChecked(v.sameNameOneDisc);
    CheckBox18->setChecked(v.blockAutoRunMain);
    CheckBox19->setChecked(v.blockAutoRunCreate);
}

SettingsValues TForm5::controlValues() const
{
    SettingsValues v;
    v.loadAllImages = CheckBox1->isChecked();
    v.showWizard = CheckBox3->isChecked();
    v.showBorrowers = CheckBox10->isChecked();
    v.showTip = CheckBox21->isChecked();
    // With no button checked, checkedId is -1, and the value is clamped to 0.
    v.onExit = std::max(0, m_onExit->checkedId());
    v.sortTree = CheckBox4->isChecked();
    v.treeShowRoot = CheckBox6->isChecked();
    v.treeShowLines = CheckBox7->isChecked();
    v.treeShowButtons = CheckBox8->isChecked();
    v.treeHint = CheckBox16->isChecked();
    v.turnVisible = CheckBox2->isChecked();
    v.hotTrack = CheckBox9->isChecked();
    v.rowSelect = CheckBox11->isChecked();
    v.gridLines = CheckBox12->isChecked();
    v.listHint = CheckBox15->isChecked();
    v.hintOnlyComment = CheckBox17->isChecked();
    v.calcDirSize = CheckBox20->isChecked();
    const int row = ComboBox2->currentIndex();
    // The row is mapped to its action through DoubleClickActions. With no row, or a row past the
    // table's end, -1 is stored.
    v.doubleClickAction = row >= 0 && row < static_cast<int>(DoubleClickActions.size())
                              ? DoubleClickActions[static_cast<std::size_t>(row)].action
                              : -1;
    v.styleName = ComboBox1->currentText().toStdString();
    v.hintFollow = CheckBox13->isChecked();
    v.hintDelay = CheckBox14->isChecked();
    v.hintDelayValue = TrackBar1->value();
    // With no entry selected, an empty name is saved rather than the combo's text.
    v.languagePack = LPcombo->currentIndex() >= 0 ? LPcombo->currentText().toStdString() : "";
    v.helpFile = HelpLPcombo->currentIndex() >= 0 ? HelpLPcombo->currentText().toStdString() : "";
    v.imagesFolder = Edit2->text().toStdString();
    v.forwardSlashes = CheckBox5->isChecked();
    v.blockAutoRunMain = CheckBox18->isChecked();
    v.blockAutoRunCreate = CheckBox19->isChecked();
    v.sameNameOneDisc = ChooseBStype->isChecked();
    return v;
}

void TForm5::ApplyConf()
{
    WriteSettingsValues(controlValues(), &LP_Upload);
    CreateDialogSettings create = LoadCreateDialogSettings();
    const std::vector<std::string> skip = ExclusionsOfText(ss(SkipNames->text()));
    // The create dialog's settings are written only when the patterns parsed from the field differ
    // from the stored ones.
    if (skip != create.ExcludePatterns) {
        create.ExcludePatterns = skip;
        SaveCreateDialogSettings(create);
    }
}

void TForm5::Label3Click(bool apply)
{
    LogLine("Options.Ok/Apply key press()");
    ApplyConf();
    // The main window is refreshed only while it exists. The settings are written in either case.
    if (Form3) {
        Form3->ConfApply(true);
        Form3->UpdateStyle();
        Form3->GlobalUpdate();
        Form3->UpdateHelpFile();
    }
    // The help link is enabled only when a help file can be found for the newly applied choice.
    helpbutton->setEnabled(HelpFileExists());
    if (!apply)
        accept();
    LogLine("Options.Ok/Apply key press() End");
}

void TForm5::Label1Click()
{
    reject();
}

void TForm5::helpbuttonClick()
{
    ShowHelpTopic(this, QStringLiteral("OptionsJump"));
}

void TForm5::LPcomboChange()
{
    StaticText1->setText(
        shownText(LanguagePackInfo(LanguageFolder, LPcombo->currentText().toStdString())));
}

void TForm5::TrackBar1Change(int position)
{
    // Tenths become seconds in the user's locale, with at most 3 significant digits: 7 gives "0.7"
    // and 10 gives "1".
    const QString seconds = QLocale().toString(position / 10.0, 'g', 3);
    Label11->setText(shownText(LP_Format(5059, {seconds.toStdString()})));
}

void TForm5::Button1Click()
{
    const std::optional<QString> folder = KodalFolderDialog::choose(this, LpText(5040), QString());
    // Nothing changes when the dialog is cancelled or the chosen path is not an existing folder.
    if (folder && QFileInfo(*folder).isDir())
        Edit2->setText(*folder);
}

void TForm5::StaticText2Click()
{
    // This sets the plain relative name "Images" rather than a full path.
    Edit2->setText(QStringLiteral("Images"));
}

void TForm5::ChooseBStypeClick()
{
    // When the option is refused, the box is unchecked again. That fires toggled a second time
    // with false, which passes this check, and the message is then shown.
    if (ChooseBStype->isChecked() && !SameNameFree()) {
        ChooseBStype->setChecked(false);
        KodalMessageBox::show(this, QStringLiteral("Kodal"),
                              shownText(std::string(BStypeRefusedText)), QMessageBox::NoIcon);
    }
}

void TForm5::FormShow()
{
    // Counts each real showing, then reloads the values, the pack info and the help link state.
    StatAdd("OPS", 1);
    LoadConf();
    LPcomboChange();
    helpbutton->setEnabled(HelpFileExists());
}

void TForm5::showEvent(QShowEvent* event)
{
    // A restore after a minimise (the system's own show and hide) is no new
    // showing: the window keeps its page and the edits not yet applied.
    if (event->spontaneous()) {
        QDialog::showEvent(event);
        return;
    }
    FormShow();
    QDialog::showEvent(event);
}

void TForm5::keyPressEvent(QKeyEvent* event)
{
    // Enter anywhere is "[Ok]"; Escape leaves through reject(), writing nothing.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // Keypad Enter counts as Enter, but Enter held with Ctrl, Alt or Shift falls through to
        // QDialog.
        Label3Click(false);
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TForm5::eventFilter(QObject* watched, QEvent* event)
{
    // The event is handled, and the box toggled, only while the box is enabled; otherwise the
    // label's click passes on.
    if (watched == ChooseBStypeText && event->type() == QEvent::MouseButtonRelease &&
        ChooseBStype->isEnabled()) {
        ChooseBStype->toggle();
        ChooseBStype->setFocus();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
