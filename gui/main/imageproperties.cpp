/*
 * Builds and runs the image properties dialog. The constructor lays out a white side panel of
 * links beside tabbed pages and connects the links. Each non-spontaneous show calls ResetInfo,
 * which reads the header of image Slot and counts its content. The [Ok] link, or Enter, calls
 * SetInfo to write the edited fields back and then refreshes the main window through Form3.
 * ApplyLanguage supplies the texts, and done stores the window's place however the dialog closes.
 */
#include "gui/main/imageproperties.h"

#include "base/globals.h"
#include "base/logs.h"
#include "core/catalog/fsi.h"
#include "core/catalog/objects.h"
#include "core/catalog/objtext.h"
#include "core/catalog/registry.h"
#include "gui/main/dialogplace.h"
#include "gui/main/icons.h"
#include "gui/main/mainwindow.h"
#include "gui/translate.h"
#include "gui/widgets/controls.h"
#include "gui/widgets/helpwindow.h"
#include "gui/widgets/linklabel.h"
#include "gui/widgets/msgbox.h"
#include "gui/widgets/plaintextedit.h"

#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

// Read by the main window's showImageProperties, which skips the dialog while this is null.
QPointer<TForm9> Form9;

namespace {

QString packedText(int32_t packed)
{
    // Unpacks the stored time into calendar fields and prints them in the user's locale short
    // date-and-time format.
    const CivilTime t = DateTimeToCivil(PackedToDateTime(packed));
    return QLocale().toString(
        QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second)),
        QLocale::ShortFormat);
}

QLabel* buddyLabel(int tag, QWidget* buddy, QWidget* parent)
{
    // With the buddy set, a shortcut letter in the label's text moves focus to the field it names.
    auto* label = new QLabel(parent);
    tagged(label, tag);
    label->setBuddy(buddy);
    return label;
}

} // namespace

