/*
 * Builds and runs the search dialog. The constructor creates the controls, wires their signals,
 * applies the language and restores the saved settings before any showing. The search writes its
 * rows into a sink, and a SearchResultsModel wraps that sink as the list's model, so the sink must
 * outlive both the model and the view. Each showing that the program asks for fills the Where list
 * again, applying a scope set by ShowWithScope. Closing stops the engine and then saves settings.
 * Enter in the What or Where box starts a search, and Enter in the list goes to the selected hit.
 */
#include "gui/search/searchwindow.h"

#include "base/globals.h"
#include "base/paths.h"
#include "core/settings/lang.h"
#include "core/settings/settings.h"
#include "gui/main/icons.h"
#include "gui/search/resultsmodel.h"
#include "gui/search/searchwindow_sink.h"
#include "gui/translate.h"
#include "gui/widgets/accessnames.h"
#include "gui/widgets/controls.h"
#include "gui/widgets/helpwindow.h"
#include "gui/widgets/linklabel.h"
#include "gui/widgets/windowplace.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

// A guarded pointer: it reads as null once the dialog it points to is destroyed.
QPointer<Tasform> asform;

namespace {

// Widths used for a column that has no saved width.
constexpr int kDefaultWidths[5] = {350, 90, 70, 90, 200};
// Text tags of the five column captions, in column order.
constexpr int kCaptionTags[5] = {14018, 14017, 14019, 14025, 14026};

// For example, column 2 gives "windows/asearch/LV Columns/2".
QString columnKey(int column)
{
    return QStringLiteral("windows/asearch/LV Columns/%1").arg(column);
}

} // namespace

