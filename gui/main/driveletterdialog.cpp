/*
 * Builds and runs the dialog that moves image roots from one drive prefix to another. ReadRoots
 * loads the roots of every image in ImagesFolder into m_roots and refills both combo boxes; every
 * edit of either box calls UpdatePreview, which counts what ChosenChange would alter in m_roots
 * and enables the [Change] link only for a valid change. StaticText2Click runs RunDriveChange,
 * appending each reported line to the memo, then reads the roots again so lists and count match
 * the result. m_running blocks a second run and blocks closing while set; the window place is
 * restored at construction and saved in done().
 */
#include "gui/main/driveletterdialog.h"

#include "base/globals.h"
#include "core/settings/lang.h"
#include "core/settings/settings.h"
#include "gui/translate.h"
#include "gui/widgets/controls.h"
#include "gui/widgets/helpwindow.h"
#include "gui/widgets/linklabel.h"
#include "gui/widgets/msgbox.h"
#include "gui/widgets/plaintextedit.h"
#include "gui/widgets/windowplace.h"
#include "platform/volumes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

QPointer<TForm10> Form10;

namespace {

// Editable with NoInsert: any prefix or folder can be typed, but typing never adds an item to the
// list.
QComboBox* prefixBox(QWidget* parent, const char* name)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMinimumWidth(240);
    return box;
}

} // namespace