TForm9::TForm9(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form9"));
    setMinimumSize(400, 300);

    // The white side panel: title, picture and the action links.
    auto* side = new QWidget(this);
    side->setObjectName(QStringLiteral("Panel1"));
    // Without autoFillBackground the widget would not paint the palette's Window colour, and the
    // panel would not turn white.
    side->setAutoFillBackground(true);
    QPalette white = side->palette();
    white.setColor(QPalette::Window, Qt::white);
    side->setPalette(white);
    side->setFixedWidth(150);
    Label1 = new QLabel(side);
    tagged(Label1, 9000);
    Label1->setWordWrap(true);
    QFont title = Label1->font();
    title.setBold(true);
    // The title is bold and 1.2 times the default point size, e.g. 9 pt becomes 10.8 pt.
    title.setPointSizeF(title.pointSizeF() * 1.2);
    Label1->setFont(title);
    auto* picture = new QLabel(side);
    picture->setPixmap(KodalIcon("media-optical", "disc").pixmap(64, 64));
    picture->setAlignment(Qt::AlignCenter);
    StaticText7 = new LinkLabel(QString(), side);
    StaticText7->setObjectName(QStringLiteral("StaticText7"));
    tagged(StaticText7, 2040);
    // TForm3::UpdateHelpFile finds this link by the helpButton property and enables it only when
    // the help file exists.
    StaticText7->setProperty("helpButton", true);
    StaticText4 = new LinkLabel(QString(), side);
    StaticText4->setObjectName(QStringLiteral("StaticText4"));
    tagged(StaticText4, 9002);
    StaticText2 = new LinkLabel(QString(), side);
    StaticText2->setObjectName(QStringLiteral("StaticText2"));
    tagged(StaticText2, 2041);
    QFont bold = StaticText2->font();
    bold.setBold(true);
    StaticText2->setFont(bold);
    StaticText3 = new LinkLabel(QString(), side);
    StaticText3->setObjectName(QStringLiteral("StaticText3"));
    tagged(StaticText3, 2042);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->addWidget(Label1);
    sideLayout->addWidget(picture);
    sideLayout->addStretch(1);
    // Links take keyboard focus so Tab reaches them, and keyPressEvent then fires them with Enter
    // or Space.
    for (LinkLabel* link : {StaticText7, StaticText4, StaticText2, StaticText3}) {
        link->setFocusPolicy(Qt::StrongFocus);
        sideLayout->addWidget(link);
    }

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));

    // The pages start without a parent; addTab below, or setParent in the non-debug case, gives
    // each page its owner.
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    StaticText1 = new QLabel(TabSheet1);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StaticText1->setTextInteractionFlags(Qt::TextSelectableByMouse);
    StaticText1->setMinimumWidth(40);
    Edit1 = new QLineEdit(TabSheet1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit3 = new QLineEdit(TabSheet1);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    Button1 = new QToolButton(TabSheet1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setText(QStringLiteral("..."));
    auto* rootRow = new QHBoxLayout;
    rootRow->addWidget(Edit3, 1);
    rootRow->addWidget(Button1);
    ComboBox1 = new QComboBox(TabSheet1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    Label12 = buddyLabel(9019, ComboBox1, TabSheet1);
    Label12->setObjectName(QStringLiteral("Label12"));
    I1 = new QLabel(TabSheet1);
    I2 = new QLabel(TabSheet1);
    I3 = new QLabel(TabSheet1);
    I4 = new QLabel(TabSheet1);
    // The names are listed in the same order as the loop's labels, so I1 gets "I1" and so on.
    const char* totalNames[] = {"I1", "I2", "I3", "I4"};
    int index = 0;
    for (QLabel* total : {I1, I2, I3, I4}) {
        total->setObjectName(QLatin1String(totalNames[index++]));
        total->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    auto* general = new QFormLayout(TabSheet1);
    general->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    general->addRow(buddyLabel(9008, StaticText1, TabSheet1), StaticText1);
    general->addRow(buddyLabel(9009, Edit1, TabSheet1), Edit1);
    // The root row puts a stretching line edit beside the "..." browse button under one label.
    general->addRow(buddyLabel(9012, Edit3, TabSheet1), rootRow);
    general->addRow(Label12, ComboBox1);
    general->addRow(buddyLabel(9014, I1, TabSheet1), I1);
    general->addRow(buddyLabel(9015, I2, TabSheet1), I2);
    general->addRow(buddyLabel(9016, I3, TabSheet1), I3);
    general->addRow(buddyLabel(9017, I4, TabSheet1), I4);

    TabSheet3 = new QWidget;
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    Edit2 = new QLineEdit(TabSheet3);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Memo1 = new PlainTextEdit(TabSheet3);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // Tab leaves the description and does not insert a tab character.
    Memo1->setTabChangesFocus(true);
    auto* additional = new QFormLayout(TabSheet3);
    additional->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    additional->addRow(buddyLabel(9011, Edit2, TabSheet3), Edit2);
    additional->addRow(buddyLabel(9010, Memo1, TabSheet3), Memo1);

    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    ST5 = new PlainTextEdit(TabSheet2);
    ST5->setObjectName(QStringLiteral("ST5"));
    ST5->setReadOnly(true);
    ST5->setFrameShadow(QFrame::Sunken);
    auto* format = new QVBoxLayout(TabSheet2);
    format->setContentsMargins(3, 3, 3, 3);
    format->addWidget(ST5);

    PageControl1->addTab(TabSheet1, QString());
    PageControl1->addTab(TabSheet3, QString());
    // The format and the separator are for developers. A hidden tab would
    // still be read out as one: the page is left out, not hidden.
    const bool debug = debugControls();
    if (debug) {
        PageControl1->addTab(TabSheet2, QString());
    } else {
        // Left out of the tab widget, the page is still owned by the dialog, so ST5 still exists
        // and ResetInfo can fill it. indexOf then gives -1 for it in ApplyLanguage, and setTabText
        // at -1 changes nothing.
        TabSheet2->setParent(this);
        TabSheet2->hide();
    }
    // With the combo hidden, SetInfo passes -1 and not the combo's index.
    Label12->setVisible(debug);
    ComboBox1->setVisible(debug);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 6, 6);
    layout->addWidget(side);
    auto* pages = new QVBoxLayout;
    pages->setContentsMargins(0, 6, 0, 0);
    pages->addWidget(PageControl1);
    layout->addLayout(pages, 1);

    // The focus chain runs from the fields on the first page to the four side links, in the order
    // they appear.
    setTabOrder(Edit1, Edit3);
    setTabOrder(Edit3, Button1);
    setTabOrder(Button1, ComboBox1);
    setTabOrder(ComboBox1, StaticText7);
    setTabOrder(StaticText7, StaticText4);
    setTabOrder(StaticText4, StaticText2);
    setTabOrder(StaticText2, StaticText3);

    connect(Button1, &QToolButton::clicked, this, &TForm9::Button1Click);
    connect(StaticText2, &LinkLabel::clicked, this, &TForm9::StaticText2Click);
    connect(StaticText3, &LinkLabel::clicked, this, &QDialog::reject);
    connect(StaticText4, &LinkLabel::clicked, this, &TForm9::ResetInfo);
    connect(StaticText7, &LinkLabel::clicked, this, &TForm9::StaticText7Click);

    resize(480, 360);
    // Texts are applied before the stored place is loaded, and the first page is chosen last,
    // whatever page the dialog shows after setup.
    ApplyLanguage();
    LoadDialogPlace(this, "form9", "max");
    PageControl1->setCurrentIndex(0);
}

bool TForm9::debugControls() const
{
    return DebugInfoMode || PreviewMode;
}

void TForm9::ApplyLanguage()
{
    // TranslateForm handles the tagged widgets. Tab titles and combo entries belong to no tagged
    // widget, so they are set here one by one.
    TranslateForm(this, 1000, 20000);
    setWindowTitle(LpText(9001));
    PageControl1->setTabText(PageControl1->indexOf(TabSheet1), LpText(9003));
    PageControl1->setTabText(PageControl1->indexOf(TabSheet3), LpText(9004));
    PageControl1->setTabText(PageControl1->indexOf(TabSheet2), LpText(9005));
    // clear() drops the selection to -1, so the index is saved and put back. On the first call
    // entry is -1, and max picks entry 0. Index 0 is the language-pack entry, 1 is slash and 2 is
    // backslash; ResetInfo and SetInfo use these indices.
    const int entry = ComboBox1->currentIndex();
    ComboBox1->clear();
    ComboBox1->addItems(
        {LpText(9007), QStringLiteral("Slash \"/\""), QStringLiteral("Backslash \"\\\"")});
    ComboBox1->setCurrentIndex(std::max(entry, 0));
    Button1->setToolTip(LpText(9013));
    Button1->setAccessibleName(LpText(9013));
    // The format summary has no label of its own: its page names it.
    ST5->setAccessibleName(LpText(9005));
}

void TForm9::ResetInfo()
{
    LogLine("TForm9.ResetInfo()");
    const ImageProperties p = ReadImageProperties(Slot);
    // The title becomes the image's caption, in place of the language-pack title set by
    // ApplyLanguage.
    setWindowTitle(shownText(p.caption));
    // The full path is kept so showFileName can shorten it again whenever the width changes.
    m_file = p.file;
    showFileName();
    StaticText1->setToolTip(shownText(p.file));
    Edit1->setText(shownText(p.name));
    Edit3->setText(shownText(p.root));
    ComboBox1->setCurrentIndex(p.slash);
    Edit2->setText(shownText(p.creator));
    // The raw description is kept for SetInfo. Clearing the modified flag after setPlainText means
    // isModified reports only edits made by the user.
    m_description = p.description;
    Memo1->setPlainText(shownText(p.description));
    Memo1->document()->setModified(false);
    ST5->setPlainText(shownText(p.format));
    // Each total shows "..." until CountImageContent returns.
    for (QLabel* total : {I1, I2, I3, I4})
        total->setText(QStringLiteral("..."));
    const ImageTotals totals = CountImageContent(Slot);
    I1->setText(QString::number(totals.files));
    I2->setText(QString::number(totals.folders));
    I3->setText(shownText(SizeToText(totals.size)));
    // A newest time of 0 leaves the field blank. Otherwise the field shows the oldest time, then "
    // ...", then the newest on a second line.
    I4->setText(totals.newest == 0 ? QString()
                                   : packedText(totals.oldest) + QStringLiteral(" ...\n") +
                                         packedText(totals.newest));
    LogLine("TForm9.ResetInfo() end");
}

void TForm9::SetInfo()
{
    LogLine("TForm9.SetInfo()");
    ImageProperties values;
    // toStdString gives UTF-8. Only name, creator, description and root are filled here; the
    // separator goes to WriteImageProperties as a separate argument.
    values.name = Edit1->text().toStdString();
    values.creator = Edit2->text().toStdString();
    // A description left alone is written back as it was, line breaks and all.
    values.description =
        Memo1->document()->isModified() ? Memo1->toPlainText().toStdString() : m_description;
    values.root = Edit3->text().toStdString();
    // When the separator combo is hidden, -1 is passed and not an index.
    WriteImageProperties(Slot, values, debugControls() ? ComboBox1->currentIndex() : -1);
    LogLine("TForm9.SetInfo() end");
}

void TForm9::showFileName()
{
    // The file name's start and end around "..." when it is too long.
    const QFontMetrics metrics(StaticText1->font());
    // The limit follows the name field's width less 5, with 20 as the floor: a 300-pixel edit
    // allows 295, and a 10-pixel edit still allows 20.
    const int width = std::max(Edit1->width() - 5, 20);
    // ElidePath offers shortened forms of the path, and the predicate accepts one when its width
    // in the label's font fits. The string_view carries its own length, because it need not end in
    // a NUL.
    StaticText1->setText(shownText(ElidePath(m_file, [&](std::string_view candidate) {
        return metrics.horizontalAdvance(QString::fromUtf8(
                   candidate.data(), static_cast<qsizetype>(candidate.size()))) <= width;
    })));
}

void TForm9::Button1Click()
{
    // The dialog starts at the root already typed. A cancel returns no value and leaves Edit3 as
    // it was.
    const std::optional<QString> folder =
        KodalFolderDialog::choose(this, LpText(9013), Edit3->text());
    if (folder)
        Edit3->setText(*folder);
}

void TForm9::StaticText2Click()
{
    // The fields are written first, so the main window's image combo and panels show the new
    // values.
    SetInfo();
    if (Form3) {
        Form3->UpdateImagesCombo();
        Form3->RefreshPanels();
    }
    accept();
}

void TForm9::StaticText7Click()
{
    ShowHelpTopic(this, QStringLiteral("ImagePropJump"));
}

void TForm9::showEvent(QShowEvent* event)
{
    // A restore after a minimise (the system's own show and hide) is no new
    // showing: the window keeps its page and the edits not yet applied.
    if (event->spontaneous()) {
        QDialog::showEvent(event);
        return;
    }
    // Filling comes before the base show, so the dialog appears already filled. showFileName runs
    // again afterwards with the width the dialog is shown at.
    ResetInfo();
    QDialog::showEvent(event);
    Edit1->setFocus();
    showFileName();
}

void TForm9::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Runs after the base handling, so the path is shortened again for the new width.
    showFileName();
}

void TForm9::keyPressEvent(QKeyEvent* event)
{
    // A focused link acts on Enter and Space; Enter elsewhere, outside the
    // description, means "[Ok]".
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (auto* link = qobject_cast<LinkLabel*>(focusWidget());
        link && (enter || event->key() == Qt::Key_Space)) {
        emit link->clicked();
        return;
    }
    // Only a bare Enter counts as [Ok]. Alt+Enter and other modified presses, and Enter in the
    // description or the format summary, go to the base class.
    if (enter && event->modifiers() == Qt::NoModifier && !Memo1->hasFocus() && !ST5->hasFocus()) {
        StaticText2Click();
        return;
    }
    // Escape reaches QDialog here and rejects without writing anything.
    QDialog::keyPressEvent(event);
}

void TForm9::done(int result)
{
    // accept, reject and Escape all end in done, so the place is saved on every close.
    SaveDialogPlace(this, "form9", "max");
    QDialog::done(result);
}