// The order of steps matters. The sink comes before the model, which holds a reference to it, and
// the model comes before buildControls, which sets it on the list. ApplyLanguage fills the type
// list before LoadSettings checks the saved type index against its count.
Tasform::Tasform(QWidget* parent) : QDialog(parent), m_createdTime(QTime::currentTime())
{
    setObjectName(QStringLiteral("asform"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    m_sink = std::make_unique<Sink>(*this);
    m_model = new SearchResultsModel(*m_sink, this);
    buildControls();
    connectControls();
    resize(769, 360);
    setMinimumSize(600, 274);
    ApplyLanguage();
    LoadSettings();
    const QDate today = QDate::currentDate();
    DateTimePicker1->setDate(today);
    DateTimePicker2->setDate(today);
    SetRunning(false);
    SetExtended(false);
}

// Deleting them here also takes them out of the dialog's children, so the base destructor does not
// delete them a second time. The view goes before the model it uses.
Tasform::~Tasform()
{
    // The list and its model read the sink's rows: they go first.
    delete LV;
    delete m_model;
}

void Tasform::buildControls()
{
    auto* upper = named(new QWidget(this), "Panel1");
    auto* labelWhat = named(new QLabel(upper), "Label1", 14002);
    ComboBox1 = named(new QComboBox(upper), "ComboBox1");
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    // The What history holds at most 1000 entries, and a typed query at most 1024 characters.
    ComboBox1->setMaxCount(1000);
    ComboBox1->lineEdit()->setMaxLength(1024);
    labelWhat->setBuddy(ComboBox1);
    auto* labelWhere = named(new QLabel(upper), "Label2", 14003);
    ComboBox2 = named(new QComboBox(upper), "ComboBox2");
    ComboBox2->setEditable(true);
    ComboBox2->setInsertPolicy(QComboBox::NoInsert);
    labelWhere->setBuddy(ComboBox2);
    Button1 = named(new QPushButton(upper), "Button1", 14015);
    Button1->setDefault(true);
    Button2 = named(new QPushButton(upper), "Button2");
    // Button2 never becomes the default when it has focus, so Button1 stays the dialog's default
    // button.
    Button2->setAutoDefault(false);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(labelWhat, 0, 0);
    grid->addWidget(ComboBox1, 0, 1);
    grid->addWidget(Button1, 0, 2);
    grid->addWidget(labelWhere, 1, 0);
    grid->addWidget(ComboBox2, 1, 1);
    grid->addWidget(Button2, 1, 2);
    grid->setColumnStretch(1, 1);

    Panel2 = named(new QWidget(upper), "Panel2");
    RadioGroup1 = named(new QGroupBox(Panel2), "RadioGroup1");
    auto* howLayout = new QVBoxLayout(RadioGroup1);
    // How is indexed by position, and the rest of this file reads it with the SEARCH_HOW_ values.
    // The saved setting is the position of the checked button.
    const char* howNames[3] = {"RadioMask", "RadioWord", "RadioBoth"};
    for (int i = 0; i < 3; ++i) {
        How[i] = named(new QRadioButton(RadioGroup1), howNames[i]);
        howLayout->addWidget(How[i]);
    }
    CheckBox3 = named(new QCheckBox(RadioGroup1), "CheckBox3", 14007);
    howLayout->addWidget(CheckBox3);
    CheckBox6 = named(new QCheckBox(RadioGroup1), "CheckBox6", 14045);
    howLayout->addWidget(CheckBox6);
    howLayout->addStretch(1);

    auto* middle = new QVBoxLayout;
    auto* labelType = named(new QLabel(Panel2), "Label3", 14043);
    cbType = named(new QComboBox(Panel2), "cbType");
    cbType->setMinimumContentsLength(12);
    cbType->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    labelType->setBuddy(cbType);
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(labelType);
    typeRow->addWidget(cbType, 1);
    middle->addLayout(typeRow);
    GroupBox1 = named(new QGroupBox(Panel2), "GroupBox1", 14020);
    CheckBox1 = named(new QCheckBox(GroupBox1), "CheckBox1", 14021);
    DateTimePicker1 = named(new QDateEdit(GroupBox1), "DateTimePicker1");
    DateTimePicker2 = named(new QDateEdit(GroupBox1), "DateTimePicker2");
    for (QDateTimeEdit* picker : {DateTimePicker1, DateTimePicker2})
        picker->setCalendarPopup(true);
    auto* labelAnd = named(new QLabel(GroupBox1), "Label4", 14027);
    labelAnd->setBuddy(DateTimePicker2);
    CheckBox2 = named(new QCheckBox(GroupBox1), "CheckBox2", 14022);
    ComboBox4 = named(new QComboBox(GroupBox1), "ComboBox4");
    ComboBox4->addItems({QStringLiteral("="), QStringLiteral(">"), QStringLiteral("<")});
    Edit1 = named(new QLineEdit(QStringLiteral("0"), GroupBox1), "Edit1");
    Edit1->setMaximumWidth(90);
    ComboBox5 = named(new QComboBox(GroupBox1), "ComboBox5");
    auto* extra = new QGridLayout(GroupBox1);
    extra->addWidget(CheckBox1, 0, 0);
    extra->addWidget(DateTimePicker1, 0, 1);
    extra->addWidget(labelAnd, 0, 2);
    extra->addWidget(DateTimePicker2, 0, 3);
    extra->addWidget(CheckBox2, 1, 0);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(ComboBox4);
    sizeRow->addWidget(Edit1, 1);
    sizeRow->addWidget(ComboBox5);
    extra->addLayout(sizeRow, 1, 1, 1, 3);
    middle->addWidget(GroupBox1);
    middle->addStretch(1);

    GroupBox2 = named(new QGroupBox(Panel2), "GroupBox2", 14040);
    CheckBox4 = named(new QCheckBox(GroupBox2), "CheckBox4", 14041);
    CheckBox5 = named(new QCheckBox(GroupBox2), "CheckBox5", 14042);
    auto* resultsLayout = new QVBoxLayout(GroupBox2);
    resultsLayout->addWidget(CheckBox4);
    resultsLayout->addWidget(CheckBox5);
    resultsLayout->addStretch(1);

    auto* extended = new QHBoxLayout(Panel2);
    extended->setContentsMargins(0, 0, 0, 0);
    extended->addWidget(RadioGroup1);
    extended->addLayout(middle, 1);
    extended->addWidget(GroupBox2);
    auto* upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(8, 8, 8, 4);
    upperLayout->addLayout(grid);
    upperLayout->addWidget(Panel2);

    // A flat list: no root decoration and no expanding. The event filter catches Enter for Go to.
    LV = named(new QTreeView(this), "LV");
    LV->setModel(m_model);
    LV->setItemDelegate(new SearchIndentDelegate(LV));
    LV->setRootIsDecorated(false);
    LV->setUniformRowHeights(true);
    LV->setItemsExpandable(false);
    LV->setAllColumnsShowFocus(true);
    LV->setSelectionBehavior(QAbstractItemView::SelectRows);
    LV->setSelectionMode(QAbstractItemView::SingleSelection);
    LV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LV->setContextMenuPolicy(Qt::CustomContextMenu);
    LV->header()->setSectionsMovable(false);
    // Clickable headers reach LVColumnClick, which handles sorting.
    LV->header()->setSectionsClickable(true);
    LV->header()->setStretchLastSection(false);
    LV->installEventFilter(this);

    auto* side = named(new QWidget(this), "Panel3");
    side->setFixedWidth(120);
    side->setAutoFillBackground(true);
    // The style sheet selects the panel by its object name, so it colours only that panel and not
    // its child widgets.
    side->setStyleSheet(QStringLiteral("#Panel3 { background: white; }"));
    auto* title = named(new QLabel(side), "Label5", 14001);
    title->setWordWrap(true);
    QFont big = title->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 3);
    title->setFont(big);
    auto* picture = named(new QLabel(side), "Image1");
    picture->setAlignment(Qt::AlignCenter);
    picture->setPixmap(KodalIcon("edit-find", "search").pixmap(48, 48));
    auto link = [side](const char* name, int tag) {
        return named(new LinkLabel(QString(), side), name, tag);
    };
    StaticText2 = link("StaticText2", 14008);
    StaticText3 = link("StaticText3", 14011);
    StaticText4 = link("StaticText4", 14014);
    StaticText1 = link("StaticText1", 14012);
    StaticText5 = link("StaticText5", 14013);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(10, 10, 8, 10);
    sideLayout->addWidget(title);
    sideLayout->addWidget(picture);
    sideLayout->addStretch(1);
    // The links are laid out in this order, which is not the order of their names.
    for (LinkLabel* l : {StaticText2, StaticText3, StaticText4, StaticText1, StaticText5})
        sideLayout->addWidget(l);

    StatusBar1 = named(new QStatusBar(this), "StatusBar1");
    PopupMenu1 = named(new QMenu(this), "PopupMenu1");
    Goto1 = named(PopupMenu1->addAction(QString()), "Goto1");
    Properties2 = named(PopupMenu1->addAction(QString()), "Properties2", 3316);
    Copy1 = named(PopupMenu1->addAction(QString()), "Copy1", 3314);

    auto* left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    left->addWidget(upper);
    left->addWidget(LV, 1);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addLayout(left, 1);
    body->addWidget(side);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(body, 1);
    layout->addWidget(StatusBar1);
    // The tab order runs What, Where, then the two buttons.
    setTabOrder(ComboBox1, ComboBox2);
    setTabOrder(ComboBox2, Button1);
    setTabOrder(Button1, Button2);
}

void Tasform::connectControls()
{
    connect(Button1, &QPushButton::clicked, this, &Tasform::Button1Click);
    // The StaticText2 link starts a search just as Button1 does. Go to is reached through the
    // StaticText4 link, the menu item, a double-click or Enter.
    connect(StaticText2, &LinkLabel::clicked, this, &Tasform::Button1Click);
    connect(StaticText3, &LinkLabel::clicked, this, &Tasform::StaticText3Click);
    connect(StaticText1, &LinkLabel::clicked, this, &Tasform::StaticText1Click);
    connect(StaticText4, &LinkLabel::clicked, this, &Tasform::LVClick);
    connect(StaticText5, &LinkLabel::clicked, this,
            [this] { ShowHelpTopic(this, QStringLiteral("SearchJump")); });
    connect(Button2, &QPushButton::clicked, this, [this] { SetExtended(!m_extended); });
    connect(Goto1, &QAction::triggered, this, &Tasform::LVClick);
    connect(Properties2, &QAction::triggered, this, &Tasform::Properties2Click);
    connect(Copy1, &QAction::triggered, this, &Tasform::Copy1Click);
    connect(LV, &QTreeView::doubleClicked, this, &Tasform::LVClick);
    // The context menu opens only over a selected row.
    connect(LV, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (selectedRow() >= 0)
            PopupMenu1->popup(LV->viewport()->mapToGlobal(at));
    });
    connect(LV->header(), &QHeaderView::sectionClicked, this, &Tasform::LVColumnClick);
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
        DateTimePicker1->setEnabled(on);
        DateTimePicker2->setEnabled(on);
    });
    connect(CheckBox2, &QCheckBox::toggled, this, [this](bool on) {
        for (QWidget* w : std::initializer_list<QWidget*>{ComboBox4, Edit1, ComboBox5})
            w->setEnabled(on);
    });
    // Toggling any radio button re-checks the comments box: it is disabled while the mask mode is
    // chosen.
    for (int i = 0; i < 3; ++i)
        connect(How[i], &QRadioButton::toggled, this,
                [this] { CheckBox3->setEnabled(!How[SEARCH_HOW_MASK]->isChecked()); });
    connect(cbType, &QComboBox::currentIndexChanged, this,
            [this] { cbType->setToolTip(cbType->currentText()); });
    // These only change the sort state; the rows are not sorted again here.
    connect(CheckBox4, &QCheckBox::toggled, this, [this](bool on) { m_sort.groupByImage = on; });
    connect(CheckBox5, &QCheckBox::toggled, this, [this](bool on) { m_sort.foldersFirst = on; });
    // Enter in the What or Where box searches.
    ComboBox1->lineEdit()->installEventFilter(this);
    ComboBox2->lineEdit()->installEventFilter(this);
    // Both check boxes start unchecked, and toggled fires only on a change, so the controls they
    // govern are disabled here by hand.
    DateTimePicker1->setEnabled(false);
    DateTimePicker2->setEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{ComboBox4, Edit1, ComboBox5})
        w->setEnabled(false);
}