TForm10::TForm10(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form10"));
    setDialogFrame(this, FrameClose);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    tagged(GroupBox1, 10010);
    auto label = [this](const char* name, int tag) {
        auto* l = new QLabel(GroupBox1);
        l->setObjectName(QLatin1String(name));
        tagged(l, tag);
        return l;
    };
    QLabel* fromLabel = label("Label1", 10011);
    ComboBox1 = prefixBox(GroupBox1, "ComboBox1");
    fromLabel->setBuddy(ComboBox1);
    CheckBox2 = new QCheckBox(GroupBox1);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    tagged(CheckBox2, 10012);
    auto* fromRow = new QHBoxLayout;
    fromRow->addWidget(ComboBox1, 1);
    fromRow->addWidget(CheckBox2);
    QLabel* toLabel = label("Label2", 10013);
    ComboBox2 = prefixBox(GroupBox1, "ComboBox2");
    toLabel->setBuddy(ComboBox2);
    Button1 = new QPushButton(QStringLiteral("..."), GroupBox1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);
    // Wide enough for the "..." text plus 16 pixels of padding, so the button does not stretch.
    Button1->setFixedWidth(Button1->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 16);
    auto* toRow = new QHBoxLayout;
    toRow->addWidget(ComboBox2, 1);
    toRow->addWidget(Button1);
    CheckBox1 = new QCheckBox(GroupBox1);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    tagged(CheckBox1, 10014);
    // Checked by default, so saving every image after the change is the starting choice.
    CheckBox1->setChecked(true);
    Label5 = label("Label5", 10027);
    Label5->setWordWrap(true);
    Label6 = new QLabel(GroupBox1);
    Label6->setObjectName(QStringLiteral("Label6"));
    QFont bold = Label6->font();
    bold.setBold(true);
    Label6->setFont(bold);
    auto* form = new QFormLayout(GroupBox1);
    form->addRow(Label5);
    form->addRow(fromLabel, fromRow);
    form->addRow(toLabel, toRow);
    form->addRow(CheckBox1);
    form->addRow(Label6);

    GroupBox2 = new QGroupBox(this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    tagged(GroupBox2, 10015);
    Memo1 = new PlainTextEdit(GroupBox2);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setMinimumHeight(140);
    auto* memoLayout = new QVBoxLayout(GroupBox2);
    memoLayout->addWidget(Memo1);

    auto* side = new QWidget(this);
    side->setObjectName(QStringLiteral("Panel1"));
    side->setAutoFillBackground(true);
    // The id selector colours only the panel itself, not the labels and links inside it.
    side->setStyleSheet(QStringLiteral("#Panel1 { background: white; }"));
    side->setFixedWidth(120);
    auto* title = new QLabel(side);
    title->setObjectName(QStringLiteral("Label3"));
    tagged(title, 10001);
    title->setWordWrap(true);
    QFont big = title->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 2);
    title->setFont(big);
    auto* picture = new QLabel(side);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setAlignment(Qt::AlignCenter);
    // The theme's optical drive icon when the theme has one, else the style's CD icon, at 48x48.
    picture->setPixmap(QIcon::fromTheme(QStringLiteral("drive-optical"),
                                        style()->standardIcon(QStyle::SP_DriveCDIcon))
                           .pixmap(48, 48));
    auto link = [side](const char* name, int tag) {
        auto* l = new LinkLabel(QString(), side);
        l->setObjectName(QLatin1String(name));
        tagged(l, tag);
        return l;
    };
    helpbutton = link("helpbutton", 2040);
    StaticText2 = link("StaticText2", 10002);
    StaticText1 = link("StaticText1", 10004);
    QFont boldLink = StaticText2->font();
    boldLink.setBold(true);
    StaticText2->setFont(boldLink);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(10, 10, 10, 10);
    sideLayout->addWidget(title);
    sideLayout->addWidget(picture);
    sideLayout->addStretch(1);
    sideLayout->addWidget(helpbutton);
    sideLayout->addWidget(StaticText2);
    sideLayout->addWidget(StaticText1);

    auto* left = new QVBoxLayout;
    left->setContentsMargins(8, 8, 0, 8);
    left->addWidget(GroupBox1);
    left->addWidget(GroupBox2, 1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(left, 1);
    layout->addWidget(side);

    connect(CheckBox2, &QCheckBox::toggled, this, &TForm10::CheckBox2Click);
    connect(StaticText2, &LinkLabel::clicked, this, &TForm10::StaticText2Click);
    connect(StaticText1, &LinkLabel::clicked, this, &TForm10::StaticText1Click);
    connect(helpbutton, &LinkLabel::clicked, this, &TForm10::helpbuttonClick);
    connect(Button1, &QPushButton::clicked, this, &TForm10::Button1Click);
    // currentTextChanged also fires while typing in an editable box, so the preview follows each
    // keystroke.
    connect(ComboBox1, &QComboBox::currentTextChanged, this, &TForm10::UpdatePreview);
    connect(ComboBox2, &QComboBox::currentTextChanged, this, &TForm10::UpdatePreview);

    // FormCreate: the kept place, an empty memo.
    resize(560, 420);
    // A default size is set before the kept place is applied.
    RestoreWindowPlace(this, "form10", false);
    ApplyLanguage();
}

void TForm10::ApplyLanguage()
{
    TranslateForm(this, 1000, 20000);
    setWindowTitle(LpText(10000));
    Button1->setAccessibleName(LpText(10013));
    Button1->setToolTip(LpText(10013));
    // The memo's accessible name follows the translated group title, trimmed of surrounding
    // spaces.
    Memo1->setAccessibleName(GroupBox2->title().trimmed());
    // The preview text comes from the language pack, so it is rebuilt with the other texts.
    UpdatePreview();
}

DriveChange TForm10::ChosenChange() const
{
    DriveChange change;
    change.from = ComboBox1->currentText().toStdString();
    change.to = ComboBox2->currentText().toStdString();
    change.all = CheckBox2->isChecked();
    change.saveAll = CheckBox1->isChecked();
    return change;
}

void TForm10::ReadRoots()
{
    // While set, StaticText2Click and done() refuse to act and UpdatePreview keeps [Change]
    // disabled; a wait cursor is shown during the read.
    m_running = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_roots = ImageRootsForChange(ImagesFolder);
    QApplication::restoreOverrideCursor();
    m_running = false;

    // The typed texts are kept first because clear() empties the edit text of an editable box.
    const QString from = ComboBox1->currentText();
    const QString to = ComboBox2->currentText();
    const std::vector<std::string> inUse = RootPrefixesInUse(m_roots);
    ComboBox1->clear();
    for (const std::string& prefix : inUse)
        ComboBox1->addItem(QString::fromStdString(prefix));
    // The target may be any mounted drive, or a prefix in use.
    ComboBox2->clear();
    for (const DriveEntry& drive : listDrives()) {
        const QString path = QString::fromStdString(drive.path);
        // Only drives with a file system type, other than "/", are offered, each path once.
        if (!drive.fsType.empty() && drive.path != "/" && ComboBox2->findText(path) < 0)
            ComboBox2->addItem(path);
    }
    // A prefix in use can also be a target; ones already listed as drives are skipped.
    for (const std::string& prefix : inUse) {
        if (ComboBox2->findText(QString::fromStdString(prefix)) < 0)
            ComboBox2->addItem(QString::fromStdString(prefix));
    }
    // What was chosen stays; the target starts empty so nothing moves unasked.
    if (from.isEmpty() && !inUse.empty())
        ComboBox1->setCurrentIndex(0);
    else
        ComboBox1->setEditText(from);
    ComboBox2->setEditText(to);
    UpdatePreview();
}

void TForm10::UpdatePreview()
{
    const DriveChange change = ChosenChange();
    // An invalid change whose source and target normalise to the same non-empty prefix gets its
    // own message instead of counts.
    if (!IsDriveChangeValid(change) &&
        NormalizeRootPrefix(change.from) == NormalizeRootPrefix(change.to) && !change.to.empty()) {
        Label6->setText(LpText(10025));
    } else {
        // Otherwise the preview counts, in m_roots, the roots to change, the images and all roots,
        // and shows them even for an invalid change.
        const DrivePreview preview = PreviewDriveChange(m_roots, change);
        Label6->setText(
            shownText(LP_Format(10026, {preview.changed, preview.images, preview.roots})));
    }
    // [Change] is enabled only when nothing is running and the change is valid.
    StaticText2->setEnabled(!m_running && IsDriveChangeValid(change));
}

void TForm10::CheckBox2Click()
{
    // While CheckBox2 is checked the source box is disabled; its text still goes into
    // ChosenChange.
    ComboBox1->setEnabled(!CheckBox2->isChecked());
    UpdatePreview();
}

void TForm10::StaticText2Click()
{
    const DriveChange change = ChosenChange();
    // Checked again here because the method is public and can be called without the link being
    // enabled.
    if (m_running || !IsDriveChangeValid(change))
        return;
    m_running = true;
    // Both links are disabled for the run; afterwards only [Close] is enabled here, and ReadRoots
    // through UpdatePreview decides [Change].
    StaticText2->setEnabled(false);
    StaticText1->setEnabled(false);
    Memo1->clear();
    // Each line RunDriveChange reports is appended to the memo as it arrives.
    RunDriveChange(change,
                   [this](const std::string& line) { Memo1->appendPlainText(shownText(line)); });
    // Cleared before ReadRoots, which sets and clears it itself.
    m_running = false;
    StaticText1->setEnabled(true);
    // The lists and the count now show the roots as they are.
    ReadRoots();
}

void TForm10::StaticText1Click()
{
    close();
}

void TForm10::helpbuttonClick()
{
    ShowHelpTopic(this, QStringLiteral("UtilsJump"));
}

void TForm10::Button1Click()
{
    // Opens at the current target text; no value means the user cancelled and the target stays.
    const std::optional<QString> folder =
        KodalFolderDialog::choose(this, LpText(10013), ComboBox2->currentText());
    if (folder)
        ComboBox2->setEditText(*folder);
}

void TForm10::showEvent(QShowEvent* event)
{
    // A restore after a minimise (the system's own show and hide) is no new
    // showing: the window keeps its page and the edits not yet applied.
    if (event->spontaneous()) {
        QDialog::showEvent(event);
        return;
    }
    // FormShow.
    CheckBox2Click();
    ApplyLanguage();
    // Counts each showing under "U10.S".
    StatAdd("U10.S", 1);
    // The help link is disabled when there is no help file.
    helpbutton->setEnabled(HelpFileExists());
    QDialog::showEvent(event);
    // Read after the base class shows the window, so the wait cursor appears over a visible
    // dialog.
    ReadRoots();
}

void TForm10::done(int result)
{
    // Escape, close() and [Close] all pass through here, so none of them closes the window while
    // m_running is set.
    if (m_running)
        return; // the run ends first
    // Saved on every closing path before the dialog finishes.
    SaveWindowPlace(this, "form10", false);
    QDialog::done(result);
}

void TForm10::keyPressEvent(QKeyEvent* event)
{
    // Enter in a list does not start the run; Escape closes (done()).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}