void Tasform::ApplyLanguage()
{
    TranslateForm(this, 1000, 20000);
    setWindowTitle(LpText(14000));
    RadioGroup1->setTitle(LpText(14004));
    How[SEARCH_HOW_MASK]->setText(LpText(14005));
    How[SEARCH_HOW_WORD]->setText(LpText(14006));
    How[SEARCH_HOW_BOTH]->setText(LpText(14024));
    // The button's text depends on whether a search is running when the language is applied.
    Button1->setText(LpText(Searching() ? 14016 : 14015));
    Button2->setText(LpText(m_extended ? 14009 : 14010));
    // The chosen unit is kept across the refill. The units come as one string split at line
    // breaks, and no previous choice means the first unit.
    const int unit = ComboBox5->currentIndex();
    ComboBox5->clear();
    ComboBox5->addItems(LpText(14023).split(QLatin1Char('\n')));
    ComboBox5->setCurrentIndex(unit < 0 ? 0 : unit);
    // "[Go to]" without its brackets.
    QString go = LpText(14014);
    // For example, "[Go to]" gives "Go to". A text with no closing bracket keeps everything after
    // the "[", and a text with no "[" is used whole.
    if (const qsizetype open = go.indexOf(QLatin1Char('[')); open >= 0) {
        const qsizetype close = go.indexOf(QLatin1Char(']'), open);
        go = go.mid(open + 1, close < 0 ? -1 : close - open - 1);
    }
    Goto1->setText(go.trimmed());
    FillTypeList();
    UpdateColumnCaptions();
    NameControls(this);
    LV->setAccessibleName(LpText(14040));
    // Each date picker takes its name from the check box or from the text between the two pickers.
    // All three size fields share CheckBox2's text.
    DateTimePicker1->setAccessibleName(CheckBox1->text());
    DateTimePicker2->setAccessibleName(LpText(14027));
    // The pickers' text fields are what a screen reader lands on.
    for (QDateTimeEdit* picker : {DateTimePicker1, DateTimePicker2})
        if (auto* edit = picker->findChild<QLineEdit*>())
            edit->setAccessibleName(picker->accessibleName());
    for (QWidget* w : std::initializer_list<QWidget*>{ComboBox4, Edit1, ComboBox5})
        w->setAccessibleName(CheckBox2->text());
    RadioGroup1->setAccessibleName(LpText(14004));
}

void Tasform::FillTypeList()
{
    // The previous choice survives the refill while its index is still in range; otherwise the
    // first entry is chosen. Each item carries its type class as data.
    const int index = cbType->currentIndex();
    cbType->clear();
    for (const SearchTypeEntry& e : SearchTypeEntries())
        cbType->addItem(fileTypeIcon(e.typeClass), QString::fromStdString(e.caption), e.typeClass);
    cbType->setCurrentIndex(index < 0 || index >= cbType->count() ? 0 : index);
    cbType->setToolTip(cbType->currentText());
}

void Tasform::UpdateColumnCaptions()
{
    QStringList captions;
    for (int column = 0; column < 5; ++column)
        captions << QString::fromStdString(
            SearchColumnCaption(LP_String(kCaptionTags[column]), column, m_sort));
    m_model->setCaptions(captions);
}

void Tasform::SetExtended(bool extended)
{
    m_extended = extended;
    Panel2->setVisible(extended);
    Button2->setText(LpText(extended ? 14009 : 14010));
    // The extended controls are wider than the smallest window: it grows
    // so that none of their texts is cut.
    if (extended && layout()) {
        // Activating the layout first makes the minimum size include the panel that has just been
        // made visible.
        layout()->activate();
        const QSize need = layout()->totalMinimumSize();
        if (width() < need.width() || height() < need.height())
            resize(std::max(width(), need.width()), std::max(height(), need.height()));
    }
}

void Tasform::SetRunning(bool running)
{
    // While a search runs, the link that starts one is disabled and StaticText3 is enabled;
    // otherwise it is the other way round.
    StaticText2->setEnabled(!running);
    StaticText3->setEnabled(running);
    Button1->setText(LpText(running ? 14016 : 14015));
}

void Tasform::setStatus(const QString& text)
{
    StatusBar1->showMessage(text);
}

void Tasform::LoadSettings()
{
    RestoreWindowPlace(this, "asearch", true);
    const int how = ConfReadInt("asearch/how", SEARCH_HOW_BOTH);
    // A stored value outside 0..2 falls back to the both mode.
    How[how >= 0 && how < 3 ? how : SEARCH_HOW_BOTH]->setChecked(true);
    CheckBox3->setChecked(ConfReadBool("asearch/comm", true));
    // setChecked does not fire toggled when the button is already checked, so the comments box is
    // enabled or disabled explicitly.
    CheckBox3->setEnabled(!How[SEARCH_HOW_MASK]->isChecked());
    CheckBox6->setChecked(ConfReadBool("asearch/archives", true));
    for (int column = 0; column < 5; ++column)
        LV->setColumnWidth(column, std::max(16, ConfReadInt(columnKey(column).toStdString(),
                                                            kDefaultWidths[column])));
    const int sortColumn = ConfReadInt("windows/asearch/LVSortMode", SEARCH_COL_NONE);
    // A stored column outside SEARCH_COL_NONE..SEARCH_COL_TIME means no sort.
    m_sort.column = sortColumn >= SEARCH_COL_NONE && sortColumn <= SEARCH_COL_TIME
                        ? sortColumn
                        : SEARCH_COL_NONE;
    m_sort.descending = ConfReadBool("windows/asearch/LVSortModeR", false);
    CheckBox4->setChecked(ConfReadBool("windows/asearch/sf1", true));
    CheckBox5->setChecked(ConfReadBool("windows/asearch/sf2", true));
    // The sort flags are read back from the boxes because their toggled handlers do not run when a
    // box already has the loaded state.
    m_sort.groupByImage = CheckBox4->isChecked();
    m_sort.foldersFirst = CheckBox5->isChecked();
    const int type = ConfReadInt("windows/asearch/cbType", 0);
    // This needs the type list already filled; an index outside it selects the first type.
    cbType->setCurrentIndex(type >= 0 && type < cbType->count() ? type : 0);
    m_history = LoadSearchHistory();
    ComboBox1->clear();
    for (const std::string& entry : m_history)
        ComboBox1->addItem(QString::fromStdString(entry));
    // The What box starts empty rather than showing the first history entry.
    ComboBox1->setCurrentIndex(-1);
    UpdateColumnCaptions();
}

void Tasform::SaveSettings()
{
    SaveWindowPlace(this, "asearch", true);
    // The last checked button wins, and if none is checked the both mode is saved.
    int how = SEARCH_HOW_BOTH;
    for (int i = 0; i < 3; ++i)
        if (How[i]->isChecked())
            how = i;
    ConfWriteInt("asearch/how", how);
    ConfWriteBool("asearch/comm", CheckBox3->isChecked());
    ConfWriteBool("asearch/archives", CheckBox6->isChecked());
    for (int column = 0; column < 5; ++column)
        ConfWriteInt(columnKey(column).toStdString(), LV->columnWidth(column));
    ConfWriteInt("windows/asearch/LVSortMode", m_sort.column);
    ConfWriteBool("windows/asearch/LVSortModeR", m_sort.descending);
    ConfWriteBool("windows/asearch/sf1", CheckBox4->isChecked());
    ConfWriteBool("windows/asearch/sf2", CheckBox5->isChecked());
    ConfWriteInt("windows/asearch/cbType", cbType->currentIndex());
    SaveSearchHistory(m_history);
}

void Tasform::FillWhereList()
{
    const QString remembered = ComboBox2->currentText();
    const std::vector<std::string> list = BuildWhereList(ImagesFolder);
    // Places are shown with the separator of the platform ("/" on Linux) and
    // read back as the catalogue's own (the search reads them that way).
    const std::string slash = ShownSlash();
    ComboBox2->clear();
    for (const std::string& entry : list)
        ComboBox2->addItem(QString::fromStdString(ShownPath(entry, slash)));
    // The previous choice comes back only on an exact, case-sensitive match; otherwise the first
    // place is selected.
    const int again =
        ComboBox2->findText(remembered, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    ComboBox2->setCurrentIndex(again >= 0 ? again : 0);
    if (!m_preset.empty()) {
        // A preset not in the list leaves no entry: the whole Images folder.
        // Letter case counts: "Rock" and "rock" are two categories.
        const int preset = ComboBox2->findText(QString::fromStdString(ShownPath(m_preset, slash)),
                                               Qt::MatchFixedString | Qt::MatchCaseSensitive);
        ComboBox2->setCurrentIndex(preset);
        if (preset < 0)
            ComboBox2->setEditText(QString());
        // The preset is used once, so a later showing keeps whatever place was chosen last.
        m_preset.clear();
    }
}

void Tasform::ShowWithScope(const std::string& scope)
{
    // exec shows the window, and showEvent applies the preset through FillWhereList, so the scope
    // must be stored first.
    m_preset = scope;
    exec();
}

void Tasform::showEvent(QShowEvent* event)
{
    // A restore after a minimise (the system's own show and hide) is no new
    // showing: the window keeps its page and the edits not yet applied.
    if (event->spontaneous()) {
        QDialog::showEvent(event);
        return;
    }
    // The help link is enabled only when a help file exists.
    StaticText5->setEnabled(HelpFileExists());
    FillWhereList();
    QDialog::showEvent(event);
    // Focus goes to the What box unless a hit is selected, so a returning user stays on their
    // result.
    if (selectedRow() < 0)
        ComboBox1->setFocus();
}

void Tasform::done(int result)
{
    // A running search ends first; the window closes when it has unwound.
    m_engine.stop();
    // Settings are saved on every close, whatever the result.
    SaveSettings();
    QDialog::done(result);
}

bool Tasform::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // The key is consumed, so Enter in the box does no further work of its own and does not
        // also reach the default button.
        if (enter && (watched == ComboBox1->lineEdit() || watched == ComboBox2->lineEdit())) {
            Button1Click();
            return true;
        }
        // Enter in the list does Go to instead of its usual handling. Every other event goes on to
        // the base filter.
        if (enter && watched == LV) {
            LVClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
